#pragma once

#include "link/vonu_apps.h"
#include "utils/shared_task.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class KeyValueStore;
class QNetworkAccessManager;
class VonuContent;

// The suite catalogue in use: the last good download kept in the key-value
// store, else the built-in list; refreshed from the server in the background.
// One per process; every reader of the catalogue goes through it.
class VonuRegistry : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The catalogue is owned by the application root")
    // Raised each time a catalogue is applied: views of it redraw.
    Q_PROPERTY(int version READ version NOTIFY versionChanged)

public:
    static constexpr auto storeKey = "vonu.registry";

    // `content` is synced once the stored catalogue has been read; it may be null.
    VonuRegistry(QString origin, std::shared_ptr<KeyValueStore> store, VonuContent* content,
                 QObject* parent = nullptr);

    QString origin() const { return m_origin; }
    int version() const { return m_version; }

    // Reads the stored catalogue once per run; callers arriving meanwhile
    // wait for the same read.
    QCoro::Task<> ensureVonuRegistry();
    // True when a new catalogue was downloaded and applied. Without force the
    // download happens at most once per run, failed or not.
    QCoro::Task<bool> refreshVonuRegistry(bool force = false);

    // An empty list changes nothing.
    void setVonuApps(const QList<VonuApp>& apps);
    QList<VonuApp> vonuApps() const;
    std::optional<VonuApp> vonuAppById(const QString& id) const;
    // Takes a catalogue's text when it validates; false leaves all as it was.
    bool apply(const QByteArray& text);

Q_SIGNALS:
    void versionChanged();

private:
    QCoro::Task<bool> loadCached();
    QCoro::Task<bool> fetchAndRemember();
    QCoro::Task<bool> fetch();

    QString m_origin;
    std::shared_ptr<KeyValueStore> m_store;
    VonuContent* m_content;
    QNetworkAccessManager* m_network;
    std::optional<QList<VonuApp>> m_apps;
    std::optional<SharedTask<bool>> m_load;
    std::optional<SharedTask<bool>> m_refresh;
    std::optional<bool> m_lastRefresh;
    int m_version = 0;
};
