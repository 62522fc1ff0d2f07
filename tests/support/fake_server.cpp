/*
 * Runs a cpp-httplib server on a loopback port picked at construction, with its listening loop on
 * a thread of its own, and sends every GET, DELETE, POST, PUT and PATCH through one recording
 * handler. Each handler thread parses its request into a Request, appends it to a shared list and
 * looks up the reply scripted under "METHOD path", all under one mutex that the test thread's
 * calls also take. hold, release and releaseLatest steer a condition variable that handler threads
 * wait on, so scripting calls and request handling may interleave in any order.
 */
#include "fake_server.h"

#include <QJsonDocument>
#include <QSet>
#include <QUrlQuery>
#include <httplib.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

struct FakeServer::State {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    QMap<QString, Reply> replies;
    QSet<QString> held;
    // Held requests by arrival, and those let go one by one.
    QList<int> waiting;
    QSet<int> freed;
    // Counts every request, held or not, so each one gets its own arrival number for waiting and
    // freed.
    int arrivals = 0;
    std::condition_variable released;
    QList<Request> requests;
};

QJsonObject FakeServer::Request::json() const
{
    return QJsonDocument::fromJson(body).object();
}

FakeServer::FakeServer() : d(std::make_unique<State>())
{
    // Shared by both handlers: body and parts come already filled in request, and this fills in
    // the rest, records it, waits while its key is held and then writes the reply.
    auto record = [this](const httplib::Request& req, Request request, httplib::Response& res) {
        request.method = QString::fromStdString(req.method);
        request.path = QString::fromStdString(req.path);
        const auto target = QString::fromStdString(req.target);
        // The query is everything after the first '?' of the raw target, kept undecoded in
        // rawQuery; the key uses the path alone, so "/a?x=1" and "/a" share one scripted reply.
        const auto q = target.indexOf(QLatin1Char('?'));
        request.rawQuery = q < 0 ? QString() : target.mid(q + 1);
        request.query = QUrlQuery(request.rawQuery).queryItems(QUrl::FullyDecoded);
        // Header names are lower-cased, and a repeated header keeps every value in arrival order,
        // which Request::header relies on when it returns the first.
        for (const auto& [name, value] : req.headers)
            request.headers[QString::fromStdString(name).toLower()].append(QByteArray::fromStdString(value));

        Reply reply;
        {
            std::unique_lock lock(d->mutex);
            d->requests.append(request);
            const auto key = request.method + QLatin1Char(' ') + request.path;
            const int arrival = ++d->arrivals;
            if (d->held.contains(key))
                d->waiting.append(arrival);
            // Example: two requests to a held "POST /upload" arrive as 1 and 2, so waiting is [1,
            // 2]; releaseLatest frees 2, whose wait ends while 1 keeps waiting until release
            // clears held. A request to a key never held passes the predicate at once.
            d->released.wait(lock, [&] { return !d->held.contains(key) || d->freed.contains(arrival); });
            // Every request clears its own number from both, so freed never keeps stale numbers
            // and releaseLatest only picks requests that are still waiting.
            d->waiting.removeOne(arrival);
            d->freed.remove(arrival);
            // An unscripted key gets a JSON 404 rather than failing the handler.
            if (d->replies.contains(key))
                reply = d->replies.value(key);
            else
                reply = Reply{404, R"({"error":"Not found."})", "application/json", 0, {}};
        }
        // The delay sleeps after the lock is dropped, so a slow reply stalls neither other
        // requests nor the test's calls.
        if (reply.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
        res.status = reply.status;
        for (const auto& [name, value] : reply.headers)
            res.set_header(name.toStdString(), value.toStdString());
        if (!reply.chunked) {
            res.set_content(reply.body.toStdString(), reply.contentType.toStdString());
            return;
        }
        // The body sits behind a shared pointer because httplib calls the provider again after
        // this handler has returned.
        auto body = std::make_shared<std::string>(reply.body.toStdString());
        res.set_chunked_content_provider(reply.contentType.toStdString(),
                                         [body](size_t offset, httplib::DataSink& sink) {
                                             // httplib passes the bytes sent so far as offset, and
                                             // each call writes at most 64 KiB, so a 150 KiB body
                                             // goes out as 64, 64 and 22 KiB before done ends the
                                             // stream.
                                             constexpr size_t piece = 64 * 1024;
                                             if (offset < body->size())
                                                 sink.write(body->data() + offset, std::min(piece, body->size() - offset));
                                             else
                                                 sink.done();
                                             return true;
                                         });
    };

    auto plain = [record](const httplib::Request& req, httplib::Response& res) {
        Request request;
        request.body = QByteArray::fromStdString(req.body);
        record(req, request, res);
    };
    auto withBody = [record](const httplib::Request& req, httplib::Response& res,
                             const httplib::ContentReader& reader) {
        Request request;
        if (req.is_multipart_form_data()) {
            reader(
                [&request](const httplib::MultipartFormData& file) {
                    request.parts.append({QString::fromStdString(file.name), QString::fromStdString(file.filename),
                                          QString::fromStdString(file.content_type), {}});
                    return true;
                },
                [&request](const char* data, size_t length) {
                    request.parts.last().content.append(data, qsizetype(length));
                    return true;
                });
        } else {
            reader([&request](const char* data, size_t length) {
                request.body.append(data, qsizetype(length));
                return true;
            });
        }
        record(req, request, res);
    };
    d->server.Get(".*", plain);
    d->server.Delete(".*", plain);
    d->server.Post(".*", withBody);
    d->server.Put(".*", withBody);
    d->server.Patch(".*", withBody);

    // The system picks the port; binding before the thread starts means origin() is valid as soon
    // as the constructor returns.
    d->port = d->server.bind_to_any_port("127.0.0.1");
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    // Waits until the loop accepts connections, so a request sent right after construction is not
    // refused.
    while (!d->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeServer::~FakeServer()
{
    // Clearing the holds first wakes handlers still waiting on a held key, which stop and join
    // would otherwise wait on.
    release();
    d->server.stop();
    d->thread.join();
}

QString FakeServer::origin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(d->port);
}

void FakeServer::on(const QString& method, const QString& path, Reply reply)
{
    std::lock_guard lock(d->mutex);
    d->replies.insert(method + QLatin1Char(' ') + path, std::move(reply));
}

void FakeServer::onJson(const QString& method, const QString& path, int status, const QJsonObject& body, int delayMs)
{
    on(method, path, Reply{status, QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json", delayMs, {}});
}

void FakeServer::hold(const QString& method, const QString& path)
{
    std::lock_guard lock(d->mutex);
    // Only requests that arrive after this are held; those already past their wait go on.
    d->held.insert(method + QLatin1Char(' ') + path);
}

void FakeServer::release()
{
    {
        std::lock_guard lock(d->mutex);
        // Clearing held lets every waiting request through at once, because its wait predicate
        // becomes true whatever was freed.
        d->held.clear();
    }
    d->released.notify_all();
}

void FakeServer::releaseLatest()
{
    {
        std::lock_guard lock(d->mutex);
        // Does nothing when no request is waiting; the earlier waiting requests keep their place
        // for later calls.
        if (!d->waiting.isEmpty())
            d->freed.insert(d->waiting.takeLast());
    }
    d->released.notify_all();
}

QList<FakeServer::Request> FakeServer::requests() const
{
    std::lock_guard lock(d->mutex);
    // Returns a copy taken under the lock, because handler threads append concurrently.
    return d->requests;
}

int FakeServer::count(const QString& method, const QString& path) const
{
    std::lock_guard lock(d->mutex);
    int n = 0;
    for (const auto& r : d->requests)
        n += r.method == method && r.path == path;
    return n;
}

FakeServer::Request FakeServer::last() const
{
    std::lock_guard lock(d->mutex);
    return d->requests.isEmpty() ? Request{} : d->requests.last();
}

FakeServer::Request FakeServer::last(const QString& method, const QString& path) const
{
    std::lock_guard lock(d->mutex);
    for (auto it = d->requests.crbegin(); it != d->requests.crend(); ++it)
        if (it->method == method && it->path == path)
            return *it;
    return {};
}

void FakeServer::clearRequests()
{
    std::lock_guard lock(d->mutex);
    d->requests.clear();
}
