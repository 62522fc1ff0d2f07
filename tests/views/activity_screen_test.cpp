/*
 * Checks the activity screen in two ways. Its controller's static line, icon and title helpers are
 * called with one item per activity kind. The screen is also pushed onto the navigator of a
 * signed-in app fed by a fake server. Loaded rows are checked for tint, escaped titles and
 * thumbnails. A later failed reload must keep the rows, while a failed first load must show the
 * connection error. Clicking a row or its avatar must open a post or a profile, and each click
 * waits for the navigator to settle.
 */
#include "app_harness.h"
#include "i18n/i18n.h"
#include "screens/activity_screen.h"

#include <QJsonArray>
#include <QTest>

namespace {

const QString kActivity = QStringLiteral("/api/v1/lumbrel/activity");

QJsonObject like()
{
    // Marked new and carrying a post with a thumbnail served by init; the actor's name contains
    // angle brackets to test escaping.
    return {{"kind", "like"}, {"actor", "ravi"}, {"name", "Ravi <R>"}, {"new", true},
            {"post", QJsonObject{{"id", 12}, {"src", "feed"}, {"thumb", "/media/a.png"}}}};
}

QJsonObject follow()
{
    // A follow with an empty name and a null post, so a click has only the actor to open.
    return {{"kind", "follow"}, {"actor", "zoya"}, {"name", ""}, {"post", QJsonValue::Null}};
}

} // namespace

class ActivityScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<AppHarness> m_app;

    static QList<QQuickItem*> rows(QQuickItem* under)
    {
        QList<QQuickItem*> found;
        for (auto* child : under->childItems()) {
            if (child->objectName() == "activityRow")
                found << child;
            // The search also goes into rows it has just matched, so a row nested inside another
            // row is also collected.
            found << rows(child);
        }
        return found;
    }
    bool settled() const { return !m_app->find("navigator")->property("busy").toBool(); }
    QQuickItem* openActivity()
    {
        m_app->root()->navigator()->push(QUrl("qrc:/qt/qml/Lumbrel/ActivityScreen.qml"));
        QQuickItem* list = nullptr;
        // QTRY_VERIFY returns void on failure, which a function returning a pointer cannot do, so
        // the waits run in a lambda; on failure the test is marked failed and list may come back
        // null.
        [&] {
            QTRY_VERIFY((list = m_app->find("activityList")) && list->isVisible());
            QTRY_VERIFY(settled());
        }();
        return list;
    }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<FakeServer>();
        m_server->on("GET", "/media/a.png", {200, greenPng(), "image/png", 0, {}});
        m_app = std::make_unique<AppHarness>(*m_server);
        QVERIFY(m_app->showSignedIn(*m_server));
    }
    void cleanup()
    {
        // Only the app is reset; init replaces the server before the next test.
        m_app.reset();
    }

    void eachKindHasItsLineAndIcon_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("sub");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("icon");
        QTest::newRow("like") << "like" << "" << "liked your post." << "favorite";
        QTest::newRow("comment") << "comment" << "" << "commented: Lovely <3" << "chat_bubble";
        QTest::newRow("follow") << "follow" << "" << "started following you." << "person_add";
        QTest::newRow("mention in a comment") << "mention" << "comment" << "mentioned you in a comment."
                                              << "alternate_email";
        QTest::newRow("mention in a post") << "mention" << "caption" << "mentioned you in a post." << "alternate_email";
        QTest::newRow("tag") << "tag" << "" << "tagged you in a post." << "person";
        // An unknown kind gets an empty line and the generic person icon.
        QTest::newRow("unknown kind") << "repost" << "" << "" << "person";
    }
    void eachKindHasItsLineAndIcon()
    {
        QFETCH(QString, kind);
        QFETCH(QString, sub);
        QFETCH(QString, line);
        const auto item = ActivityItem::fromJson(
            QJsonObject{{"kind", kind}, {"sub", sub}, {"actor", "ravi"}, {"text", "Lovely <3"}});
        QCOMPARE(ActivityScreenController::line(item, "en"), line);
        QTEST(ActivityScreenController::icon(kind), "icon");
        // The name is bold and, like the line, escaped.
        QCOMPARE(ActivityScreenController::title(item, "en"), "<b>ravi</b> " + line.toHtmlEscaped());
        // A comment line contains the member's text, so it is left out of the direct check against
        // translating the whole line.
        if (!line.isEmpty() && !line.startsWith("commented"))
            QCOMPARE(ActivityScreenController::line(item, "hi"), translate(line, "hi"));
        // Any non-empty line, comment lines included, must change in Hindi, so a kind that is not
        // translated fails here.
        QVERIFY(line.isEmpty() || ActivityScreenController::line(item, "hi") != line);
    }

    void aFailureAfterALoadKeepsTheRows()
    {
        m_server->onJson("GET", kActivity, 200, {{"items", QJsonArray{like(), follow()}}});
        auto* list = openActivity();
        QTRY_COMPARE(list->property("count").toInt(), 2);
        const auto shown = rows(list);
        QCOMPARE(shown.size(), 2);
        // Unseen rows are tinted, seen ones not.
        const auto tint = [](QQuickItem* row) {
            return row->findChild<QQuickItem*>("rowTint")->property("color").value<QColor>().alphaF();
        };
        // Only the first item has "new" set, so it gets a visible tint and the second an alpha of
        // exactly 0; the tint is polled because it can settle after the row appears.
        QTRY_VERIFY(tint(shown[0]) > 0.05);
        QCOMPARE(tint(shown[1]), 0.0);
        QCOMPARE(shown[0]->findChild<QQuickItem*>("activityTitle")->property("text").toString(),
                 QString("<b>Ravi &lt;R&gt;</b> liked your post."));
        QTRY_VERIFY(shown[0]->findChild<QQuickItem*>("activityThumb")->isVisible());

        m_server->onJson("GET", kActivity, 503, {{"error", "Later."}});
        auto* controller = m_app->find("activityScreen")->findChild<ActivityScreenController*>();
        QVERIFY(controller);
        // The reload is run directly on the controller and awaited, so the 503 has been handled
        // before anything is checked.
        await(controller->runLoad());
        QCOMPARE(controller->itemList().size(), 2);
        // The screen's error shows a fixed connection message, while the server's own text reaches
        // the navigator's message instead.
        QCOMPARE(controller->error(), QString("Could not reach the server. Check your internet connection."));
        QCOMPARE(m_app->root()->navigator()->message(), QString("Later."));
        QVERIFY(list->isVisible());
        // With rows already loaded the error view stays hidden and the list stays visible.
        QVERIFY(!m_app->find("activityError")->isVisible());
        QVERIFY2(m_app->warnings().isEmpty(), qPrintable(m_app->warnings().join('\n')));
    }

    void aFailedFirstLoadShowsNoConnection()
    {
        m_server->onJson("GET", kActivity, 500, {{"error", "Down."}});
        m_app->root()->navigator()->push(QUrl("qrc:/qt/qml/Lumbrel/ActivityScreen.qml"));
        QQuickItem* error = nullptr;
        // Without openActivity, because its wait for the list would fail here, where the list
        // never appears.
        QTRY_VERIFY((error = m_app->find("activityError")) && error->isVisible());
        QCOMPARE(error->property("text").toString(), QString("Could not reach the server. Check your internet connection."));
    }

    void rowsOpenThePostOrTheMember()
    {
        m_server->onJson("GET", kActivity, 200, {{"items", QJsonArray{like(), follow()}}});
        // The post endpoint returns a fuller post than the activity row carries, so its caption
        // shows what the post screen fetched.
        m_server->onJson("GET", "/api/v1/lumbrel/p/12", 200,
                         {{"post", QJsonObject{{"id", 12}, {"src", "feed"}, {"owner", "demo"}, {"kind", "photo"},
                                               {"caption", "The full post"}}}});
        auto* list = openActivity();
        QTRY_COMPARE(rows(list).size(), 2);
        auto* navigator = m_app->root()->navigator();

        // A follow has no post: the row opens the follower.
        QVERIFY(m_app->click(rows(list)[1]));
        QTRY_VERIFY(m_app->find("profileScreen"));
        QCOMPARE(m_app->find("profileScreen")->property("username").toString(), QString("zoya"));
        navigator->pop();
        // Depth 2 is the screen under the activity screen plus the activity screen, so the
        // follower's profile has been popped.
        QTRY_VERIFY(navigator->depth() == 2 && settled());

        // A like opens its post, which the post screen then fetches in full.
        QVERIFY(m_app->click(rows(list)[0]));
        QTRY_VERIFY(m_app->find("postScreen"));
        // The post's "src" from the activity item goes along as the query string of the fetch.
        QCOMPARE(m_server->last("GET", "/api/v1/lumbrel/p/12").rawQuery, QString("src=feed"));
        QTRY_COMPARE(m_app->find("caption") ? m_app->find("caption")->property("text").toString().contains("The full post")
                                            : false,
                     true);
        navigator->pop();
        QTRY_VERIFY(navigator->depth() == 2 && settled());

        // The avatar opens the member who acted, post or not.
        QVERIFY(m_app->click(rows(list)[0]->findChild<QQuickItem*>("activityAvatar")));
        QTRY_VERIFY(m_app->find("profileScreen"));
        QCOMPARE(m_app->find("profileScreen")->property("username").toString(), QString("ravi"));
    }
};

QTEST_MAIN(ActivityScreenTest)
#include "activity_screen_test.moc"
