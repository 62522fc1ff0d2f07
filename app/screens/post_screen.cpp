#include "post_screen.h"
#include "legal/vonu_legal.h"
#include "nav.h"
#include "navigator.h"
#include "store/session.h"

namespace {

QUrl view(const char* file)
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Lumbrel/") + QLatin1String(file));
}

} // namespace

void PostScreenController::setInput(const PostCard& input)
{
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
    load();
}

QCoro::Task<> PostScreenController::load()
{
    if (!m_service)
        co_return;
    QPointer<PostScreenController> self(this);
    PostDetail detail;
    std::exception_ptr failure;
    try {
        detail = co_await m_service->post(m_input.id, m_input.src);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // Kept in English: the view translates it.
        m_error = QStringLiteral("Could not load this post.");
        Q_EMIT errorChanged();
        if (m_session && m_navigator)
            Nav(m_session, m_navigator).showApiError(this, failure);
        co_return;
    }
    m_post = detail.post;
    m_comments = detail.comments;
    m_detail = std::move(detail);
    Q_EMIT detailChanged();
    Q_EMIT commentsChanged();
    Q_EMIT postChanged();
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
    if (trimmed.isEmpty() || m_sending || !m_service)
        co_return;
    setSending(true);
    QPointer<PostScreenController> self(this);
    PostComment added;
    std::exception_ptr failure;
    try {
        added = co_await m_service->comment(m_post, trimmed);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        if (m_session && m_navigator)
            Nav(m_session, m_navigator).showApiError(this, failure);
    } else {
        Q_EMIT commentSent();
        m_comments.append(added);
        PostCard::Changes counted;
        counted.comments = m_post.comments + 1;
        m_post = m_post.copyWith(counted);
        Q_EMIT commentsChanged();
        Q_EMIT postChanged();
    }
    setSending(false);
}

void PostScreenController::ownerMenu()
{
    runOwnerMenu();
}

QCoro::Task<> PostScreenController::runOwnerMenu()
{
    Navigator* navigator = m_navigator;
    if (!navigator || !m_service)
        co_return;
    QPointer<PostScreenController> self(this);
    const QVariant chosen = co_await navigator->openSheet(view("PostOwnerSheet.qml"));
    if (chosen != QVariant(true) || !self)
        co_return;
    const QVariant confirmed = co_await navigator->openSheet(view("DeletePostDialog.qml"));
    if (confirmed != QVariant(true) || !self || !m_service)
        co_return;
    std::exception_ptr failure;
    try {
        co_await m_service->deletePost(m_post.id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        Q_EMIT deleted();
        co_return;
    }
    if (m_session)
        Nav(m_session, navigator).showApiError(this, failure);
}

bool PostScreenController::isMine(const QString& owner) const
{
    return m_session && m_session->usernameText() == owner;
}

void PostScreenController::reportComment(int index)
{
    if (index < 0 || index >= m_comments.size() || !m_session || !m_navigator)
        return;
    const PostComment& comment = m_comments.at(index);
    if (isMine(comment.owner))
        return;
    showReportSheet(this, m_session->api(), m_navigator, QStringLiteral("comment"), comment.owner, comment.id, m_post.src);
}

void PostScreenController::openProfile(const QString& username)
{
    if (m_session && m_navigator)
        Nav(m_session, m_navigator).openProfile(this, username);
}
