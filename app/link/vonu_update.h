#pragma once

#include "link/vonu_apps.h"
#include "link/vonu_install.h"
#include "link/vonu_update_download.h"
#include "utils/shared_task.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class KeyValueStore;
class Navigator;
class QNetworkAccessManager;
class VonuRegistry;

// The running build: minutes from 2026-01-01 00:00 UTC to this release.
inline constexpr qint64 appBuild = LUMBREL_BUILD_NUMBER;

// The release date users see for a build, in India's time: dd-MM-yyyy.
QString vonuBuildDate(qint64 build);

// The catalogue's release block for this platform's builds.
#ifdef Q_OS_WIN
inline constexpr auto vonuReleasePlatform = "windows";
#else
inline constexpr auto vonuReleasePlatform = "linux";
#endif

// One update on offer.
struct VonuUpdate {
    Q_GADGET
    Q_PROPERTY(VonuApp app MEMBER app CONSTANT)
    Q_PROPERTY(qint64 build MEMBER build CONSTANT)
    Q_PROPERTY(QString released READ released CONSTANT)

public:
    VonuApp app;
    qint64 build = 0;
    qint64 size = 0;
    QString zip;
    // The archive's published SHA-256, in lowercase hexadecimal.
    QString digest;
    // The maker's Ed25519 signature of the raw digest, in base64.
    QString sig;
    // Not installed on this device yet: never so where installs cannot be seen.
    bool install = false;

    QString released() const { return vonuBuildDate(build); }
    bool isSelf() const { return app.id == QLatin1String(vonuSelfId); }
};

// The offer rule: the app's release for this platform when it is newer than
// `current` and names an archive. A "build" or "size" that is not a number
// offers nothing.
std::optional<VonuUpdate> vonuOffer(const VonuApp& app, qint64 current);

// A downloaded, checked archive that waits to be installed, as kept under
// "vonu.update.ready".
struct VonuReadyUpdate {
    qint64 build = 0;
    QString path;
    QString digest;
    QString sig;

    QByteArray toJson() const;
    // None when the text is not a JSON object; absent members read empty.
    static std::optional<VonuReadyUpdate> fromJson(const QByteArray& text);
};

// What the updater asks of the system. Tests replace the parts that would
// install, end the process or wait.
struct VonuUpdateSystem {
    QByteArray releaseKey;
    QString folder;
    std::function<bool()> allowed;
    std::function<bool(const VonuInstallRequest&)> startInstall;
    std::function<void(int)> endProcess;
    VonuDownloadLimits limits;
    // Between "Updating to the new version…" and the install.
    std::chrono::milliseconds pendingPause{1500};

    // The build's key, the temporary folder, this platform's installer, and
    // an end of the process at once.
    static VonuUpdateSystem standard();
};

// The dialog's view of a download: the fraction received, once known.
class VonuDownloadProgress : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the update")
    Q_PROPERTY(bool known READ known NOTIFY changed)
    Q_PROPERTY(double fraction READ fraction NOTIFY changed)
    // "Downloading…", then with the percentage.
    Q_PROPERTY(QString text READ text NOTIFY changed)

public:
    using QObject::QObject;
    bool known() const { return m_percent >= 0; }
    double fraction() const { return m_fraction; }
    QString text() const;
    void report(double fraction);
    void finish() { Q_EMIT finished(); }

Q_SIGNALS:
    void changed();
    void finished();

private:
    double m_fraction = 0;
    int m_percent = -1;
};

// This app's self-update and the offers of the suite: the check of the run,
// the download, and the install when the program ends or restarts.
class VonuUpdates : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The updates are owned by the application root")
    // The apps button's badge.
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    static constexpr auto readyKey = "vonu.update.ready";
    static constexpr auto triedKey = "vonu.update.tried";

    VonuUpdates(VonuRegistry* registry, std::shared_ptr<KeyValueStore> store, Navigator* navigator,
                QObject* parent = nullptr);
    ~VonuUpdates() override;

    void setSystem(VonuUpdateSystem system) { m_system = std::move(system); }

    int count() const { return m_count; }
    void setCount(int count);

    // This app's offer; with force the catalogue is downloaded anew.
    QCoro::Task<std::optional<VonuUpdate>> vonuSelfUpdate(bool force = false);
    // Sibling apps cannot be updated from a desktop build: none.
    QCoro::Task<QList<VonuUpdate>> vonuOtherUpdates();
    // The check of the run: once per process, whoever asks.
    Q_INVOKABLE void vonuCheckForUpdates(QObject* screen);
    QCoro::Task<> check(QPointer<QObject> screen);

    // The update's archive, downloaded and checked; none when that failed.
    // A caller arriving while the archive downloads waits for the same
    // download, and gets its progress from then on.
    QCoro::Task<std::optional<QString>> download(VonuUpdate update, std::function<void(double)> progress = {});
    // Checks the archive again and starts the install; with restart the
    // process then ends. False when nothing was started.
    bool apply(const VonuReadyUpdate& ready, bool restart);
    // The install runs when the program ends (exitRequested).
    void installOnExit(const VonuReadyUpdate& ready);
    // Called by the application root when its window goes.
    void exitRequested();
    // A download of an earlier run waits: it is installed now and the app
    // restarts. True when that is under way.
    QCoro::Task<bool> pendingUpdate(QPointer<QObject> screen);
    // The apps page's "Update": a dialog while it downloads, then the
    // install and restart. True when the install was started.
    QCoro::Task<bool> runVonuUpdate(QPointer<QObject> screen, VonuUpdate update);

Q_SIGNALS:
    void countChanged();

private:
    void say(const QString& text);
    QNetworkAccessManager* network();

    QPointer<VonuRegistry> m_registry;
    std::shared_ptr<KeyValueStore> m_store;
    QPointer<Navigator> m_navigator;
    VonuUpdateSystem m_system;
    QNetworkAccessManager* m_network = nullptr;
    struct Download {
        QString zip;
        SharedTask<std::optional<QString>> task;
    };
    std::optional<Download> m_download;
    std::function<void(double)> m_progress;
    std::optional<VonuReadyUpdate> m_onExit;
    bool m_checked = false;
    int m_count = 0;
};

// The badge: offers for other apps still to install, and this app's own.
int vonuUpdateCount(const std::optional<VonuUpdate>& self, const QList<VonuUpdate>& others);

Q_DECLARE_METATYPE(VonuUpdate)
