/*
 * Runs a single post's page. `setInput` shows the card the page was opened with, and
 * `componentComplete` starts `load`, which fetches the full post and its comments and replaces
 * what was shown. `send` posts a trimmed comment and raises the comment count locally. The owner
 * menu opens two sheets in turn before deleting. Reports and profile links go through the session
 * and navigator helpers, and API failures are shown through Nav.
 */
#include "post_screen.h"
#include "legal/vonu_legal.h"
#include "nav.h"
#include "navigator.h"
#include "store/session.h"
#include "utils/guarded.h"

namespace {

QUrl view(const char* file)
{
    // Example: "PostOwnerSheet.qml" becomes qrc:/qt/qml/Lumbrel/PostOwnerSheet.qml.
    return QUrl(QStringLiteral("qrc:/qt/qml/Lumbrel/") + QLatin1String(file));
}

} // namespace

void PostScreenController::setInput(const PostCard& input)
{
    // A new input resets the shown post to the card; only `componentComplete` calls `load`, so a
    // later input is not fetched again.
    if (m_input == input)
        return;
    m_input = input;
    m_post = input;
    Q_EMIT inputChanged();
    Q_EMIT postChanged();
}

QVariantList PostScreenController::comments() const
{
    return json::toVariantList(m_comments);
}

void PostScreenController::componentComplete()
{
    // QML calls this once the declared properties are set, so the service and input are in place
    // when loading starts.
    load();
}

QCoro::Task<> PostScreenController::load()
{
    if (!m_service)
        co_return;
    auto detail = co_await guarded(this, m_service->post(m_input.id, m_input.src), [this](std::exception_ptr failure) {
        // Kept in English: the view translates it.
        m_error = QStringLiteral("Could not load this post.");
        Q_EMIT errorChanged();
        showError(failure);
    });
    // An empty result means the fetch failed; the error text has already been set and shown.
    if (!detail)
        co_return;
    // The post and comments are copied out before `detail` is moved into `m_detail`.
    m_post = detail->post;
    m_comments = detail->comments;
    m_detail = std::move(detail);
    Q_EMIT detailChanged();
    Q_EMIT commentsChanged();
    Q_EMIT postChanged();
}

void PostScreenController::showError(std::exception_ptr failure)
{
    Nav(m_session, m_navigator).showApiError(this, failure);
}

void PostScreenController::setSending(bool sending)
{
    if (m_sending == sending)
        return;
    m_sending = sending;
    Q_EMIT sendingChanged();
}

void PostScreenController::send(const QString& text)
{
    runSend(text);
}

QCoro::Task<> PostScreenController::runSend(QString text)
{
    const QString trimmed = text.trimmed();
    // Empty or blank text, a send already under way, or no service makes this do nothing.
    if (trimmed.isEmpty() || m_sending || !m_service)
        co_return;
    setSending(true);
    const auto added = co_await guarded(this, m_service->comment(m_post, trimmed), [this](std::exception_ptr failure) {
        showError(failure);
        // `sending` is reset here because after a failure the method returns before its own reset
        // further on.
        setSending(false);
    });
    if (!added)
        co_return;
    Q_EMIT commentSent();
    m_comments.append(*added);
    PostCard::Changes counted;
    // Example: a post with 4 comments shows 5, without fetching it again.
    counted.comments = m_post.comments + 1;
    m_post = m_post.copyWith(counted);
    Q_EMIT commentsChanged();
    Q_EMIT postChanged();
    setSending(false);
}

void PostScreenController::ownerMenu()
{
    runOwnerMenu();
}

QCoro::Task<> PostScreenController::runOwnerMenu()
{
    if (!m_navigator || !m_service)
        co_return;
    QPointer<PostScreenController> self(this);
    const QVariant chosen = co_await m_navigator->openSheet(view("PostOwnerSheet.qml"));
    // Only a result of exactly true goes on. The controller and navigator are checked again after
    // each wait, since either may be destroyed while a sheet is open.
    if (chosen != QVariant(true) || !self || !m_navigator)
        co_return;
    const QVariant confirmed = co_await m_navigator->openSheet(view("DeletePostDialog.qml"));
    if (confirmed != QVariant(true) || !self || !m_service)
        co_return;
    const auto done = co_await guarded(this, m_service->deletePost(m_post.id), [this](std::exception_ptr failure) {
        showError(failure);
    });
    // `deleted` is emitted only when the delete call returned a result.
    if (done)
        Q_EMIT deleted();
}

bool PostScreenController::isMine(const QString& owner) const
{
    // Without a session, no owner counts as the member.
    return m_session && m_session->usernameText() == owner;
}

void PostScreenController::reportComment(int index)
{
    if (index < 0 || index >= m_comments.size() || !m_session || !m_navigator)
        return;
    const PostComment& comment = m_comments.at(index);
    // The member's own comments cannot be reported; this returns without a message.
    if (isMine(comment.owner))
        return;
    // The report names the kind "comment", the comment's owner and id, and the post's src.
    showReportSheet(this, m_session->api(), m_navigator, QStringLiteral("comment"), comment.owner, comment.id, m_post.src);
}

void PostScreenController::openProfile(const QString& username)
{
    if (m_session && m_navigator)
        Nav(m_session, m_navigator).openProfile(this, username);
}
