/*
 * Runs an httplib::Server's routing on connections gathered by a single epoll thread and served by
 * a fixed pool of worker threads. The gate thread accepts sockets and reads into each Conn until
 * readRequestHead finds a whole head (and any small body). It then moves the Conn, under a mutex,
 * into the job queue. A worker runs the library's request code over a ConnStream; if the
 * connection can carry another request, the worker pushes it onto the returned list and signals an
 * eventfd so the gate thread watches it again. Each Conn is held by exactly one place at a time
 * (the waiting map, the queue, a worker or the returned list), and dropping its unique_ptr closes
 * the socket.
 */
#include "http_server.h"

#include "request_head.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace lumbrel {

namespace {

using Clock = std::chrono::steady_clock;

// One client socket and the bytes read ahead on it; whoever holds its unique_ptr decides its
// lifetime, since the destructor closes the socket.
struct Conn {
    int fd = -1;
    std::string in;          // bytes read and not yet taken by a request
    size_t pos = 0;          // the first byte not taken
    size_t scanned = 0;      // how far `in` was searched for the end of the head
    bool started = false;    // the current request's first byte is in
    bool streamed = false;   // the worker reads the body from the socket
    // When the gate thread closes the connection unless it has been handed on first: the idle
    // limit before a request's first byte, the head limit after it.
    Clock::time_point deadline;
    std::string remoteIp, localIp;
    int remotePort = 0, localPort = 0;

    ~Conn()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Fills ip and port from an IPv4 or IPv6 address; for any other family ip becomes empty and port
// keeps its old value.
void addressOf(const sockaddr_storage &a, std::string &ip, int &port)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET) {
        const auto &v4 = reinterpret_cast<const sockaddr_in &>(a);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (a.ss_family == AF_INET6) {
        const auto &v6 = reinterpret_cast<const sockaddr_in6 &>(a);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

// An error reply sent without blocking the gate thread, with its result ignored; e.g. status 503
// gives the body {"error":"Service Unavailable"} with Content-Length 31.
void sendAndForget(int fd, int status, const char *reason)
{
    char reply[256];
    const std::string body = std::string("{\"error\":\"") + reason + "\"}";
    const int n = std::snprintf(reply, sizeof reply,
                                "HTTP/1.1 %d %s\r\nContent-Type: application/json\r\nContent-Length: %zu\r\n"
                                "Connection: close\r\n\r\n%s",
                                status, reason, body.size(), body.c_str());
    // snprintf returns the length it wanted, not what it wrote, so a longer reply is cut to the
    // 255 bytes that fit before the terminator.
    if (n > 0)
        (void)::send(fd, reply, size_t(std::min(n, int(sizeof reply) - 1)), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// A connection as the library's request code sees it: the bytes the watching
// thread already read come first, then the socket, with a bounded wait.
class ConnStream final : public httplib::Stream {
public:
    ConnStream(Conn &c, const ConnectionLimits &limits) : c_(c), limits_(limits) {}

    // Buffered bytes count as readable at once, without touching the socket.
    bool is_readable() const override { return c_.pos < c_.in.size() || wait(POLLIN); }
    bool is_writable() const override { return wait(POLLOUT); }

    // Serves bytes the gate thread already read before any from the socket; a recv result of 0
    // (peer closed) is passed on as is.
    ssize_t read(char *ptr, size_t size) override
    {
        if (c_.pos < c_.in.size()) {
            const size_t n = std::min(size, c_.in.size() - c_.pos);
            std::memcpy(ptr, c_.in.data() + c_.pos, n);
            c_.pos += n;
            return ssize_t(n);
        }
        for (;;) {
            const ssize_t n = ::recv(c_.fd, ptr, size, 0);
            if (n >= 0) {
                // Only socket bytes count toward moved_, which earns extra waiting time in wait().
                moved_ += size_t(n);
                return n;
            }
            if (errno == EINTR)
                continue;
            // The socket is non-blocking, so EAGAIN means wait for data within the budget; any
            // other error, or a spent budget, fails the read.
            if ((errno != EAGAIN && errno != EWOULDBLOCK) || !wait(POLLIN))
                return -1;
        }
    }

    // Loops until every byte is sent, since send may take only part; MSG_NOSIGNAL turns a closed
    // peer into an error instead of SIGPIPE.
    ssize_t write(const char *ptr, size_t size) override
    {
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::send(c_.fd, ptr + done, size - done, MSG_NOSIGNAL);
            if (n > 0) {
                done += size_t(n);
                moved_ += size_t(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!wait(POLLOUT))
                    return -1;
            } else {
                return -1;
            }
        }
        return ssize_t(size);
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        ip = c_.remoteIp;
        port = c_.remotePort;
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        ip = c_.localIp;
        port = c_.localPort;
    }
    socket_t socket() const override { return c_.fd; }

    // A wait ran out: the rest of the request is unread, so the connection
    // cannot carry another one.
    bool cutOff() const { return cutOff_; }

private:
    // Time spent waiting on the client is what a slow client costs us; the
    // handler's own time does not count.
    bool wait(short events) const
    {
        using namespace std::chrono;
        // With the defaults (grace 5 s, 16384 bytes per second), after moving 32768 bytes the
        // budget is 5 s + 2 s = 7 s; the max with 1 keeps a zero rate from dividing by zero.
        const nanoseconds allowed = limits_.waitGrace + nanoseconds(seconds(1)) * int64_t(moved_) /
                                                             int64_t(std::max<size_t>(1, limits_.minBytesPerSecond));
        // Each single wait is capped both by stall and by what is left of the budget; e.g. 6.5 s
        // already waited out of 7 s leaves 0.5 s.
        const nanoseconds timeout = std::min<nanoseconds>(limits_.stall, allowed - waited_);
        pollfd p{c_.fd, events, 0};
        const auto start = Clock::now();
        // duration_cast truncates, so 1 ms is added to keep a sub-millisecond remainder from
        // becoming a zero-timeout poll; a budget already spent skips poll and counts as a timeout.
        const int rc = timeout > nanoseconds(0) ? ::poll(&p, 1, int(duration_cast<milliseconds>(timeout).count()) + 1) : 0;
        waited_ += Clock::now() - start;
        // Sticky: once any wait times out or fails, the worker does not give the connection back
        // for another request.
        cutOff_ = cutOff_ || rc <= 0;
        return rc > 0;
    }

    Conn &c_;
    const ConnectionLimits &limits_;
    mutable std::chrono::nanoseconds waited_{0};
    mutable bool cutOff_ = false;
    size_t moved_ = 0;
};

} // namespace

// State shared by the gate thread and the workers; mu guards jobs, returned and quitting, while
// waiting and the epoll registrations belong to the gate thread alone.
struct HttpServer::Gate {
    HttpServer &server;
    ConnectionLimits limits;
    int epoll = -1;
    int wake = -1;
    std::atomic<bool> stopping{false};
    // Streamed requests currently held by workers; the gate thread raises it and workers lower it.
    std::atomic<size_t> streaming{0};
    std::unordered_map<int, std::unique_ptr<Conn>> waiting; // watched by the gate thread only

    std::mutex mu;
    std::condition_variable ready;
    std::deque<std::unique_ptr<Conn>> jobs;
    std::vector<std::unique_ptr<Conn>> returned;
    bool quitting = false;

    Gate(HttpServer &s, ConnectionLimits l) : server(s), limits(l)
    {
        epoll = ::epoll_create1(EPOLL_CLOEXEC);
        wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    }
    ~Gate()
    {
        ::close(epoll);
        ::close(wake);
    }

    // If epoll refuses the socket, c goes out of scope here and its destructor closes it.
    void watch(std::unique_ptr<Conn> c)
    {
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLRDHUP;
        ev.data.fd = c->fd;
        if (::epoll_ctl(epoll, EPOLL_CTL_ADD, c->fd, &ev) != 0)
            return; // dropped: the connection closes
        Conn &conn = *c;
        waiting[c->fd] = std::move(c);
        // Bytes already buffered, such as a pipelined request on a returned connection, raise no
        // new epoll event, so they are looked at now.
        if (!conn.in.empty())
            consider(conn);
    }

    // Erasing destroys the Conn and closes its socket, so callers must not touch c afterwards.
    void drop(Conn &c) { waiting.erase(c.fd); }

    // The listener is non-blocking (bindTo makes it so), so this takes every pending connection
    // and stops at EAGAIN or any error other than EINTR and ECONNABORTED.
    void acceptAll(int listener)
    {
        for (;;) {
            sockaddr_storage peer{}, local{};
            socklen_t len = sizeof peer;
            const int fd = ::accept4(listener, reinterpret_cast<sockaddr *>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return;
            }
            // Headers and body leave in separate writes; with Nagle on, a kept-alive
            // client waits out the peer's delayed ACK (about 40 ms) on every reply.
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            auto c = std::make_unique<Conn>();
            c->fd = fd;
            addressOf(peer, c->remoteIp, c->remotePort);
            len = sizeof local;
            if (::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &len) == 0)
                addressOf(local, c->localIp, c->localPort);
            // A fresh connection gets the idle limit; the head limit starts at its first byte.
            c->deadline = Clock::now() + limits.idle;
            watch(std::move(c));
        }
    }

    // Reads until the socket has nothing more; EOF or a hard error closes the connection.
    void readFrom(Conn &c)
    {
        char buf[16 * 1024];
        for (;;) {
            const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
                return drop(c);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // The head deadline runs from the request's first byte, so later bytes do not push it
            // back.
            if (!c.started) {
                c.started = true;
                c.deadline = Clock::now() + limits.head;
            }
            c.in.append(buf, size_t(n));
            if (!consider(c)) // handed on or closed; the rest is not ours to read
                return;
        }
    }

    // Hands the connection to a worker once a whole request is in; true while
    // it keeps waiting here.
    bool consider(Conn &c)
    {
        // Resumes the search for the head's end where the last one stopped, stepping back 3 bytes
        // so a four-byte CRLFCRLF split across reads is still found; e.g. scanned 100 gives 97,
        // and never less than pos.
        const size_t from = std::max(c.pos, c.scanned >= 3 ? c.scanned - 3 : 0);
        const auto head = readRequestHead(c.in, c.pos, from, limits.smallBody);
        if (!head) {
            c.scanned = c.in.size();
            // No head yet: keep waiting while the unconsumed bytes fit maxHead (32 KiB by
            // default); otherwise reply 431 and close.
            if (c.in.size() - c.pos <= limits.maxHead)
                return true;
            sendAndForget(c.fd, 431, "Request Header Fields Too Large");
            drop(c);
            return false;
        }
        // A streamed request goes on at once with its body still on the socket; a small body must
        // be fully buffered first.
        if (head->streamed)
            c.streamed = true;
        else if (c.in.size() - head->bodyStart < head->bodyLength)
            return true;
        // A request without a length has no body; said so, the library does
        // not wait for the client to close.
        if (head->addLength)
            c.in.insert(head->bodyStart - 2, "Content-Length: 0\r\n");
        if (c.streamed) {
            // Keeps reservedWorkers out of reach of streamed requests: with 32 workers and 8
            // reserved, 24 may stream at once and a 25th gets 503.
            if (streaming.load() + limits.reservedWorkers >= limits.workers) {
                sendAndForget(c.fd, 503, "Service Unavailable");
                drop(c);
                return false;
            }
            ++streaming;
        }
        ::epoll_ctl(epoll, EPOLL_CTL_DEL, c.fd, nullptr);
        auto it = waiting.find(c.fd);
        std::unique_ptr<Conn> job = std::move(it->second);
        waiting.erase(it);
        {
            std::lock_guard lk(mu);
            jobs.push_back(std::move(job));
        }
        // Notified after the lock is released; one job wakes one worker.
        ready.notify_one();
        return false;
    }

    // Reading the eventfd resets its counter; the loop ends at EAGAIN because the eventfd is
    // non-blocking.
    void takeReturned()
    {
        uint64_t n;
        while (::read(wake, &n, sizeof n) > 0) {
        }
        std::vector<std::unique_ptr<Conn>> back;
        {
            std::lock_guard lk(mu);
            back.swap(returned);
        }
        const auto now = Clock::now();
        for (auto &c : back) {
            // Bytes past pos belong to a pipelined next request and stay; the consumed ones go,
            // and the per-request state starts over.
            c->in.erase(0, c->pos);
            c->pos = 0;
            c->scanned = 0;
            c->streamed = false;
            c->started = !c->in.empty();
            // A returned connection already holding part of its next request is on the head limit,
            // otherwise on the idle limit.
            c->deadline = now + (c->started ? limits.head : limits.idle);
            watch(std::move(c));
        }
    }

    // Erasing closes each connection whose deadline has passed; only waiting connections expire
    // here, and a worker's waits are bounded by ConnStream instead.
    void expire()
    {
        const auto now = Clock::now();
        for (auto it = waiting.begin(); it != waiting.end();) {
            if (it->second->deadline <= now)
                it = waiting.erase(it);
            else
                ++it;
        }
    }

    // Closing with unread bytes would reset the connection and could throw
    // away the reply on its way; say we are done, then drain what comes.
    void linger(int fd) const
    {
        ::shutdown(fd, SHUT_WR);
        const auto until = Clock::now() + limits.linger;
        size_t drained = 0;
        char sink[16384];
        // Stops after lingerBytes, when the linger time runs out, on EOF or on any error.
        while (drained < limits.lingerBytes) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            pollfd p{fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
                return;
            const ssize_t n = ::recv(fd, sink, sizeof sink, 0);
            if (n <= 0)
                return;
            drained += size_t(n);
        }
    }

    // Jobs still queued when quitting is set are still served; a worker ends only once quitting is
    // set and the queue is empty.
    void work()
    {
        for (;;) {
            std::unique_ptr<Conn> c;
            {
                std::unique_lock lk(mu);
                ready.wait(lk, [&] { return quitting || !jobs.empty(); });
                if (jobs.empty())
                    return;
                c = std::move(jobs.front());
                jobs.pop_front();
            }
            ConnStream stream(*c, limits);
            bool closed = false;
            // closed comes back true when the connection must end after this request; stopping is
            // passed so the library can see a shutdown.
            const bool ok = server.process_request(stream, stopping, closed, nullptr);
            // Only a streamed request can end with body bytes still unread, so only it lingers;
            // during shutdown no time is spent draining.
            if (closed && c->streamed && !stopping)
                linger(c->fd);
            if (c->streamed)
                --streaming;
            // Any of these leaves c to go out of scope at the end of the iteration, closing the
            // socket; otherwise it goes back to the gate thread.
            if (!ok || closed || stream.cutOff() || stopping)
                continue;
            {
                std::lock_guard lk(mu);
                returned.push_back(std::move(c));
            }
            // The eventfd write wakes epoll_wait in run() so takeReturned picks the connection up.
            const uint64_t one = 1;
            (void)::write(wake, &one, sizeof one);
        }
    }

    // Blocks the calling thread for the server's whole life; that thread is the gate thread, the
    // only one touching waiting.
    bool run(int listener)
    {
        if (epoll < 0 || wake < 0)
            return false;
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = listener;
        if (::epoll_ctl(epoll, EPOLL_CTL_ADD, listener, &ev) != 0)
            return false;
        ev.data.fd = wake;
        ::epoll_ctl(epoll, EPOLL_CTL_ADD, wake, &ev);

        std::vector<std::thread> workers;
        // Workers start only after the listener and eventfd are registered, and are joined only
        // after the loop ends.
        for (size_t i = 0; i < limits.workers; ++i)
            workers.emplace_back([this] { work(); });

        constexpr auto kTick = std::chrono::milliseconds(100);
        auto lastExpiry = Clock::now();
        epoll_event events[256];
        while (!stopping) {
            // The 100 ms timeout bounds how late a stop request and passed deadlines are noticed.
            const int n = ::epoll_wait(epoll, events, 256, int(kTick.count()));
            for (int i = 0; i < n; ++i) {
                const int fd = events[i].data.fd;
                if (fd == listener)
                    acceptAll(listener);
                else if (fd == wake)
                    takeReturned();
                else if (auto it = waiting.find(fd); it != waiting.end())
                    readFrom(*it->second);
            }
            if (Clock::now() - lastExpiry >= kTick) {
                expire();
                lastExpiry = Clock::now();
            }
        }

        // Shutdown order: close idle connections, let workers finish the queued jobs and exit,
        // then close what they returned in the meantime.
        waiting.clear();
        {
            std::lock_guard lk(mu);
            quitting = true;
        }
        ready.notify_all();
        for (auto &t : workers)
            t.join();
        returned.clear();
        return true;
    }
};

HttpServer::HttpServer(ConnectionLimits limits) : gate_(std::make_unique<Gate>(*this, limits)) {}

HttpServer::~HttpServer()
{
    if (svr_sock_ != INVALID_SOCKET)
        ::close(svr_sock_);
}

// Port 0 asks the library for any free port and returns it; otherwise returns the given port on
// success and -1 on failure.
int HttpServer::bindTo(const std::string &host, int port)
{
    if (port == 0)
        port = bind_to_any_port(host);
    else if (!bind_to_port(host, port))
        port = -1;
    // After binding, the backlog is raised and the listener made non-blocking, which acceptAll
    // relies on to drain the queue without blocking.
    if (port < 0)
        return -1;
    // The library listens with a backlog of 5; a burst of clients would wait
    // on SYN retries.
    ::listen(svr_sock_, 1024);
    ::fcntl(svr_sock_, F_SETFL, ::fcntl(svr_sock_, F_GETFL) | O_NONBLOCK);
    return port;
}

// false without a bound socket, or when epoll or the eventfd could not be created.
bool HttpServer::serve() { return svr_sock_ != INVALID_SOCKET && gate_->run(svr_sock_); }

// Sets the flag, then writes the eventfd so a gate thread blocked in epoll_wait returns at once
// rather than on its next tick.
void HttpServer::stop()
{
    gate_->stopping = true;
    const uint64_t one = 1;
    (void)::write(gate_->wake, &one, sizeof one);
}

// The pre-routing handler returns Unhandled so routing goes on; fflush makes each line appear at
// once even when standard output is a pipe or file.
void HttpServer::logAccess()
{
    set_pre_routing_handler([](const httplib::Request &req, httplib::Response &) {
        std::printf("> %s %s\n", req.method.c_str(), req.path.c_str());
        std::fflush(stdout);
        return HandlerResponse::Unhandled;
    });
    set_logger([](const httplib::Request &req, const httplib::Response &res) {
        std::printf("< %s %s %d\n", req.method.c_str(), req.path.c_str(), res.status);
        std::fflush(stdout);
    });
}

} // namespace lumbrel
