/*
 * Tests the home shell: badge counts on the activity and messages buttons, and how refreshes,
 * failures and out-of-order replies affect them. It also covers the switch from a side rail to a
 * bottom bar at narrow widths, the last tab being remembered across starts, the new-post button
 * staying clear of card actions, the language menu, and Escape. Before each test, init serves
 * badge counts 7 and 12 and signs in; cleanup fails the test if any warning was logged. sceneRect
 * and collect give scene geometry and every item with a given name, for checks that span many
 * delegates.
 */
#include "app_harness.h"
#include "i18n/i18n.h"
#include "screens/home_shell.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <QtQuickTest/quicktest.h>

namespace {

// Maps the bounding rect to scene coordinates, so rects of unrelated items can be compared.
QRectF sceneRect(const QQuickItem* item)
{
    return item->mapRectToScene(item->boundingRect());
}

// Gathers every match depth-first, not just the first. under must not be null.
void collect(QQuickItem* under, const QString& name, QList<QQuickItem*>& found)
{
    if (under->objectName() == name)
        found << under;
    for (auto* child : under->childItems())
        collect(child, name, found);
}

} // namespace

class HomeShellTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeServer> m_server;
    // Declared after m_server, so it is destroyed before the server.
    std::unique_ptr<AppHarness> m_app;
    // A home kept across two starts, outliving the second.
    std::unique_ptr<QTemporaryDir> m_home;

    QQuickItem* item(const QString& name) const { return m_app->find(name); }
    void click(const QString& name)
    {
        QVERIFY2(m_app->click(item(name)), qPrintable(name));
    }
    // A hidden badge reads as an empty string, so a count of 0 gives "". The badge item must
    // exist, since it is dereferenced.
    QString badge(const QString& button) const
    {
        auto* b = item(button + "Badge");
        return b->isVisible() ? b->property("label").toString() : QString();
    }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<FakeServer>();
        // A messages count of 12 shows as "9+", as checked below.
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
        // After this the badge route fails. Switching tab asks again, and the badge keeps 7 with
        // no snackbar.
        m_server->onJson("GET", "/api/v1/lumbrel/badges", 500, {{"error", "down"}});
        const int asked = m_server->count("GET", "/api/v1/lumbrel/badges");
        click("railTab1");
        QTRY_COMPARE(m_server->count("GET", "/api/v1/lumbrel/badges"), asked + 1);
        QCOMPARE(badge("activityButton"), QString("7"));
        QVERIFY(m_app->root()->navigator()->message().isEmpty());
        // Zero counts hide both badges.
        m_server->onJson("GET", "/api/v1/lumbrel/badges", 200, {{"activity", 0}, {"messages", 0}});
        click("railTab0");
        QTRY_COMPARE(badge("activityButton"), QString());
    }

    void anOlderBadgeAnswerDoesNotOverwriteANewerOne()
    {
        // A standalone controller fed the app's service, apart from the shell on screen.
        HomeShellController shell;
        shell.setProperty("service", QVariant::fromValue(m_app->root()->service()));
        const int asked = m_server->count("GET", "/api/v1/lumbrel/badges");
        // Both requests below are held, so their answers can be given in reverse order.
        m_server->hold("GET", "/api/v1/lumbrel/badges");
        auto older = shell.badges();
        QTRY_COMPARE(m_server->count("GET", "/api/v1/lumbrel/badges"), asked + 1);
        auto newer = shell.badges();
        QTRY_COMPARE(m_server->count("GET", "/api/v1/lumbrel/badges"), asked + 2);
        m_server->onJson("GET", "/api/v1/lumbrel/badges", 200, {{"activity", 2}, {"messages", 3}});
        // Answers only the newer request, with 2 and 3. The older one is then answered with 1 and
        // 1. The counts must stay 2 and 3, so the late older answer is dropped.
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
        // At 700 wide the bottom bar replaces the rail, the story button and language label hide,
        // the title shortens, and Reels stays selected.
        m_app->view().resize(700, 720);
        QTRY_VERIFY(item("bottomBar")->isVisible());
        QVERIFY(!item("navigationRail")->isVisible());
        QVERIFY(!item("newStoryButton")->isVisible());
        QVERIFY(!item("languageLabel")->isVisible());
        QCOMPARE(item("shellTitle")->property("text").toString(), QString("Lumbrel"));
        QVERIFY(item("reelsScreen")->property("active").toBool());
        // Home on the bar brings back the new-post button and makes Reels inactive.
        click("barTab0");
        QTRY_VERIFY(item("newPostButton")->isVisible());
        QVERIFY(!item("reelsScreen")->property("active").toBool());
    }

    void theLastTabChosenComesBackAtTheNextStart()
    {
        // One window at a time: two software-drawn windows at once are not what is tested here.
        m_app.reset();
        // Both harnesses get the same home directory through options, so the tab chosen in the
        // first is stored where the second reads it.
        m_home = std::make_unique<QTemporaryDir>();
        AppHarness::Options options;
        options.home = m_home->path();
        {
            // The scope destroys the first harness before the second starts.
            AppHarness first(*m_server, options);
            QVERIFY(first.showSignedIn(*m_server));
            QVERIFY(first.click(first.find("railTab1")));
            QTRY_VERIFY(first.find("discoverScreen")->isVisible());
        }
        m_app = std::make_unique<AppHarness>(*m_server, options);
        QVERIFY(m_app->showSignedIn(*m_server));
        QVERIFY(item("discoverScreen")->isVisible());
        QVERIFY(!item("feedScreen")->isVisible());
        QCOMPARE(item("shellTitle")->property("text").toString(), QString("Lumbrel · Discover"));
    }

    // Widths cover the bottom bar and the rail, the rail with small and large margins, and the
    // width just under the rail.
    void newPostButtonNeverCoversACardsActions_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrowest bar") << 360;
        QTest::newRow("narrow") << 480;
        QTest::newRow("just below the rail") << 790;
        QTest::newRow("rail, little margin") << 900;
        QTest::newRow("rail, wide margin") << 1280;
    }
    void newPostButtonNeverCoversACardsActions()
    {
        QFETCH(int, width);
        QJsonArray posts;
        // Six posts, ids 1 to 6, so the last card has index 5.
        for (int id = 1; id <= 6; ++id)
            posts.append(QJsonObject{{"id", id}, {"src", "feed"}, {"owner", "ravi"}, {"likes", 1}});
        m_server->onJson("GET", "/api/v1/lumbrel/feed", 200, {{"items", posts}});
        m_app->view().resize(width, 720);
        // Reload fetches the six-post feed just served.
        QMetaObject::invokeMethod(item("feedScreen"), "reload");
        auto* list = item("feedList");
        QTRY_COMPARE(list->property("count").toInt(), 6);
        auto* button = item("newPostButton");
        QVERIFY(button->isVisible());

        // Every save button the list shows, at every scroll position down to
        // the end, stays clear of the button.
        const qreal step = 37;
        // atEnd is read before scrolling, so the loop checks the end position once more after
        // reaching it before it stops.
        for (bool atEnd = false; !atEnd;) {
            // Waits for polish so delegate positions match the new contentY.
            QVERIFY(QQuickTest::qWaitForPolish(&m_app->view()));
            const QRectF shown = sceneRect(list);
            const QRectF fab = sceneRect(button);
            QList<QQuickItem*> saves;
            collect(list, "saveButton", saves);
            QVERIFY(!saves.isEmpty());
            for (auto* save : saves) {
                // Only the part of a save button inside the list's viewport counts, so clipped
                // parts are ignored.
                const QRectF visible = sceneRect(save) & shown;
                if (save->isVisible() && !visible.isEmpty())
                    QVERIFY2(!visible.intersects(fab),
                             qPrintable(QString("save at y %1 under the button at y %2, scrolled to %3")
                                            .arg(visible.y()).arg(fab.y()).arg(list->property("contentY").toReal())));
            }
            atEnd = list->property("atYEnd").toBool();
            // end = originY + contentHeight − height, the largest contentY. Each 37-pixel step is
            // clamped to it.
            const qreal end = list->property("originY").toReal() + list->property("contentHeight").toReal()
                - list->height();
            list->setProperty("contentY", std::min(list->property("contentY").toReal() + step, end));
        }
        // The last card's actions can be scrolled fully into view.
        QList<QQuickItem*> cards;
        collect(list, "postView", cards);
        // Delegates are not in index order, so the one with the highest index is taken.
        auto* last = *std::max_element(cards.cbegin(), cards.cend(), [](auto* a, auto* b) {
            return a->property("index").toInt() < b->property("index").toInt();
        });
        QCOMPARE(last->property("index").toInt(), 5);
        QList<QQuickItem*> lastSave;
        collect(last, "saveButton", lastSave);
        // At the end of the scroll, the last card's save button lies fully inside the list and
        // clear of the button.
        QVERIFY(sceneRect(list).contains(sceneRect(lastSave.first())));
        QVERIFY(!sceneRect(lastSave.first()).intersects(sceneRect(button)));
    }

    void languageMenuSwitchesEveryText()
    {
        click("languageButton");
        QTRY_VERIFY(item("language_ta") && item("language_ta")->isVisible());
        click("language_ta");
        // Tamil becomes the language: the title uses t("Home"), the label shows the short name,
        // and the code is stored under app_lang.
        QTRY_COMPARE(m_app->root()->lang(), QString("ta"));
        QCOMPARE(item("shellTitle")->property("text").toString(), "Lumbrel · " + t("Home"));
        QCOMPARE(item("languageLabel")->property("text").toString(), QString("தமி"));
        QCOMPARE(m_app->store()->text("app_lang"), std::optional<QString>("ta"));
        // Sets the language back to English.
        m_app->root()->setLang("en");
    }

    // Every row fits its language's name and reads well in both themes.
    void languageMenuFitsAndReadsInBothThemes()
    {
        m_app->view().resize(1280, 900); // room for all seventeen rows
        // Runs the whole check once in each palette.
        for (bool dark : {true, false}) {
            QVERIFY(m_app->setDark(dark));
            click("languageButton");
            QTRY_VERIFY(item("language_doi") && item("language_doi")->isVisible());
            // Waits for full opacity so the screenshot is not taken mid-fade.
            QTRY_COMPARE(m_app->find<QObject>("languageMenu")->property("opacity").toReal(), 1.0);
            const QImage shot = m_app->view().grabWindow();
            for (const QString& code : m_app->root()->languages()) {
                auto* row = item("language_" + code);
                // A row at least as wide as its implicit width shows its name uncut.
                QVERIFY2(row->width() >= row->implicitWidth(), qPrintable(code));
                if (code == m_app->root()->lang())
                    continue; // its accent check mark would stand out whatever the text does
                const QRect area = row->mapRectToScene(row->boundingRect()).toRect() & shot.rect();
                // The background is sampled 3 pixels inside the row's left edge at mid height.
                const QColor background = shot.pixelColor(area.left() + 3, area.center().y());
                // Takes the largest contrast of any row pixel against that background. Starting at
                // 1, a row whose pixels never pass 1 fails the 4.5 check.
                double best = 1;
                for (int y = area.top(); y <= area.bottom(); ++y)
                    for (int x = area.left(); x <= area.right(); ++x)
                        best = std::max(best, contrast(shot.pixelColor(x, y), background));
                QVERIFY2(best >= 4.5, qPrintable(code + (dark ? " dark" : " light")));
            }
            // Escape closes the menu, and the wait lets it close before the next palette.
            QTest::keyClick(&m_app->view(), Qt::Key_Escape);
            QTRY_VERIFY(!m_app->find<QObject>("languageMenu")->property("opened").toBool());
        }
        // Returns to the dark palette.
        QVERIFY(m_app->setDark(true));
    }

    void escapeClosesTheTopmostPageOrMenu()
    {
        auto* navigator = m_app->root()->navigator();
        // The navigator is settled once it is no longer busy.
        const auto settled = [&] { return !item("navigator")->property("busy").toBool(); };
        click("activityButton");
        QTRY_VERIFY(item("activityScreen") && settled());
        // Depth 2 is the home plus the activity page.
        QCOMPARE(navigator->depth(), 2);
        QTest::keyClick(&m_app->view(), Qt::Key_Escape);
        QTRY_VERIFY(navigator->depth() == 1 && settled());

        // An open menu takes Esc; the home stays.
        click("languageButton");
        QTRY_VERIFY(item("language_ta") && item("language_ta")->isVisible());
        QTest::keyClick(&m_app->view(), Qt::Key_Escape);
        QTRY_VERIFY(!item("language_ta") || !item("language_ta")->isVisible());
        QVERIFY(item("homePage")->isVisible());

        // With nothing above the home, Esc does nothing.
        QTest::keyClick(&m_app->view(), Qt::Key_Escape);
        QCOMPARE(navigator->depth(), 1);
        QVERIFY(item("homePage")->isVisible());
    }

    void pagesAboveTheShellRefreshTheBadges()
    {
        QTRY_COMPARE(badge("activityButton"), QString("7"));
        m_server->onJson("GET", "/api/v1/lumbrel/badges", 200, {{"activity", 1}, {"messages", 0}});
        click("activityButton");
        QTRY_VERIFY(item("activityScreen") && !item("navigator")->property("busy").toBool());
        // Popping back to the home asks for badges again: activity shows 1 and messages hides at
        // 0.
        m_app->root()->navigator()->pop();
        QTRY_COMPARE(badge("activityButton"), QString("1"));
        QCOMPARE(badge("messagesButton"), QString());
    }
};

QTEST_MAIN(HomeShellTest)
#include "home_shell_test.moc"
