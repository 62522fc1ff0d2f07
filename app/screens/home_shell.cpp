/*
 * Runs the signed-in home: the selected tab, whether reels are active, and the activity and
 * message badges. Badges refresh on each 30-second timer tick, on each tab choice and after each
 * page opened through pushPage closes. When the message count rises after the counts were first
 * known, the inbox is fetched and a desktop notice is shown for the first unread thread, in inbox
 * order, that is not open on screen. Pages pushed through pushPage pause reels while open, and
 * composers ask the feed and own profile to reload when they close.
 */
#include "home_shell.h"
#include "chat_screen.h"
#include "legal/vonu_legal.h"
#include "navigator.h"
#include "utils/guarded.h"

HomeShellController::HomeShellController(QObject* parent) : QObject(parent), m_notices(this), m_watch(this)
{
    m_watch.setObjectName(QStringLiteral("badgeWatch"));
    m_watch.setInterval(watchMs);
    connect(&m_watch, &QTimer::timeout, this, [this] { badges(); });
    // The timer starts in the constructor, so ticks begin before a service is set, and badges
    // returns at once until one is.
    m_watch.start();
    // Clicking a notice opens that thread's chat through pushPage, so reels pause and the badges
    // refresh when it closes.
    connect(&m_notices, &DesktopNotices::activated, this, [this](const QVariant& threadId) {
        pushPage(ChatScreenController::page(), {{QStringLiteral("threadId"), threadId}});
    });
}

QString HomeShellController::badgeText(qint64 count)
{
    if (count <= 0)
        return {};
    return count < 10 ? QString::number(count) : QStringLiteral("9+");
}

void HomeShellController::setReelsActive(bool active)
{
    if (m_reelsActive == active)
        return;
    m_reelsActive = active;
    Q_EMIT changed();
}

void HomeShellController::select(int index)
{
    // qBound clamps the index to the four tabs: 5 selects 3, and -1 selects 0.
    m_selectedTab = qBound(0, index, 3);
    Q_EMIT changed();
    Q_EMIT tabChosen(m_selectedTab);
    // Reels are active only while tab 2 is selected.
    setReelsActive(m_selectedTab == 2);
    if (m_selectedTab == 3)
        Q_EMIT ownProfileReload();
    badges();
}

void HomeShellController::startOn(int index)
{
    m_selectedTab = qBound(0, index, 3);
    Q_EMIT changed();
    setReelsActive(m_selectedTab == 2);
}

void HomeShellController::refreshBadges()
{
    badges();
}

QCoro::Task<> HomeShellController::badges()
{
    if (!m_service)
        co_return;
    // Refreshes overlap (a tab switch while a page closes): only the latest
    // request's answer counts, whichever comes last.
    const int generation = ++m_badgesGeneration;
    // Counts are a courtesy: on failure the old ones stay.
    const auto counts = co_await guarded(this, m_service->badges(), [](std::exception_ptr) {});
    if (!counts || generation != m_badgesGeneration)
        co_return;
    // m_countsKnown keeps the first answer from counting as a rise, so starting with unread
    // messages shows no notice. A count going from 2 to 3 notifies, and 3 to 3 does not.
    const bool rose = m_countsKnown && counts->messages > m_messages;
    m_countsKnown = true;
    m_activity = counts->activity;
    m_messages = counts->messages;
    Q_EMIT changed();
    if (rose)
        co_await noticeNewMessage();
}

QCoro::Task<> HomeShellController::noticeNewMessage()
{
    // A failed inbox request is silent, like a failed count.
    const auto threads = co_await guarded(this, m_service->inbox(), [](std::exception_ptr) {});
    if (!threads)
        co_return;
    // The newest conversation with an unread message from the other side,
    // unless it is on screen already.
    for (const DmThread& thread : *threads) {
        // The loop stops at the first thread unread from the other side even when that thread is
        // on screen, so an older thread is never announced in its place.
        if (thread.unread > 0 && !thread.lastMine) {
            if (!ChatScreenController::isShown(thread.id))
                m_notices.show(thread.name, thread.lastText, thread.id);
            co_return;
        }
    }
}

void HomeShellController::push(const QUrl& page)
{
    pushPage(page);
}

QCoro::Task<> HomeShellController::pushPage(QUrl page, QVariantMap properties)
{
    if (!m_navigator)
        co_return;
    QPointer<HomeShellController> self(this);
    // Reels pause while a page covers the shell, and afterwards resume only if tab 2 is still
    // selected.
    setReelsActive(false);
    co_await m_navigator->push(page, properties);
    if (!self)
        co_return;
    setReelsActive(m_selectedTab == 2);
    co_await badges();
}

void HomeShellController::newStory(const QUrl& composer)
{
    runNewStory(composer);
}

QCoro::Task<> HomeShellController::runNewStory(QUrl composer)
{
    if (!m_navigator)
        co_return;
    QPointer<HomeShellController> self(this);
    const QVariant shared = co_await m_navigator->push(composer);
    if (self && shared == QVariant(true))
        Q_EMIT feedReload();
}

void HomeShellController::newPost(const QUrl& composer)
{
    runNewPost(composer);
}

QCoro::Task<> HomeShellController::runNewPost(QUrl composer)
{
    QPointer<HomeShellController> self(this);
    // pushPage already refreshes the badges when the composer closes.
    co_await pushPage(composer);
    // Published or not, the lists may have changed meanwhile.
    if (!self)
        co_return;
    Q_EMIT feedReload();
    Q_EMIT ownProfileReload();
}

void HomeShellController::checkRules()
{
    if (m_service && m_navigator)
        ensureRules(this, m_service->api(), m_navigator);
}
