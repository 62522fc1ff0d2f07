/*
 * Finds, downloads and installs new builds of this program. vonuOffer turns the catalogue's
 * platform block for an app into an offer when its build is newer. VonuUpdates::check first
 * retries a downloaded update recorded under readyKey; otherwise it asks the registry for this
 * program's offer, counts updates, downloads the archive through one shared download, records it
 * under readyKey and schedules the install for exit, or runs it at once on request. Every install
 * goes through apply, which checks the archive's digest and signature against the release key,
 * records the build under triedKey and hands off through the VonuUpdateSystem functions.
 */
#include "vonu_update.h"

#include "api/json.h"
#include "link/vonu_link_text.h"
#include "link/vonu_registry.h"
#include "link/vonu_release_trust.h"
#include "navigator.h"
#include "store/key_value_store.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTimeZone>
#include <QTimer>
#include <cstdlib>

QString vonuBuildDate(qint64 build)
{
    // The build number is read as minutes after a fixed UTC start, shifted by 330 minutes: build
    // 1110 gives (1110 + 330) × 60 = 86400 seconds, one day after the start.
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc());
    return start.addSecs((build + 330) * 60).toString(QStringLiteral("dd-MM-yyyy"));
}

std::optional<VonuUpdate> vonuOffer(const VonuApp& app, qint64 current)
{
    const auto& block = QLatin1String(vonuReleasePlatform) == QLatin1String("windows") ? app.windows
                                                                                          : app.linuxRelease;
    if (!block)
        return std::nullopt;
    const QCborValue buildValue = block->value(QLatin1String("build"));
    const QCborValue sizeValue = block->value(QLatin1String("size"));
    // A missing build or size reads as 0; a value vonuNumber cannot read drops the offer.
    const auto build = buildValue.isUndefined() ? std::optional<qint64>(0) : vonuNumber(buildValue);
    const auto size = sizeValue.isUndefined() ? std::optional<qint64>(0) : vonuNumber(sizeValue);
    const QCborValue zip = block->value(QLatin1String("zip"));
    // Offered only when strictly newer and with a non-empty zip: with current 120, build 121 is
    // offered and build 120 is not. A missing build, read as 0, is never newer than a current
    // build of 0 or more.
    if (!build || !size || current >= *build || !zip.isString() || zip.toString().isEmpty())
        return std::nullopt;
    VonuUpdate update;
    update.app = app;
    update.build = *build;
    update.size = *size;
    update.zip = zip.toString();
    // Digest and signature are not checked here; an empty one makes vonuReleaseTrusted refuse the
    // archive at install time.
    update.digest = json::s(block->value(QLatin1String("sha256")));
    update.sig = json::s(block->value(QLatin1String("sig")));
    return update;
}

int vonuUpdateCount(const std::optional<VonuUpdate>& self, const QList<VonuUpdate>& others)
{
    // This program's own offer counts once, and other updates count only when their install flag
    // is unset: an own offer plus two others, one of them flagged, gives 2.
    int count = self ? 1 : 0;
    for (const auto& other : others)
        count += other.install ? 0 : 1;
    return count;
}

QByteArray VonuReadyUpdate::toJson() const
{
    return QJsonDocument(QJsonObject{{QStringLiteral("build"), build},
                                     {QStringLiteral("path"), path},
                                     {QStringLiteral("digest"), digest},
                                     {QStringLiteral("sig"), sig}})
        .toJson(QJsonDocument::Compact);
}

std::optional<VonuReadyUpdate> VonuReadyUpdate::fromJson(const QByteArray& text)
{
    const auto value = json::parse(text);
    if (!value || !value->isMap())
        return std::nullopt;
    const QCborMap object = value->toMap();
    VonuReadyUpdate ready;
    // Lenient: missing fields read as build 0 and empty strings, and a record with build 0 is
    // never newer than a current build of 0 or more.
    ready.build = vonuNumber(object.value(QLatin1String("build"))).value_or(0);
    ready.path = json::s(object.value(QLatin1String("path")));
    ready.digest = json::s(object.value(QLatin1String("digest")));
    ready.sig = json::s(object.value(QLatin1String("sig")));
    return ready;
}

VonuUpdateSystem VonuUpdateSystem::standard()
{
    VonuUpdateSystem system;
    system.releaseKey = vonuReleasePublicKey();
    system.folder = vonuUpdatesFolder();
    system.allowed = vonuSelfUpdateAllowed;
    system.startInstall = vonuStartInstall;
    // At once: the install waits for this process, and nothing of it may run
    // on, such as the install at exit.
    system.endProcess = [](int code) { std::_Exit(code); };
    return system;
}

QString VonuDownloadProgress::text() const
{
    const QString text = rt(QStringLiteral("Downloading…"));
    return known() ? text + QStringLiteral("  %1%").arg(m_percent) : text;
}

void VonuDownloadProgress::report(double fraction)
{
    // Clamped to 0–1, and changed fires only when the rounded percent moves: 0.496 and 0.504 both
    // round to 50, so only the first of them emits.
    m_fraction = qBound(0.0, fraction, 1.0);
    const int percent = qRound(m_fraction * 100);
    if (percent == m_percent)
        return;
    m_percent = percent;
    Q_EMIT changed();
}

VonuUpdates::VonuUpdates(VonuRegistry* registry, std::shared_ptr<KeyValueStore> store, Navigator* navigator,
                         QObject* parent)
    : QObject(parent), m_registry(registry), m_store(std::move(store)), m_navigator(navigator),
      m_system(VonuUpdateSystem::standard())
{
}

VonuUpdates::~VonuUpdates() = default;

void VonuUpdates::setCount(int count)
{
    if (m_count == count)
        return;
    m_count = count;
    Q_EMIT countChanged();
}

QNetworkAccessManager* VonuUpdates::network()
{
    // Long-lived: replies finish inside the manager's signals.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    return m_network;
}

void VonuUpdates::say(const QString& text)
{
    if (m_navigator)
        m_navigator->showMessage(rt(text));
}

QCoro::Task<std::optional<VonuUpdate>> VonuUpdates::vonuSelfUpdate(bool force)
{
    // Nothing to offer where this program may not replace itself or could
    // not check what it downloads.
    if (!m_system.allowed() || m_system.releaseKey.isEmpty())
        co_return std::nullopt;
    // Held by QPointer because the registry may go away during either await; each later use checks
    // it again.
    QPointer<VonuRegistry> registry = m_registry;
    if (!registry)
        co_return std::nullopt;
    // The stored catalogue is read before the refresh, so an unforced refresh after the first
    // download returns its remembered result without fetching.
    co_await registry->ensureVonuRegistry();
    if (registry)
        co_await registry->refreshVonuRegistry(force);
    const auto self = registry ? registry->vonuAppById(QLatin1String(vonuSelfId)) : std::nullopt;
    if (!self)
        co_return std::nullopt;
    co_return vonuOffer(*self, appBuild);
}

QCoro::Task<QList<VonuUpdate>> VonuUpdates::vonuOtherUpdates()
{
    co_return QList<VonuUpdate>();
}

namespace {

QCoro::Task<std::optional<QString>> downloadQuietly(QNetworkAccessManager* network, VonuUpdate update,
                                                    VonuUpdateSystem system, std::function<void(double)> progress)
{
    // Arguments are never made inside a co_await: g++ 12 destroys such
    // temporaries twice.
    auto downloading = vonuDownloadArchive(network, std::move(update), system.folder, system.releaseKey,
                                           system.limits, std::move(progress));
    try {
        // Only VonuDownloadError becomes an empty result; any other exception reaches the awaiting
        // caller.
        co_return co_await std::move(downloading);
    } catch (const VonuDownloadError&) {
        // Nobody is told why: the member sees only that it did not work.
    }
    co_return std::nullopt;
}

} // namespace

QCoro::Task<std::optional<QString>> VonuUpdates::download(VonuUpdate update, std::function<void(double)> progress)
{
    // A caller with a progress callback takes over m_progress, and the shared download's callback
    // forwards to whatever m_progress holds when a fraction arrives. A running download of the
    // same zip is joined, while a finished one, or one of another zip, is replaced by a new one.
    const bool reports = bool(progress);
    if (reports)
        m_progress = std::move(progress);
    // One download of an archive at a time: two would write the same file.
    if (!m_download || m_download->task.isFinished() || m_download->zip != update.zip) {
        QPointer<VonuUpdates> self(this);
        const QString zip = update.zip;
        m_download.emplace(Download{zip, SharedTask(downloadQuietly(network(), std::move(update), m_system,
                                                                    [self](double fraction) {
                                                                        if (self && self->m_progress)
                                                                            self->m_progress(fraction);
                                                                    }))});
    }
    // The copy keeps the shared task alive even if a later call replaces m_download.
    const auto running = m_download->task;
    QPointer<VonuUpdates> self(this);
    const auto archive = co_await running.result();
    if (self && reports)
        m_progress = {};
    co_return archive;
}

void VonuUpdates::vonuCheckForUpdates(QObject* screen)
{
    // Checks once per object; later calls do nothing, and the check runs without being awaited.
    if (m_checked)
        return;
    m_checked = true;
    check(screen);
}

QCoro::Task<> VonuUpdates::check(QPointer<QObject> screen)
{
    if (!screen)
        co_return;
    QPointer<VonuUpdates> self(this);
    auto pending = pendingUpdate(screen);
    // A recorded update that apply started ends the check here; otherwise the regular offer is
    // looked up.
    if (co_await std::move(pending) || !self)
        co_return;
    const auto update = co_await vonuSelfUpdate();
    if (!self)
        co_return;
    const auto others = co_await vonuOtherUpdates();
    if (!self)
        co_return;
    setCount(vonuUpdateCount(update, others));
    if (!update || !screen)
        co_return;
    // A failure is quiet: the apps page offers the same update again.
    auto downloading = download(*update);
    const auto archive = co_await std::move(downloading);
    if (!self || !archive)
        co_return;
    // The record is written before installOnExit; if the store refuses it, nothing is scheduled to
    // install.
    const VonuReadyUpdate ready{update->build, *archive, update->digest, update->sig};
    try {
        m_store->setValue(QLatin1String(readyKey), QString::fromUtf8(ready.toJson()));
    } catch (const StoreError&) {
        co_return;
    }
    installOnExit(ready);
    if (screen && m_navigator)
        m_navigator->showMessage(rt(QStringLiteral("Update downloaded — it installs when you close the app.")),
                                 rt(QStringLiteral("Restart now")), [self, ready] {
                                     if (self)
                                         self->apply(ready, true);
                                 });
}

bool VonuUpdates::apply(const VonuReadyUpdate& ready, bool restart)
{
    if (!m_system.allowed())
        return false;
    try {
        // An archive that fails the digest or signature check is deleted and its record removed,
        // and it is dropped from the exit install if it was the one scheduled, so no later start
        // or exit tries it again.
        if (!vonuReleaseTrusted(vonuFileDigest(ready.path), ready.digest, ready.sig, m_system.releaseKey)) {
            QFile::remove(ready.path);
            m_store->remove(QLatin1String(readyKey));
            if (m_onExit && m_onExit->path == ready.path)
                m_onExit.reset();
            return false;
        }
        const QFileInfo exe(QCoreApplication::applicationFilePath());
        VonuInstallRequest request;
        // Paths are absolute with native separators; the destination is the folder holding the
        // running executable.
        request.archive = QDir::toNativeSeparators(QFileInfo(ready.path).absoluteFilePath());
        request.exe = QDir::toNativeSeparators(exe.absoluteFilePath());
        request.dest = QDir::toNativeSeparators(exe.absolutePath());
        request.pid = QCoreApplication::applicationPid();
        request.restart = restart;
        // Before the start: an install that fails is not tried again by
        // itself at every start.
        m_store->setValue(QLatin1String(triedKey), ready.build);
        // A failed start returns before m_onExit is reset, so a scheduled exit install stays as it
        // was; the tried build is already stored.
        if (!m_system.startInstall(request))
            return false;
    } catch (const StoreError&) {
        return false;
    }
    // Started: the exit has nothing left to install.
    m_onExit.reset();
    // With restart the process ends at once with code 0 through endProcess, so nothing after this
    // line runs.
    if (restart)
        m_system.endProcess(0);
    return true;
}

void VonuUpdates::installOnExit(const VonuReadyUpdate& ready)
{
    m_onExit = ready;
}

void VonuUpdates::exitRequested()
{
    // std::exchange clears m_onExit first, so a second exit request finds nothing; apply runs
    // without restart, so endProcess is not called from here.
    if (const auto ready = std::exchange(m_onExit, std::nullopt)) {
        // Whatever happens, the program goes on closing.
        try {
            apply(*ready, false);
        } catch (...) {
        }
    }
}

QCoro::Task<bool> VonuUpdates::pendingUpdate(QPointer<QObject> screen)
{
    if (!m_system.allowed())
        co_return false;
    std::optional<VonuReadyUpdate> ready;
    std::optional<qint64> tried;
    try {
        // No record reads as "{}", which parses to build 0 and so takes the removal branch below
        // for any current build of 0 or more.
        ready = VonuReadyUpdate::fromJson(m_store->text(QLatin1String(readyKey)).value_or(QStringLiteral("{}")).toUtf8());
        // A record counts only if it is newer than this build and its archive file still exists;
        // only then is the build of the last started install read.
        if (ready && ready->build > appBuild && QFileInfo(ready->path).isFile()) {
            if (const auto value = m_store->value(QLatin1String(triedKey)))
                tried = vonuNumber(QCborValue::fromJsonValue(*value));
        } else if (ready) {
            // Installed, or its archive is gone.
            m_store->remove(QLatin1String(readyKey));
            co_return false;
        }
    } catch (const StoreError&) {
        co_return false;
    }
    // The same build was tried once: the regular check goes on.
    if (!ready || tried == ready->build)
        co_return false;
    if (screen)
        say(QStringLiteral("Updating to the new version…"));
    QPointer<VonuUpdates> self(this);
    // A local timer waits m_system.pendingPause before apply; the object may be destroyed
    // meanwhile, hence the check after it.
    QTimer pause;
    pause.setSingleShot(true);
    pause.start(m_system.pendingPause);
    co_await pause;
    if (!self)
        co_return false;
    co_return apply(*ready, true);
}

QCoro::Task<bool> VonuUpdates::runVonuUpdate(QPointer<QObject> screen, VonuUpdate update)
{
    // Only this program's own update is run here; any other returns false.
    if (!update.isSelf())
        co_return false;
    QPointer<VonuUpdates> self(this);
    // Parented to this and tracked by QPointer, because destroying this object destroys it too
    // while the coroutine may still be running.
    QPointer<VonuDownloadProgress> progress = new VonuDownloadProgress(this);
    std::optional<QCoro::Task<QVariant>> dialog;
    if (m_navigator)
        dialog = m_navigator->openSheet(pageUrl(QLatin1StringView("VonuUpdateDialog.qml")),
                                        {{QStringLiteral("title"), update.app.emoji + QLatin1Char(' ') + update.app.name},
                                         {QStringLiteral("progress"), QVariant::fromValue(progress.data())}});
    auto downloading = download(update, [progress](double fraction) {
        if (progress)
            progress->report(fraction);
    });
    const auto archive = co_await std::move(downloading);
    if (progress)
        progress->finish();
    // The sheet is awaited first, so the failure message or the install comes only after the
    // dialog closes.
    if (dialog)
        co_await std::move(*dialog);
    if (progress)
        progress->deleteLater();
    if (!self)
        co_return false;
    if (!archive) {
        if (screen)
            say(QStringLiteral("Could not download — check your internet connection."));
        co_return false;
    }
    co_return apply({update.build, *archive, update.digest, update.sig}, true);
}
