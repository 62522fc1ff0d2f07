/*
 * Declares the Home tab's controller for QML, with its required service, session and navigator,
 * its two post lists and its story rings. Every property that is not constant notifies through the
 * single changed signal, so any change refreshes all bindings at once. Each invokable action
 * starts one of the run coroutines, and these stay public so that C++ can await them directly.
 */
#pragma once

#include "api/lumbrel_service.h"
#include "screens/post_list_model.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <exception>

class Navigator;
class Session;

// The Home tab: followed posts page by page, suggestions, and the stories bar.
class FeedScreenController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LumbrelService* service MEMBER m_service NOTIFY changed REQUIRED)
    Q_PROPERTY(Session* session MEMBER m_session NOTIFY changed REQUIRED)
    Q_PROPERTY(Navigator* navigator MEMBER m_navigator NOTIFY changed REQUIRED)
    Q_PROPERTY(PostListModel* posts READ posts CONSTANT)
    Q_PROPERTY(PostListModel* suggested READ suggested CONSTANT)
    Q_PROPERTY(QVariantList rings READ rings NOTIFY changed)
    Q_PROPERTY(bool showAddBubble READ showAddBubble NOTIFY changed)
    Q_PROPERTY(int page READ page NOTIFY changed)
    Q_PROPERTY(qint64 followingCount READ followingCount NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)

public:
    explicit FeedScreenController(QObject* parent = nullptr);

    PostListModel* posts() { return &m_posts; }
    PostListModel* suggested() { return &m_suggested; }
    // The list is converted again on each read, so QML gets a fresh list each time changed fires.
    QVariantList rings() const { return json::toVariantList(m_rings); }
    // Returns the rings as stored, for C++ callers that need StoryRing values rather than
    // variants.
    const QList<StoryRing>& ringList() const { return m_rings; }
    bool showAddBubble() const;
    int page() const { return m_page; }
    qint64 followingCount() const { return m_followingCount; }
    bool loading() const { return m_loading; }
    bool hasMore() const { return m_hasMore; }
    bool loadingMore() const { return m_loadingMore; }
    QString error() const { return m_error; }
    QString emptyText() const;

    Q_INVOKABLE void reload();
    Q_INVOKABLE void loadMore();
    // `list` is "posts" or "suggested".
    Q_INVOKABLE void open(const QString& list, int index);
    // Writes an edited card back at a row of the named list; a value that is not a PostCard is
    // ignored.
    Q_INVOKABLE void store(const QString& list, int index, const QVariant& post);
    Q_INVOKABLE void watch(int index);
    Q_INVOKABLE void addStory();
    // "Your story" in `lang` for the member's own ring, else the ring's name.
    // Views pass the current language, so the label follows a switch.
    Q_INVOKABLE QString ringLabel(int index, const QString& lang) const;

    // This is public so a caller can await a whole reload, as runAddStory does.
    QCoro::Task<> runReload();
    QCoro::Task<> runLoadMore();
    QCoro::Task<> runOpen(QString list, int index);
    QCoro::Task<> runWatch(int index);

Q_SIGNALS:
    void changed();

private:
    PostListModel* listNamed(const QString& list);
    void showError(std::exception_ptr failure);
    QString me() const;
    QCoro::Task<> runAddStory();

    QPointer<LumbrelService> m_service;
    QPointer<Session> m_session;
    QPointer<Navigator> m_navigator;
    PostListModel m_posts;
    // Built with the "d/" argument, which the followed-posts list does not get.
    PostListModel m_suggested{QStringLiteral("d/")};
    QList<StoryRing> m_rings;
    int m_page = 0;
    // Each reload raises it, and reload and loadMore replies compare against it to tell whether
    // they are stale.
    int m_reloadGeneration = 0;
    // How many reloads have filled the lists.
    int m_fills = 0;
    qint64 m_followingCount = 0;
    // It starts true so the first frame shows loading before any reload runs.
    bool m_loading = true;
    bool m_hasMore = false;
    // Set while a loadMore runs, which keeps a second one from starting.
    bool m_loadingMore = false;
    QString m_error;
};
