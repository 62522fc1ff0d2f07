// Starts the real lumbrel-server binary on a free port with a fresh database,
// and talks HTTP to it.
#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

namespace lumbrel::test {

using Json = nlohmann::json;

struct Reply {
    int status = 0;
    Json json;           // parsed body; null when not JSON
    std::string body;
    std::string contentType;
    httplib::Headers headers;
};

class ServerProcess {
public:
    // extraArgs are appended to --db/--media/--port 0. With `reuseDir` the
    // server opens that folder's database and media, and leaves them behind.
    explicit ServerProcess(std::vector<std::string> extraArgs = {"--seed", "demo"},
                           std::filesystem::path reuseDir = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    // Kills the server with SIGKILL, as a crash or a power cut of the process would.
    void crash();

    int port() const { return port_; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    const std::filesystem::path &dir() const { return dir_; }
    std::filesystem::path dbPath() const { return dir_ / "lumbrel.db"; }
    // Shared by every test server of the build, so the demo pictures and videos
    // are made once; uploads land there too, under random names.
    static std::filesystem::path mediaDir();

    Reply get(const std::string &path, const std::string &token = {},
              const httplib::Headers &extra = {}) const;
    Reply postJson(const std::string &path, const std::string &body, const std::string &token = {}) const;
    Reply postJson(const std::string &path, const Json &body, const std::string &token = {}) const
    {
        return postJson(path, body.dump(), token);
    }
    Reply postForm(const std::string &path, const std::string &token = {}) const;
    Reply upload(const std::string &path, const httplib::MultipartFormDataItems &items,
                 const std::string &token = {}) const;

    // Full password (and, for asha, code) sign-in; returns the session token.
    std::string signIn(const std::string &username, const std::string &password = "lumbrel-demo") const;

private:
    std::filesystem::path dir_;
    bool ownDir_ = true;
    int pid_ = -1;
    int port_ = 0;
};

Reply toReply(const httplib::Result &r);
httplib::Headers cookieHeader(const std::string &token);

// A TOTP code written from RFC 6238 independently of the server's own code.
std::string totpNow(const std::string &base32Secret, long long offsetSteps = 0);

// Runs a query on the server's database file and returns every cell as text.
std::vector<std::vector<std::string>> sqlRows(const std::filesystem::path &db, const std::string &sql);

constexpr const char *kAshaSecret = "LUMBRELDEMOASHA2TOTPSECRETKEY234";

} // namespace lumbrel::test
