#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <memory>

// A real HTTP server on loopback that answers scripted replies and records
// every request it receives.
class FakeServer {
public:
    struct Part {
        QString name;
        QString filename;
        QString contentType;
        QByteArray content;
    };
    struct Request {
        QString method;
        QString path;
        QString rawQuery;
        QList<QPair<QString, QString>> query;
        QMap<QString, QList<QByteArray>> headers; // lower-case names
        QByteArray body;
        QList<Part> parts;

        QByteArray header(const QString& name) const
        {
            const auto values = headers.value(name.toLower());
            return values.isEmpty() ? QByteArray() : values.first();
        }
        QJsonObject json() const;
    };
    struct Reply {
        int status = 200;
        QByteArray body = "{}";
        QByteArray contentType = "application/json";
        int delayMs = 0;
        QList<QPair<QByteArray, QByteArray>> headers;
        // Sent in chunks, with no content length.
        bool chunked = false;
    };

    FakeServer();
    ~FakeServer();

    QString origin() const;
    // Answers every later request to method + path (no query) with reply.
    void on(const QString& method, const QString& path, Reply reply);
    void onJson(const QString& method, const QString& path, int status, const QJsonObject& body, int delayMs = 0);

    // Keeps every later request to method + path waiting until release(),
    // so a test can look at the screen while a reply is on its way.
    void hold(const QString& method, const QString& path);
    void release();
    // Lets only the latest held request go on; the earlier ones keep waiting,
    // so a test can make replies land in the opposite order.
    void releaseLatest();

    QList<Request> requests() const;
    int count(const QString& method, const QString& path) const;
    Request last() const;
    // The latest request to method + path (an empty request when none came).
    Request last(const QString& method, const QString& path) const;
    void clearRequests();

private:
    struct State;
    std::unique_ptr<State> d;
};
