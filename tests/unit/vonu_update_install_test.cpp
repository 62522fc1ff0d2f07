/*
 * Tests VonuUpdates, which turns a newer build in the catalogue into a downloaded, signed archive
 * and hands it to an installer. init injects a VonuUpdateSystem whose startInstall and endProcess
 * only record their arguments in m_installs and m_exits, so no process is launched or ended.
 * m_installerWorks decides what startInstall reports. Tests serve a catalogue offering this app
 * one build newer and then drive check, pendingUpdate, runVonuUpdate, the navigator's message
 * action or exitRequested. verifyInstalled then checks the single install request and the tried
 * build in the store.
 */
#include "fake_server.h"
#include "link/vonu_registry.h"
#include "link/vonu_update.h"
#include "navigator.h"
#include "release_signing.h"
#include "store/key_value_store.h"
#include "test_helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Digests and signatures in these tests are computed from these exact bytes, so a changed copy
// fails verification.
const QByteArray archive = QByteArray("PK\x03\x04 the next release ").repeated(500);

} // namespace

// When and how a downloaded update is handed to the installer.
class VonuUpdateInstallTest : public QObject {
    Q_OBJECT

    TestReleaseKey m_key;
    std::unique_ptr<IsolatedHome> m_home;
    std::unique_ptr<FakeServer> m_server;
    std::shared_ptr<KeyValueStore> m_store;
    std::unique_ptr<VonuRegistry> m_registry;
    std::unique_ptr<Navigator> m_navigator;
    std::unique_ptr<VonuUpdates> m_updates;
    // A bare object passed wherever VonuUpdates expects the screen to show messages on.
    QObject m_screen;
    // Every request passed to the recording startInstall, in order.
    QList<VonuInstallRequest> m_installs;
    // Exit codes passed to endProcess; it stays empty when the program is asked to keep running.
    QList<int> m_exits;
    // What startInstall reports; init resets it to true so one test's failing installer does not
    // leak into the next.
    bool m_installerWorks = true;

    QString folder() const { return m_home->path() + "/updates"; }
    // The file name is the last segment of the zip URL served in serveRelease.
    QString archivePath() const { return folder() + "/lumbrel-2.zip"; }
    // Builds the stored record as a finished download would leave it: build, path, hex digest and
    // signature of the archive bytes.
    VonuReadyUpdate ready(qint64 build) const
    {
        return {build, archivePath(), TestReleaseKey::digestHex(archive), m_key.sign(archive)};
    }
    // The catalogue entry puts the release under vonuReleasePlatform with build appBuild + 1, the
    // archive's size, digest and signature, plus a second app. status applies only to the archive
    // download; the catalogue is always served with 200.
    void serveRelease(int status = 200)
    {
        const QJsonObject self{{"id", "lumbrel"},
                               {"name", "Lumbrel"},
                               {"emoji", "📸"},
                               {vonuReleasePlatform,
                                QJsonObject{{"build", appBuild + 1},
                                            {"size", archive.size()},
                                            {"zip", m_server->origin() + "/r/lumbrel-2.zip"},
                                            {"sha256", TestReleaseKey::digestHex(archive)},
                                            {"sig", m_key.sign(archive)}}}};
        const QJsonArray apps{self, QJsonObject{{"id", "vonumail"}, {"name", "Vonu Mail"}}};
        m_server->on("GET", "/static/vonu-apps.json", {200, QJsonDocument(QJsonObject{{"apps", apps}}).toJson()});
        m_server->on("GET", "/r/lumbrel-2.zip", {status, archive, "application/octet-stream"});
    }
    // Empty when no build has been recorded as tried.
    std::optional<qint64> tried() const
    {
        const auto value = m_store->value(VonuUpdates::triedKey);
        return value ? std::optional<qint64>(value->toInteger()) : std::nullopt;
    }
    // Expects exactly one request naming the archive, the running executable, its folder and its
    // pid. Exit code 0 must follow only when restart was asked for. The tried build must be
    // recorded as appBuild + 1, which is what stops the same build from being retried on the next
    // start.
    void verifyInstalled(bool restart) const
    {
        QCOMPARE(m_installs.size(), 1);
        const QFileInfo exe(QCoreApplication::applicationFilePath());
        QCOMPARE(m_installs[0].archive, archivePath());
        QCOMPARE(m_installs[0].exe, exe.absoluteFilePath());
        QCOMPARE(m_installs[0].dest, exe.absolutePath());
        QCOMPARE(m_installs[0].pid, QCoreApplication::applicationPid());
        QCOMPARE(m_installs[0].restart, restart);
        QCOMPARE(m_exits, restart ? QList<int>{0} : QList<int>{});
        QCOMPARE(tried(), appBuild + 1);
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<IsolatedHome>();
        m_server = std::make_unique<FakeServer>();
        m_store = std::make_shared<KeyValueStore>(m_home->path() + "/store.json");
        m_registry = std::make_unique<VonuRegistry>(m_server->origin(), m_store, nullptr);
        m_navigator = std::make_unique<Navigator>();
        // VonuUpdates holds raw pointers to the registry and the navigator, so cleanup destroys it
        // before the registry.
        m_updates = std::make_unique<VonuUpdates>(m_registry.get(), m_store, m_navigator.get());
        m_installs.clear();
        m_exits.clear();
        m_installerWorks = true;
        VonuUpdateSystem system;
        system.releaseKey = m_key.publicKey();
        system.folder = folder();
        system.allowed = [] { return true; };
        system.startInstall = [this](const VonuInstallRequest& request) {
            m_installs.append(request);
            return m_installerWorks;
        };
        system.endProcess = [this](int code) { m_exits.append(code); };
        // With no pause, pendingUpdate acts at once instead of waiting.
        system.pendingPause = 0ms;
        m_updates->setSystem(system);
    }
    void cleanup()
    {
        m_updates.reset();
        m_registry.reset();
        m_server.reset();
    }

    void nothingIsOfferedWhereUpdatesAreNotOurs_data()
    {
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("withKey");
        QTest::addColumn<bool>("offered");
        QTest::newRow("allowed, with a key") << true << true << true;
        QTest::newRow("the program's files are not ours") << false << true << false;
        QTest::newRow("a build without a release key") << true << false << false;
    }
    // Starts from the standard system and overrides only the permission and the key. An empty key
    // counts as having no key, so an offer appears only when both are present.
    void nothingIsOfferedWhereUpdatesAreNotOurs()
    {
        QFETCH(bool, allowed);
        QFETCH(bool, withKey);
        QFETCH(bool, offered);
        serveRelease();
        VonuUpdateSystem system = VonuUpdateSystem::standard();
        system.allowed = [allowed] { return allowed; };
        system.releaseKey = withKey ? m_key.publicKey() : QByteArray();
        m_updates->setSystem(system);
        const auto offer = await(m_updates->vonuSelfUpdate());
        QCOMPARE(offer.has_value(), offered);
    }

    // What the start of a run does with "vonu.update.ready".
    void pendingAtStart_data()
    {
        // When the record column is empty, the stored record comes from ready(build) for a valid
        // archive.
        QTest::addColumn<QByteArray>("record"); // empty: the record of the archive, for `build`
        QTest::addColumn<qint64>("build");
        QTest::addColumn<QByteArray>("file"); // empty: no archive in the folder
        QTest::addColumn<QVariant>("triedBefore");
        QTest::addColumn<bool>("installing");
        QTest::addColumn<bool>("recordKept");

        QByteArray changed = archive;
        // Changing one byte keeps the size but breaks the digest.
        changed[3] = '!';
        QTest::newRow("a newer build waits") << QByteArray() << appBuild + 1 << archive << QVariant() << true << true;
        QTest::newRow("this very build") << QByteArray() << appBuild << archive << QVariant() << false << false;
        // The same build already recorded as tried is not installed again, yet its record is kept;
        // a tried older build does not block the newer one.
        QTest::newRow("tried once already") << QByteArray() << appBuild + 1 << archive << QVariant(appBuild + 1)
                                            << false << true;
        QTest::newRow("an older build was tried") << QByteArray() << appBuild + 1 << archive << QVariant(appBuild - 1)
                                                  << true << true;
        QTest::newRow("the archive is gone") << QByteArray() << appBuild + 1 << QByteArray() << QVariant() << false
                                             << false;
        QTest::newRow("the archive was changed") << QByteArray() << appBuild + 1 << changed << QVariant() << false
                                                 << false;
        // A record that does not decode is kept but installs nothing.
        QTest::newRow("a record that does not decode") << QByteArray("{\"build\":") << appBuild + 1 << archive
                                                       << QVariant() << false << true;
    }
    void pendingAtStart()
    {
        QFETCH(QByteArray, record);
        QFETCH(qint64, build);
        QFETCH(QByteArray, file);
        QFETCH(QVariant, triedBefore);
        QFETCH(bool, installing);
        QFETCH(bool, recordKept);

        // writeFile runs only for rows that have an archive in the folder.
        if (!file.isEmpty())
            writeFile(archivePath(), file);
        const QByteArray stored = record.isEmpty() ? ready(build).toJson() : record;
        m_store->setValue(VonuUpdates::readyKey, QString::fromUtf8(stored));
        if (triedBefore.isValid())
            m_store->setValue(VonuUpdates::triedKey, triedBefore.toLongLong());

        // pendingUpdate yields whether an install was started.
        QCOMPARE(await(m_updates->pendingUpdate(&m_screen)), installing);
        QCOMPARE(m_installs.size(), installing ? 1 : 0);
        if (installing) {
            verifyInstalled(true);
            QCOMPARE(m_navigator->message(), QString::fromUtf8("Updating to the new version…"));
        }
        // The record is dropped when the build is the running one or when the archive is missing
        // or changed.
        QCOMPARE(m_store->text(VonuUpdates::readyKey).has_value(), recordKept);
        // An archive that is not the published one never stays.
        QCOMPARE(QFile::exists(archivePath()), file == archive);
    }

    // A background check downloads the archive, stores the ready record and offers "Restart now"
    // without installing. Installation waits for exitRequested, which asks for no restart and ends
    // nothing. A second exitRequested does not start the installer again.
    void aDownloadedUpdateInstallsWhenTheProgramEnds()
    {
        serveRelease();
        await(m_updates->check(&m_screen));
        QCOMPARE(m_updates->count(), 1);
        const auto record = VonuReadyUpdate::fromJson(m_store->text(VonuUpdates::readyKey).value_or("").toUtf8());
        QVERIFY(record);
        QCOMPARE(record->build, appBuild + 1);
        QCOMPARE(record->path, archivePath());
        QCOMPARE(record->digest, TestReleaseKey::digestHex(archive));
        QCOMPARE(record->sig, m_key.sign(archive));
        QCOMPARE(m_navigator->message(), QString::fromUtf8("Update downloaded — it installs when you close the app."));
        QCOMPARE(m_navigator->messageAction(), "Restart now");
        QVERIFY(m_installs.isEmpty());

        m_updates->exitRequested();
        verifyInstalled(false);
        m_updates->exitRequested();
        QCOMPARE(m_installs.size(), 1);
    }

    // Pressing the message action installs with restart and ends the program with code 0.
    void restartNowInstallsAndEndsTheProgram()
    {
        serveRelease();
        await(m_updates->check(&m_screen));
        m_navigator->pressMessageAction();
        verifyInstalled(true);
        // Started once: the end of the program installs nothing more.
        m_updates->exitRequested();
        QCOMPARE(m_installs.size(), 1);
    }

    // When startInstall reports failure, endProcess is never called, so the program keeps running.
    void anInstallerThatCannotStartLeavesTheProgramRunning()
    {
        serveRelease();
        await(m_updates->check(&m_screen));
        m_installerWorks = false;
        m_navigator->pressMessageAction();
        QCOMPARE(m_installs.size(), 1);
        QVERIFY(m_exits.isEmpty());
    }

    // The update is still counted, but with the archive missing nothing is stored or shown, and
    // ending the program installs nothing.
    void aFailedBackgroundDownloadStoresAndShowsNothing()
    {
        serveRelease(404);
        await(m_updates->check(&m_screen));
        QCOMPARE(m_updates->count(), 1);
        QVERIFY(!m_store->text(VonuUpdates::readyKey));
        QVERIFY(m_navigator->message().isEmpty());
        m_updates->exitRequested();
        QVERIFY(m_installs.isEmpty());
    }

    void theManualUpdate_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("started");
        QTest::addColumn<QString>("message");
        QTest::newRow("downloaded") << 200 << true << QString();
        QTest::newRow("not found") << 404 << false
                                   << QString::fromUtf8("Could not download — check your internet connection.");
    }
    // runVonuUpdate yields whether the installer started. A failed download shows the connection
    // message instead, and a successful one leaves no message because the program restarts.
    void theManualUpdate()
    {
        QFETCH(int, status);
        QFETCH(bool, started);
        QFETCH(QString, message);
        serveRelease(status);
        const auto offer = await(m_updates->vonuSelfUpdate());
        QVERIFY(offer);
        QCOMPARE(await(m_updates->runVonuUpdate(&m_screen, *offer)), started);
        QCOMPARE(m_navigator->message(), message);
        if (started)
            verifyInstalled(true);
        else
            QVERIFY(m_installs.isEmpty());
    }

    // An offer whose app id is not this app is refused before any download: the archive path sees
    // no request.
    void anotherAppsUpdateIsNotRunHere()
    {
        serveRelease();
        auto offer = await(m_updates->vonuSelfUpdate());
        QVERIFY(offer);
        offer->app.id = "vonumail";
        QCOMPARE(await(m_updates->runVonuUpdate(&m_screen, *offer)), false);
        QCOMPARE(m_server->count("GET", "/r/lumbrel-2.zip"), 0);
    }
};

// Exercises the update flow under a full application object.
QTEST_MAIN(VonuUpdateInstallTest)
#include "vonu_update_install_test.moc"
