#include "vonu_send.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QCoro/QCoroNetworkReply>

QCoro::Task<std::optional<VonuReply>> vonuSend(QNetworkAccessManager* network, QNetworkRequest request,
                                               QByteArray verb, QByteArray body,
                                               std::chrono::milliseconds limit)
{
    // The session cookie stays with the app's own requests.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    QPointer<QNetworkReply> reply = network->sendCustomRequest(request, verb, body);
    const bool finished = co_await qCoro(reply.data()).waitForFinished(limit);
    if (!reply)
        co_return std::nullopt;
    std::optional<VonuReply> result;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (finished && status.isValid())
        result = VonuReply{status.toInt(), reply->readAll()};
    else
        reply->abort();
    reply->deleteLater();
    co_return result;
}
