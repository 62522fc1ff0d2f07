#pragma once

#include "api/lumbrel_service.h"
#include "api/models.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class Navigator;
class Session;

// Plays the stories of the feed's rings one member after another: which
// member and story are shown, how long the current story's bar runs, the
// seen reports, and the owners handed back when the viewer closes. The bar
// itself is the view's animation; it calls `next` when it reaches the end.
class StoryViewerController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(LumbrelService* service MEMBER m_service NOTIFY collaboratorsChanged REQUIRED)
    Q_PROPERTY(Session* session MEMBER m_session NOTIFY collaboratorsChanged REQUIRED)
    Q_PROPERTY(Navigator* navigator MEMBER m_navigator NOTIFY collaboratorsChanged REQUIRED)
    Q_PROPERTY(QVariantList rings READ rings WRITE setRings NOTIFY ringsChanged REQUIRED)
    Q_PROPERTY(int start MEMBER m_start NOTIFY ringsChanged REQUIRED)
    Q_PROPERTY(int ring READ ring NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool hasSet READ hasSet NOTIFY changed)
    Q_PROPERTY(StorySet set READ set NOTIFY changed)
    Q_PROPERTY(int index READ index NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(StoryItem item READ item NOTIFY changed)
    Q_PROPERTY(QString mediaUrl READ mediaUrl NOTIFY changed)
    Q_PROPERTY(QString itemKey READ itemKey NOTIFY changed)
    Q_PROPERTY(QStringList seenOwners READ seenOwners NOTIFY changed)
    Q_PROPERTY(int barDuration READ barDuration NOTIFY barRestarted)
    Q_PROPERTY(bool barRunning READ barRunning NOTIFY barRestarted)
    Q_PROPERTY(bool held READ held WRITE setHeld NOTIFY heldChanged)

public:
    static constexpr int pictureMs = 5000;
    // A downward swipe faster than this (logical pixels a second) closes.
    static constexpr double closingSpeed = 300;

    using QObject::QObject;

    QVariantList rings() const { return json::toVariantList(m_rings); }
    void setRings(const QVariantList& rings);
    void setRingList(const QList<StoryRing>& rings, int start);
    int ring() const { return m_ring; }
    bool loading() const { return m_loading; }
    bool hasSet() const { return m_set.has_value(); }
    StorySet set() const { return m_set.value_or(StorySet()); }
    int index() const { return m_index; }
    int count() const { return m_set ? int(m_set->items.size()) : 0; }
    StoryItem item() const;
    QString mediaUrl() const;
    QString itemKey() const;
    QStringList seenOwners() const { return m_seenOwners; }
    int barDuration() const { return m_barDuration; }
    bool barRunning() const { return m_barRunning; }
    bool held() const { return m_held; }
    void setHeld(bool held);
    bool closed() const { return m_closed; }

    void classBegin() override {}
    void componentComplete() override;

    QCoro::Task<> load(bool fromEnd);
    Q_INVOKABLE void next();
    Q_INVOKABLE void prev();
    Q_INVOKABLE void close();
    Q_INVOKABLE void toggleHeld() { setHeld(!m_held); }
    // The current video's length, as its player reports it once.
    Q_INVOKABLE void videoLength(qint64 milliseconds);
    // A vertical drag on the forward zone ended at this speed (downwards positive).
    Q_INVOKABLE void swipeEnded(double velocityY);

Q_SIGNALS:
    void collaboratorsChanged();
    void ringsChanged();
    void changed();
    // The bar starts again from 0 with barDuration, running or not.
    void barRestarted();
    void heldChanged();
    // The page closes, handing back whose stories were shown.
    void closeRequested(const QStringList& seenOwners);

private:
    void show();
    void skipRing(int step);
    void restartBar(int duration, bool running);

    QPointer<LumbrelService> m_service;
    QPointer<Session> m_session;
    QPointer<Navigator> m_navigator;
    QList<StoryRing> m_rings;
    int m_start = 0;
    int m_ring = 0;
    std::optional<StorySet> m_set;
    int m_index = 0;
    bool m_loading = true;
    // Each showing gets its own key, so showing a video again replays it.
    int m_shown = 0;
    QStringList m_seenOwners;
    int m_barDuration = pictureMs;
    bool m_barRunning = false;
    bool m_held = false;
    bool m_closed = false;
};
