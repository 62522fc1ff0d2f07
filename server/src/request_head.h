// What the connection gate reads from a raw request head before a worker
// takes the request: where the head ends and how the body arrives.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace lumbrel {

struct RequestHead {
    size_t bodyStart = 0;   // the first byte after the blank line
    size_t bodyLength = 0;  // bytes to read before a worker takes it
    bool streamed = false;  // chunked, or longer than a small body: the worker reads it
    bool addLength = false; // a method with a body but no length: it has none
};

// The head that starts at `pos` in `in`, searched for its end from `from`
// on; nullopt while it is not complete.
std::optional<RequestHead> readRequestHead(std::string_view in, size_t pos, size_t from, size_t smallBody);

} // namespace lumbrel
