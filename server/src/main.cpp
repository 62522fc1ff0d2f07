// lumbrel-server: the reference server for the Lumbrel client.
#include "app.h"
#include "crypto.h"

#include <sys/socket.h>

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <pthread.h>
#include <thread>

namespace {

const char *const kUsage =
    "usage: lumbrel-server --db FILE --media DIR --port N [--host ADDR] [--seed demo]\n"
    "                      [--max-upload-mb N] [--upload-quota-mb N] [--release-key-file FILE] [--access-log]\n"
    "       lumbrel-server --totp BASE32SECRET   print the current one-time code\n"
    "       lumbrel-server [--release-key-file FILE] --release-public-key\n"
    "                                            print the release signing key's public half\n"
    "The release signing key is 64 hex digits (an Ed25519 seed) from --release-key-file\n"
    "or LUMBREL_RELEASE_KEY; without either, releases are signed with the public demo key.\n"
    "--upload-quota-mb caps what one member uploads within 24 hours (default 5120).\n"
    "--access-log prints a line on standard output when a request arrives and when it is answered.\n";

// The packaged library listens with a backlog of 5; a burst of clients would
// wait on SYN retries, so the listening socket gets a deeper queue.
class HttpServer : public httplib::Server {
public:
    void deepenBacklog() { ::listen(svr_sock_, 1024); }

    // Both ends of every request, so a request that never gets its answer shows.
    void logAccess()
    {
        set_pre_routing_handler([](const httplib::Request &req, httplib::Response &) {
            std::printf("> %s %s\n", req.method.c_str(), req.path.c_str());
            std::fflush(stdout);
            return HandlerResponse::Unhandled;
        });
        set_logger([](const httplib::Request &req, const httplib::Response &res) {
            std::printf("< %s %s %d\n", req.method.c_str(), req.path.c_str(), res.status);
            std::fflush(stdout);
        });
    }
};

int usage(const char *why)
{
    if (why)
        std::fprintf(stderr, "lumbrel-server: %s\n", why);
    std::fputs(kUsage, stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    using namespace lumbrel;
    Config cfg;
    std::string totpSecret;
    std::string releaseKeyFile;
    bool printReleaseKey = false;
    bool accessLog = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&](const char *what) -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "lumbrel-server: %s needs a value\n", what);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--db")
            cfg.dbPath = next("--db");
        else if (a == "--media")
            cfg.mediaDir = next("--media");
        else if (a == "--port") {
            std::string v = next("--port");
            char *end = nullptr;
            long p = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end || p < 0 || p > 65535)
                return usage("--port must be a number from 0 to 65535");
            cfg.port = int(p);
        } else if (a == "--host")
            cfg.host = next("--host");
        else if (a == "--seed")
            cfg.seed = next("--seed");
        else if (a == "--max-upload-mb") {
            std::string v = next("--max-upload-mb");
            char *end = nullptr;
            unsigned long long mb = std::strtoull(v.c_str(), &end, 10);
            if (v.empty() || *end || mb == 0)
                return usage("--max-upload-mb must be a positive number");
            cfg.maxUploadBytes = mb << 20;
        } else if (a == "--upload-quota-mb") {
            std::string v = next("--upload-quota-mb");
            char *end = nullptr;
            unsigned long long mb = std::strtoull(v.c_str(), &end, 10);
            if (v.empty() || *end || mb == 0)
                return usage("--upload-quota-mb must be a positive number");
            cfg.dailyUploadBytes = mb << 20;
        } else if (a == "--totp")
            totpSecret = next("--totp");
        else if (a == "--release-key-file")
            releaseKeyFile = next("--release-key-file");
        else if (a == "--access-log")
            accessLog = true;
        else if (a == "--release-public-key")
            printReleaseKey = true;
        else if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else
            return usage(("unknown option " + a).c_str());
    }

    if (!cryptoInit()) {
        std::fprintf(stderr, "lumbrel-server: libsodium failed to start\n");
        return 1;
    }

    if (!totpSecret.empty()) {
        auto code = totpCode(totpSecret, nowUnix());
        if (!code)
            return usage("the secret is not base32 text");
        std::printf("%s\n", code->c_str());
        return 0;
    }

    // A key file keeps the secret off the command line; the variable suits containers.
    if (!releaseKeyFile.empty()) {
        std::ifstream in(releaseKeyFile);
        std::stringstream text;
        text << in.rdbuf();
        if (!in || !(cfg.releaseSeed = parseReleaseSeed(text.str())))
            return usage("--release-key-file must name a file holding 64 hex digits");
    } else if (const char *env = std::getenv("LUMBREL_RELEASE_KEY"); env && *env) {
        if (!(cfg.releaseSeed = parseReleaseSeed(env)))
            return usage("LUMBREL_RELEASE_KEY must be 64 hex digits");
    }
    if (printReleaseKey) {
        std::printf("%s\n", releasePublicKeyHex(cfg.releaseSeed.value_or(demoReleaseSeed())).c_str());
        return 0;
    }

    if (cfg.dbPath.empty() || cfg.mediaDir.empty() || cfg.port < 0)
        return usage("--db, --media and --port are required");
    if (!cfg.releaseSeed)
        std::fprintf(stderr, "lumbrel-server: releases are signed with the public demo key; "
                             "only demo builds of the client trust it\n");

    // Signals go to one waiting thread, which stops the server cleanly.
    sigset_t sigs;
    sigemptyset(&sigs);
    sigaddset(&sigs, SIGINT);
    sigaddset(&sigs, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &sigs, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    try {
        std::filesystem::create_directories(cfg.mediaDir);
        App app(cfg);
        app.migrate();
        app.seed(cfg.seed);

        HttpServer server;
        server.new_task_queue = [] { return new httplib::ThreadPool(48); };
        server.set_keep_alive_timeout(5);
        // Headers and body leave in separate writes; with Nagle on, a kept-alive
        // client waits out the peer's delayed ACK (about 40 ms) on every reply.
        server.set_tcp_nodelay(true);
        app.install(server);
        if (accessLog)
            server.logAccess();

        int port = cfg.port;
        if (port == 0)
            port = server.bind_to_any_port(cfg.host);
        else if (!server.bind_to_port(cfg.host, port))
            port = -1;
        if (port < 0) {
            std::fprintf(stderr, "lumbrel-server: cannot listen on %s:%d\n", cfg.host.c_str(), cfg.port);
            return 1;
        }
        server.deepenBacklog();

        std::thread stopper([&server, sigs] {
            int sig = 0;
            sigwait(&sigs, &sig);
            server.stop();
        });
        stopper.detach();

        std::cout << "listening on http://" << cfg.host << ":" << port << std::endl;
        bool ok = server.listen_after_bind();
        return ok ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "lumbrel-server: %s\n", e.what());
        return 1;
    }
}
