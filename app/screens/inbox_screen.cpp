/*
 * Lists the member's conversations and opens them. load fetches the inbox, reports a failure
 * through the navigator and replaces the list only on success. open and newMessage push a chat
 * page and reload the list when it closes, so the inbox reflects what was read or sent there. A
 * new message first asks a sheet for a username, then goes through openChatWith, which opens or
 * starts the thread.
 */
#include "inbox_screen.h"
#include "chat_screen.h"
#include "nav.h"
#include "navigator.h"
#include "store/session.h"
#include "utils/guarded.h"

QVariantList InboxScreenController::threads() const
{
    // Until a first load succeeds, the list is empty.
    return m_threads ? json::toVariantList(*m_threads) : QVariantList();
}

void InboxScreenController::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void InboxScreenController::reload()
{
    load();
}

QCoro::Task<> InboxScreenController::load()
{
    if (!m_service)
        co_return;
    setLoading(true);
    QPointer<InboxScreenController> self(this);
    auto threads = co_await guarded(this, m_service->inbox(), [this](std::exception_ptr failure) {
        Nav(m_session, m_navigator).showApiError(this, failure);
    });
    if (!self)
        co_return;
    // Loading clears whether or not a reply came, but a failure leaves the previous list shown.
    setLoading(false);
    if (!threads)
        co_return;
    m_threads = std::move(threads);
    Q_EMIT threadsChanged();
}

void InboxScreenController::open(int index)
{
    runOpen(index);
}

QCoro::Task<> InboxScreenController::runOpen(int index)
{
    if (!m_threads || index < 0 || index >= m_threads->size() || !m_navigator)
        co_return;
    QPointer<InboxScreenController> self(this);
    QVariantMap properties;
    // The page is pushed with the thread's id, and the chat page loads its messages from that id.
    properties.insert(QStringLiteral("threadId"), m_threads->at(index).id);
    co_await m_navigator->push(ChatScreenController::page(), properties);
    if (self)
        co_await load();
}

void InboxScreenController::newMessage()
{
    runNewMessage();
}

QCoro::Task<> InboxScreenController::runNewMessage()
{
    if (!m_navigator)
        co_return;
    QPointer<InboxScreenController> self(this);
    const QString username =
        (co_await m_navigator->openSheet(QUrl(QStringLiteral("qrc:/qt/qml/Lumbrel/NewMessageDialog.qml")))).toString();
    // A sheet closed without an answer gives an invalid variant, and its toString is empty, so it
    // ends here just like blank input.
    if (username.trimmed().isEmpty() || !self)
        co_return;
    co_await openChatWith(this, m_service, m_session, m_navigator, username.trimmed());
    if (self)
        co_await load();
}
