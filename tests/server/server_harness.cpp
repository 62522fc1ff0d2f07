/*
 * Launches the server binary as a child process on its own temporary folder or a reused one, reads
 * the one line it prints at startup to learn its port, and then sends HTTP requests to it. Each
 * request helper adds the session cookie and an Accept header, sends a JSON, form or multipart
 * body, and turns the result into a Reply with the JSON body already parsed. The constructor must
 * return before any request is made, because port_ is set only from that startup line. The
 * destructor sends SIGTERM and falls back to crash() after 30 s. It deletes the folder only if it
 * made it. Free helpers compute TOTP codes and read the database file directly through SQLite.
 */
#include "server_harness.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <stdexcept>

#ifndef LUMBREL_SERVER_BIN
#error "LUMBREL_SERVER_BIN must name the server binary"
#endif

namespace lumbrel::test {

namespace fs = std::filesystem;

fs::path ServerProcess::mediaDir() { return LUMBREL_TEST_MEDIA_DIR; }

ServerProcess::ServerProcess(std::vector<std::string> extraArgs, fs::path reuseDir)
{
    if (!reuseDir.empty()) {
        dir_ = reuseDir;
        ownDir_ = false;
    } else {
        std::random_device rd;
        // The process id plus a random number keeps apart the folders of test processes running in
        // parallel and of several servers started in one process.
        dir_ = fs::temp_directory_path() / ("lumbrel-server-test-" + std::to_string(getpid()) + "-" +
                                            std::to_string(rd()));
        fs::create_directories(dir_);
    }

    // With port 0 the server binds a free port and reports it on stdout. extraArgs go after these
    // flags, so they can only add to them.
    std::vector<std::string> args = {LUMBREL_SERVER_BIN, "--db", dbPath().string(),
                                     "--media", mediaDir().string(), "--port", "0"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());

    // The child's stdout is sent into this pipe so that the parent can read the startup line.
    int out[2];
    if (pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
        // Once stdout is redirected, both original pipe ends are closed in the child, so the
        // duplicated stdout is its only hold on the write end.
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // _exit skips the atexit handlers and buffered streams copied from the parent. 127 is the
        // exit status when execv fails.
        _exit(127);
    }
    // The parent drops its write end, so a server that dies before printing makes read return 0
    // instead of blocking forever.
    close(out[1]);

    // The server prints exactly one line once it accepts connections.
    std::string line;
    char c;
    pollfd p{out[0], POLLIN, 0};
    // Reads one byte at a time so nothing past the first newline is consumed. Each byte waits at
    // most 120 s; a timeout, an error or end of file stops the loop with whatever was read so far.
    while (line.find('\n') == std::string::npos) {
        if (poll(&p, 1, 120000) <= 0 || read(out[0], &c, 1) != 1)
            break;
        line.push_back(c);
    }
    close(out[0]);
    const std::string prefix = "listening on http://127.0.0.1:";
    // rfind(prefix, 0) is a starts-with test, so any other first line (including an empty one)
    // counts as a failed start.
    if (line.rfind(prefix, 0) != 0) {
        // No destructor runs after a throw: a server left running would hold
        // the test's output open, and the test runner would wait for it.
        crash();
        throw std::runtime_error("server did not start, first line: " + line);
    }
    port_ = std::stoi(line.substr(prefix.size()));
}

// Polls every 20 ms with WNOHANG rather than blocking, so the wait has a deadline. It returns true
// as soon as waitpid reports anything but a still-running child, including an error.
static bool exitsWithin(pid_t pid, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        usleep(20'000);
    }
    return true;
}

ServerProcess::~ServerProcess()
{
    // pid_ is -1 after crash(), so a server that was already killed is neither signalled nor
    // waited for again.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        if (!exitsWithin(pid_, std::chrono::seconds(30))) {
            std::fprintf(stderr, "server %d did not stop within 30 s of SIGTERM; killed\n", int(pid_));
            crash();
        }
    }
    // A reused folder belongs to the caller and stays. The error_code overload keeps a failed
    // removal from throwing out of the destructor.
    if (ownDir_) {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
}

void ServerProcess::crash()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        // Reaping at once means the process is gone when this returns, so a server started next on
        // the same folder does not overlap with it.
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

httplib::Headers cookieHeader(const std::string &token)
{
    // An empty token adds no Cookie header, which is how tests make signed-out requests.
    if (token.empty())
        return {};
    return {{"Cookie", "vonu_session=" + token}};
}

Reply toReply(const httplib::Result &r)
{
    Reply out;
    // Only a transport failure, such as a refused connection or a timeout, throws. Every HTTP
    // status, including 4xx and 5xx, becomes a Reply.
    if (!r)
        throw std::runtime_error("request failed: " + httplib::to_string(r.error()));
    out.status = r->status;
    out.body = r->body;
    out.headers = r->headers;
    out.contentType = r->get_header_value("Content-Type");
    // Parsing without exceptions yields a discarded value for a non-JSON body, which is replaced
    // by null so that tests can test is_object or is_null.
    out.json = Json::parse(r->body, nullptr, false);
    if (out.json.is_discarded())
        out.json = nullptr;
    return out;
}

static httplib::Client client(int port)
{
    // A new client for every call gives each request its own connection and timeouts.
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(60, 0);
    c.set_connection_timeout(30, 0);
    return c;
}

Reply ServerProcess::get(const std::string &path, const std::string &token, const httplib::Headers &extra) const
{
    auto h = cookieHeader(token);
    // Headers is a multimap, so extra entries are added next to the cookie rather than replacing
    // it.
    h.insert(extra.begin(), extra.end());
    h.emplace("Accept", "application/json");
    return toReply(client(port_).Get(path.c_str(), h));
}

Reply ServerProcess::postJson(const std::string &path, const std::string &body, const std::string &token) const
{
    auto h = cookieHeader(token);
    h.emplace("Accept", "application/json");
    return toReply(client(port_).Post(path.c_str(), h, body, "application/json; charset=utf-8"));
}

Reply ServerProcess::postForm(const std::string &path, const std::string &token) const
{
    auto h = cookieHeader(token);
    h.emplace("Accept", "application/json");
    return toReply(client(port_).Post(path.c_str(), h, "", "application/x-www-form-urlencoded; charset=utf-8"));
}

Reply ServerProcess::upload(const std::string &path, const httplib::MultipartFormDataItems &items,
                            const std::string &token) const
{
    auto h = cookieHeader(token);
    h.emplace("Accept", "application/json");
    return toReply(client(port_).Post(path.c_str(), h, items));
}

std::string ServerProcess::signIn(const std::string &username, const std::string &password) const
{
    // Goes through postJson with an empty token, so no earlier session is sent along.
    auto r = postJson("/api/v1/auth/login", Json{{"username", username}, {"password", password}});
    if (r.status != 200)
        throw std::runtime_error("sign-in failed for " + username + ": " + r.body);
    // An account with a second factor answers with mfa_required instead of a token. This helper
    // stops there rather than finishing that step.
    if (r.json.value("mfa_required", false))
        throw std::runtime_error("sign-in of " + username + " needs a code");
    return r.json.at("token").get<std::string>();
}

std::string totpNow(const std::string &base32Secret, long long offsetSteps)
{
    // First decodes the base32 secret into raw key bytes, then computes an HMAC-SHA1 over the
    // time-step counter and truncates it to six digits.
    std::vector<unsigned char> key;
    unsigned buf = 0;
    int bits = 0;
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    for (char ch : base32Secret) {
        auto v = alphabet.find(ch);
        if (v == std::string::npos)
            throw std::runtime_error("bad base32");
        // Each base32 character adds 5 bits, and whenever 8 or more are buffered the top 8 leave
        // as one key byte. Eight characters give 40 bits, exactly 5 bytes; leftover bits under 8
        // at the end are dropped.
        buf = (buf << 5) | unsigned(v);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            key.push_back((buf >> bits) & 0xff);
        }
    }
    // The number of 30-second steps since the Unix epoch, moved by offsetSteps to give the codes
    // of neighbouring windows.
    unsigned long long counter = (unsigned long long)(std::time(nullptr) / 30 + offsetSteps);
    unsigned char msg[8];
    // Stores the counter big-endian in 8 bytes, lowest byte last.
    for (int i = 7; i >= 0; --i, counter >>= 8)
        msg[i] = counter & 0xff;
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    HMAC(EVP_sha1(), key.data(), int(key.size()), msg, 8, mac, &len);
    // Dynamic truncation: the low 4 bits of the last byte of the 20-byte SHA-1 digest pick an
    // offset from 0 to 15. The 31 bits starting there, modulo 10^6, form the code.
    int off = mac[19] & 0xf;
    unsigned v = ((mac[off] & 0x7f) << 24 | mac[off + 1] << 16 | mac[off + 2] << 8 | mac[off + 3]) % 1000000;
    char out[7];
    // %06u pads with zeros, so 42 becomes "000042". out holds six digits plus the terminator.
    std::snprintf(out, sizeof out, "%06u", v);
    return out;
}

std::vector<std::vector<std::string>> sqlRows(const fs::path &db, const std::string &sql)
{
    sqlite3 *h = nullptr;
    // Read-write without SQLITE_OPEN_CREATE, so a missing file fails instead of creating an empty
    // database.
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + db.string());
    // The server has the same file open, so waiting up to 10 s for its locks avoids failing at
    // once with SQLITE_BUSY.
    sqlite3_busy_timeout(h, 10000);
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        std::string msg = sqlite3_errmsg(h);
        sqlite3_close(h);
        throw std::runtime_error("bad test SQL: " + msg);
    }
    std::vector<std::vector<std::string>> rows;
    // Collects rows until sqlite3_step returns anything other than SQLITE_ROW, SQLITE_DONE
    // included.
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            auto t = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
            // NULL cells come back as empty strings. Taking the byte count keeps embedded zero
            // bytes in the text.
            row.push_back(t ? std::string(t, size_t(sqlite3_column_bytes(st, i))) : std::string());
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    return rows;
}

} // namespace lumbrel::test
