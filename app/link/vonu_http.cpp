#include "vonu_http.h"

#include <QCoro/QCoroNetworkReply>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

QCoro::Task<std::optional<QByteArray>> vonuGet(QNetworkAccessManager* network, QUrl url,
                                               std::chrono::milliseconds limit)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    QNetworkReply* reply = network->get(request);
    // The whole reply must be in within the limit, not merely keep moving.
    QTimer::singleShot(limit, reply, &QNetworkReply::abort);
    co_await reply;
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200)
        co_return std::nullopt;
    co_return reply->readAll();
}

QString vonuMinuteStamp()
{
    return QString::number(QDateTime::currentSecsSinceEpoch() / 60);
}
