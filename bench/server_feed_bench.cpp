// Server time of one feed page on the demo data, alone and under load.
//
// Starts lumbrel-server with the demo seed on a loopback port and a fresh
// database, signs in as the demo member and asks for the first feed page
// (stories bar included) N times over one kept-alive connection. The server
// time is what the server reports in its Server-Timing header; the round trip
// is measured here. Then many clients, each on its own kept-alive connection,
// ask for the page as fast as they can for some seconds: pages a second and
// the round trip's percentiles. Exits 1 when either run is over its budget.
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Judged against the median server-reported time of the single-connection run; the two load
// budgets below apply only to the concurrent run.
constexpr double kBudgetMs = 20.0;
constexpr double kLoadBudgetPagesPerSecond = 1500;
constexpr double kLoadBudgetP99Ms = 300;

// Owns the forked server and its scratch folder. The destructor sends SIGTERM and waits for the
// child so no process is left behind, then removes the folder, with errors swallowed by `ec`.
struct Server {
    pid_t pid = -1;
    int port = 0;
    fs::path dir;

    ~Server()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ec;
        if (!dir.empty())
            fs::remove_all(dir, ec);
    }
};

// Forks the server on port 0 and learns the port from the first line it prints. If execv fails the
// child exits with 127, the pipe closes with nothing read, the prefix check fails and this returns
// false; `s.pid` stays set, so the destructor still reaps the child.
bool start(Server &s, const std::string &binary, const fs::path &media)
{
    // The folder name carries this process's id, so benches running side by side get separate
    // databases.
    s.dir = fs::temp_directory_path() / ("lumbrel-feed-bench-" + std::to_string(getpid()));
    fs::create_directories(s.dir);
    fs::create_directories(media);
    const std::string db = (s.dir / "lumbrel.db").string();
    std::vector<std::string> args = {binary, "--db", db, "--media", media.string(), "--port", "0", "--seed", "demo"};
    int out[2];
    if (pipe(out) != 0)
        return false;
    s.pid = fork();
    if (s.pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent must close its copy of the write end. Otherwise `read` would never see end of
    // file if the server died before printing.
    close(out[1]);
    // The first seed of a media folder makes the demo pictures and videos.
    std::string line;
    char c;
    // Reads one byte at a time so it stops exactly at the first newline. This blocks until the
    // server prints, however long seeding takes.
    while (line.find('\n') == std::string::npos && read(out[0], &c, 1) == 1)
        line.push_back(c);
    close(out[0]);
    const std::string prefix = "listening on http://127.0.0.1:";
    if (line.rfind(prefix, 0) != 0)
        return false;
    s.port = std::stoi(line.substr(prefix.size()));
    return true;
}

// Nearest rank with rounding, clamped to the last element; expects a non-empty vector. With 500
// values, p 0.95 gives index 0.95*499+0.5 = 474.55, so 474, and p 1.0 gives 499, the maximum.
double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

// Takes the number after "dur=": for "app;dur=3.41" it returns 3.41. Without that header it
// returns -1, which still enters the percentiles.
double serverMs(const httplib::Result &r)
{
    const std::string t = r->get_header_value("Server-Timing");
    const auto at = t.find("dur=");
    return at == std::string::npos ? -1 : std::stod(t.substr(at + 4));
}

const char *const kFeed = "/api/v1/lumbrel/feed?page=0";

// `clients` connections asking for the feed page back to back for `seconds`;
// false when the load is over its budget or a request failed.
bool underLoad(int port, const httplib::Headers &headers, int clients, double seconds)
{
    using Clock = std::chrono::steady_clock;
    // `go` holds every thread back until all have made their client, so they start together. `end`
    // is written before `go` is set, and each thread reads it only after seeing `go` true. Each
    // thread pushes only to its own slot in `round` and `server`, so no lock is needed.
    std::atomic<bool> go{false}, failed{false};
    std::vector<std::vector<double>> round(static_cast<size_t>(clients)), server(static_cast<size_t>(clients));
    const auto duration = std::chrono::duration<double>(seconds);
    Clock::time_point start, end;
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&, i] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_read_timeout(60, 0);
            while (!go)
                std::this_thread::yield();
            while (Clock::now() < end) {
                const auto t0 = Clock::now();
                auto r = client.Get(kFeed, headers);
                // A failure ends only this thread; the others keep asking until `end`, and the
                // whole run is then reported as failed.
                if (!r || r->status != 200) {
                    failed = true;
                    return;
                }
                round[size_t(i)].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                server[size_t(i)].push_back(serverMs(r));
            }
        });
    }
    start = Clock::now();
    end = start + std::chrono::duration_cast<Clock::duration>(duration);
    go = true;
    for (auto &t : threads)
        t.join();
    // Measured after the joins, so requests still in flight at `end` count toward the time as well
    // as the page total.
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> rt, st;
    for (int i = 0; i < clients; ++i) {
        rt.insert(rt.end(), round[size_t(i)].begin(), round[size_t(i)].end());
        st.insert(st.end(), server[size_t(i)].begin(), server[size_t(i)].end());
    }
    if (failed || rt.empty()) {
        std::fprintf(stderr, "server_feed_bench: a feed request failed under load\n");
        return false;
    }
    // For example, 9000 pages in 5.0 s gives 1800 pages/s, which passes the 1500 budget if p99 is
    // also within.
    const double rate = double(rt.size()) / elapsed;
    const double p99 = percentile(rt, 0.99);
    std::printf("%d concurrent clients for %.1f s: %zu pages, %.0f pages/s\n", clients, elapsed, rt.size(), rate);
    std::printf("round trip:  p50 %.1f ms, p99 %.1f ms, max %.1f ms\n", percentile(rt, 0.5), p99,
                percentile(rt, 1.0));
    std::printf("server time: p50 %.2f ms, p99 %.2f ms\n", percentile(st, 0.5), percentile(st, 0.99));
    const bool within = rate >= kLoadBudgetPagesPerSecond && p99 <= kLoadBudgetP99Ms;
    std::printf("budget %.0f pages/s, p99 %.0f ms: %s\n", kLoadBudgetPagesPerSecond, kLoadBudgetP99Ms,
                within ? "within" : "OVER");
    return within;
}

} // namespace

int main(int argc, char **argv)
{
    int requests = 500;
    int clients = 200;
    double seconds = 5;
    std::string binary = LUMBREL_SERVER_BIN;
    fs::path media = LUMBREL_BENCH_MEDIA_DIR;
    // Options are read in pairs. An unknown flag is skipped together with its value, and a
    // trailing option with no value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--requests")
            requests = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--clients")
            clients = std::max(0, std::atoi(argv[i + 1]));
        else if (a == "--seconds")
            seconds = std::max(0.5, std::atof(argv[i + 1]));
        else if (a == "--server")
            binary = argv[i + 1];
        else if (a == "--media")
            media = argv[i + 1];
    }

    Server server;
    if (!start(server, binary, media)) {
        std::fprintf(stderr, "server_feed_bench: %s did not start\n", binary.c_str());
        return 2;
    }
    httplib::Client client("127.0.0.1", server.port);
    client.set_keep_alive(true);
    client.set_read_timeout(60, 0);
    auto login = client.Post("/api/v1/auth/login", R"({"username":"demo","password":"lumbrel-demo"})", "application/json");
    if (!login || login->status != 200) {
        std::fprintf(stderr, "server_feed_bench: sign-in failed\n");
        return 2;
    }
    // The session token from the sign-in body is sent as a cookie on every feed request, here and
    // under load.
    const std::string token = nlohmann::json::parse(login->body).at("token");
    const httplib::Headers headers = {{"Cookie", "vonu_session=" + token}, {"Accept", "application/json"}};

    size_t items = 0, rings = 0;
    std::vector<double> server_ms, round_ms;
    // Negative `i` marks the 20 warm-up requests. They are not timed into the results; their
    // bodies are parsed only for the post and story counts printed below, and the last one's
    // counts are kept.
    for (int i = -20; i < requests; ++i) { // the first 20 warm the caches
        const auto t0 = std::chrono::steady_clock::now();
        auto r = client.Get(kFeed, headers);
        const double rt = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (!r || r->status != 200) {
            std::fprintf(stderr, "server_feed_bench: feed request failed\n");
            return 2;
        }
        if (i < 0) {
            auto page = nlohmann::json::parse(r->body);
            items = page["items"].size();
            rings = page["stories"].size();
            continue;
        }
        server_ms.push_back(serverMs(r));
        round_ms.push_back(rt);
    }

    // Only the server's own time is judged; the round trip is printed for comparison.
    const double median = percentile(server_ms, 0.5);
    std::printf("feed page 0 of the demo member (%zu posts, %zu story rings), %d requests\n", items, rings, requests);
    std::printf("server time: median %.2f ms, p95 %.2f ms, max %.2f ms\n", median, percentile(server_ms, 0.95),
                percentile(server_ms, 1.0));
    std::printf("round trip:  median %.2f ms, p95 %.2f ms\n", percentile(round_ms, 0.5), percentile(round_ms, 0.95));
    std::printf("budget %.0f ms: %s\n", kBudgetMs, median <= kBudgetMs ? "within" : "OVER");
    // `--clients 0` skips the load run entirely, and the short-circuit means no threads start.
    const bool loadWithin = clients == 0 || underLoad(server.port, headers, clients, seconds);
    // Budget misses exit with 1, while start, sign-in or request failures above exit with 2.
    return median <= kBudgetMs && loadWithin ? 0 : 1;
}
