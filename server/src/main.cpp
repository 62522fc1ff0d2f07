// lumbrel-server: the reference server for the Lumbrel client.
#include "app.h"
#include "crypto.h"
#include "http_server.h"

#include <algorithm>
#include <cctype>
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

// Printed to standard error with exit status 2 on bad arguments, and to standard output for
// --help.
const char *const kUsage =
    "usage: lumbrel-server --db FILE --media DIR --port N [--host ADDR] [--seed demo]\n"
    "                      [--public-origin URL] [--max-upload-mb N] [--upload-quota-mb N]\n"
    "                      [--release-key-file FILE] [--access-log] [--seed-only]\n"
    "                      [--linux-release FILE --linux-release-build N]\n"
    "       lumbrel-server --totp BASE32SECRET   print the current one-time code\n"
    "       lumbrel-server [--release-key-file FILE] --release-public-key\n"
    "                                            print the release signing key's public half\n"
    "The release signing key is 64 hex digits (an Ed25519 seed) from --release-key-file\n"
    "or LUMBREL_RELEASE_KEY; without either, releases are signed with the public demo key.\n"
    "--upload-quota-mb caps what one member uploads within 24 hours (default 5120).\n"
    "--public-origin (or LUMBREL_PUBLIC_ORIGIN) starts the absolute links in replies, e.g.\n"
    "https://lumbrel.example; without it they point at the listening address.\n"
    "--access-log prints a line on standard output when a request arrives and when it is answered.\n"
    "--seed-only fills the database and media folder, then exits without listening.\n"
    "--linux-release offers FILE (a .tar.gz or .zip of the program, as scripts/release-archive\n"
    "makes it) as the Linux release of build N, signed with the release key, instead of the\n"
    "demo archive without a program.\n";

// "http(s)://host[:port]" and nothing more; a trailing slash is dropped.
std::optional<std::string> parseOrigin(std::string text)
{
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    const size_t scheme = text.find("://");
    // Comparing against the whole word means the part before :// must be exactly http or https.
    if (scheme == std::string::npos || (text.compare(0, scheme, "http") != 0 && text.compare(0, scheme, "https") != 0))
        return std::nullopt;
    const std::string host = text.substr(scheme + 3);
    // Only host and port characters pass, so a path, query or user part (a '/', '?' or '@') makes
    // the origin invalid; the brackets admit IPv6 literals.
    const bool plain = !host.empty() && host.size() <= 255 &&
                       std::all_of(host.begin(), host.end(), [](unsigned char ch) {
                           return std::isalnum(ch) || ch == '.' || ch == '-' || ch == ':' || ch == '[' || ch == ']';
                       });
    return plain ? std::optional(text) : std::nullopt;
}

// Returns 2 so main can return its result directly.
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
    bool seedOnly = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Consumes the following argument; a missing value ends the program with status 2.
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
            // end must reach the string's end, so "80x" and "" fail; 0 is allowed and lets bindTo
            // pick a free port.
            if (v.empty() || *end || p < 0 || p > 65535)
                return usage("--port must be a number from 0 to 65535");
            cfg.port = int(p);
        } else if (a == "--host")
            cfg.host = next("--host");
        else if (a == "--public-origin") {
            auto origin = parseOrigin(next("--public-origin"));
            if (!origin)
                return usage("--public-origin must be http:// or https:// and a host, with an optional port");
            cfg.publicOrigin = *origin;
        } else if (a == "--seed")
            cfg.seed = next("--seed");
        else if (a == "--max-upload-mb") {
            std::string v = next("--max-upload-mb");
            char *end = nullptr;
            unsigned long long mb = std::strtoull(v.c_str(), &end, 10);
            if (v.empty() || *end || mb == 0)
                return usage("--max-upload-mb must be a positive number");
            // Shifting by 20 turns MiB into bytes, e.g. 5 becomes 5242880.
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
        else if (a == "--linux-release")
            cfg.linuxReleaseFile = next("--linux-release");
        else if (a == "--linux-release-build") {
            std::string v = next("--linux-release-build");
            char *end = nullptr;
            const long long build = std::strtoll(v.c_str(), &end, 10);
            if (v.empty() || *end || build <= 0)
                return usage("--linux-release-build must be a positive number");
            cfg.linuxReleaseBuild = build;
        } else if (a == "--access-log")
            accessLog = true;
        else if (a == "--seed-only")
            seedOnly = true;
        else if (a == "--release-public-key")
            printReleaseKey = true;
        else if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else
            return usage(("unknown option " + a).c_str());
    }

    // Started before the TOTP and release-key modes and before the server is set up.
    if (!cryptoInit()) {
        std::fprintf(stderr, "lumbrel-server: libsodium failed to start\n");
        return 1;
    }

    // TOTP mode prints one code for the current time and exits before any database or socket is
    // opened.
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
        // Fails if the file could not be read or its text is not a valid seed; the assignment
        // inside the test stores the parsed seed.
        if (!in || !(cfg.releaseSeed = parseReleaseSeed(text.str())))
            return usage("--release-key-file must name a file holding 64 hex digits");
    } else if (const char *env = std::getenv("LUMBREL_RELEASE_KEY"); env && *env) {
        // Consulted only when no key file was named; an empty variable counts as unset.
        if (!(cfg.releaseSeed = parseReleaseSeed(env)))
            return usage("LUMBREL_RELEASE_KEY must be 64 hex digits");
    }
    if (printReleaseKey) {
        // Without a configured seed, the demo seed's public key is printed.
        std::printf("%s\n", releasePublicKeyHex(cfg.releaseSeed.value_or(demoReleaseSeed())).c_str());
        return 0;
    }

    // Seeding needs the database and media folder but no port; nothing is bound.
    if (seedOnly) {
        if (cfg.dbPath.empty() || cfg.mediaDir.empty())
            return usage("--seed-only needs --db and --media");
        try {
            std::filesystem::create_directories(cfg.mediaDir);
            App app(cfg);
            app.migrate();
            app.seed(cfg.seed);
            return 0;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "lumbrel-server: %s\n", e.what());
            return 1;
        }
    }
    // The port must have been set, to a value from 0 up.
    if (cfg.dbPath.empty() || cfg.mediaDir.empty() || cfg.port < 0)
        return usage("--db, --media and --port are required");
    // Both options or neither: a file without a build number, or a build number without a file, is
    // refused.
    if (cfg.linuxReleaseFile.empty() != (cfg.linuxReleaseBuild == 0))
        return usage("--linux-release and --linux-release-build go together");
    // Only checks that the file can be opened for reading.
    if (!cfg.linuxReleaseFile.empty() && !std::ifstream(cfg.linuxReleaseFile, std::ios::binary))
        return usage("--linux-release must name a readable file");
    // The environment origin is used only when --public-origin was not given.
    if (const char *env = std::getenv("LUMBREL_PUBLIC_ORIGIN"); cfg.publicOrigin.empty() && env && *env) {
        auto origin = parseOrigin(env);
        if (!origin)
            return usage("LUMBREL_PUBLIC_ORIGIN must be http:// or https:// and a host, with an optional port");
        cfg.publicOrigin = *origin;
    }
    if (!cfg.releaseSeed)
        std::fprintf(stderr, "lumbrel-server: releases are signed with the public demo key; "
                             "only demo builds of the client trust it\n");

    // Signals go to one waiting thread, which stops the server cleanly.
    sigset_t sigs;
    // Blocked before any thread starts, so every later thread inherits the mask and SIGINT or
    // SIGTERM reach only the sigwait below.
    sigemptyset(&sigs);
    sigaddset(&sigs, SIGINT);
    sigaddset(&sigs, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &sigs, nullptr);
    // A write to a closed socket then fails with EPIPE instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        // Bound first: the default public origin needs the port.
        HttpServer server;
        // bindTo returns the actual port, which differs from cfg.port when 0 asked for any free
        // one.
        const int port = server.bindTo(cfg.host, cfg.port);
        if (port < 0) {
            std::fprintf(stderr, "lumbrel-server: cannot listen on %s:%d\n", cfg.host.c_str(), cfg.port);
            return 1;
        }
        // A host containing ':' is taken as IPv6 and bracketed, e.g. ::1 with port 8080 gives
        // [::1]:8080.
        const bool ipv6 = cfg.host.find(':') != std::string::npos;
        const std::string address = (ipv6 ? "[" + cfg.host + "]" : cfg.host) + ":" + std::to_string(port);
        if (cfg.publicOrigin.empty())
            cfg.publicOrigin = "http://" + address;

        std::filesystem::create_directories(cfg.mediaDir);
        // Migration, seeding, sweepMedia and route installation all finish before serving starts.
        App app(cfg);
        app.migrate();
        app.seed(cfg.seed);
        app.sweepMedia();
        app.install(server);
        if (accessLog)
            server.logAccess();

        // Waits for SIGINT or SIGTERM, then stops the server so serve() returns; detached, so main
        // does not wait for it when serve ends another way.
        std::thread stopper([&server, sigs] {
            int sig = 0;
            sigwait(&sigs, &sig);
            server.stop();
        });
        stopper.detach();

        std::cout << "listening on http://" << address << std::endl;
        // Exit status 0 after a normal stop, 1 when serving could not start.
        return server.serve() ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "lumbrel-server: %s\n", e.what());
        return 1;
    }
}
