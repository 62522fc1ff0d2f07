#pragma once

#include "api/lumbrel_service.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class Navigator;
class Session;

// What other members did that concerns the viewer, newest first as the
// server orders it.
class ActivityScreenController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LumbrelService* service MEMBER m_service NOTIFY changed REQUIRED)
    Q_PROPERTY(Session* session MEMBER m_session NOTIFY changed REQUIRED)
    Q_PROPERTY(Navigator* navigator MEMBER m_navigator NOTIFY changed REQUIRED)
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)

public:
    using QObject::QObject;

    QVariantList items() const { return json::toVariantList(m_items); }
    const QList<ActivityItem>& itemList() const { return m_items; }
    bool loaded() const { return m_loaded; }
    QString error() const { return m_error; }

    // The text after the member's name, in `lang`; views pass the current
    // language so that the rows follow a switch.
    Q_INVOKABLE static QString line(const ActivityItem& item, const QString& lang);
    // The row's title as styled text: the name in bold, then the line, each
    // escaped, since both come from other members.
    Q_INVOKABLE static QString title(const ActivityItem& item, const QString& lang);
    // The icon of the kind's badge on the avatar.
    Q_INVOKABLE static QString icon(const QString& kind);
    // What a row opens when the post is all the screen knows of it.
    static PostCard placeholder(const ActivityItem& item);

    Q_INVOKABLE void load();
    // The post concerned, or the member who acted when there is none.
    Q_INVOKABLE void open(int index);
    Q_INVOKABLE void openActor(int index);

    QCoro::Task<> runLoad();

Q_SIGNALS:
    void changed();

private:
    QPointer<LumbrelService> m_service;
    QPointer<Session> m_session;
    QPointer<Navigator> m_navigator;
    QList<ActivityItem> m_items;
    bool m_loaded = false;
    QString m_error;
};
