// The routes of an httplib::Server, served by connection handling of our own.
//
// The library gives each connection a worker from accept to close, so a
// client that trickles its headers or sits idle between requests holds that
// worker. Here one thread watches every connection and hands it to a worker
// only once a whole request head (and a small body) has arrived; a slow or
// idle client costs a socket, never a worker. Time limits close what does not
// arrive in time.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace lumbrel {

struct ConnectionLimits {
    // From a request's first byte until its head (and a small body) is in.
    std::chrono::milliseconds head{5000};
    // A kept-alive or new connection without a request.
    std::chrono::milliseconds idle{5000};
    // A worker waits this long at most for one more piece of a large body, or
    // for room to write its reply...
    std::chrono::milliseconds stall{5000};
    // ...and, over the whole request, this much plus a second for every
    // `minBytesPerSecond` moved, so a trickling client is cut off soon.
    std::chrono::milliseconds waitGrace{5000};
    size_t minBytesPerSecond = 16 * 1024;
    // Bodies up to this size are read before a worker gets the request.
    size_t smallBody = 64 * 1024;
    size_t maxHead = 32 * 1024;
    // A reply sent before its request's body was read: the rest of the body
    // is read and dropped, up to this much for this long, so the client gets
    // to read the reply instead of a reset connection.
    size_t lingerBytes = 4 * 1024 * 1024;
    std::chrono::milliseconds linger{2000};
    size_t workers = 32;
    // Workers that large bodies (uploads) can never take, so short requests
    // always find one.
    size_t reservedWorkers = 8;
};

class HttpServer : public httplib::Server {
public:
    explicit HttpServer(ConnectionLimits limits = {});
    ~HttpServer() override;

    // Listens on host:port (0 picks a free port); the port, or -1.
    int bindTo(const std::string &host, int port);
    // Serves until stop(); returns false when the server could not run.
    bool serve();
    // Safe from any thread; serve() returns once running requests are done.
    void stop();

    // Prints a line on standard output when a request arrives and when it is
    // answered, so a request that never gets its answer shows.
    void logAccess();

private:
    struct Gate;
    std::unique_ptr<Gate> gate_;
    friend struct Gate;
};

} // namespace lumbrel
