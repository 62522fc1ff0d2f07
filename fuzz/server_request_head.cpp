// Raw request heads as the connection gate reads them, before the library.
#include "fuzz_check.h"
#include "request_head.h"

#include <string>

using lumbrel::readRequestHead;

namespace {

constexpr size_t kSmallBody = 64;

void checkHead(const std::string &in)
{
    const auto head = readRequestHead(in, 0, 0, kSmallBody);
    if (!head) {
        FUZZ_CHECK(in.find("\r\n\r\n") == std::string::npos);
        return;
    }
    FUZZ_CHECK(head->bodyStart >= 4 && head->bodyStart <= in.size());
    FUZZ_CHECK(in.find("\r\n\r\n") + 4 == head->bodyStart);
    FUZZ_CHECK(head->bodyLength <= kSmallBody);
    FUZZ_CHECK(!head->streamed || head->bodyLength == 0);
    FUZZ_CHECK(!(head->addLength && head->streamed));

    // The gate searches again from a little before where it stopped, as
    // bytes arrive; any split must find the same end.
    for (size_t cut : {size_t(1), in.size() / 2, head->bodyStart - 1}) {
        if (cut >= head->bodyStart)
            continue;
        const std::string_view first(in.data(), cut);
        FUZZ_CHECK(!readRequestHead(first, 0, 0, kSmallBody));
        const auto again = readRequestHead(in, 0, cut >= 3 ? cut - 3 : 0, kSmallBody);
        FUZZ_CHECK(again && again->bodyStart == head->bodyStart);
    }

    // The length the gate adds for a body method without one must read back
    // as an empty body.
    if (head->addLength) {
        std::string said = in;
        said.insert(head->bodyStart - 2, "Content-Length: 0\r\n");
        const auto after = readRequestHead(said, 0, 0, kSmallBody);
        FUZZ_CHECK(after && !after->addLength && !after->streamed && after->bodyLength == 0);
    }

    // The next request on the same connection starts after this body.
    if (!head->streamed && in.size() - head->bodyStart >= head->bodyLength) {
        const size_t next = head->bodyStart + head->bodyLength;
        const auto second = readRequestHead(in, next, next, kSmallBody);
        FUZZ_CHECK(!second || second->bodyStart > next);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    checkHead(std::string(reinterpret_cast<const char *>(data), size));
    return 0;
}
