/*
 * Keeps one post card's working copy and runs its actions. Likes and saves change the copy at once
 * through set, which tells the owner through changed, then await the service through guarded. A
 * failure restores the copy taken before the guess and shows the error. An answer replaces only
 * the fields it carries, on the current copy. Sharing needs a session, and reporting and opening
 * the profile also need a navigator; without them they do nothing.
 */
#include "post_view.h"
#include "i18n/i18n.h"
#include "legal/vonu_legal.h"
#include "nav.h"
#include "navigator.h"
#include "store/session.h"
#include "utils/guarded.h"
#include "widgets/collection_picker.h"

#include <QClipboard>
#include <QGuiApplication>

QString publicPostPath(const PostCard& post)
{
    if (!post.sharePath.isEmpty())
        return post.sharePath;
    // With id 42 and no src, this gives "/lumbrel/public/42?src=root".
    const QString src = post.src.isEmpty() ? QStringLiteral("root") : post.src;
    return QStringLiteral("/lumbrel/public/") + QString::number(post.id) + QStringLiteral("?src=") + src;
}

void sharePost(QPointer<QObject> place, Api* api, Navigator* navigator, const PostCard& post, const QString& address)
{
    const QString path = address.isEmpty() ? publicPostPath(post) : address;
    // The clipboard is set even when place has closed; only the confirmation depends on place.
    QGuiApplication::clipboard()->setText(api->abs(path));
    if (place && navigator)
        navigator->showMessage(t(QStringLiteral("Link copied — paste it in WhatsApp, email or anywhere.")));
}

void PostViewController::setService(LumbrelService* service)
{
    if (m_service == service)
        return;
    m_service = service;
    Q_EMIT collaboratorsChanged();
}

void PostViewController::setSession(Session* session)
{
    if (m_session == session)
        return;
    m_session = session;
    // postChanged too, because mine compares the session's username with the post's owner.
    Q_EMIT collaboratorsChanged();
    Q_EMIT postChanged();
}

void PostViewController::setNavigator(Navigator* navigator)
{
    if (m_navigator == navigator)
        return;
    m_navigator = navigator;
    Q_EMIT collaboratorsChanged();
}

void PostViewController::setInput(const PostCard& input)
{
    if (m_input == input)
        return;
    m_input = input;
    m_post = input;
    Q_EMIT inputChanged();
    Q_EMIT postChanged();
}

void PostViewController::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    Q_EMIT expandedChanged();
}

void PostViewController::setLiking(bool liking)
{
    if (m_liking == liking)
        return;
    m_liking = liking;
    Q_EMIT likingChanged();
}

bool PostViewController::mine() const
{
    // Without a session, no post is mine.
    return m_session && m_session->usernameText() == m_post.owner;
}

void PostViewController::set(const PostCard& post)
{
    m_post = post;
    Q_EMIT postChanged();
    // postChanged refreshes the card's bindings, and changed hands the owner the new record.
    Q_EMIT changed(m_post);
}

void PostViewController::like(bool onlyOn)
{
    // The task is not kept. It starts at once and finishes on its own.
    runLike(onlyOn);
}

QCoro::Task<> PostViewController::runLike(bool onlyOn)
{
    // m_liking refuses a second like while one is in flight, so two fast taps cannot both flip the
    // count.
    if (m_liking || !m_service)
        co_return;
    // A double tap on a liked post does nothing, so it never unlikes.
    if (onlyOn && m_post.liked)
        co_return;
    const PostCard before = m_post;
    PostCard::Changes guess;
    guess.liked = !before.liked;
    // A liked post with 10 likes guesses unliked and 9; an unliked one with 10 guesses liked and
    // 11.
    guess.likes = before.likes + (before.liked ? -1 : 1);
    set(before.copyWith(guess));
    setLiking(true);
    // Restores the snapshot from before the guess, not the current copy, and clears liking.
    const auto rollBack = [this, before](std::exception_ptr failure) {
        set(before);
        showError(failure);
        setLiking(false);
    };
    const auto result = co_await guarded(this, m_service->like(before), rollBack);
    if (!result)
        co_return;
    PostCard::Changes answer;
    answer.liked = result->liked;
    answer.likes = result->likes;
    set(m_post.copyWith(answer));
    setLiking(false);
}

void PostViewController::save()
{
    runSave();
}

QCoro::Task<> PostViewController::runSave()
{
    // No in-flight guard here: a second tap flips the already-guessed copy back and sends another
    // request.
    if (!m_service)
        co_return;
    const PostCard before = m_post;
    PostCard::Changes flip;
    flip.saved = !before.saved;
    set(before.copyWith(flip));
    const auto rollBack = [this, before](std::exception_ptr failure) {
        set(before);
        showError(failure);
    };
    const auto saved = co_await guarded(this, m_service->save(before), rollBack);
    if (!saved)
        co_return;
    PostCard::Changes answer;
    answer.saved = *saved;
    set(m_post.copyWith(answer));
}

void PostViewController::showError(std::exception_ptr failure)
{
    Nav(m_session, m_navigator).showApiError(this, failure);
}

void PostViewController::saveToCollection()
{
    runSaveToCollection();
}

QCoro::Task<> PostViewController::runSaveToCollection()
{
    QPointer<PostViewController> self(this);
    // self is checked because the card may be destroyed while the picker is open.
    const bool filed = co_await showCollectionPicker(this, m_service, m_session, m_navigator, m_post);
    if (!filed || !self)
        co_return;
    PostCard::Changes saved;
    // Filing marks the post saved on the card only; nothing else is sent from here.
    saved.saved = true;
    set(m_post.copyWith(saved));
}

void PostViewController::share(const QString& address)
{
    // The Api comes from the session, so without one nothing is copied.
    if (m_session)
        sharePost(this, m_session->api(), m_navigator, m_post, address);
}

void PostViewController::report()
{
    if (m_session && m_navigator)
        showReportSheet(this, m_session->api(), m_navigator, QStringLiteral("post"), m_post.owner, m_post.id, m_post.src);
}

void PostViewController::openProfile()
{
    if (m_session && m_navigator)
        Nav(m_session, m_navigator).openProfile(this, m_post.owner);
}
