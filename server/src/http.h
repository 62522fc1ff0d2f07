// Request plumbing shared by every endpoint: JSON replies, errors, cookies.
#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumbrel {

using Json = nlohmann::json;

// Thrown by handlers; turned into {"error", "code"} with the status.
struct HttpError : std::exception {
    HttpError(int s, std::string m, std::string c = {})
        : status(s), message(std::move(m)), code(std::move(c)) {}
    const char *what() const noexcept override { return message.c_str(); }
    int status;
    std::string message;
    std::string code;
};

[[noreturn]] inline void fail(int status, std::string message, std::string code = {})
{
    throw HttpError(status, std::move(message), std::move(code));
}

// JSON goes out as application/json: the library would compress text/* types.
void sendJson(httplib::Response &res, int status, const Json &body);
void sendError(httplib::Response &res, int status, const std::string &message,
               const std::string &code = {});

// Every value of cookie `name` across all Cookie headers, in order.
std::vector<std::string> cookieValues(const httplib::Request &req, std::string_view name);

int64_t nowUnix();
// UTC ISO 8601 with a trailing Z, as the client reads dates.
std::string isoTime(int64_t unixTime);

// Parses text as a JSON object; fails with 400 otherwise.
Json parseJsonObject(const std::string &body);
// A member that must be text when present; nullopt when absent or null.
std::optional<std::string> optString(const Json &obj, const char *key);
// A member that must be a whole number when present; nullopt when absent or null.
std::optional<int64_t> optInteger(const Json &obj, const char *key);

std::string trim(std::string_view s);

} // namespace lumbrel
