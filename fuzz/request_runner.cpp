/*
 * Feeds one raw HTTP request through an in-memory stream to process_request and returns the bytes
 * written back; splitReply then cuts such a reply into status, head and body.
 */
#include "request_runner.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

class MemoryStream final : public httplib::Stream {
public:
    explicit MemoryStream(std::string_view in) : in_(in) {}

    bool is_readable() const override { return pos_ < in_.size(); }
    bool is_writable() const override { return true; }
    ssize_t read(char *ptr, size_t size) override
    {
        // Once the input is used up this returns 0; for example, 10 bytes left with size 4096
        // copies 10.
        const size_t n = std::min(size, in_.size() - pos_);
        std::memcpy(ptr, in_.data() + pos_, n);
        pos_ += n;
        return ssize_t(n);
    }
    ssize_t write(const char *ptr, size_t size) override
    {
        out.append(ptr, size);
        return ssize_t(size);
    }
    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        ip = "127.0.0.1";
        port = 40000;
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        ip = "127.0.0.1";
        port = 8080;
    }
    socket_t socket() const override { return INVALID_SOCKET; }

    std::string out;

private:
    std::string_view in_;
    size_t pos_ = 0;
};

} // namespace

// The library writes a body only while its listening socket is open; any
// open descriptor stands in for it.
RequestRunner::RequestRunner() { svr_sock_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

RequestRunner::~RequestRunner() { ::close(svr_sock_); }

std::string RequestRunner::answer(std::string_view request)
{
    MemoryStream stream(request);
    bool closed = false;
    process_request(stream, true, closed, nullptr);
    return std::move(stream.out);
}

RawReply splitReply(const std::string &raw)
{
    RawReply r;
    const size_t end = raw.find("\r\n\r\n");
    if (raw.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos)
        return r;
    // The status is parsed right after the 9-character prefix. head keeps the status line and
    // headers with their last CRLF, and body keeps what follows the blank line. Without that
    // prefix or blank line the RawReply stays default.
    r.status = std::atoi(raw.c_str() + 9);
    r.head = raw.substr(0, end + 2);
    r.body = raw.substr(end + 4);
    return r;
}
