/*
 * Runs a member's profile page: it loads the profile record with the first page of posts, loads
 * further pages, and carries out follow, block, report, edit, open and sign-out. Each invokable
 * starts its coroutine without awaiting it. Each coroutine checks its collaborators, and after
 * user-facing waits it checks a QPointer to itself before touching members. Failures go to a
 * handler given to guarded, and an empty result then ends the coroutine. m_reloadGeneration makes
 * replies from an older reload or page request be ignored.
 */
#include "profile_screen.h"
#include "i18n/i18n.h"
#include "legal/vonu_legal.h"
#include "nav.h"
#include "navigator.h"
#include "store/session.h"
#include "utils/guarded.h"
#include "widgets/confirm.h"

// Setting the same name does nothing. Before componentComplete, no reload is made here, because
// componentComplete makes its own.
void ProfileScreenController::setUsername(const QString& username)
{
    if (m_username == username)
        return;
    m_username = username;
    Q_EMIT usernameChanged();
    // The You tab learns the signed-in name late.
    if (m_complete)
        reload();
}

void ProfileScreenController::componentComplete()
{
    // Set before the reload, so any later name change reloads by itself.
    m_complete = true;
    reload();
}

void ProfileScreenController::setProfile(const Profile& profile)
{
    m_profile = profile;
    Q_EMIT profileChanged();
}

void ProfileScreenController::showError(std::exception_ptr failure)
{
    Nav(m_session, m_navigator).showApiError(this, failure);
}

void ProfileScreenController::reload()
{
    // The task is not awaited; it goes on by itself across its waits.
    runReload();
}

QCoro::Task<> ProfileScreenController::runReload()
{
    if (!m_service)
        co_return;
    m_loading = true;
    m_error.clear();
    Q_EMIT changed();
    // Each reload takes a fresh number. For example, reload A takes 1 and reload B takes 2; if A's
    // reply arrives after B started, 1 != 2, so it is dropped.
    const int generation = ++m_reloadGeneration;
    const auto loaded = co_await guarded(this, m_service->profile(m_username, 0), [this, generation](std::exception_ptr failure) {
        if (generation != m_reloadGeneration)
            return;
        // Only a failed reload sets this text; a failed page request leaves the error empty.
        m_error = QStringLiteral("Could not reach the server. Check your internet connection.");
        m_loading = false;
        Q_EMIT changed();
        showError(failure);
    });
    if (!loaded || generation != m_reloadGeneration)
        co_return;
    setProfile(loaded->profile);
    m_posts.reset(loaded->page.items);
    m_hasMore = loaded->page.hasMore;
    // The reply was for page 0, so paging starts again from there.
    m_page = 0;
    m_loading = false;
    // A page request from before this reload is dropped by its generation check without clearing
    // its flag, so the flag is cleared here; otherwise loadMore would stay blocked.
    m_loadingMore = false;
    Q_EMIT changed();
}

void ProfileScreenController::loadMore()
{
    runLoadMore();
}

QCoro::Task<> ProfileScreenController::runLoadMore()
{
    // Only one page request runs at a time.
    if (m_loadingMore || !m_service)
        co_return;
    m_loadingMore = true;
    m_loading = true;
    Q_EMIT changed();
    // The generation is read, not bumped. A reload during the wait makes this page belong to the
    // replaced list, so the page is dropped.
    const int generation = m_reloadGeneration;
    // Asks for the page after the last one loaded. For example, m_page 0 asks for page 1, and
    // success makes m_page 1.
    const auto more = co_await guarded(this, m_service->profile(m_username, m_page + 1), [this, generation](std::exception_ptr failure) {
        if (generation != m_reloadGeneration)
            return;
        m_loadingMore = false;
        m_loading = false;
        Q_EMIT changed();
        showError(failure);
    });
    if (!more || generation != m_reloadGeneration)
        co_return;
    m_posts.append(more->page.items);
    m_hasMore = more->page.hasMore;
    ++m_page;
    m_loadingMore = false;
    m_loading = false;
    Q_EMIT changed();
}

void ProfileScreenController::follow()
{
    runFollow();
}

QCoro::Task<> ProfileScreenController::runFollow()
{
    // m_busy keeps repeated taps from sending a second follow while one is pending.
    if (!m_profile || m_busy || !m_service)
        co_return;
    m_busy = true;
    Q_EMIT changed();
    const auto done = [this](std::exception_ptr failure) {
        m_busy = false;
        Q_EMIT changed();
        showError(failure);
    };
    const auto result = co_await guarded(this, m_service->follow(m_profile->owner), done);
    if (!result)
        co_return;
    // Only the follower count and following flag are set from the server's answer.
    Profile::Changes answer;
    answer.followers = result->followers;
    answer.isFollowing = result->following;
    setProfile(m_profile->copyWith(answer));
    m_busy = false;
    Q_EMIT changed();
}

void ProfileScreenController::block()
{
    runBlock();
}

QCoro::Task<> ProfileScreenController::runBlock()
{
    if (!m_profile || !m_service)
        co_return;
    // The confirm dialog can outlive this controller, so it is tested after the wait.
    QPointer<ProfileScreenController> self(this);
    // Copied before the wait, because a reload during it may replace m_profile.
    const QString owner = m_profile->owner;
    // No confirmation is asked when the viewer has already blocked this member; the service call
    // goes ahead directly.
    if (!m_profile->iBlocked) {
        const bool yes = co_await confirm(m_navigator, QString(),
                                          t(QStringLiteral("Block this person? They will not be able to see your "
                                                           "profile or posts, follow you, comment or message you.")),
                                          t(QStringLiteral("Block")));
        if (!yes || !self || !m_service)
            co_return;
    }
    const auto blocked = co_await guarded(this, m_service->block(owner), [this](std::exception_ptr failure) {
        showError(failure);
    });
    // The whole profile is reloaded so the header and posts match the new block state.
    if (blocked)
        co_await runReload();
}

void ProfileScreenController::report()
{
    if (m_profile && m_session && m_navigator)
        showReportSheet(this, m_session->api(), m_navigator, QStringLiteral("profile"), m_profile->owner, 0, QString());
}

void ProfileScreenController::edit()
{
    runEdit();
}

QCoro::Task<> ProfileScreenController::runEdit()
{
    if (!m_profile || !m_navigator)
        co_return;
    QPointer<ProfileScreenController> self(this);
    // The edit page starts from the profile as it is now shown.
    const QVariantMap properties{{QStringLiteral("profile"), QVariant::fromValue(*m_profile)}};
    const QVariant saved = co_await m_navigator->push(pageUrl(QLatin1StringView("EditProfileScreen.qml")), properties);
    // Only an exact true from the edit page causes a reload; any other result, such as going back,
    // keeps the screen as it is.
    if (self && saved == QVariant(true))
        co_await runReload();
}

void ProfileScreenController::open(int index)
{
    runOpen(index);
}

QCoro::Task<> ProfileScreenController::runOpen(int index)
{
    if (!m_navigator || !m_session || index < 0 || index >= m_posts.rowCount())
        co_return;
    QPointer<ProfileScreenController> self(this);
    // The key is taken before the wait, because the list may be reloaded or extended while the
    // post is open; rowOf then looks the post up again, with the old index as a hint.
    const QString key = m_posts.key(m_posts.posts().at(index));
    const auto result = co_await Nav(m_session, m_navigator).openPost(self.data(), m_posts.posts().at(index));
    if (!self)
        co_return;
    // A deleted post changes the counts too.
    if (!result) {
        co_await runReload();
        co_return;
    }
    const int row = m_posts.rowOf(key, index);
    // A negative row means the post is no longer in the list, so nothing is replaced.
    if (row >= 0)
        m_posts.replace(row, *result);
}

void ProfileScreenController::openSaved()
{
    if (m_navigator)
        m_navigator->push(pageUrl(QLatin1StringView("SavedScreen.qml")));
}

void ProfileScreenController::signOut()
{
    runSignOut();
}

QCoro::Task<> ProfileScreenController::runSignOut()
{
    QPointer<ProfileScreenController> self(this);
    // The sign-out happens only on yes, and only if both the controller and the session still
    // exist.
    const bool yes = co_await confirm(m_navigator, t(QStringLiteral("Sign out?")), QString(), t(QStringLiteral("Sign out")));
    if (yes && self && m_session)
        co_await m_session->logout();
}
