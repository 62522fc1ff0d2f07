/*
 * Drives the apps page end to end against a fake server. Each test serves a catalogue, with or
 * without a signed newer build of this app, and builds a fresh harness. It then installs a
 * recording update system and launcher, signs in and inspects named QML items. Install requests,
 * exit codes and opened addresses are recorded in members and checked after clicks, while
 * downloads() counts catalogue fetches to show when a check ran. init must run before start, since
 * start adds a route to the server that init creates, and cleanup fails any test that left
 * warnings.
 */
#include "app_harness.h"
#include "link/vonu_link.h"
#include "link/vonu_update.h"
#include "recording_launcher.h"
#include "release_signing.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// Payload for the release zip: a fixed chunk repeated 100 times. The catalogue advertises its
// size, digest and signature, and init serves these same bytes, so what is downloaded matches what
// is advertised.
const QByteArray release = QByteArray("PK\x03\x04 the next release ").repeated(100);

// The first entry is this app itself, and only with newerBuild does it carry an offer under the
// current platform key: build appBuild + 1, a zip address on origin, and the size, SHA-256 and
// key's signature of release. The other three entries cover a web address, a translated blurb and
// an entry with neither emoji nor blurb, spread over three sections.
QByteArray catalogue(bool newerBuild, const QString& origin = {}, const TestReleaseKey& key = TestReleaseKey())
{
    QJsonObject self{{"id", "lumbrel"}, {"name", "Lumbrel"}, {"emoji", "📸"}, {"section", "social"}};
    if (newerBuild)
        self.insert(vonuReleasePlatform, QJsonObject{{"build", appBuild + 1},
                                                     {"zip", origin + "/r/lumbrel-2.zip"},
                                                     {"size", release.size()},
                                                     {"sha256", TestReleaseKey::digestHex(release)},
                                                     {"sig", key.sign(release)}});
    const QJsonArray apps{
        self,
        QJsonObject{{"id", "vonunotes"}, {"name", "Vonu Notes"}, {"emoji", "📝"}, {"web", "notes"},
                    {"about", "Notes and lists that sync."}, {"section", "general"}},
        QJsonObject{{"id", "vonumail"}, {"name", "Vonu Mail"}, {"emoji", "✉️"}, {"section", "social"},
                    {"about", "Mail."}, {"about_t", QJsonObject{{"hi", "मेल।"}}}},
        QJsonObject{{"id", "vonukhata"}, {"name", "Vonu Khata"}, {"section", "business"}},
    };
    return QJsonDocument(QJsonObject{{"apps", apps}}).toJson();
}

// The folder is created first. QVERIFY only returns from this helper, so start carries on after a
// failed open and the test is still marked failed.
void writeProfile(const QByteArray& text)
{
    QDir().mkpath(QFileInfo(vonuProfilePath()).absolutePath());
    QFile file(vonuProfilePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

class VonuAppsPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<AppHarness> m_app;
    // Collects the addresses the page asks to open. init clears it because the test object
    // outlives each test function.
    RecordingLauncher m_launcher;
    TestReleaseKey m_key;
    // Filled by the startInstall and endProcess callbacks that start installs. init clears both
    // lists for the same reason it clears the launcher.
    QList<VonuInstallRequest> m_installs;
    QList<int> m_exits;

    QQuickItem* item(const QString& name) const { return m_app->find(name); }
    // Each catalogue request the fake server receives marks one update check, so this count shows
    // how many checks have started.
    int downloads() const { return m_server->count("GET", "/static/vonu-apps.json"); }
    QString text(const QString& name) const { return item(name)->property("text").toString(); }
    // Returns false for a missing item as well as for a hidden one, so tests can assert absence
    // and hiding alike.
    bool shown(const QString& name) const
    {
        auto* found = item(name);
        return found && found->isVisible();
    }
    // The order matters. The catalogue route exists before the harness is built, and the update
    // system, profile and launcher are all in place before showSignedIn, so the first check after
    // sign-in already sees them.
    void start(bool newerBuild, const QByteArray& profile = {})
    {
        m_server->on("GET", "/static/vonu-apps.json", {200, catalogue(newerBuild, m_server->origin(), m_key)});
        m_app = std::make_unique<AppHarness>(*m_server);
        // The program's own files may be replaced here; installing and
        // ending the process are only recorded.
        VonuUpdateSystem system;
        system.releaseKey = m_key.publicKey();
        system.folder = m_app->home() + "/updates";
        // Every check is permitted, and startInstall appends each request and returns true as
        // success.
        system.allowed = [] { return true; };
        system.startInstall = [this](const VonuInstallRequest& request) {
            m_installs.append(request);
            return true;
        };
        system.endProcess = [this](int code) { m_exits.append(code); };
        m_app->root()->updates()->setSystem(system);
        // The harness brings its own home folder, where the file belongs.
        if (!profile.isEmpty())
            writeProfile(profile);
        m_launcher.publishOn(m_app->view().engine());
        QVERIFY(m_app->showSignedIn(*m_server));
    }
    // Waits in three stages: the list is visible, the navigator is no longer busy, then the
    // checking spinner is gone. This way the page's own catalogue check has finished before any
    // assertion runs.
    void openPage()
    {
        QVERIFY(m_app->click(item("vonuAppsButton")));
        QTRY_VERIFY(shown("appsList") && !item("navigator")->property("busy").toBool());
        QTRY_VERIFY(!shown("checkingSpinner"));
    }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<FakeServer>();
        m_server->on("GET", "/r/lumbrel-2.zip", {200, release, "application/octet-stream"});
        m_launcher.opened.clear();
        m_installs.clear();
        m_exits.clear();
    }
    void cleanup()
    {
        // Warnings are read before the harness is destroyed. If start never ran, m_app is null and
        // the list is empty.
        const auto warnings = m_app ? m_app->warnings() : QStringList();
        m_app.reset();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    void anOfferShowsOnTheBadgeAndThePage()
    {
        start(true);
        QTRY_VERIFY(shown("vonuAppsBadge"));
        // One pending offer gives a badge count of 1.
        QCOMPARE(item("vonuAppsBadge")->childItems().first()->property("text").toString(), "1");
        QCOMPARE(item("vonuAppsButton")->property("tip").toString(), QString::fromUtf8("QUOVAN apps · Update available"));
        openPage();
        QCOMPARE(item("selfUpdateRow")->findChild<QQuickItem*>("updateStatus")->property("text").toString(),
                 "Released " + vonuBuildDate(appBuild + 1));
        QVERIFY(item("selfUpdateRow")->findChild<QQuickItem*>("updateButton")->isVisible());
        QVERIFY(!item("selfUpdateRow")->findChild<QQuickItem*>("updateOffer")->isVisible());
        QVERIFY(!shown("allUpToDate"));
        // The page's own check downloaded the catalogue again.
        QCOMPARE(downloads(), 2);
    }

    // The newer build is fetched without any click. Nothing installs until Restart now is clicked,
    // which records one install with restart set and exit code 0.
    void theDownloadedUpdateOffersARestart()
    {
        start(true);
        QTRY_VERIFY(shown("snackbarAction"));
        QCOMPARE(text("snackbarText"), QString::fromUtf8("Update downloaded — it installs when you close the app."));
        QCOMPARE(text("snackbarAction"), "Restart now");
        QVERIFY(m_installs.isEmpty());
        QVERIFY(m_app->click(item("snackbarAction")));
        QCOMPARE(m_installs.size(), 1);
        QVERIFY(m_installs[0].restart);
        QCOMPARE(m_exits, QList<int>{0});
        QTRY_VERIFY(!shown("snackbarText"));
    }

    // Tied by endsWith, destroying the harness closes the window. That close asks for one install
    // without restart and records no exit code.
    void closingTheWindowInstallsTheDownloadedUpdate()
    {
        start(true);
        QTRY_VERIFY(shown("snackbarAction"));
        // As the program's entry arranges it: the window's end is the program's.
        m_app->root()->endsWith(&m_app->view());
        m_app.reset();
        QCOMPARE(m_installs.size(), 1);
        QVERIFY(!m_installs[0].restart);
        QVERIFY(m_exits.isEmpty());
    }

    void theUpdateButtonShowsTheDownloadUntilItFails()
    {
        // The zip request is held so the dialog can be checked mid-download. The route is then
        // switched to a 404 before release, and the test expects the failure message, the dialog
        // gone and no install.
        m_server->hold("GET", "/r/lumbrel-2.zip");
        start(true);
        openPage();
        QVERIFY(m_app->click(item("selfUpdateRow")->findChild<QQuickItem*>("updateButton")));
        QTRY_VERIFY(shown("updateDialogText"));
        QCOMPARE(text("updateDialogText"), QString::fromUtf8("Downloading…"));
        QVERIFY(item("updateDialogBar")->property("indeterminate").toBool());
        m_server->on("GET", "/r/lumbrel-2.zip", {404, "gone", "application/octet-stream"});
        m_server->release();
        QTRY_COMPARE(m_app->root()->navigator()->message(),
                     QString::fromUtf8("Could not download — check your internet connection."));
        QTRY_VERIFY(!shown("updateDialogText"));
        QVERIFY(m_installs.isEmpty());
    }

    void siblingsAreListedBySectionAndOpenOnTheWeb()
    {
        start(false);
        QTRY_COMPARE(downloads(), 1);
        openPage();
        // With start(false) there is no offer, so after the startup check the badge stays hidden
        // and the tip has no suffix.
        QVERIFY(!shown("vonuAppsBadge"));
        QCOMPARE(item("vonuAppsButton")->property("tip").toString(), "QUOVAN apps");
        QVERIFY(shown("sectionHeader_general"));
        QVERIFY(shown("sectionHeader_social"));
        QVERIFY(shown("sectionHeader_business"));
        // No catalogue entry uses this section, so no header item exists for it.
        QVERIFY(!item("sectionHeader_occult"));
        // This app is not among its siblings.
        QCOMPARE(item("sectionHeader_social")->findChild<QQuickItem*>("sectionCount")->childItems().first()
                     ->property("text").toString(), "1");
        QVERIFY(!item("appTile_lumbrel"));
        QCOMPARE(item("selfUpdateRow")->findChild<QQuickItem*>("updateStatus")->property("text").toString(),
                 "Up to date");
        QVERIFY(shown("allUpToDate"));

        QVERIFY(m_app->click(item("appTile_vonunotes")));
        // The address joins origin, /static/, the entry's web value "notes", then ?do=home&from=
        // and this app's id.
        QCOMPARE(m_launcher.opened, (QList<QUrl>{QUrl(m_server->origin() + "/static/notes/?do=home&from=lumbrel")}));
    }

    void theConnectCardSharesWhatIsFilledIn()
    {
        // The profile holds a name, a mobile made only of spaces, and a _by from another app.
        start(false, R"({"name":"Asha","mobile":"   ","_by":"vonunotes"})");
        openPage();
        QVERIFY(shown("chip_name"));
        QCOMPARE(item("chip_name")->childItems().first()->property("text").toString(), "Name: Asha");
        QVERIFY(shown("chip_mobile"));
        QVERIFY(!shown("nothingToShare"));
        QVERIFY(m_app->click(item("connectButton")));
        QTRY_COMPARE(m_app->root()->navigator()->message(),
                     QString::fromUtf8("Connected — your other QUOVAN apps now have these details."));
        const auto shared = loadVonuProfile();
        QCOMPARE(shared.value("name"), "Asha");
        // After connecting, the blank mobile is left out of the saved profile and _by names this
        // app.
        QVERIFY(!shared.contains("mobile"));
        QCOMPARE(shared.value("_by"), "lumbrel");
    }

    void comingBackWhileACheckRunsStartsNoOther()
    {
        start(false);
        // The button's check of the run asks first.
        QTRY_COMPARE(downloads(), 1);
        // Held so the page's check stays in flight. The request is still counted, hence 2 before
        // release.
        m_server->hold("GET", "/static/vonu-apps.json");
        QVERIFY(m_app->click(item("vonuAppsButton")));
        QTRY_VERIFY(shown("checkingSpinner"));
        QTRY_COMPARE(downloads(), 2);
        // An activation while that check runs starts no other, so the count is still 2 after
        // release. The next activation, with nothing running, makes 3.
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        m_server->release();
        QTRY_VERIFY(!shown("checkingSpinner"));
        QCOMPARE(downloads(), 2);
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QTRY_COMPARE(downloads(), 3);
    }

    void withNothingToShareConnectIsOff()
    {
        start(false);
        openPage();
        // With start(false) no profile is written, so nothing can be shared and Connect is
        // disabled.
        QVERIFY(shown("nothingToShare"));
        QVERIFY(!item("connectButton")->isEnabled());
        // Both themes draw the page without a warning.
        QVERIFY(m_app->setDark(false));
        QVERIFY(m_app->setDark(true));
    }
};

QTEST_MAIN(VonuAppsPageTest)
#include "vonu_apps_page_test.moc"
