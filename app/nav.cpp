/*
 * Opens the post, profile and story screens through the Navigator and reports API failures. The
 * screen methods hand their work to free coroutines or lambdas that take the navigator and
 * arguments as parameters, so a Nav may be gone before they finish. reportFailure sorts a failure:
 * 401 expires the session, a rules error asks for the rules, anything else shows the server's
 * message or a connection message.
 */
#include "nav.h"
#include "i18n/i18n.h"
#include "legal/vonu_legal.h"
#include "navigator.h"
#include "store/session.h"

namespace {

QUrl page(const char* file)
{
    return pageUrl(QLatin1StringView(file));
}

// A free coroutine: a Nav is a small value that may be gone before the report ends.
QCoro::Task<> reportFailure(QPointer<Session> session, QPointer<Navigator> navigator, QPointer<QObject> place,
                            std::exception_ptr failure)
{
    QString message;
    try {
        // Rethrown only to sort the failure by its type.
        std::rethrow_exception(failure);
    } catch (const ApiException& e) {
        if (e.status == 401) {
            if (session)
                session->expired();
            // An expired session shows no message.
            co_return;
        }
        message = e.message;
    } catch (...) {
        message = QStringLiteral("Could not reach the server. Check your internet connection.");
    }
    // Checked for server errors and other failures alike, after the message is chosen.
    if (isRulesError(failure)) {
        if (!session)
            co_return;
        const bool accepted = co_await ensureRules(place, session->api(), navigator);
        // The place and navigator may have gone during the wait, so they are checked again.
        if (accepted && place && navigator)
            navigator->showMessage(t(QStringLiteral("Thank you. Please try again.")));
        co_return;
    }
    if (place && navigator)
        navigator->showMessage(t(message));
}

QCoro::Task<std::optional<PostCard>> postPage(Navigator* navigator, PostCard post)
{
    const QVariantMap properties{{QStringLiteral("post"), QVariant::fromValue(post)}};
    const QVariant result = co_await navigator->push(page("PostScreen.qml"), properties);
    // The screen reports a deleted post with this text; the caller gets none.
    if (result == QVariant(QStringLiteral("deleted")))
        co_return std::nullopt;
    // Only a result that is exactly a PostCard replaces the post; anything else gives back the
    // post as it was.
    if (result.canConvert<PostCard>() && result.metaType() == QMetaType::fromType<PostCard>())
        co_return result.value<PostCard>();
    co_return post;
}

QCoro::Task<QSet<QString>> storyViewer(Navigator* navigator, QList<StoryRing> rings, int start)
{
    const QVariantMap properties{{QStringLiteral("rings"), json::toVariantList(rings)},
                                 {QStringLiteral("start"), start}};
    const QVariant result = co_await navigator->push(page("StoryViewer.qml"), properties, Navigator::Fade);
    const QStringList shown = result.toStringList();
    // Names given more than once count once.
    co_return QSet<QString>(shown.cbegin(), shown.cend());
}

} // namespace

Nav::Nav(Session* session, Navigator* navigator) : m_session(session), m_navigator(navigator) {}

QCoro::Task<> Nav::openProfile(QPointer<QObject>, QString username) const
{
    const QVariantMap properties{{QStringLiteral("username"), username}, {QStringLiteral("asTab"), false}};
    // The lambda takes its values as parameters, not captures, so nothing refers to this Nav once
    // it returns.
    return [](Navigator* navigator, QVariantMap properties) -> QCoro::Task<> {
        co_await navigator->push(page("ProfileScreen.qml"), properties);
    }(m_navigator, properties);
}

QCoro::Task<std::optional<PostCard>> Nav::openPost(QPointer<QObject>, PostCard post) const
{
    return postPage(m_navigator, std::move(post));
}

void Nav::replaceWithPost(PostCard post) const
{
    // Nothing happens when there is no navigator.
    if (m_navigator)
        m_navigator->replace(page("PostScreen.qml"), {{QStringLiteral("post"), QVariant::fromValue(post)}});
}

QCoro::Task<QSet<QString>> Nav::openStories(QPointer<QObject>, QList<StoryRing> rings, int start) const
{
    return storyViewer(m_navigator, std::move(rings), start);
}

QCoro::Task<> Nav::showApiError(QPointer<QObject> place, std::exception_ptr failure) const
{
    return reportFailure(m_session, m_navigator, std::move(place), std::move(failure));
}
