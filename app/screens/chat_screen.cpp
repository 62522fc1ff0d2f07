/*
 * Drives one conversation page for QML. When the component completes it counts its thread as
 * shown, starts the poll timer and loads the thread from its start. Each poll tick asks only for
 * messages after the last one held and appends them. A send trims the text, checks its length,
 * posts it and appends the message the server returns. A file-wide count of pages per thread lets
 * other code skip a desktop notice for a conversation already on screen, and the destructor undoes
 * what componentComplete counted. openChatWith turns a username into a thread and pushes this page
 * for it.
 */
#include "chat_screen.h"
#include "i18n/i18n.h"
#include "legal/vonu_legal.h"
#include "nav.h"
#include "navigator.h"
#include "store/session.h"
#include "utils/guarded.h"
#include "utils/ist.h"

#include <QHash>

namespace {

// Conversations on screen, by thread id, with how many pages show each.
QHash<qint64, int>& shownThreads()
{
    // The static is local to the function and built on first use. It holds a count rather than a
    // flag, so two pages on one thread must both close before isShown turns false: two opens give
    // 2, and one close leaves 1.
    static QHash<qint64, int> shown;
    return shown;
}

} // namespace

ChatScreenController::ChatScreenController(QObject* parent) : QObject(parent), m_messages(this), m_poll(this)
{
    m_poll.setObjectName(QStringLiteral("pollTimer"));
    m_poll.setInterval(pollMs);
    // The timer ticks only after componentComplete starts it, and check() returns at once until a
    // first load has set the thread.
    connect(&m_poll, &QTimer::timeout, this, [this] { check(); });
}

ChatScreenController::~ChatScreenController()
{
    // Only a controller that reached componentComplete counted itself, so only it decrements. The
    // entry is removed at zero so that the hash does not keep ids with no page.
    if (m_shown && --shownThreads()[m_threadId] <= 0)
        shownThreads().remove(m_threadId);
}

QString ChatScreenController::clock(const std::optional<QDateTime>& time)
{
    if (!time || !time->isValid())
        return {};
    return ist(*time).toString(QStringLiteral("HH:mm"));
}

bool ChatScreenController::isShown(qint64 threadId)
{
    // value() gives 0 for an id never counted, so a thread that was never opened reads as not
    // shown.
    return shownThreads().value(threadId) > 0;
}

void ChatScreenController::componentComplete()
{
    m_shown = true;
    ++shownThreads()[m_threadId];
    m_poll.start();
    load();
}

void ChatScreenController::showError(std::exception_ptr failure)
{
    Nav(m_session, m_navigator).showApiError(this, failure);
}

QCoro::Task<> ChatScreenController::load()
{
    if (!m_service)
        co_return;
    // Offset 0 asks for the thread from its start. On failure the lambda shows the error and page
    // comes back empty, so loaded stays false.
    auto page = co_await guarded(this, m_service->chat(m_threadId, 0),
                                 [this](std::exception_ptr failure) { showError(failure); });
    if (!page)
        co_return;
    m_thread = page->thread;
    // reset replaces the list rather than extending it, so a second load starts the list over.
    m_messages.reset(page->messages);
    Q_EMIT threadChanged();
    Q_EMIT arrived();
}

void ChatScreenController::setChecking(bool checking)
{
    if (m_checking == checking)
        return;
    m_checking = checking;
    Q_EMIT checkingChanged();
}

QCoro::Task<> ChatScreenController::check()
{
    // m_checking stops polls from overlapping when a reply takes longer than a tick. Without a
    // loaded thread there is no last id to poll after.
    if (m_checking || !m_thread || !m_service)
        co_return;
    setChecking(true);
    // The pointer is taken before the await so that destruction of the controller during the
    // request can be detected afterwards.
    QPointer<ChatScreenController> self(this);
    // A failed poll is quiet: the next tick tries again.
    auto page = co_await guarded(this, m_service->chat(m_threadId, m_messages.lastId()), [](std::exception_ptr) {});
    // Gone with the page, the reply changes nothing.
    if (!self)
        co_return;
    // The flag is cleared only while the controller still exists, which lets the next tick poll
    // again.
    setChecking(false);
    // append returns how many messages it added. arrived fires only when that number is positive,
    // so an empty reply does not scroll the view.
    if (page && m_messages.append(page->messages) > 0)
        Q_EMIT arrived();
}

void ChatScreenController::setSending(bool sending)
{
    if (m_sending == sending)
        return;
    m_sending = sending;
    Q_EMIT sendingChanged();
}

void ChatScreenController::send(const QString& text)
{
    runSend(text);
}

QCoro::Task<> ChatScreenController::runSend(QString text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || m_sending || !m_service)
        co_return;
    // The length is counted in code points through toUcs4, so a character outside the basic plane
    // counts once and not as two UTF-16 units. For example, 1999 letters plus one emoji count as
    // 2000 and pass.
    if (trimmed.toUcs4().size() > maximumLength()) {
        if (m_navigator)
            m_navigator->showMessage(t(QStringLiteral("A message can be at most 2000 characters.")));
        co_return;
    }
    // The flag blocks a second send until the reply comes, and the check above relies on it.
    setSending(true);
    QPointer<ChatScreenController> self(this);
    auto message = co_await guarded(this, m_service->send(m_threadId, trimmed),
                                    [this](std::exception_ptr failure) { showError(failure); });
    if (!self)
        co_return;
    setSending(false);
    if (!message)
        co_return;
    Q_EMIT sent();
    // The message appended is the one the server returned, not the local text.
    m_messages.append({*message});
    Q_EMIT arrived();
}

void ChatScreenController::report()
{
    if (m_thread && m_session && m_navigator)
        showReportSheet(this, m_session->api(), m_navigator, QStringLiteral("dm"), m_thread->other, m_threadId, {});
}

void ChatScreenController::openProfile()
{
    if (m_thread && m_session && m_navigator)
        Nav(m_session, m_navigator).openProfile(this, m_thread->other);
}

QCoro::Task<> openChatWith(QPointer<QObject> place, QPointer<LumbrelService> service, QPointer<Session> session,
                           QPointer<Navigator> navigator, QString username)
{
    // navigator is checked here and again after the request, because a QPointer can be cleared
    // while the request runs.
    if (!service || !navigator)
        co_return;
    std::optional<qint64> threadId;
    std::exception_ptr failure;
    // The failure is kept and acted on after the try block, because C++ does not allow co_await
    // inside a catch handler.
    try {
        threadId = co_await service->openChat(username);
    } catch (...) {
        failure = std::current_exception();
    }
    // When place is gone, the outcome is dropped, including any error.
    if (!place || !navigator)
        co_return;
    if (failure) {
        co_await Nav(session, navigator).showApiError(place, failure);
        co_return;
    }
    QVariantMap properties;
    // threadId has a value here, since the only path without one is an exception, and that path
    // returned above.
    properties.insert(QStringLiteral("threadId"), *threadId);
    co_await navigator->push(ChatScreenController::page(), properties);
}
