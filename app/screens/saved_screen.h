#pragma once

#include "api/lumbrel_service.h"
#include "api/models.h"
#include "screens/post_list_model.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <optional>

class Navigator;
class Session;

// The member's saved posts under one filter ("" for all, "none" for those in
// no collection, or a collection's id), and the collections to file them in.
class SavedScreenController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LumbrelService* service MEMBER m_service NOTIFY collaboratorsChanged REQUIRED)
    Q_PROPERTY(Session* session MEMBER m_session NOTIFY collaboratorsChanged REQUIRED)
    Q_PROPERTY(Navigator* navigator MEMBER m_navigator NOTIFY collaboratorsChanged REQUIRED)
    Q_PROPERTY(QString filter READ filter NOTIFY filterChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY pageChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(qint64 total READ total NOTIFY pageChanged)
    // One per collection chip: {key, name, count, id}.
    Q_PROPERTY(QVariantList collections READ collections NOTIFY pageChanged)
    Q_PROPERTY(PostListModel* posts READ posts CONSTANT)

public:
    using QObject::QObject;

    QString filter() const { return m_filter; }
    bool loaded() const { return m_page.has_value(); }
    bool loading() const { return m_loading; }
    qint64 total() const { return m_page ? m_page->total : 0; }
    QVariantList collections() const;
    PostListModel* posts() { return &m_posts; }

    Q_INVOKABLE void load();
    Q_INVOKABLE void pick(const QString& key);
    Q_INVOKABLE void newCollection();
    Q_INVOKABLE void deleteCollection(qint64 id);
    Q_INVOKABLE void open(int index);
    Q_INVOKABLE void move(int index);

    QCoro::Task<> runLoad();
    QCoro::Task<> runNewCollection();
    QCoro::Task<> runDeleteCollection(qint64 id);
    QCoro::Task<> runOpen(int index);
    QCoro::Task<> runMove(int index);

Q_SIGNALS:
    void collaboratorsChanged();
    void filterChanged();
    void pageChanged();
    void loadingChanged();

private:
    void setFilter(const QString& filter);
    void setLoading(bool loading);
    void showError(std::exception_ptr failure);

    QPointer<LumbrelService> m_service;
    QPointer<Session> m_session;
    QPointer<Navigator> m_navigator;
    QString m_filter;
    std::optional<SavedPage> m_page;
    PostListModel m_posts;
    // Only the latest load fills the screen: chips may be chosen faster than replies come.
    int m_loadGeneration = 0;
    bool m_loading = false;
};
