#include "app_harness.h"
#include "link/vonu_link.h"
#include "link/vonu_update.h"
#include "recording_launcher.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

QByteArray catalogue(bool newerBuild)
{
    QJsonObject self{{"id", "lumbrel"}, {"name", "Lumbrel"}, {"emoji", "📸"}, {"section", "social"}};
    if (newerBuild)
        self.insert("windows", QJsonObject{{"build", appBuild + 1}, {"zip", "https://o.example/l.zip"}, {"size", 10}});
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
    RecordingLauncher m_launcher;

    QQuickItem* item(const QString& name) const { return m_app->find(name); }
    int downloads() const { return m_server->count("GET", "/static/vonu-apps.json"); }
    QString text(const QString& name) const { return item(name)->property("text").toString(); }
    bool shown(const QString& name) const
    {
        auto* found = item(name);
        return found && found->isVisible();
    }
    void start(bool newerBuild, const QByteArray& profile = {})
    {
        m_server->on("GET", "/static/vonu-apps.json", {200, catalogue(newerBuild)});
        m_app = std::make_unique<AppHarness>(*m_server);
        // The harness brings its own home folder, where the file belongs.
        if (!profile.isEmpty())
            writeProfile(profile);
        m_launcher.publishOn(m_app->view().engine());
        QVERIFY(m_app->showSignedIn(*m_server));
    }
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
        m_launcher.opened.clear();
    }
    void cleanup()
    {
        const auto warnings = m_app ? m_app->warnings() : QStringList();
        m_app.reset();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    void anOfferShowsOnTheBadgeAndThePage()
    {
        start(true);
        QTRY_VERIFY(shown("vonuAppsBadge"));
        QCOMPARE(item("vonuAppsBadge")->childItems().first()->property("text").toString(), "1");
        QCOMPARE(item("vonuAppsButton")->property("tip").toString(), QString::fromUtf8("QUOVAN apps · Update available"));
        openPage();
        QCOMPARE(item("selfUpdateRow")->findChild<QQuickItem*>("updateStatus")->property("text").toString(),
                 "Released " + vonuBuildDate(appBuild + 1));
        QVERIFY(item("selfUpdateRow")->findChild<QQuickItem*>("updateOffer")->isVisible());
        QVERIFY(!shown("allUpToDate"));
        // The page's own check downloaded the catalogue again.
        QCOMPARE(downloads(), 2);
    }

    void siblingsAreListedBySectionAndOpenOnTheWeb()
    {
        start(false);
        QTRY_COMPARE(downloads(), 1);
        openPage();
        QVERIFY(!shown("vonuAppsBadge"));
        QCOMPARE(item("vonuAppsButton")->property("tip").toString(), "QUOVAN apps");
        QVERIFY(shown("sectionHeader_general"));
        QVERIFY(shown("sectionHeader_social"));
        QVERIFY(shown("sectionHeader_business"));
        QVERIFY(!item("sectionHeader_occult"));
        // This app is not among its siblings.
        QCOMPARE(item("sectionHeader_social")->findChild<QQuickItem*>("sectionCount")->childItems().first()
                     ->property("text").toString(), "1");
        QVERIFY(!item("appTile_lumbrel"));
        QCOMPARE(item("selfUpdateRow")->findChild<QQuickItem*>("updateStatus")->property("text").toString(),
                 "Up to date");
        QVERIFY(shown("allUpToDate"));

        QVERIFY(m_app->click(item("appTile_vonunotes")));
        QCOMPARE(m_launcher.opened, (QList<QUrl>{QUrl(m_server->origin() + "/static/notes/?do=home&from=lumbrel")}));
    }

    void theConnectCardSharesWhatIsFilledIn()
    {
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
        QVERIFY(!shared.contains("mobile"));
        QCOMPARE(shared.value("_by"), "lumbrel");
    }

    void comingBackWhileACheckRunsStartsNoOther()
    {
        start(false);
        // The button's check of the run asks first.
        QTRY_COMPARE(downloads(), 1);
        m_server->hold("GET", "/static/vonu-apps.json");
        QVERIFY(m_app->click(item("vonuAppsButton")));
        QTRY_VERIFY(shown("checkingSpinner"));
        QTRY_COMPARE(downloads(), 2);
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
        QVERIFY(shown("nothingToShare"));
        QVERIFY(!item("connectButton")->isEnabled());
        // Both themes draw the page without a warning.
        QVERIFY(m_app->setDark(false));
        QVERIFY(m_app->setDark(true));
    }
};

QTEST_MAIN(VonuAppsPageTest)
#include "vonu_apps_page_test.moc"
