/*
 * Runs two client starts against one started server with the same temporary home. The first start
 * closes a top placement. The second must come up without that placement and then ask the help
 * centre a question. Placements and help topics are found by object name, and each run must end
 * without QML warnings.
 */
#include "app_harness.h"
#include "e2e_steps.h"
#include "server_process.h"

#include <QTest>

// The suite's server-driven pieces against the real server: a placement
// closed for the day stays closed at the next start, and the help centre
// answers a question with the topic it drew on.
class SuiteEndToEndTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ServerProcess> m_server;

private Q_SLOTS:
    // Started once for the class; its log is printed if the start fails.
    void initTestCase()
    {
        m_server = std::make_unique<ServerProcess>();
        QVERIFY2(m_server->started(), qPrintable(m_server->log()));
    }

    void closedPlacementStaysClosedAndHelpAnswers()
    {
        QTemporaryDir home;
        AppHarness::Options options;
        // Only the home is set, and both starts below share it.
        options.home = home.path();
        {
            AppHarness first(m_server->origin(), options);
            signIn(first, "demo", "lumbrel-demo");
            QTRY_VERIFY2_WITH_TIMEOUT(first.find("homePage"), qPrintable(whereThingsStand(first, *m_server)), 30000);
            closePlacementPopups(first);
            QTRY_VERIFY(first.find("place_welcome-2026"));
            // Confirms the placement sits in the top area before it is closed.
            QVERIFY(findUnder(first.find("placesTop"), "place_welcome-2026"));
            QVERIFY(first.click(findUnder(first.find("place_welcome-2026"), "closePlace")));
            QTRY_VERIFY(!first.find("place_welcome-2026"));
            // With this one placement closed, the whole top area hides.
            QVERIFY(!first.find("placesTop")->isVisible());
            QVERIFY2(first.warnings().isEmpty(), qPrintable(first.warnings().join('\n')));
        }

        AppHarness second(m_server->origin(), options);
        QVERIFY(second.show());
        QTRY_VERIFY_WITH_TIMEOUT(second.find("homePage"), 30000);
        // The stored list shows at once, without the closed placements.
        QVERIFY(!second.root()->places()->items().isEmpty());
        // Another placement still shows, so only the closed one was dropped.
        QVERIFY(second.find("place_photo-walk-2027"));
        QVERIFY(!second.find("place_welcome-2026"));
        QVERIFY(!second.find("placesPopup"));
        QVERIFY(!second.find("place_welcome-2026"));

        click(second, "helpButton");
        QTRY_VERIFY(second.find("helpPage"));
        QTRY_VERIFY(!second.find("navigator")->property("busy").toBool());
        QTRY_VERIFY(second.find("help-lumbrel-safety-false"));
        // Focus is given directly to the ask field so that the typed keys reach it.
        second.find("vonu-help-ask")->forceActiveFocus();
        type(second, "How do I block someone?");
        QTest::keyClick(&second.view(), Qt::Key_Return);
        // Ten seconds for the answer and its first source link to appear in the first chat entry.
        QTRY_VERIFY_WITH_TIMEOUT(findUnder(second.find("helpChat0"), "helpSource0")
                                     && findUnder(second.find("helpChat0"), "helpSource0")->isVisible(), 10000);
        QVERIFY(!findUnder(second.find("helpChat0"), "helpAnswer")->property("text").toString().isEmpty());
        // Opening the source must bring up the topic item whose name ends in -true instead of
        // -false.
        click(second, "helpSource0");
        QTRY_VERIFY2(second.find("help-lumbrel-safety-true"), qPrintable(second.warnings().join('\n')));
        // The day's download has not brought the closed placement back.
        QVERIFY(!second.find("place_welcome-2026"));
        QVERIFY2(second.warnings().isEmpty(), qPrintable(second.warnings().join('\n')));
    }
};

QTEST_MAIN(SuiteEndToEndTest)
#include "suite_e2e_test.moc"
