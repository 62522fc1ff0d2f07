/*
 * Exercises the saved-posts screen: filter chips, deleting and creating collections, and filing a
 * post through the collection picker. init signs in, routes deletion of collections 3 and 4, and
 * clears requests, so filtersAsked sees only the saved-list queries a test causes. The tests drive
 * the live QML. click waits until an item is shown and the navigator is idle, and longPress holds
 * the mouse down until a named item appears. page() offers the same two collections every time,
 * Food (id 3, count 2) and Trips (id 4, count 0), which is where the names chip_3 and chip_4 come
 * from.
 */
#include "app_harness.h"
#include "navigator.h"
#include "screens/saved_screen.h"

#include <QJsonArray>
#include <QTest>
#include <QtQuickTest/quicktest.h>

namespace {

const QString saved = QStringLiteral("/api/v1/lumbrel/saved");

// A null collection stands for a post saved without any collection.
QJsonObject post(int id, const QJsonValue& collection = QJsonValue::Null)
{
    return {{"id", id}, {"src", "feed"}, {"owner", "ravi"}, {"kind", "photo"}, {"collection_id", collection}};
}

// total feeds the All chip, so page() with nothing given yields "All (0)".
QJsonObject page(QJsonArray items = {}, qint64 total = 0)
{
    return {{"items", items},
            {"collections", QJsonArray{QJsonObject{{"id", 3}, {"name", "Food"}, {"count", 2}},
                                       QJsonObject{{"id", 4}, {"name", "Trips"}, {"count", 0}}}},
            {"total", total}};
}

} // namespace

class SavedScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<AppHarness> m_app;

    QQuickItem* item(const QString& name) const { return m_app->find(name); }
    // Also false while the navigator is busy, so clicks wait out page transitions.
    bool shown(const QString& name) const
    {
        QQuickItem* found = item(name);
        return found && found->isVisible() && !item("navigator")->property("busy").toBool();
    }
    void click(const QString& name)
    {
        QTRY_VERIFY2(shown(name), qPrintable(name));
        QVERIFY2(m_app->click(item(name)), qPrintable(name));
    }
    // Holds the press until the long-press has been taken.
    void longPress(QQuickItem* target, const QString& answersWith)
    {
        QVERIFY(target);
        // The centre is mapped to scene coordinates because mouse events are sent to the whole
        // view.
        const QPoint centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
        QTest::mousePress(&m_app->view(), Qt::LeftButton, {}, centre);
        QTRY_VERIFY2(shown(answersWith), qPrintable(answersWith));
        QTest::mouseRelease(&m_app->view(), Qt::LeftButton, {}, centre);
    }
    SavedScreenController* screen() const { return item("savedScreen")->findChild<SavedScreenController*>(); }
    // One entry per saved-list request: "" for All, "collection=3" for a chip, "collection=none"
    // for unfiled.
    QStringList filtersAsked() const
    {
        QStringList asked;
        for (const auto& r : m_server->requests())
            if (r.path == saved)
                asked << r.rawQuery;
        return asked;
    }
    // The route is set before the push so the screen's first load receives it.
    void openSaved(const QJsonObject& shown)
    {
        m_server->onJson("GET", saved, 200, shown);
        m_app->root()->navigator()->push(pageUrl(QLatin1StringView("SavedScreen.qml")));
        QTRY_VERIFY(this->shown("chipAll"));
    }
    // The title of the open question, found from its button up.
    QString dialogTitle() const
    {
        // Walks up through QObject parents and, where there is none, through the visual
        // parentItem; it returns an empty string if no confirmDialog is found.
        for (QObject* o = item("confirmButton"); o; o = o->parent() ? o->parent() : qobject_cast<QQuickItem*>(o) ? qobject_cast<QQuickItem*>(o)->parentItem() : nullptr)
            if (o->objectName() == "confirmDialog")
                return o->property("title").toString();
        return {};
    }
    QString snackbar() const { return m_app->root()->navigator()->message(); }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<FakeServer>();
        m_app = std::make_unique<AppHarness>(*m_server);
        QVERIFY(m_app->showSignedIn(*m_server));
        m_server->onJson("POST", "/api/v1/lumbrel/collections/3/delete", 200, {});
        m_server->onJson("POST", "/api/v1/lumbrel/collections/4/delete", 200, {});
        // Requests made during sign-in are dropped so each test's counts start at zero.
        m_server->clearRequests();
    }
    void cleanup()
    {
        const auto warnings = m_app->warnings();
        m_app.reset();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    void chipsCountAndFilter()
    {
        openSaved(page());
        // The All chip shows the page total, while a collection chip shows that collection's own
        // count.
        QCOMPARE(item("chipAll")->property("text").toString(), QString("All (0)"));
        QCOMPARE(item("chip_3")->property("text").toString(), QString("Food (2)"));
        QVERIFY(shown("savedEmpty"));
        QVERIFY(item("chipAll")->property("selected").toBool());
        // Swapped in before the click so the filtered list comes back non-empty.
        m_server->onJson("GET", saved, 200, page({post(7, 3)}, 1));
        click("chip_3");
        QVERIFY(item("chip_3")->property("selected").toBool());
        QTRY_VERIFY(!shown("savedEmpty"));
        click("chipNone");
        // Opening, chip_3 and chipNone each cause exactly one list request, in that order.
        QTRY_COMPARE(filtersAsked(), (QStringList{"", "collection=3", "collection=none"}));
    }

    void deletingACollectionAsksAndLeavesTheFilterUnlessItWasThatOne()
    {
        openSaved(page());
        click("chip_3");
        // Waits for chip_3's request so the counts below start from two.
        QTRY_COMPARE(filtersAsked().size(), 2);
        longPress(item("chip_4"), "confirmButton");
        click("cancelButton");
        QTRY_VERIFY(!shown("confirmButton"));
        // Cancelling sends no delete.
        QCOMPARE(m_server->count("POST", "/api/v1/lumbrel/collections/4/delete"), 0);

        longPress(item("chip_4"), "confirmButton");
        QCOMPARE(dialogTitle(), QString("Delete collection “Trips”?"));
        click("confirmButton");
        // Deleting a collection that is not selected reloads the list and keeps filter "3".
        QTRY_COMPARE(filtersAsked().size(), 3);
        QCOMPARE(m_server->count("POST", "/api/v1/lumbrel/collections/4/delete"), 1);
        QCOMPARE(screen()->filter(), QString("3"));

        // Deleting the selected collection clears the filter, and the reload asks with an empty
        // query.
        longPress(item("chip_3"), "confirmButton");
        click("confirmButton");
        QTRY_COMPARE(filtersAsked().size(), 4);
        QCOMPARE(screen()->filter(), QString());
        QCOMPARE(filtersAsked().last(), QString());
    }

    void aNameOfSpacesCreatesNothing()
    {
        openSaved(page());
        click("newCollectionChip");
        QTRY_VERIFY(shown("collectionNameField"));
        QTRY_VERIFY(item("collectionNameField")->hasActiveFocus());
        // A name of only spaces closes the field without posting.
        item("collectionNameField")->setProperty("text", "   ");
        click("saveNameButton");
        QTRY_VERIFY(!shown("collectionNameField"));
        QCOMPARE(m_server->count("POST", "/api/v1/lumbrel/collections"), 0);

        m_server->onJson("POST", "/api/v1/lumbrel/collections", 200, {{"collection", QJsonObject{{"id", 9}, {"name", "Hikes"}}}});
        click("newCollectionChip");
        QTRY_VERIFY(shown("collectionNameField"));
        QTRY_VERIFY(item("collectionNameField")->hasActiveFocus());
        item("collectionNameField")->setProperty("text", "  Hikes ");
        // Return submits like the save button; the sent name is trimmed to "Hikes".
        QTest::keyClick(&m_app->view(), Qt::Key_Return);
        QTRY_COMPARE(m_server->count("POST", "/api/v1/lumbrel/collections"), 1);
        QCOMPARE(m_server->last("POST", "/api/v1/lumbrel/collections").json(), (QJsonObject{{"name", "Hikes"}}));
        // Creating a collection reloads the list once.
        QTRY_COMPARE(filtersAsked().size(), 2);
    }

    void movingAPostMarksItsCollectionAndFilesItIntoANewOne()
    {
        openSaved(page({post(7, 3)}, 1));
        auto* tile = item("postTile");
        QTRY_VERIFY(tile && tile->isVisible());
        longPress(tile, "choiceNone");
        // A row counts as checked when its checkMark child is visible.
        auto checked = [&](const QString& row) { return item(row)->findChild<QQuickItem*>("checkMark")->isVisible(); };
        // The picker marks the post's current collection, which is 3.
        QTRY_VERIFY(checked("choice_3"));
        QVERIFY2(!item("postScreen"), "a long-press is no tap");
        QVERIFY(!checked("choiceNone"));
        QVERIFY(!checked("choice_4"));

        // Both routes are set before choosing "New", since creating the collection then filing the
        // post takes two POSTs.
        m_server->onJson("POST", "/api/v1/lumbrel/collections", 200, {{"collection", QJsonObject{{"id", 12}, {"name", "New"}}}});
        m_server->onJson("POST", "/api/v1/lumbrel/p/7/collection", 200, {{"saved", true}});
        click("choiceNew");
        QTRY_VERIFY(shown("collectionNameField"));
        item("collectionNameField")->setProperty("text", "New");
        click("saveNameButton");
        QTRY_COMPARE(snackbar(), QString("Saved"));
        const auto filed = m_server->last("POST", "/api/v1/lumbrel/p/7/collection");
        // The post is filed into the id returned by the create call, with the post's src as the
        // query.
        QCOMPARE(filed.json(), (QJsonObject{{"collection_id", 12}}));
        QCOMPARE(filed.rawQuery, QString("src=feed"));
        QTRY_COMPARE(filtersAsked().size(), 3); // the picker's look-up, then the reload
        // The picker's look-up is the second list request, made with collection=none.
        QCOMPARE(filtersAsked().at(1), QString("collection=none"));
    }

    void thePostCardsPickerMarksThePostSavedOnlyWhenFiled()
    {
        // Not saved and with no collection_id, so the picker has nothing to mark but "no
        // collection".
        const QJsonObject loose{{"id", 7}, {"src", "feed"}, {"owner", "ravi"}, {"kind", "photo"}, {"saved", false}};
        m_server->onJson("GET", "/api/v1/lumbrel/p/7", 200, {{"post", loose}, {"comments", QJsonArray{}}});
        m_server->onJson("GET", saved, 200, page());
        // Tall enough for the card's actions to sit inside the window.
        m_app->view().resize(1000, 1300);
        auto opening = m_app->root()->nav().openPost(nullptr, PostCard::fromJson(loose));
        QTRY_VERIFY(shown("postScreen"));
        auto* bookmark = item("postScreen")->findChild<QQuickItem*>("saveButton");
        QTRY_VERIFY(bookmark && bookmark->isVisible());
        // Reads the saved flag of the post the post view currently shows.
        auto savedNow = [&] { return item("postScreen")->findChild<QObject*>("postView")->property("shown").value<PostCard>().saved; };

        longPress(bookmark, "choiceNone");
        // None given: the check stands at "no collection".
        QVERIFY(item("choiceNone")->findChild<QQuickItem*>("checkMark")->isVisible());
        // Escape closes the picker without filing, so saved stays false.
        QTest::keyClick(&m_app->view(), Qt::Key_Escape);
        QTRY_VERIFY(!shown("choiceNone"));
        QVERIFY(!savedNow());

        m_server->onJson("POST", "/api/v1/lumbrel/p/7/collection", 200, {{"saved", true}});
        longPress(bookmark, "choiceNone");
        // Choosing Trips posts collection_id 4, and saved turns true from the reply.
        click("choice_4");
        QTRY_VERIFY(savedNow());
        QCOMPARE(m_server->count("POST", "/api/v1/lumbrel/p/7/save"), 0); // a long-press is no press
        QCOMPARE(m_server->last("POST", "/api/v1/lumbrel/p/7/collection").json(), (QJsonObject{{"collection_id", 4}}));
    }
};

QTEST_MAIN(SavedScreenTest)
#include "saved_screen_test.moc"
