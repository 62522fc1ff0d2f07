/*
 * Wraps vonuSend into a GET that keeps only a complete 200 body, and counts whole minutes to use
 * as a query value that passes caches.
 */
#include "vonu_http.h"

#include "link/vonu_send.h"

#include <QDateTime>
#include <QNetworkRequest>

QCoro::Task<std::optional<QByteArray>> vonuGet(QNetworkAccessManager* network, QUrl url,
                                               std::chrono::milliseconds limit)
{
    const auto reply = co_await vonuSend(network, QNetworkRequest(url), QByteArrayLiteral("GET"), {}, limit);
    if (!reply || reply->status != 200)
        co_return std::nullopt;
    co_return reply->body;
}

QString vonuMinuteStamp()
{
    // Integer division drops the remainder, so 119 seconds gives "1".
    return QString::number(QDateTime::currentSecsSinceEpoch() / 60);
}
