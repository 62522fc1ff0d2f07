// Range headers: the library's reading of them, our narrowing to one range
// inside the file (fitRanges), and the reply written from a content provider
// as media files are (sendRangedContent).
#include "fuzz_check.h"
#include "request_runner.h"
#include "social.h"

#include <string>

namespace {

// The byte at each offset of the served file, so a reply shows which part it is.
char byteAt(size_t offset) { return char('a' + offset % 23); }

// The size of the file the next request asks for.
uint64_t servedSize = 0;

RequestRunner &runner()
{
    static RequestRunner *r = [] {
        auto *s = new RequestRunner;
        s->Get("/file", [](const httplib::Request &req, httplib::Response &res) {
            if (!lumbrel::fitRanges(req, res, servedSize))
                return;
            lumbrel::sendRangedContent(res, servedSize, "application/octet-stream",
                                       [](size_t offset, size_t length, httplib::DataSink &sink) {
                                           std::string part(length, '\0');
                                           for (size_t k = 0; k < length; ++k)
                                               part[k] = byteAt(offset + k);
                                           return sink.write(part.data(), part.size());
                                       });
        });
        return s;
    }();
    return *r;
}

void checkNarrowed(const std::string &header, uint64_t size)
{
    httplib::Request req;
    httplib::Response res;
    if (!httplib::detail::parse_range_header(header, req.ranges))
        return;
    const bool fits = lumbrel::fitRanges(req, res, size);
    if (!fits) {
        FUZZ_CHECK(res.status == 416);
        FUZZ_CHECK(res.get_header_value("Content-Range") == "bytes */" + std::to_string(size));
        return;
    }
    if (req.ranges.empty())
        return;
    FUZZ_CHECK(req.ranges.size() == 1);
    const auto [first, last] = req.ranges.front();
    FUZZ_CHECK(first >= 0 && first <= last && uint64_t(last) < size);
}

void checkReply(const std::string &header, uint64_t size)
{
    servedSize = size;
    const std::string request = "GET /file HTTP/1.1\r\nHost: x\r\nRange: " + header + "\r\n\r\n";
    const RawReply reply = splitReply(runner().answer(request));
    if (reply.status == 200) {
        FUZZ_CHECK(reply.body.size() == size);
    } else if (reply.status == 206) {
        const std::string tag = "Content-Range: bytes ";
        const size_t at = reply.head.find(tag);
        FUZZ_CHECK(at != std::string::npos);
        unsigned long long first = 0, last = 0, total = 0;
        FUZZ_CHECK(std::sscanf(reply.head.c_str() + at + tag.size(), "%llu-%llu/%llu", &first, &last, &total) == 3);
        FUZZ_CHECK(total == size && first <= last && last < size);
        FUZZ_CHECK(reply.body.size() == last - first + 1);
        for (size_t k = 0; k < reply.body.size(); ++k)
            FUZZ_CHECK(reply.body[k] == byteAt(first + k));
    }
}

} // namespace

// Two bytes of file size, then the header's value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const uint64_t fileSize = uint64_t(data[0]) | uint64_t(data[1]) << 8;
    const std::string header(reinterpret_cast<const char *>(data) + 2, size - 2);
    checkNarrowed(header, fileSize);
    if (header.find_first_of("\r\n") == std::string::npos)
        checkReply(header, fileSize);
    return 0;
}
