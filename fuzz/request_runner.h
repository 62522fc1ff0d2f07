// An httplib::Server that answers raw requests held in memory, so a fuzz
// target drives the library's request reading and our handlers without a
// socket.
#pragma once

#include <httplib.h>

#include <string>
#include <string_view>

class RequestRunner : public httplib::Server {
public:
    RequestRunner();
    ~RequestRunner() override;

    // The raw reply to one request.
    std::string answer(std::string_view request);
};

// The status and body of a raw reply; status 0 when it is not one.
struct RawReply {
    int status = 0;
    std::string head;
    std::string body;
};
RawReply splitReply(const std::string &raw);
