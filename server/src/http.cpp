/*
 * Helpers shared by the request handlers: JSON replies and error bodies, trimming, reading cookies
 * from every Cookie header, time stamps, and typed reads of JSON members. The parse and read
 * helpers report bad input by throwing HttpError through fail, which the caller turns into a
 * status and an error body.
 */
#include "http.h"

#include <chrono>
#include <ctime>

namespace lumbrel {

void sendJson(httplib::Response &res, int status, const Json &body)
{
    res.status = status;
    // The replace handler puts in replacement characters for invalid UTF-8 instead of throwing
    // during dump.
    res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

void sendError(httplib::Response &res, int status, const std::string &message, const std::string &code)
{
    Json j = {{"error", message}};
    // The "code" member is left out when code is empty.
    if (!code.empty())
        j["code"] = code;
    sendJson(res, status, j);
}

std::string trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    // Trims only space, tab, CR and LF; text made only of these becomes empty.
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n'))
        --e;
    return std::string(s.substr(b, e - b));
}

std::vector<std::string> cookieValues(const httplib::Request &req, std::string_view name)
{
    std::vector<std::string> out;
    size_t n = req.get_header_value_count("Cookie");
    for (size_t h = 0; h < n; ++h) {
        std::string header = req.get_header_value("Cookie", h);
        std::string_view rest(header);
        while (!rest.empty()) {
            size_t semi = rest.find(';');
            std::string_view pair = rest.substr(0, semi);
            rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
            size_t eq = pair.find('=');
            // Pieces without '=' are skipped. Names compare exactly after trimming, and one pair
            // of surrounding quotes is removed, so `a=1; vonu_session="xyz"` yields "xyz".
            if (eq == std::string_view::npos)
                continue;
            if (trim(pair.substr(0, eq)) != name)
                continue;
            std::string value = trim(pair.substr(eq + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            out.push_back(std::move(value));
        }
    }
    return out;
}

int64_t nowUnix()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string isoTime(int64_t unixTime)
{
    std::time_t t = std::time_t(unixTime);
    std::tm tm{};
    // gmtime_r formats the time in UTC, and the result does not depend on the server's time zone.
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

Json parseJsonObject(const std::string &body)
{
    // Parsing with exceptions off marks bad text as discarded; valid JSON that is not an object,
    // such as an array, is refused too.
    Json j = Json::parse(body, nullptr, false);
    if (j.is_discarded() || !j.is_object())
        fail(400, "The request body must be a JSON object.", "bad_request");
    return j;
}

std::optional<std::string> optString(const Json &obj, const char *key)
{
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        fail(400, std::string("\"") + key + "\" must be text.", "bad_request");
    return it->get<std::string>();
}

std::optional<int64_t> optInteger(const Json &obj, const char *key)
{
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return std::nullopt;
    // Fractional numbers such as 1.5 are refused with a 400 that names the key.
    if (!it->is_number_integer())
        fail(400, std::string("\"") + key + "\" must be a whole number.", "bad_request");
    return it->get<int64_t>();
}

} // namespace lumbrel
