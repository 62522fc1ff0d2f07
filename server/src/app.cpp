/*
 * Connects the HTTP server to the application. Each routed handler runs through App::run, which
 * builds a Call with a pooled database connection and the user found from the session cookie, runs
 * the handler, turns thrown errors into error responses and adds a Server-Timing header. POST
 * bodies are read with a size cap first, while uploads get the raw reader. GET routes are also
 * kept in a list so they can be rerun when the library rejects a Range header.
 */
#include "app.h"

#include "crypto.h"
#include "suite.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace lumbrel {

// Each cookie with the session name is tried in turn, and the first one that maps to a live
// session sets user. If none matches, user stays empty, and me() turns that into a 401.
Call::Call(App &a, const httplib::Request &rq, httplib::Response &rs)
    : app(a), req(rq), res(rs), db(a.pool().get())
{
    // The session is checked on every request, not only where it is needed,
    // so a revoked token stops working everywhere at once.
    for (const auto &token : cookieValues(req, kCookieName)) {
        if ((user = app.userForToken(*db, token)))
            break;
    }
}

const User &Call::me() const
{
    if (!user)
        fail(401, "Not signed in.", "not_signed_in");
    return *user;
}

// A passwordCheckSlots of zero means one slot per hardware thread, for example 8 on an
// eight-thread machine. An unset release seed falls back to demoReleaseSeed().
App::App(Config cfg)
    : cfg_(std::move(cfg)), pool_(cfg_.dbPath),
      releases_(demoReleases(cfg_.releaseSeed.value_or(demoReleaseSeed()), kDemoReleaseBuild)),
      passwordChecks_(cfg_.passwordCheckSlots ? cfg_.passwordCheckSlots : std::thread::hardware_concurrency())
{
    if (!cfg_.linuxReleaseFile.empty()) {
        std::ifstream in(cfg_.linuxReleaseFile, std::ios::binary);
        std::ostringstream archive;
        archive << in.rdbuf();
        // If the file could not be opened, the input stream is left failed, so startup stops with
        // an exception instead of publishing an empty archive.
        if (!in)
            throw std::runtime_error("cannot read " + cfg_.linuxReleaseFile);
        addLinuxRelease(releases_, cfg_.releaseSeed.value_or(demoReleaseSeed()), cfg_.linuxReleaseBuild,
                            std::filesystem::path(cfg_.linuxReleaseFile).filename().string(), archive.str());
    }
}

namespace {
// The last column is a flag, not the secret: readUser reads it as mfa, so the column order must
// match readUser's offsets.
constexpr const char *kUserCols = "id, username, display, bio, avatar, totp_secret IS NOT NULL";

User readUser(Stmt &st, int first = 0)
{
    User u;
    u.id = st.i64(first);
    u.username = st.text(first + 1);
    u.display = st.text(first + 2);
    u.bio = st.text(first + 3);
    u.avatar = st.text(first + 4);
    u.mfa = st.i64(first + 5) != 0;
    return u;
}
} // namespace

std::optional<User> loadUser(Db &db, int64_t id)
{
    auto st = db.prep(std::string("SELECT ") + kUserCols + " FROM users WHERE id = ?");
    st.bind(id);
    if (!st.step())
        return std::nullopt;
    return readUser(st);
}

std::optional<User> loadUserByName(Db &db, std::string_view username)
{
    auto st = db.prep(std::string("SELECT ") + kUserCols + " FROM users WHERE username = ?");
    st.bind(username);
    if (!st.step())
        return std::nullopt;
    return readUser(st);
}

std::optional<User> App::userForToken(Db &db, std::string_view token)
{
    if (!looksLikeToken(token))
        return std::nullopt;
    // Only sessions whose expiry is later than the current Unix time match, so an expired token
    // behaves like an unknown one. The columns repeat kUserCols in the same order for readUser.
    auto st = db.prep("SELECT u.id, u.username, u.display, u.bio, u.avatar, u.totp_secret IS NOT NULL "
                      "FROM sessions s JOIN users u ON u.id = s.user_id "
                      "WHERE s.token_hash = ? AND s.expires_at > ?");
    // Only the SHA-256 hex of the token is compared, so the table is searched by hash and never by
    // the token itself.
    st.bind(sha256Hex(token), nowUnix());
    if (!st.step())
        return std::nullopt;
    return readUser(st);
}

Json App::userJson(const User &u) const
{
    return {{"username", u.username},
            {"display", u.display.empty() ? u.username : u.display},
            {"bio", u.bio},
            {"avatar", u.avatar},
            {"mfa", u.mfa}};
}

void ignoreRanges(const httplib::Request &req)
{
    // The library hands handlers a const request, but the request is its own
    // local and it reads the ranges only after the handler returns.
    const_cast<httplib::Request &>(req).ranges.clear();
}

void App::run(const httplib::Request &req, httplib::Response &res,
              const std::function<void(Call &)> &body)
{
    const auto start = std::chrono::steady_clock::now();
    ignoreRanges(req);
    try {
        Call c(*this, req, res);
        body(c);
        // -1 is the library's value for a status that no handler set, so a handler that writes
        // only content answers 200.
        if (res.status == -1)
            res.status = 200;
    } catch (const HttpError &e) {
        sendError(res, e.status, e.message, e.code);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "error on %s %s: %s\n", req.method.c_str(), req.path.c_str(), e.what());
        sendError(res, 500, "Something went wrong on the server.", "server_error");
    }
    // Time spent here, without the network, so a client or a benchmark can
    // tell server time from transfer time.
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    char timing[48];
    std::snprintf(timing, sizeof timing, "app;dur=%.3f", ms);
    res.set_header("Server-Timing", timing);
}

void App::route(httplib::Server &s, const std::string &pattern, httplib::Server::Handler h)
{
    // Each GET route is recorded with its compiled pattern, in registration order, for
    // routeWithoutRanges to use.
    getRoutes_.emplace_back(std::regex(pattern), h);
    s.Get(pattern, std::move(h));
}

void App::get(httplib::Server &s, const std::string &pattern, Handler h)
{
    route(s, pattern, [this, h](const httplib::Request &req, httplib::Response &res) { run(req, res, h); });
}

void App::file(httplib::Server &s, const std::string &pattern, httplib::Server::Handler h)
{
    // File handlers bypass run(): they get no Call, no session lookup, no error translation and no
    // timing header.
    route(s, pattern, std::move(h));
}

bool App::routeWithoutRanges(const httplib::Request &req, httplib::Response &res) const
{
    if (req.method != "GET" && req.method != "HEAD")
        return false;
    auto &r = const_cast<httplib::Request &>(req); // see ignoreRanges()
    // The first pattern, in registration order, that matches the whole path is run, with its
    // captures written into the request's matches.
    for (const auto &[pattern, handler] : getRoutes_) {
        if (!std::regex_match(r.path, r.matches, pattern))
            continue;
        r.ranges.clear();
        // The status is reset here because the error path left 416 in the response; a handler that
        // sets no status then answers 200.
        res.status = 200;
        handler(r, res);
        return true;
    }
    return false;
}

void App::post(httplib::Server &s, const std::string &pattern, Handler h)
{
    s.Post(pattern, [this, h](const httplib::Request &req, httplib::Response &res,
                              const httplib::ContentReader &reader) {
        // Bodies are read here with a cap, so a huge body on a small endpoint
        // is refused instead of buffered.
        std::string body;
        bool tooBig = false;
        if (req.is_multipart_form_data()) {
            sendError(res, 400, "This endpoint takes JSON or query parameters, not a file upload.", "bad_request");
            return;
        }
        reader([&](const char *data, size_t len) {
            // Reading stops at the first chunk that would take the body past kMaxJsonBody, because
            // returning false tells the reader to stop.
            if (body.size() + len > kMaxJsonBody) {
                tooBig = true;
                return false;
            }
            body.append(data, len);
            return true;
        });
        if (tooBig) {
            sendError(res, 413, "The request is too large.", "too_large");
            return;
        }
        run(req, res, [&](Call &c) {
            c.body = std::move(body);
            h(c);
        });
    });
}

void App::upload(httplib::Server &s, const std::string &pattern, UploadHandler h)
{
    s.Post(pattern, [this, h](const httplib::Request &req, httplib::Response &res,
                              const httplib::ContentReader &reader) {
        // Upload handlers receive the reader before any of the body has been read, so they decide
        // how the body is consumed.
        run(req, res, [&](Call &c) { h(c, reader); });
    });
}

void App::install(httplib::Server &s)
{
    installAuth(s);
    installPosts(s);
    installPeople(s);
    installMessages(s);
    installVideos(s);
    installLegal(s);
    installMedia(s);
    installSuite(s);
    installPages(s);

    // Runs for error statuses after routing; it first gives a request with a rejected Range header
    // a second chance.
    s.set_error_handler(httplib::Server::HandlerWithResponse(
        [this](const httplib::Request &req, httplib::Response &res) {
        // The library answers 416 before routing to a Range header it cannot
        // read, such as another unit than bytes; HTTP says to ignore those.
        if (res.status == 416 && !res.has_header("Content-Range") && routeWithoutRanges(req, res))
            return httplib::Server::HandlerResponse::Handled;
        // A response that already has a body or a length, or a 416 that rerouting could not
        // handle, is left as it is; only empty responses get the JSON error form.
        if (!res.body.empty() || res.content_length_ > 0 || res.status == 416)
            return httplib::Server::HandlerResponse::Unhandled;
        if (res.status == 404)
            sendError(res, 404, "Not found.", "not_found");
        else if (res.status == 413)
            sendError(res, 413, "The request is too large.", "too_large");
        else
            sendError(res, res.status, "The request could not be handled.");
        return httplib::Server::HandlerResponse::Handled;
    }));
    // Exceptions that escape handlers outside run(), such as file handlers, still get the JSON 500
    // response.
    s.set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
        sendError(res, 500, "Something went wrong on the server.", "server_error");
    });
}

} // namespace lumbrel
