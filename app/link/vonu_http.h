#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QUrl>
#include <chrono>
#include <optional>

class QNetworkAccessManager;

// A plain GET of the suite services: no session cookie, no extra headers.
// The body of a 200 reply that came complete within `limit`; none for any
// other status, a network error or a reply that took longer.
QCoro::Task<std::optional<QByteArray>> vonuGet(QNetworkAccessManager* network, QUrl url,
                                               std::chrono::milliseconds limit);

// Whole minutes since 1970-01-01 00:00 UTC: a query value that changes once
// a minute, so caches on the way are passed at most once a minute.
QString vonuMinuteStamp();
