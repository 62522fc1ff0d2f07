/*
 * Deletes retired backend objects on one low-priority thread, which is created on first use.
 * retireOffThread moves each object to that thread and queues it under a mutex. The thread wakes
 * on a condition variable and deletes queued objects one at a time, in order, outside the lock. On
 * aboutToQuit the thread drains its queue and stops; from then on, or when there is no
 * application, objects are deleted at once on the caller's thread.
 */
#include "player_reaper.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QThread>
#include <QWaitCondition>

#include <deque>
#include <utility>

namespace lumbrel::plugins {
namespace {

class Reaper final : public QThread
{
public:
    Reaper()
    {
        setObjectName(QStringLiteral("video player reaper"));
        start(QThread::LowPriority);
    }

    ~Reaper() override { finish(); }

    void retire(QObject* object)
    {
        // The object is moved before it is queued, so the reaper thread, which may take it at
        // once, deletes an object it already owns.
        object->moveToThread(this);
        QMutexLocker lock(&m_mutex);
        m_queue.push_back(object);
        m_wake.wakeOne();
    }

    // Waits until everything retired so far is gone, and stops the thread.
    void finish()
    {
        {
            QMutexLocker lock(&m_mutex);
            m_stopping = true;
            m_wake.wakeOne();
        }
        wait();
    }

private:
    void run() override
    {
        QMutexLocker lock(&m_mutex);
        for (;;) {
            while (m_queue.empty() && !m_stopping)
                m_wake.wait(&m_mutex);
            // The queue can be empty here only when stopping, so everything queued before finish()
            // is deleted before the thread returns.
            if (m_queue.empty())
                return;
            QObject* next = m_queue.front();
            m_queue.pop_front();
            lock.unlock();
            delete next;
            lock.relock();
        }
    }

    QMutex m_mutex;
    QWaitCondition m_wake;
    std::deque<QObject*> m_queue;
    bool m_stopping = false;
};

Reaper* s_reaper = nullptr;
bool s_quitting = false;

Reaper* reaper()
{
    if (s_quitting || !QCoreApplication::instance() || QCoreApplication::closingDown())
        return nullptr;
    if (!s_reaper) {
        s_reaper = new Reaper;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
            s_quitting = true;
            delete std::exchange(s_reaper, nullptr);
        });
    }
    return s_reaper;
}

} // namespace

void retireOffThread(QObject* backend, QObject* frames)
{
    if (Reaper* thread = reaper()) {
        // The backend first: it still feeds the frames object while it goes.
        thread->retire(backend);
        if (frames)
            thread->retire(frames);
        return;
    }
    delete backend;
    delete frames;
}

} // namespace lumbrel::plugins
