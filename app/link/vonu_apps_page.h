#pragma once

#include "link/vonu_registry.h"
#include "link/vonu_update.h"
#include "navigator.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>


// The host app's own details to share, key → text. This app keeps none, so
// the shared file alone fills the card; an app that has them replaces it.
std::function<QMap<QString, QString>()>& vonuProfileOf();

// The QUOVAN apps page: the details to share and the share, this app's
// update, and the sibling apps by section.
class VonuAppsPageController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(VonuRegistry* registry MEMBER m_registry NOTIFY inputsChanged REQUIRED)
    Q_PROPERTY(VonuUpdates* updates MEMBER m_updates NOTIFY inputsChanged REQUIRED)
    Q_PROPERTY(Navigator* navigator MEMBER m_navigator NOTIFY inputsChanged)
    // Until the first load ends the page shows a spinner.
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    // Each element: "key", "text" (label and value, as the chip reads).
    Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
    Q_PROPERTY(bool canConnect READ canConnect NOTIFY changed)
    Q_PROPERTY(bool connecting READ connecting NOTIFY changed)
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    Q_PROPERTY(bool hasSelfUpdate READ hasSelfUpdate NOTIFY changed)
    Q_PROPERTY(QString selfEmoji READ selfEmoji NOTIFY catalogueChanged)
    // "Up to date", or the release date of the update on offer.
    Q_PROPERTY(QString selfStatus READ selfStatus NOTIFY changed)
    // Each element: "emoji", "name", "status" of another app's update.
    Q_PROPERTY(QVariantList otherUpdates READ otherUpdates NOTIFY changed)
    Q_PROPERTY(bool allUpToDate READ allUpToDate NOTIFY changed)
    // Each element: "emoji", "title", "blurb", "count" and "apps", a list of
    // "id", "emoji", "name", "about".
    Q_PROPERTY(QVariantList sections READ sections NOTIFY catalogueChanged)

public:
    explicit VonuAppsPageController(QObject* parent = nullptr);

    bool loaded() const { return m_installed.has_value(); }
    QVariantList chips() const;
    bool canConnect() const { return !m_connecting && !chips().isEmpty(); }
    bool connecting() const { return m_connecting; }
    bool checking() const { return m_checking; }
    bool hasSelfUpdate() const { return m_selfUpdate.has_value(); }
    QString selfEmoji() const;
    QString selfStatus() const;
    QVariantList otherUpdates() const;
    bool allUpToDate() const;
    QVariantList sections() const;

    Q_INVOKABLE void start();
    Q_INVOKABLE void checkUpdates();
    // Downloads and installs this app's update, with a progress dialog.
    Q_INVOKABLE void updateSelf();
    Q_INVOKABLE void connectApps();
    Q_INVOKABLE void open(const QString& id);

    QCoro::Task<> load();
    QCoro::Task<> runCheckUpdates();
    QCoro::Task<> runConnect();
    QCoro::Task<bool> runUpdateSelf();

Q_SIGNALS:
    void inputsChanged();
    void changed();
    void catalogueChanged();

private:
    void say(const QString& text);

    QPointer<VonuRegistry> m_registry;
    QPointer<VonuUpdates> m_updates;
    QPointer<Navigator> m_navigator;
    std::optional<QSet<QString>> m_installed;
    QMap<QString, QString> m_details;
    bool m_connecting = false;
    bool m_checking = false;
    bool m_updating = false;
    std::optional<VonuUpdate> m_selfUpdate;
    QList<VonuUpdate> m_otherUpdates;
};
