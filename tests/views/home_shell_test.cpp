#include "app_harness.h"
#include "i18n/i18n.h"
#include "screens/home_shell.h"

#include <QTest>

class HomeShellTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<AppHarness> m_app;

    QQuickItem* item(const QString& name) const { return m_app->find(name); }
    void click(const QString& name)
    {
        QVERIFY2(m_app->click(item(name)), qPrintable(name));
    }
    QString badge(const QString& button) const
    {
        auto* b = item(button + "Badge");
        return b->isVisible() ? b->property("label").toString() : QString();
    }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<FakeServer>();
        m_server->onJson("GET", "/api/v1/lumbrel/badges", 200, {{"activity", 7}, {"messages", 12}});
        m_app = std::make_unique<AppHarness>(*m_server);
        QVERIFY(m_app->showSignedIn(*m_server));
    }
    void cleanup()
    {
        const auto warnings = m_app->warnings();
        m_app.reset();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    void badgesShowCountsAndKeepThemOnFailure()
    {
        QTRY_COMPARE(badge("activityButton"), QString("7"));
        QCOMPARE(badge("messagesButton"), QString("9+"));
        m_server->onJson("GET", "/api/v1/lumbrel/badges", 500, {{"error", "down"}});
        const int asked = m_server->count("GET", "/api/v1/lumbrel/badges");
        click("railTab1");
        QTRY_COMPARE(m_server->count("GET", "/api/v1/lumbrel/badges"), asked + 1);
        QCOMPARE(badge("activityButton"), QString("7"));
        QVERIFY(m_app->root()->navigator()->message().isEmpty());
        m_server->onJson("GET", "/api/v1/lumbrel/badges", 200, {{"activity", 0}, {"messages", 0}});
        click("railTab0");
        QTRY_COMPARE(badge("activityButton"), QString());
    }

    void anOlderBadgeAnswerDoesNotOverwriteANewerOne()
    {
        HomeShellController shell;
        shell.setProperty("service", QVariant::fromValue(m_app->root()->service()));
        const int asked = m_server->count("GET", "/api/v1/lumbrel/badges");
        m_server->hold("GET", "/api/v1/lumbrel/badges");
        auto older = shell.badges();
        QTRY_COMPARE(m_server->count("GET", "/api/v1/lumbrel/badges"), asked + 1);
        auto newer = shell.badges();
        QTRY_COMPARE(m_server->count("GET", "/api/v1/lumbrel/badges"), asked + 2);
        m_server->onJson("GET", "/api/v1/lumbrel/badges", 200, {{"activity", 2}, {"messages", 3}});
        m_server->releaseLatest();
        await(std::move(newer));
        m_server->onJson("GET", "/api/v1/lumbrel/badges", 200, {{"activity", 1}, {"messages", 1}});
        m_server->release();
        await(std::move(older));
        QCOMPARE(shell.activityCount(), 2);
        QCOMPARE(shell.messagesCount(), 3);
    }

    void narrowWindowMovesTheTabsAndKeepsTheSelection()
    {
        QVERIFY(item("navigationRail")->isVisible());
        QCOMPARE(item("shellTitle")->property("text").toString(), QString("Lumbrel · Home"));
        click("railTab2");
        QTRY_VERIFY(!item("newPostButton")->isVisible());
        QCOMPARE(item("shellTitle")->property("text").toString(), QString("Lumbrel · Reels"));
        m_app->view().resize(700, 720);
        QTRY_VERIFY(item("bottomBar")->isVisible());
        QVERIFY(!item("navigationRail")->isVisible());
        QVERIFY(!item("newStoryButton")->isVisible());
        QVERIFY(!item("languageLabel")->isVisible());
        QCOMPARE(item("shellTitle")->property("text").toString(), QString("Lumbrel"));
        QVERIFY(item("reelsScreen")->property("active").toBool());
        click("barTab0");
        QTRY_VERIFY(item("newPostButton")->isVisible());
        QVERIFY(!item("reelsScreen")->property("active").toBool());
    }

    void languageMenuSwitchesEveryText()
    {
        click("languageButton");
        QTRY_VERIFY(item("language_ta") && item("language_ta")->isVisible());
        click("language_ta");
        QTRY_COMPARE(m_app->root()->lang(), QString("ta"));
        QCOMPARE(item("shellTitle")->property("text").toString(), "Lumbrel · " + t("Home"));
        QCOMPARE(item("languageLabel")->property("text").toString(), QString("தமி"));
        QCOMPARE(m_app->store()->text("app_lang"), std::optional<QString>("ta"));
        m_app->root()->setLang("en");
    }

    // Every row fits its language's name and reads well in both themes.
    void languageMenuFitsAndReadsInBothThemes()
    {
        m_app->view().resize(1280, 900); // room for all seventeen rows
        for (bool dark : {true, false}) {
            QVERIFY(m_app->setDark(dark));
            click("languageButton");
            QTRY_VERIFY(item("language_doi") && item("language_doi")->isVisible());
            QTRY_COMPARE(m_app->find<QObject>("languageMenu")->property("opacity").toReal(), 1.0);
            const QImage shot = m_app->view().grabWindow();
            for (const QString& code : m_app->root()->languages()) {
                auto* row = item("language_" + code);
                QVERIFY2(row->width() >= row->implicitWidth(), qPrintable(code));
                if (code == m_app->root()->lang())
                    continue; // its accent check mark would stand out whatever the text does
                const QRect area = row->mapRectToScene(row->boundingRect()).toRect() & shot.rect();
                const QColor background = shot.pixelColor(area.left() + 3, area.center().y());
                double best = 1;
                for (int y = area.top(); y <= area.bottom(); ++y)
                    for (int x = area.left(); x <= area.right(); ++x)
                        best = std::max(best, contrast(shot.pixelColor(x, y), background));
                QVERIFY2(best >= 4.5, qPrintable(code + (dark ? " dark" : " light")));
            }
            QTest::keyClick(&m_app->view(), Qt::Key_Escape);
            QTRY_VERIFY(!m_app->find<QObject>("languageMenu")->property("opened").toBool());
        }
        QVERIFY(m_app->setDark(true));
    }

    void pagesAboveTheShellRefreshTheBadges()
    {
        QTRY_COMPARE(badge("activityButton"), QString("7"));
        m_server->onJson("GET", "/api/v1/lumbrel/badges", 200, {{"activity", 1}, {"messages", 0}});
        click("activityButton");
        QTRY_VERIFY(item("activityScreen") && !item("navigator")->property("busy").toBool());
        m_app->root()->navigator()->pop();
        QTRY_COMPARE(badge("activityButton"), QString("1"));
        QCOMPARE(badge("messagesButton"), QString());
    }
};

QTEST_MAIN(HomeShellTest)
#include "home_shell_test.moc"
