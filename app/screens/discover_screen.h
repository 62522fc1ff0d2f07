#pragma once

#include "api/lumbrel_service.h"
#include "screens/post_list_model.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class Navigator;
class Session;

// The Discover tab: the server's grid of posts, or the same grid filtered by
// a search, page by page.
class DiscoverScreenController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LumbrelService* service MEMBER m_service NOTIFY changed REQUIRED)
    Q_PROPERTY(Session* session MEMBER m_session NOTIFY changed REQUIRED)
    Q_PROPERTY(Navigator* navigator MEMBER m_navigator NOTIFY changed REQUIRED)
    Q_PROPERTY(PostListModel* posts READ posts CONSTANT)
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(int page READ page NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)

public:
    using QObject::QObject;

    PostListModel* posts() { return &m_posts; }
    QString query() const { return m_query; }
    int page() const { return m_page; }
    bool loading() const { return m_loading; }
    bool hasMore() const { return m_hasMore; }
    QString emptyText() const;

    // The first page again (reset) or the next one, of the current query.
    Q_INVOKABLE void load(bool reset = false);
    // The first page of `text`, trimmed; spaces alone search for nothing.
    Q_INVOKABLE void search(const QString& text);
    Q_INVOKABLE void open(int index);

    QCoro::Task<> runLoad(bool reset);
    QCoro::Task<> runSearch(QString text);
    QCoro::Task<> runOpen(int index);

Q_SIGNALS:
    void changed();

private:
    QPointer<LumbrelService> m_service;
    QPointer<Session> m_session;
    QPointer<Navigator> m_navigator;
    PostListModel m_posts;
    QString m_query;
    int m_page = 0;
    // A first page replaces the grid: only the latest one's replies count.
    int m_generation = 0;
    bool m_loading = true;
    bool m_hasMore = false;
};
