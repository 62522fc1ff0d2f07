// The server application: configuration, database, routes.
#pragma once

#include "db.h"
#include "http.h"
#include "ratelimit.h"
#include "release.h"

#include <functional>
#include <optional>
#include <regex>
#include <string>

namespace lumbrel {

struct Config {
    std::string dbPath;
    std::string mediaDir;
    std::string host = "127.0.0.1";
    int port = -1;
    // Absolute links in replies start with this ("https://example.org"), never
    // with the request's Host header, which is the client's text.
    std::string publicOrigin;
    std::string seed;
    uint64_t maxUploadBytes = 2ull << 30; // a 1 GiB video must fit
    // What one member may upload within a day, all files together.
    uint64_t dailyUploadBytes = 5ull << 30;
    // Password checks that may run at once; 0 means one per processor core.
    unsigned passwordCheckSlots = 0;
    // Signs the releases the catalogue offers; none means the published demo key.
    std::optional<ReleaseSeed> releaseSeed;
    // A real program archive offered as the "linux" release, and its build.
    std::string linuxReleaseFile;
    int64_t linuxReleaseBuild = 0;
};

constexpr const char *kCookieName = "vonu_session";
constexpr int64_t kSessionSeconds = 30 * 24 * 3600;
constexpr int64_t kMfaSeconds = 5 * 60;
constexpr int kMfaMaxAttempts = 5;
constexpr size_t kMaxJsonBody = 1 << 20;

struct User {
    int64_t id = 0;
    std::string username;
    std::string display;
    std::string bio;
    std::string avatar;
    bool mfa = false;
};

class App;

// One request in flight: its database connection and who sent it.
struct Call {
    Call(App &a, const httplib::Request &rq, httplib::Response &rs);

    App &app;
    const httplib::Request &req;
    httplib::Response &res;
    DbPool::Lease db;
    std::optional<User> user;
    std::string body; // filled for POST requests that are not uploads

    // The signed-in member, or a 401 reply.
    const User &me() const;
    Json json() const { return parseJsonObject(body); }
    std::string param(const char *key) const { return req.has_param(key) ? req.get_param_value(key) : std::string(); }
    void reply(const Json &j, int status = 200) { sendJson(res, status, j); }
};

using Handler = std::function<void(Call &)>;
using UploadHandler = std::function<void(Call &, const httplib::ContentReader &)>;

// Replies that are not files ignore Range: the library would otherwise cut
// them, or repeat them once for every range asked for.
void ignoreRanges(const httplib::Request &req);

class App {
public:
    explicit App(Config cfg);

    // Brings the schema to the current version; safe to run on every start.
    void migrate();
    // Fills demo content once; a database that has it is left untouched.
    void seed(const std::string &name);
    // Removes the media files an upload left behind when the server stopped
    // mid-way (killed, crashed): noted as pending, never given their row.
    void sweepMedia();
    void install(httplib::Server &server);

    const Config &config() const { return cfg_; }
    // The signed releases the catalogue offers, made once at start.
    const std::vector<Release> &releases() const { return releases_; }
    DbPool &pool() { return pool_; }
    // Each password check takes 64 MiB for a moment; this bounds how many run at once.
    Gate &passwordChecks() { return passwordChecks_; }

    // Looks a session token up; nullopt when missing, malformed or expired.
    std::optional<User> userForToken(Db &db, std::string_view token);
    Json userJson(const User &u) const;

    void get(httplib::Server &s, const std::string &pattern, Handler h);
    void post(httplib::Server &s, const std::string &pattern, Handler h);
    void upload(httplib::Server &s, const std::string &pattern, UploadHandler h);
    // A file served with byte ranges; the handler narrows them with fitRanges().
    void file(httplib::Server &s, const std::string &pattern, httplib::Server::Handler h);

private:
    void run(const httplib::Request &req, httplib::Response &res,
             const std::function<void(Call &)> &body);
    void route(httplib::Server &s, const std::string &pattern, httplib::Server::Handler h);
    // Answers a GET whose Range header the library refused before routing.
    bool routeWithoutRanges(const httplib::Request &req, httplib::Response &res) const;

    void installAuth(httplib::Server &s);
    void installPosts(httplib::Server &s);
    void installPeople(httplib::Server &s);
    void installMessages(httplib::Server &s);
    void installVideos(httplib::Server &s);
    void installLegal(httplib::Server &s);
    void installMedia(httplib::Server &s);
    void installSuite(httplib::Server &s);
    void installPages(httplib::Server &s);
    void seedContent(Db &db, int64_t base);

    Json grant(Call &c, int64_t userId);

    Config cfg_;
    DbPool pool_;
    std::vector<Release> releases_;
    Gate passwordChecks_;
    // Every GET route, as the library matches them.
    std::vector<std::pair<std::regex, httplib::Server::Handler>> getRoutes_;
};

std::optional<User> loadUser(Db &db, int64_t id);
std::optional<User> loadUserByName(Db &db, std::string_view username);
// Stored form of a backup code (already normalised), bound to its member.
std::string backupCodeHash(int64_t userId, std::string_view code);

} // namespace lumbrel
