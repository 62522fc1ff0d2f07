/*
 * Sends every request to the server and turns each reply into a map or an exception. An address is
 * made whole by abs and given its query by uri. The request function adds the Accept header and
 * the hand-set session cookie, and get, postJson, postForm and upload start the transfer on the
 * shared network manager. Each of them ends in finish, which waits for the reply, separates a
 * reply that never arrived from an HTTP one, and hands the status and body to decode. The token
 * and cookie name are read each time a request is built, so changing them affects only requests
 * built afterwards.
 */
#include "api.h"
#include "json.h"

#include <QCoro/QCoroNetworkReply>
#include <QFile>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrlQuery>
#include <memory>

// The what() text is built once here and kept as bytes, so the pointer what() returns stays valid
// for as long as the exception lives.
ApiException::ApiException(int status_, QString message_, QString code_)
    : status(status_), message(std::move(message_)), code(std::move(code_)),
      m_what(QStringLiteral("HTTP %1: %2").arg(status).arg(message).toUtf8())
{
}

Api::Api(QString origin, QObject* parent)
    : QObject(parent), m_origin(std::move(origin)), m_network(new QNetworkAccessManager(this))
{
    // Every trailing slash is removed so abs can join with exactly one slash; an origin ending in
    // two slashes ends up with none.
    while (m_origin.endsWith(QLatin1Char('/')))
        m_origin.chop(1);
    // A connection that goes silent would otherwise keep a spinner turning for
    // ever; a request with no data moving for this long fails as unreachable.
    m_network->setTransferTimeout(QNetworkRequest::DefaultTransferTimeoutConstant);
}

Api::~Api() = default;

QString Api::abs(const QString& path) const
{
    if (path.isEmpty())
        return path;
    // A picture held in memory (a chosen photo) is already whole.
    if (path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://"))
        || path.startsWith(QLatin1String("data:")))
        return path;
    // A relative path gains a slash: with the origin trimmed, "api/x" and "/api/x" both yield the
    // origin followed by "/api/x".
    return m_origin + (path.startsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + path;
}

QUrl Api::uri(const QString& path, const Query& query) const
{
    QUrl url(abs(path));
    Query entries;
    auto put = [&entries](const QString& key, const QString& value) {
        for (auto& entry : entries) {
            if (entry.first == key) {
                entry.second = value;
                return;
            }
        }
        entries.append({key, value});
    };
    // Keys from the path's own query come first, then the argument's; a later value for a known
    // key overwrites it in place. With path "/p?page=1&q=a" and query {page: 2, q: ""}, page
    // becomes 2 at its first position and q is dropped below as empty, giving "page=2".
    for (const auto& item : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        put(item.first, item.second);
    for (const auto& item : query)
        put(item.first, item.second);
    // An empty value removes its key entirely, including one written in the path, so callers can
    // pass optional parameters without testing them.
    entries.removeIf([](const auto& entry) { return entry.second.isEmpty(); });
    if (entries.isEmpty())
        return url;

    // Each key and value is percent-encoded on its own and set in strict mode, so "&", "=" or "+"
    // inside a value cannot split or join parameters.
    QByteArray encoded;
    for (const auto& [key, value] : entries) {
        if (!encoded.isEmpty())
            encoded += '&';
        encoded += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    return url;
}

bool Api::isValidCookieValue(const QString& value)
{
    if (value.isEmpty())
        return false;
    for (QChar ch : value) {
        const ushort c = ch.unicode();
        // Accepts only printable ASCII other than space, double quote, comma, semicolon and
        // backslash; a single other character rejects the whole value.
        const bool ok = c == 0x21 || (c >= 0x23 && c <= 0x2B) || (c >= 0x2D && c <= 0x3A)
            || (c >= 0x3C && c <= 0x5B) || (c >= 0x5D && c <= 0x7E);
        if (!ok)
            return false;
    }
    return true;
}

bool Api::isValidCookieName(const QString& name)
{
    static const QString separators = QStringLiteral("()<>@,;:\\\"/[]?={} \t");
    if (name.isEmpty())
        return false;
    for (QChar ch : name) {
        // Control characters, space, anything outside ASCII and any listed separator reject the
        // name.
        if (ch.unicode() <= 0x20 || ch.unicode() >= 0x7F || separators.contains(ch))
            return false;
    }
    return true;
}

QList<QPair<QByteArray, QByteArray>> Api::headers() const
{
    // Accept always comes first; the Cookie header is added only with a token and both checks
    // passing, otherwise the request goes without a session.
    QList<QPair<QByteArray, QByteArray>> list{{"Accept", "application/json"}};
    // A token or name that would not survive as a cookie is never sent.
    if (m_token && isValidCookieValue(*m_token) && isValidCookieName(m_cookieName))
        list.append({"Cookie", (m_cookieName + QLatin1Char('=') + *m_token).toLatin1()});
    return list;
}

QNetworkRequest Api::request(const QUrl& url) const
{
    QNetworkRequest req(url);
    // Cookies from replies are never collected or sent: the session cookie is set by hand.
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // The raw headers include the hand-built Cookie, which is the only cookie set on the request
    // since loading and saving are manual.
    for (const auto& [name, value] : headers())
        req.setRawHeader(name, value);
    return req;
}

QCborMap Api::decode(int status, const QByteArray& body)
{
    QCborMap payload;
    // A body that is not valid JSON, or whose top level is not an object, leaves the payload empty
    // rather than failing.
    if (const auto doc = json::parse(body); doc && doc->isMap())
        payload = doc->toMap();
    if (status < 400)
        return payload;

    auto present = [&payload](const char* key) {
        const auto v = payload.value(QLatin1String(key));
        return !v.isUndefined() && !v.isNull();
    };
    auto textAt = [&payload](const char* key) { return json::s(payload.value(QLatin1String(key))); };
    QString message;
    // "error" wins over "detail", and a member that is present but null counts as absent. A 404
    // with {"detail":"gone"} throws message "gone"; a 500 with an HTML body throws "Something went
    // wrong (500)." with an empty code, since textAt gives empty text for a missing key.
    if (present("error"))
        message = textAt("error");
    else if (present("detail"))
        message = textAt("detail");
    else
        message = QStringLiteral("Something went wrong (%1).").arg(status);
    throw ApiException(status, message, textAt("code"));
}

QCoro::Task<QCborMap> Api::finish(QNetworkReply* reply)
{
    // Replies are deleted later, never inside their own finished signal.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> guard(
        reply, [](QNetworkReply* r) { r->deleteLater(); });
    // Resumes once the reply has finished, whether it succeeded or failed.
    co_await reply;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No valid HTTP status means no reply reached the client; any real status, even 404 or 500,
    // goes on to decode, which decides whether to throw.
    if (!status.isValid() || status.toInt() <= 0)
        throw TransportError(reply->errorString().toStdString());
    co_return decode(status.toInt(), reply->readAll());
}

QCoro::Task<QCborMap> Api::get(QString path, Query query)
{
    // The reply is created here, as the call is made, before the caller awaits the task.
    return finish(m_network->get(request(uri(path, query))));
}

QCoro::Task<QCborMap> Api::postJson(QString path, QJsonObject body, Query query)
{
    auto req = request(uri(path, query));
    req.setRawHeader("Content-Type", "application/json; charset=utf-8");
    return finish(m_network->post(req, QJsonDocument(body).toJson(QJsonDocument::Compact)));
}

QCoro::Task<QCborMap> Api::postForm(QString path, Query query)
{
    auto req = request(uri(path, query));
    req.setRawHeader("Content-Type", "application/x-www-form-urlencoded; charset=utf-8");
    // The form body is empty: postForm callers pass their values through the query, which uri
    // encodes into the address.
    return finish(m_network->post(req, QByteArray()));
}

QCoro::Task<QCborMap> Api::upload(QString path, Query fields, UploadFiles files, UploadProgress progress)
{
    auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    auto quoted = [](QString s) {
        s.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
        return QLatin1Char('"') + s + QLatin1Char('"');
    };
    // Fields go first, in the given order, each as a text part; files follow. Names are quoted
    // with backslashes and quotes escaped, so a name holding a quote cannot break the
    // Content-Disposition header.
    for (const auto& [name, value] : fields) {
        QHttpPart part;
        part.setRawHeader("Content-Disposition", ("form-data; name=" + quoted(name)).toUtf8());
        part.setBody(value.toUtf8());
        multipart->append(part);
    }
    for (const auto& [field, file] : files) {
        QHttpPart part;
        part.setRawHeader("Content-Disposition",
                          ("form-data; name=" + quoted(field) + "; filename=" + quoted(file.name)).toUtf8());
        part.setRawHeader("Content-Type", "application/octet-stream");
        // Bytes in memory take precedence when both bytes and a path are set; a file with neither
        // is skipped without error.
        if (file.bytes) {
            part.setBody(*file.bytes);
        } else if (file.path) {
            // The file is a child of the multipart, so it is freed with it, both after the upload
            // and when a later file fails to open and the multipart is deleted.
            auto* device = new QFile(*file.path, multipart);
            if (!device->open(QIODevice::ReadOnly)) {
                const auto reason = device->errorString();
                delete multipart;
                // Thrown inside the coroutine, so the caller sees this TransportError when
                // awaiting, and no request has been sent.
                throw TransportError(QStringLiteral("Cannot read %1: %2").arg(file.name, reason).toStdString());
            }
            part.setBodyDevice(device);
        } else {
            continue;
        }
        multipart->append(part);
    }
    // The upload address carries no query: all fields travel in the multipart body.
    auto* reply = m_network->post(request(uri(path)), multipart);
    // From here the reply owns the multipart and its files; finish schedules the reply's deletion,
    // which takes them along.
    multipart->setParent(reply);
    if (progress) {
        // Qt ends a reply with (0, 0) when it never counted the body: not progress.
        connect(reply, &QNetworkReply::uploadProgress, reply, [progress](qint64 sent, qint64 total) {
            if (total > 0)
                progress(sent, total);
        });
    }
    co_return co_await finish(reply);
}
