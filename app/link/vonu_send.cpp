#include "vonu_send.h"

#include "utils/reply_finished.h"

#include <QNetworkAccessManager>

namespace {

// A transport failure, as opposed to an answer whose status is an error: a
// body cut short by a dropped connection must not pass for the whole of it.
bool brokeOnTheWay(QNetworkReply::NetworkError error)
{
    const bool statusError = (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
    return error != QNetworkReply::NoError && !statusError;
}

} // namespace

QCoro::Task<std::optional<VonuReply>> vonuSend(QNetworkAccessManager* network, QNetworkRequest request,
                                               QByteArray verb, QByteArray body,
                                               std::chrono::milliseconds limit)
{
    // The session cookie stays with the app's own requests.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    QPointer<QNetworkReply> reply = network->sendCustomRequest(request, verb, body);
    const bool finished = co_await ReplyFinished(reply, limit);
    if (!reply)
        co_return std::nullopt;
    std::optional<VonuReply> result;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (finished && status.isValid() && !brokeOnTheWay(reply->error()))
        result = VonuReply{status.toInt(), reply->readAll()};
    else
        reply->abort();
    reply->deleteLater();
    co_return result;
}
