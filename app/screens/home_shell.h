#pragma once

#include "api/lumbrel_service.h"
#include "utils/desktop_notices.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class Navigator;

// The signed-in member's home: the selected tab, the unread counts, the
// pages opened above it, and a desktop notification when a message comes in.
class HomeShellController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LumbrelService* service MEMBER m_service NOTIFY changed REQUIRED)
    Q_PROPERTY(Navigator* navigator MEMBER m_navigator NOTIFY changed REQUIRED)
    Q_PROPERTY(int selectedTab READ selectedTab NOTIFY changed)
    Q_PROPERTY(qint64 activityCount READ activityCount NOTIFY changed)
    Q_PROPERTY(qint64 messagesCount READ messagesCount NOTIFY changed)
    Q_PROPERTY(bool reelsActive READ reelsActive NOTIFY changed)

public:
    explicit HomeShellController(QObject* parent = nullptr);

    // How often the counts are asked for between the member's own moves, so
    // that a message arriving meanwhile is noticed.
    static constexpr int watchMs = 30000;

    int selectedTab() const { return m_selectedTab; }
    qint64 activityCount() const { return m_activity; }
    qint64 messagesCount() const { return m_messages; }
    bool reelsActive() const { return m_reelsActive; }

    // A badge's label: the count below 10, "9+" from 10, nothing at 0 or less.
    Q_INVOKABLE static QString badgeText(qint64 count);

    Q_INVOKABLE void select(int index);
    // The tab shown first, before anything loads: no reloads, no requests.
    Q_INVOKABLE void startOn(int index);
    Q_INVOKABLE void refreshBadges();
    Q_INVOKABLE void push(const QUrl& page);
    Q_INVOKABLE void newStory(const QUrl& composer);
    Q_INVOKABLE void newPost(const QUrl& composer);
    Q_INVOKABLE void checkRules();

    QCoro::Task<> badges();
    QCoro::Task<> pushPage(QUrl page, QVariantMap properties = {});

Q_SIGNALS:
    void changed();
    // The member chose a tab (not the one shown first).
    void tabChosen(int index);
    // The You tab is chosen (again): its profile reloads.
    void ownProfileReload();
    // A composer closed: the feed (and, for posts, the own profile) reload.
    void feedReload();

private:
    QCoro::Task<> noticeNewMessage();
    QCoro::Task<> runNewStory(QUrl composer);
    QCoro::Task<> runNewPost(QUrl composer);
    void setReelsActive(bool active);

    QPointer<LumbrelService> m_service;
    QPointer<Navigator> m_navigator;
    int m_selectedTab = 0;
    int m_badgesGeneration = 0;
    qint64 m_activity = 0;
    qint64 m_messages = 0;
    bool m_countsKnown = false;
    DesktopNotices m_notices;
    QTimer m_watch;
    bool m_reelsActive = false;
};
