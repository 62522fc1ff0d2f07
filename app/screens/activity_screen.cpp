/*
 * Loads the viewer's activity list from the service and keeps the last list that loaded, with an
 * error text for views. Static helpers turn an item's kind into row text, a title and an icon.
 * load starts the coroutine runLoad without awaiting it, and open or openActor route a row to a
 * post or a profile through Nav.
 */
#include "activity_screen.h"
#include "i18n/i18n.h"
#include "nav.h"
#include "navigator.h"
#include "store/session.h"
#include "utils/guarded.h"

QString ActivityScreenController::line(const ActivityItem& item, const QString& lang)
{
    // Each fixed phrase is translated into `lang`, not the current language.
    const auto tr = [&lang](const char* text) { return translate(QString::fromUtf8(text), lang); };
    if (item.kind == QLatin1String("like"))
        return tr("liked your post.");
    if (item.kind == QLatin1String("comment"))
        return tr("commented:") + QLatin1Char(' ') + item.text;
    if (item.kind == QLatin1String("follow"))
        return tr("started following you.");
    if (item.kind == QLatin1String("mention"))
        return item.sub == QLatin1String("comment") ? tr("mentioned you in a comment.") : tr("mentioned you in a post.");
    if (item.kind == QLatin1String("tag"))
        return tr("tagged you in a post.");
    // An unknown kind gives an empty line, so its title shows the name alone.
    return {};
}

QString ActivityScreenController::title(const ActivityItem& item, const QString& lang)
{
    // A name like "a<b" gives "<b>a&lt;b</b> liked your post.", and only the wrapping tags stay
    // markup.
    return QStringLiteral("<b>") + item.name.toHtmlEscaped() + QStringLiteral("</b> ")
        + line(item, lang).toHtmlEscaped();
}

QString ActivityScreenController::icon(const QString& kind)
{
    if (kind == QLatin1String("like"))
        return QStringLiteral("favorite");
    if (kind == QLatin1String("comment"))
        return QStringLiteral("chat_bubble");
    if (kind == QLatin1String("follow"))
        return QStringLiteral("person_add");
    if (kind == QLatin1String("mention"))
        return QStringLiteral("alternate_email");
    // "tag" and any unknown kind share this icon.
    return QStringLiteral("person");
}

PostCard ActivityScreenController::placeholder(const ActivityItem& item)
{
    PostCard post;
    // A missing post id becomes 0, though open calls this only when postId is set.
    post.id = item.postId.value_or(0);
    post.src = item.postSrc;
    post.kind = QStringLiteral("image");
    post.visibility = QStringLiteral("public");
    return post;
}

void ActivityScreenController::load()
{
    // The task is not awaited; it finishes on its own.
    runLoad();
}

QCoro::Task<> ActivityScreenController::runLoad()
{
    if (!m_service)
        co_return;
    // On failure the handler runs and `items` comes back empty, so the kept rows and the loaded
    // flag stay as they were.
    const auto items = co_await guarded(this, m_service->activity(), [this](std::exception_ptr failure) {
        // Rows loaded earlier stay on screen.
        m_error = QStringLiteral("Could not reach the server. Check your internet connection.");
        Q_EMIT changed();
        Nav(m_session, m_navigator).showApiError(this, failure);
    });
    if (!items)
        co_return;
    m_items = *items;
    m_loaded = true;
    m_error.clear();
    Q_EMIT changed();
}

void ActivityScreenController::open(int index)
{
    // The index comes from QML, so it is checked against the list.
    if (!m_navigator || index < 0 || index >= m_items.size())
        return;
    const ActivityItem& item = m_items.at(index);
    if (!item.postId) {
        openActor(index);
        return;
    }
    // The post as it now stands, which openPost hands back, is not used here.
    Nav(m_session, m_navigator).openPost(this, placeholder(item));
}

void ActivityScreenController::openActor(int index)
{
    if (m_navigator && index >= 0 && index < m_items.size())
        Nav(m_session, m_navigator).openProfile(this, m_items.at(index).actor);
}
