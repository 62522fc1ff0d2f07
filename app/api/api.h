#pragma once

#include <QByteArray>
#include <QCborMap>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// A reply with status 400 or more.
class ApiException : public std::exception {
public:
    ApiException(int status, QString message, QString code);
    const char* what() const noexcept override { return m_what.constData(); }

    int status;
    QString message;
    QString code;

private:
    QByteArray m_what;
};

// The request never got a reply: no network, refused connection, broken
// stream, unreadable upload file.
class TransportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct UploadFile {
    QString name;
    std::optional<QString> path;
    std::optional<QByteArray> bytes;
};

using Query = QList<QPair<QString, QString>>;
using UploadFiles = QList<QPair<QString, UploadFile>>;
// Told while an upload goes out: bytes of the request body sent so far, of
// its total.
using UploadProgress = std::function<void(qint64 sent, qint64 total)>;

// The one gateway to the server: addresses, common headers, the four kinds
// of request, and the decoding of every reply.
class Api : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Api is owned by the application root")
    Q_PROPERTY(QString origin READ origin CONSTANT)

public:
    static constexpr auto defaultCookieName = "vonu_session";

    explicit Api(QString origin, QObject* parent = nullptr);
    ~Api() override;

    QString origin() const { return m_origin; }
    std::optional<QString> token() const { return m_token; }
    void setToken(std::optional<QString> token) { m_token = std::move(token); }
    QString cookieName() const { return m_cookieName; }
    void setCookieName(QString name) { m_cookieName = std::move(name); }

    // Addresses that are already whole (http, https, data) stay as they are.
    Q_INVOKABLE QString abs(const QString& path) const;
    QUrl uri(const QString& path, const Query& query = {}) const;
    // The common headers of every request, as sent.
    QList<QPair<QByteArray, QByteArray>> headers() const;

    QCoro::Task<QCborMap> get(QString path, Query query = {});
    QCoro::Task<QCborMap> postJson(QString path, QJsonObject body, Query query = {});
    QCoro::Task<QCborMap> postForm(QString path, Query query = {});
    // Files held as paths are streamed from disk as the body goes out, never
    // read whole; `progress` hears how far the body has gone.
    QCoro::Task<QCborMap> upload(QString path, Query fields, UploadFiles files, UploadProgress progress = {});

    // The payload of a reply body: the JSON object with its numbers as written
    // (7.0 stays a Double), or an empty map for anything else. Throws
    // ApiException for status 400 or more.
    static QCborMap decode(int status, const QByteArray& body);

    static bool isValidCookieValue(const QString& value);
    static bool isValidCookieName(const QString& name);

    QNetworkAccessManager* network() const { return m_network; }

private:
    QNetworkRequest request(const QUrl& url) const;
    QCoro::Task<QCborMap> finish(QNetworkReply* reply);

    QString m_origin;
    std::optional<QString> m_token;
    QString m_cookieName = QString::fromLatin1(defaultCookieName);
    QNetworkAccessManager* m_network;
};
