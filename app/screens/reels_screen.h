#pragma once

#include "api/lumbrel_service.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

class Navigator;
class Session;

// The reels in server order; each row's key ("src/id") names its page.
class ReelListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Lists belong to their screens")

public:
    enum Role { ReelRole = Qt::UserRole + 1, KeyRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Reel>& reels() const { return m_reels; }
    void reset(const QList<Reel>& reels);
    void append(const QList<Reel>& reels);

private:
    QList<Reel> m_reels;
};

// The Reels tab: short videos one per page, loaded a page ahead, playing only
// while the tab is the one on screen.
class ReelsScreenController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LumbrelService* service MEMBER m_service NOTIFY changed REQUIRED)
    Q_PROPERTY(Session* session MEMBER m_session NOTIFY changed REQUIRED)
    Q_PROPERTY(Navigator* navigator MEMBER m_navigator NOTIFY changed REQUIRED)
    Q_PROPERTY(ReelListModel* reels READ reels CONSTANT)
    Q_PROPERTY(int page READ page NOTIFY changed)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    using QObject::QObject;

    ReelListModel* reels() { return &m_reels; }
    int page() const { return m_page; }
    bool hasMore() const { return m_hasMore; }
    bool loading() const { return m_loading; }
    bool active() const { return m_active; }
    // Whether the tab is the one on screen; only then does a page play.
    Q_INVOKABLE void setActive(bool active);

    // The first page again, or the next one.
    Q_INVOKABLE void load(bool next = false);
    // The page view came to rest on `index`: near the end, the next page loads.
    Q_INVOKABLE void settled(int index);

    QCoro::Task<> runLoad(bool next);

Q_SIGNALS:
    void changed();
    void activeChanged();

private:
    QPointer<LumbrelService> m_service;
    QPointer<Session> m_session;
    QPointer<Navigator> m_navigator;
    ReelListModel m_reels;
    int m_page = 0;
    bool m_hasMore = false;
    bool m_loading = true;
    bool m_active = false;
};

// One reel's page: its play record, fetched when the page is made, decides
// what plays; the like takes its state from the server.
class ReelPageController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(LumbrelService* service MEMBER m_service NOTIFY changed REQUIRED)
    Q_PROPERTY(Session* session MEMBER m_session NOTIFY changed REQUIRED)
    Q_PROPERTY(Navigator* navigator MEMBER m_navigator NOTIFY changed REQUIRED)
    Q_PROPERTY(Reel reel MEMBER m_reel NOTIFY changed REQUIRED)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY changed)
    Q_PROPERTY(bool liked READ liked NOTIFY changed)
    Q_PROPERTY(qint64 likes READ likes NOTIFY changed)
    Q_PROPERTY(QString poster READ poster NOTIFY changed)
    Q_PROPERTY(QVariantMap media READ media NOTIFY mediaChanged)

public:
    using QObject::QObject;

    bool active() const { return m_active; }
    void setActive(bool active);
    bool liked() const { return m_liked; }
    qint64 likes() const { return m_likes; }
    const std::optional<ReelPlay>& play() const { return m_play; }
    // The reel's picture, absolute; empty when it has none.
    QString poster() const;
    // What plays over the poster: a player or a browser panel, as a view's
    // file ("source") and inputs ("properties"); empty for the poster alone.
    QVariantMap media() const { return m_media; }

    void classBegin() override {}
    void componentComplete() override { fetch(); }

    Q_INVOKABLE void like();
    Q_INVOKABLE void openChannel();

    QCoro::Task<> fetch();
    QCoro::Task<> runLike();

Q_SIGNALS:
    void changed();
    // Told only when the view to show changes, so a like never restarts it.
    void mediaChanged();

private:
    QString abs(const QString& path) const;
    QVariantMap mediaFor() const;
    void updateMedia();
    void showError(std::exception_ptr failure);

    QPointer<LumbrelService> m_service;
    QPointer<Session> m_session;
    QPointer<Navigator> m_navigator;
    Reel m_reel;
    std::optional<ReelPlay> m_play;
    QVariantMap m_media;
    bool m_active = false;
    bool m_liked = false;
    // A like on its way: another tap would only toggle it back.
    bool m_liking = false;
    qint64 m_likes = 0;
};
