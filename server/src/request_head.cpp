/*
 * Scans a raw HTTP request head in a connection buffer to find where it ends and how its body
 * should be collected. A short declared body is read up front, while a chunked or longer body is
 * marked to be streamed by the worker. A body-bearing method with neither header is flagged as
 * having no body.
 */
#include "request_head.h"

#include <strings.h>

#include <cstdlib>
#include <string>

namespace lumbrel {

namespace {

// Methods whose body the library reads; without a length it would read
// until the client closes.
bool takesBody(std::string_view head)
{
    // The method is everything before the first space; when there is no space the whole head is
    // taken, and it then matches none of these names.
    const std::string_view method = head.substr(0, head.find(' '));
    return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE" || method == "PRI";
}

// The value of a header in a raw request head; nullopt when it is absent.
std::optional<std::string_view> headerValue(std::string_view head, std::string_view name)
{
    // Matching starts at the line after the request line and stops at the blank line that ends the
    // head, or at the point where no further CRLF is found.
    size_t lineEnd = head.find("\r\n");
    while (lineEnd != std::string_view::npos) {
        const size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        if (lineEnd == std::string_view::npos || lineEnd == start)
            break;
        std::string_view line = head.substr(start, lineEnd - start);
        // The name matches case-insensitively only when a colon follows it directly, so
        // "Content-Length :" does not match; only the first matching line is returned.
        if (line.size() > name.size() && line[name.size()] == ':' &&
            strncasecmp(line.data(), name.data(), name.size()) == 0) {
            line.remove_prefix(name.size() + 1);
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
                line.remove_prefix(1);
            while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
                line.remove_suffix(1);
            return line;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<RequestHead> readRequestHead(std::string_view in, size_t pos, size_t from, size_t smallBody)
{
    // The search for the end starts at from, so a caller can resume where its last partial read
    // stopped, while the head itself is taken from pos; bodyStart counts from the start of in.
    const size_t end = in.find("\r\n\r\n", from);
    if (end == std::string_view::npos)
        return std::nullopt;
    RequestHead out;
    out.bodyStart = end + 4;
    const std::string_view head = in.substr(pos, out.bodyStart - pos);
    const auto chunked = headerValue(head, "Transfer-Encoding");
    const auto length = headerValue(head, "Content-Length");
    // Transfer-Encoding takes precedence over Content-Length whenever it is present, whatever its
    // value.
    if (chunked) {
        out.streamed = true;
    } else if (length) {
        // strtoull reads the leading digits and gives 0 when there are none; with smallBody 4096,
        // a length of 100 sets bodyLength to 100, while 5000 marks the body streamed and leaves
        // bodyLength at 0.
        const size_t n = std::strtoull(std::string(*length).c_str(), nullptr, 10);
        if (n > smallBody)
            out.streamed = true;
        else
            out.bodyLength = n;
    } else {
        out.addLength = takesBody(head);
    }
    return out;
}

} // namespace lumbrel
