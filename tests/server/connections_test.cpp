// Slow, idle and length-less clients must not take the server's workers.
#include "server_harness.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace lumbrel::test;
using Clock = std::chrono::steady_clock;

namespace {

int connectTo(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void sendText(int fd, const std::string &text) { (void)send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

// What the server sends until it closes or `wait` passes; `closed` tells which.
std::string readUntilClosed(int fd, std::chrono::milliseconds wait, bool &closed)
{
    std::string got;
    const auto end = Clock::now() + wait;
    closed = false;
    while (Clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (poll(&p, 1, int(std::max<long>(1, left.count()))) <= 0)
            continue;
        char buf[4096];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            closed = true;
            break;
        }
        got.append(buf, size_t(n));
    }
    return got;
}

// One kind of client that never finishes its request on its own.
struct SlowKind {
    const char *name;
    std::string opening; // sent at once
    std::string drip;    // then sent again and again
};

} // namespace

TEST(Connections, SlowAndIdleClientsLeaveWorkersForOthersAndAreCutOff)
{
    ServerProcess server;
    const std::string token = server.signIn("demo");
    const std::string start = "POST /api/v1/auth/logout HTTP/1.1\r\nHost: x\r\n";
    const std::vector<SlowKind> kinds = {
        {"idle", "", ""},
        {"trickling head", "GET /api/v1/auth/me HTTP/1.1\r\nHost: x\r\n", "X-Slow: 1\r\n"},
        {"trickling small body", start + "Content-Length: 100\r\n\r\n", "a"},
        {"trickling upload", start + "Content-Length: 10000000\r\n\r\n", "a"},
    };
    // More slow clients than the server ever had workers.
    constexpr int kPerKind = 20;
    struct Slow {
        const SlowKind *kind;
        int fd;
        std::atomic<bool> closed{false};
    };
    std::vector<std::unique_ptr<Slow>> slow;
    for (const auto &k : kinds)
        for (int i = 0; i < kPerKind; ++i) {
            auto s = std::make_unique<Slow>();
            s->kind = &k;
            s->fd = connectTo(server.port());
            ASSERT_GE(s->fd, 0);
            sendText(s->fd, k.opening);
            slow.push_back(std::move(s));
        }
    // Each drips a byte or a line every half second, far inside any read timeout.
    std::atomic<bool> done{false};
    std::thread dripper([&] {
        while (!done) {
            for (auto &s : slow) {
                if (s->closed)
                    continue;
                if (!s->kind->drip.empty())
                    sendText(s->fd, s->kind->drip);
                char c;
                const ssize_t n = recv(s->fd, &c, 1, MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                    s->closed = true;
                else if (n > 0) // an answer (503 for uploads past the share): drain to the close
                    while (recv(s->fd, &c, 1, MSG_DONTWAIT) > 0) {
                    }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    });

    // Meanwhile ordinary requests are answered at once.
    httplib::Client client("127.0.0.1", server.port());
    client.set_connection_timeout(3, 0);
    client.set_read_timeout(3, 0);
    for (int i = 0; i < 5; ++i) {
        auto r = client.Get("/api/v1/lumbrel/feed", cookieHeader(token));
        EXPECT_TRUE(r && r->status == 200) << "request " << i << ": " << httplib::to_string(r.error());
        if (!r)
            break;
    }

    // And every slow client is closed within seconds, whatever it keeps sending.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    auto allClosed = [&] {
        for (auto &s : slow)
            if (!s->closed)
                return false;
        return true;
    };
    while (!allClosed() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    done = true;
    dripper.join();
    for (auto &s : slow) {
        EXPECT_TRUE(s->closed) << s->kind->name;
        close(s->fd);
    }
}

TEST(Connections, APostWithoutALengthHasAnEmptyBodyAndIsAnsweredAtOnce)
{
    ServerProcess server(std::vector<std::string>{});
    for (const char *version : {"HTTP/1.1", "HTTP/1.0"}) {
        SCOPED_TRACE(version);
        const int fd = connectTo(server.port());
        ASSERT_GE(fd, 0);
        // The socket stays open: the server must not wait for more.
        sendText(fd, std::string("POST /api/v1/auth/logout ") + version + "\r\nHost: x\r\nConnection: close\r\n\r\n");
        bool closed = false;
        const std::string reply = readUntilClosed(fd, std::chrono::milliseconds(2500), closed);
        close(fd);
        EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
        EXPECT_EQ(reply.substr(reply.size() - 2), "{}") << reply;
    }
}
