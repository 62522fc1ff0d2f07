#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QCoro/QCoroTask>
#include <chrono>
#include <optional>

class QNetworkAccessManager;

// A reply of the suite server, whatever its status.
struct VonuReply {
    int status = 0;
    QByteArray body;
};

// The suite services' own plain requests: no cookies, no headers but those
// the request carries, and a limit on the whole wait for the reply. None when
// no reply came in time or the network failed.
QCoro::Task<std::optional<VonuReply>> vonuSend(QNetworkAccessManager* network, QNetworkRequest request,
                                               QByteArray verb, QByteArray body,
                                               std::chrono::milliseconds limit);
