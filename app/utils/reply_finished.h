#pragma once

#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <coroutine>
#include <memory>

// co_await ReplyFinished(reply, limit): true when the reply finished within
// the limit. Also resumes when the reply is deleted unfinished, as it is when
// its network goes with its owner, so that no coroutine waits for ever.
class ReplyFinished {
public:
    ReplyFinished(QNetworkReply* reply, std::chrono::milliseconds limit) : m_reply(reply), m_limit(limit) {}

    bool await_ready() const { return !m_reply || m_reply->isFinished(); }

    void await_suspend(std::coroutine_handle<> waiting)
    {
        m_waiting = waiting;
        m_finished = QObject::connect(m_reply, &QNetworkReply::finished, [this] { resume(); });
        m_destroyed = QObject::connect(m_reply, &QObject::destroyed, [this] { resume(); });
        m_timer = std::make_unique<QTimer>();
        m_timer->setSingleShot(true);
        QObject::connect(m_timer.get(), &QTimer::timeout, [this] { resume(); });
        m_timer->start(m_limit);
    }

    bool await_resume() const { return m_reply && m_reply->isFinished(); }

private:
    void resume()
    {
        QObject::disconnect(m_finished);
        QObject::disconnect(m_destroyed);
        m_timer->stop();
        m_waiting.resume();
    }

    QPointer<QNetworkReply> m_reply;
    std::chrono::milliseconds m_limit;
    std::coroutine_handle<> m_waiting;
    QMetaObject::Connection m_finished;
    QMetaObject::Connection m_destroyed;
    std::unique_ptr<QTimer> m_timer;
};
