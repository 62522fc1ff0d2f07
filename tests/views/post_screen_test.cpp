/*
 * Drives the post page in a running app against a fake server. Each test registers canned JSON
 * replies for post 7's paths, then opens the post through the navigator with a card already in
 * hand. It then clicks, types and presses keys on named QML items, and checks the requests sent,
 * what is visible and the card handed back when the page closes. Lookups go by object name under
 * the post page, so same-named items on pages beneath it are not matched. `shown` counts an item
 * as on screen only when it is visible, its enclosing popup is open, the navigator is idle and its
 * rectangle lies inside the window. Each test function and data row gets a new server and
 * signed-in app from init, and cleanup fails the test if the app logged warnings.
 */
#include "api/models.h"
#include "app_harness.h"
#include "nav.h"
#include "screens/post_screen.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

namespace {

// Detail path of post 7. The comment and delete endpoints are this path plus a suffix, and the
// request counts below are keyed on it.
const QString postPath = QStringLiteral("/api/v1/lumbrel/p/7");

// The card the navigator hands the page before anything loads. Its 2 comments, 1 like and lack of
// a caption let the tests tell it apart from the loaded detail, which has 4 likes and the caption
// "Loaded".
PostCard passedIn()
{
    return PostCard::fromJson(QJsonObject{{"id", 7}, {"src", "feed"}, {"owner", "ravi"}, {"name", "Ravi"},
                                          {"comments", 2}, {"likes", 1}});
}

// The display name is the owner in capitals, which is why the first rendered comment begins with a
// bold ZOYA.
QJsonObject comment(int id, const QString& owner, const QString& text)
{
    return {{"id", id}, {"owner", owner}, {"name", owner.toUpper()}, {"text", text}};
}

// `owner` sets both the post's owner (demo instead of ravi) and is_owner, which is what decides
// between the owner menu and the report button. The two comments give commentRows() its starting
// 2, and the first carries a link the comment text must pick out.
QJsonObject detail(bool owner, const QJsonArray& tagged = {})
{
    return {{"post", QJsonObject{{"id", 7}, {"src", "feed"}, {"owner", owner ? "demo" : "ravi"}, {"name", "Ravi"},
                                 {"comments", 2}, {"likes", 4}, {"caption", "Loaded"}}},
            {"comments", QJsonArray{comment(1, "zoya", "First! https://example.com/x"), comment(2, "demo", "Mine")}},
            {"tagged", tagged},
            {"is_owner", owner},
            {"share_path", "/s/7"}};
}

// Starts from a non-owner detail and swaps in `count` comments by zoya, numbered 1 to count, so
// the list is long enough to scroll. With 30, the rows run comment_0 to comment_29, and a sent
// comment becomes comment_30.
QJsonObject longThread(int count)
{
    QJsonObject loaded = detail(false);
    QJsonArray comments;
    for (int id = 1; id <= count; ++id)
        comments.append(comment(id, "zoya", QString("Comment number %1").arg(id)));
    loaded.insert("comments", comments);
    return loaded;
}

// Takes the nearest object with an `opened` property as the popup holding the item. It first walks
// the item's object parents, then, for each visual ancestor, that ancestor's object parents,
// because the two chains can differ. Null means neither chain has such an object, so the item is
// treated as not inside a popup.
QObject* popupOf(QQuickItem* item)
{
    for (QObject* o = item; o; o = o->parent()) {
        if (o->metaObject()->indexOfProperty("opened") >= 0)
            return o;
    }
    for (QQuickItem* i = item; i; i = i->parentItem()) {
        for (QObject* o = i; o; o = o->parent())
            if (o->metaObject()->indexOfProperty("opened") >= 0)
                return o;
    }
    return nullptr;
}

} // namespace

// Test cases for the post page; the helpers below are shared by all of them and rely on m_app
// having been built by init.
class PostScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeServer> m_server;
    // Declared after m_server so that, when the test object is destroyed, the app goes before the
    // server it was built on.
    std::unique_ptr<AppHarness> m_app;

    QQuickItem* item(const QString& name) const { return m_app->find(name); }
    // An item that exists but is hidden, sits in a closed popup, lies even partly outside the
    // window, or is looked at while the navigator is busy all count as not shown.
    bool shown(const QString& name) const
    {
        // For postScreen itself the app-wide lookup is used. For any other name, the post page's
        // own item wins when one exists, so that a same-named item on a page below is never
        // measured.
        auto* target = name != "postScreen" && part(name) ? part(name) : item(name);
        if (!target || !target->isVisible() || item("navigator")->property("busy").toBool())
            return false;
        if (QObject* popup = popupOf(target); popup && !popup->property("opened").toBool())
            return false;
        const QRectF window(QPointF(0, 0), m_app->view().size());
        return window.contains(target->mapRectToScene(target->boundingRect()));
    }
    // One-line report for a failed wait on `name`. It gives whether the part exists, its
    // visibility and scene rectangle, the class of any enclosing popup, the navigator's busy flag,
    // the number of GETs of the post path so far, and the post page's own rectangle and
    // visibility.
    QString diag(const QString& name) const
    {
        auto* t = part(name);
        QString out = QString("part=%1 ").arg(t != nullptr);
        if (t) {
            auto r = t->mapRectToScene(t->boundingRect());
            out += QString("visible=%1 rect=%2,%3 %4x%5 ").arg(t->isVisible()).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
            QObject* p = popupOf(t);
            out += QString("popup=%1 ").arg(p ? p->metaObject()->className() : "none");
        }
        out += QString("busy=%1 screens=%2 ").arg(item("navigator")->property("busy").toBool()).arg(m_server->count("GET", postPath));
        auto* ps = item("postScreen");
        if (ps) {
            auto r = ps->mapRectToScene(ps->boundingRect());
            out += QString("page=%1,%2 %3x%4 vis=%5").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).arg(ps->isVisible());
        }
        return out;
    }
    // The back arrow of the post page, not of the pages below it.
    QQuickItem* back() const { return part("backButton"); }
    // A part of the post page, not of the pages below it.
    QQuickItem* part(const QString& name) const { return visual(item("postScreen"), name); }
    // Depth-first search of the visual tree that returns the first item with a matching
    // objectName, `under` itself included. A null start returns null. Only childItems are
    // followed, so objects that are not visual children are never found.
    static QQuickItem* visual(QQuickItem* under, const QString& name)
    {
        if (!under || under->objectName() == name)
            return under;
        for (auto* child : under->childItems())
            if (auto* found = visual(child, name))
                return found;
        return nullptr;
    }
    // Waits until the item counts as shown before tapping, so the click is not sent while the
    // navigator is busy or the item's popup is closed. The failure message names the item.
    void click(const QString& name)
    {
        QTRY_VERIFY2(shown(name), qPrintable(name));
        tap(part(name) ? part(name) : item(name));
    }
    // A failed QVERIFY here returns only from tap, so the calling test carries on. Callers that
    // must stop check QTest::currentTestFailed themselves.
    void tap(QQuickItem* target) { QVERIFY(m_app->click(target)); }
    // The navigator's current message, read as the snackbar text; the tests expect it empty when
    // nothing was reported.
    QString snackbar() const { return m_app->root()->navigator()->message(); }
    // Row count from the list's count property, polled with QTRY_COMPARE as comments load and get
    // sent.
    int commentRows() const { return part("commentList")->property("count").toInt(); }

private Q_SLOTS:
    // The server and app are rebuilt for every test function and every data row, so registered
    // replies and request counts never carry over.
    void init()
    {
        m_server = std::make_unique<FakeServer>();
        m_app = std::make_unique<AppHarness>(*m_server);
        QVERIFY(m_app->showSignedIn(*m_server));
    }
    // Warnings are copied before the app is reset, so the check covers what was logged while the
    // test ran, and the failure is reported after teardown.
    void cleanup()
    {
        const auto warnings = m_app->warnings();
        m_app.reset();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    void loadsSendsAndHandsBackTheCurrentPost()
    {
        m_server->onJson("GET", postPath, 200, detail(false, QJsonArray{"zoya"}));
        m_server->onJson("POST", postPath + "/comment", 200, {{"comment", comment(9, "demo", "nice")}});
        // The value kept in `opening` is awaited after leaving the page; it yields the card the
        // page hands back.
        auto opening = m_app->root()->nav().openPost(nullptr, passedIn());
        QTRY_VERIFY(shown("postScreen"));
        QTRY_COMPARE(commentRows(), 2);
        QVERIFY(back()->isVisible());
        const auto loads = m_server->requests();
        // The load carries the passed card's source in the query, as src=feed.
        QVERIFY(std::any_of(loads.cbegin(), loads.cend(),
                            [](const auto& r) { return r.path == postPath && r.rawQuery == "src=feed"; }));
        QVERIFY(part("taggedChip_zoya") && part("taggedChip_zoya")->isVisible());
        QVERIFY(!part("noComments")->isVisible());
        QVERIFY(part("reportButton")->isVisible());
        // A non-owner sees the report button and no owner menu.
        QVERIFY(!part("menuButton")->isVisible());
        QQuickItem* firstText = nullptr;
        // The assignment inside QTRY_VERIFY is retried until both the delegate and its text item
        // exist, leaving firstText set for the checks below.
        QTRY_VERIFY(part("comment_0") && (firstText = visual(part("comment_0"), "commentText")));
        QCOMPARE(firstText->property("links").toStringList(), QStringList{"https://example.com/x"});
        // The bold display name, two spaces, then the text with its address turned into an anchor.
        QVERIFY(visual(firstText, "tapTextParagraph")->property("text").toString().startsWith("<b>ZOYA  </b>First! <a "));

        auto* editor = part("commentEditor");
        // Neither press may send: one has text that is only spaces, the other is Shift+Return on
        // real text.
        const QList<QPair<QString, Qt::KeyboardModifiers>> presses{
            {"   ", Qt::NoModifier}, {"nice", Qt::ShiftModifier}};
        for (const auto& [text, modifiers] : presses) {
            editor->setProperty("text", text);
            editor->forceActiveFocus();
            QTest::keyClick(&m_app->view(), Qt::Key_Return, modifiers);
        }
        QCOMPARE(m_server->count("POST", postPath + "/comment"), 0);

        // The spaces around the text are trimmed before sending, so the body is just "nice". After
        // the reply, the field empties and loses focus.
        editor->setProperty("text", "  nice  ");
        editor->forceActiveFocus();
        QTest::keyClick(&m_app->view(), Qt::Key_Return);
        QTRY_COMPARE(commentRows(), 3);
        QCOMPARE(m_server->last().json(), QJsonObject({{"text", "nice"}}));
        QCOMPARE(m_server->last().rawQuery, QString("src=feed"));
        QCOMPARE(editor->property("text").toString(), QString());
        QVERIFY(!editor->hasActiveFocus());

        // The handed-back card is the page's latest state: 3 comments after the send, with the
        // likes and caption taken from the loaded detail rather than the passed card.
        tap(back());
        const auto result = await(std::move(opening));
        QVERIFY(result);
        QCOMPARE(result->comments, 3);
        QCOMPARE(result->likes, 4);
        QCOMPARE(result->caption, QString("Loaded"));
    }

    // The rows of the comment list that lie wholly inside its viewport.
    bool inView(QQuickItem* row) const
    {
        // A row counts only when it is visible and its whole scene rectangle fits inside the
        // list's; a null row counts as out of view.
        auto* list = part("commentList");
        return row && row->isVisible()
            && list->mapRectToScene(list->boundingRect()).contains(row->mapRectToScene(row->boundingRect()));
    }

    // One row sends with the list untouched, the other after a Page Down whose effect on contentY
    // is checked first.
    void aSentCommentStaysInView_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("list at the top") << QString();
        QTest::newRow("list scrolled by the member") << QString("PgDown");
    }
    void aSentCommentStaysInView()
    {
        QFETCH(QString, before);
        m_server->onJson("GET", postPath, 200, longThread(30));
        m_server->onJson("POST", postPath + "/comment", 200, {{"comment", comment(99, "demo", "The newest")}});
        auto opening = m_app->root()->nav().openPost(nullptr, passedIn());
        QTRY_VERIFY(shown("postScreen"));
        QTRY_COMPARE(commentRows(), 30);
        auto* list = part("commentList");
        if (!before.isEmpty()) {
            const qreal top = list->property("contentY").toReal();
            // QKeySequence("PgDown")[0].key() turns the row's text into Qt::Key_PageDown.
            QTest::keyClick(&m_app->view(), QKeySequence(before)[0].key());
            QTRY_VERIFY2(list->property("contentY").toReal() > top,
                         qPrintable(QString("%1 -> %2").arg(top).arg(list->property("contentY").toReal())));
        }
        auto* editor = part("commentEditor");
        editor->setProperty("text", "The newest");
        editor->forceActiveFocus();
        QTest::keyClick(&m_app->view(), Qt::Key_Return);
        // The new comment is the 31st row, comment_30, and must come into full view whichever
        // position the list had.
        QTRY_COMPARE(commentRows(), 31);
        QTRY_VERIFY(inView(part("comment_30")));
        // It stays there while the rows are laid out and drawn.
        QSignalSpy frames(&m_app->view(), &QQuickWindow::frameSwapped);
        // Two frames are forced and awaited, so a later layout pass that moved the list would show
        // before the second check.
        for (int frame = 0; frame < 2; ++frame) {
            m_app->view().update();
            QVERIFY(frames.wait());
        }
        QVERIFY(inView(part("comment_30")));
        // Leaving the page lets `opening` finish, so no page is left pending when the test ends.
        tap(back());
        await(std::move(opening));
    }

    // `cursor` is the expected cursor position after the key in the field. It is -1 where only the
    // page position is checked, as for Page Up and Page Down.
    void keysScrollThePageUnlessTheFieldHasThem_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("cursor");
        // In "one\ntwo\nthree" with the cursor after the "t" of "two".
        QTest::newRow("Home") << int(Qt::Key_Home) << 4;
        QTest::newRow("End") << int(Qt::Key_End) << 7;
        // Position 5 is column 1 of "two" (o=0, n=1, e=2, newline=3, t=4). Home gives 4 and End
        // gives 7. Up gives column 1 of "one", which is 1, and Down gives 9, since "three" starts
        // at 8.
        QTest::newRow("Up") << int(Qt::Key_Up) << 1;
        QTest::newRow("Down") << int(Qt::Key_Down) << 9;
        QTest::newRow("Page Up") << int(Qt::Key_PageUp) << -1;
        QTest::newRow("Page Down") << int(Qt::Key_PageDown) << -1;
    }
    void keysScrollThePageUnlessTheFieldHasThem()
    {
        QFETCH(int, key);
        QFETCH(int, cursor);
        m_server->onJson("GET", postPath, 200, longThread(30));
        auto opening = m_app->root()->nav().openPost(nullptr, passedIn());
        QTRY_VERIFY(shown("postScreen"));
        QTRY_COMPARE(commentRows(), 30);
        auto* list = part("commentList");
        const auto contentY = [list] { return list->property("contentY").toReal(); };

        // From the middle of the thread, the key moves the page.
        QTest::keyClick(&m_app->view(), Qt::Key_PageDown);
        QTest::keyClick(&m_app->view(), Qt::Key_PageDown);
        const qreal middle = contentY();
        QTest::keyClick(&m_app->view(), Qt::Key(key));
        QVERIFY2(contentY() != middle, qPrintable(QString::number(middle)));

        // In the comment field it moves the cursor, never the page.
        auto* editor = part("commentEditor");
        editor->setProperty("text", "one\ntwo\nthree");
        editor->setProperty("cursorPosition", 5);
        editor->forceActiveFocus();
        const qreal held = contentY();
        QTest::keyClick(&m_app->view(), Qt::Key(key));
        // Exact equality: the page must not move at all while the field has focus.
        QCOMPARE(contentY(), held);
        if (cursor >= 0)
            QCOMPARE(editor->property("cursorPosition").toInt(), cursor);

        // The field has no use for Esc: it leaves the page.
        QTest::keyClick(&m_app->view(), Qt::Key_Escape);
        // The page hands back card 7 whether it is left by Esc or by the back arrow.
        const auto result = await(std::move(opening));
        QVERIFY(result && result->id == 7);
    }

    void aFailedLoadKeepsThePassedPost()
    {
        m_server->onJson("GET", postPath, 500, {{"error", "Server on fire."}});
        auto opening = m_app->root()->nav().openPost(nullptr, passedIn());
        QTRY_VERIFY(shown("postScreen"));
        // A failed load shows a fixed text on the page, while the server's own error text goes to
        // the snackbar.
        QTRY_VERIFY(part("loadError")->isVisible());
        QCOMPARE(part("loadError")->property("text").toString(), QString("Could not load this post."));
        QCOMPARE(snackbar(), QString("Server on fire."));
        QVERIFY(!part("menuButton")->isVisible());
        QVERIFY(!part("taggedRow")->isVisible());
        tap(back());
        const auto result = await(std::move(opening));
        QVERIFY(result);
        // After a failed load, the handed-back card equals the passed-in one unchanged.
        QCOMPARE(*result, passedIn());
    }

    // `clicks` is the path through the owner sheet and the confirm dialog. `deletes` is how many
    // delete requests must result, and `deleted` is whether the page closes as deleted.
    void ownerDeletesOnlyAfterBothYeses_data()
    {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<int>("deleteStatus");
        QTest::addColumn<int>("deletes");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("sheet cancelled") << QStringList{"cancelRow"} << 200 << 0 << false;
        QTest::newRow("dialog cancelled") << QStringList{"deletePostRow", "cancelDeleteButton"} << 200 << 0 << false;
        QTest::newRow("deleted") << QStringList{"deletePostRow", "confirmDeleteButton"} << 200 << 1 << true;
        QTest::newRow("delete refused") << QStringList{"deletePostRow", "confirmDeleteButton"} << 500 << 1 << false;
        // Esc once the named row shows.
        QTest::newRow("sheet escaped") << QStringList{"Esc@deletePostRow"} << 200 << 0 << false;
        QTest::newRow("dialog escaped") << QStringList{"deletePostRow", "Esc@confirmDeleteButton"} << 200 << 0 << false;
    }
    void ownerDeletesOnlyAfterBothYeses()
    {
        QFETCH(QStringList, clicks);
        QFETCH(int, deleteStatus);
        QFETCH(int, deletes);
        QFETCH(bool, deleted);
        m_server->onJson("GET", postPath, 200, detail(true));
        m_server->onJson("POST", postPath + "/delete", deleteStatus, {{"error", "Cannot delete."}});
        auto opening = m_app->root()->nav().openPost(nullptr, passedIn());
        QTRY_VERIFY(shown("postScreen"));
        // If the owner menu never shows, diag puts the page's state in the failure message.
        QTRY_VERIFY2(shown("menuButton"), qPrintable(diag("menuButton")));
        QVERIFY(!part("reportButton")->isVisible());
        QVERIFY(!part("taggedRow")->isVisible());
        click("menuButton");
        for (const auto& name : clicks) {
            // An Esc@ entry waits for the named item, then presses Esc instead of clicking it.
            // mid(4) strips the four-character prefix.
            if (name.startsWith("Esc@")) {
                QTRY_VERIFY(shown(name.mid(4)));
                QTest::keyClick(&m_app->view(), Qt::Key_Escape);
            } else {
                click(name);
            }
            // A failed wait inside click returns only from click, so the loop stops here rather
            // than clicking on.
            if (QTest::currentTestFailed())
                return;
        }
        QTRY_COMPARE(m_server->count("POST", postPath + "/delete"), deletes);
        if (deleted) {
            // A deleted post yields an empty result, and the navigator pops back to depth 1.
            QVERIFY(!await(std::move(opening)));
            QTRY_COMPARE(m_app->root()->navigator()->depth(), 1);
            return;
        }
        if (deletes)
            QTRY_COMPARE(snackbar(), QString("Cannot delete."));
        // Either absent or hidden counts as closed for the sheet row and the dialog button.
        QTRY_VERIFY(!item("deletePostRow") || !item("deletePostRow")->isVisible());
        QTRY_VERIFY(!item("confirmDeleteButton") || !item("confirmDeleteButton")->isVisible());
        // With the pop-ups gone, Esc leaves the page as the back arrow does.
        QVERIFY(shown("postScreen"));
        QTest::keyClick(&m_app->view(), Qt::Key_Escape);
        const auto result = await(std::move(opening));
        QVERIFY(result && result->id == 7);
    }

    // The navigator goes while the deletion is on its way; its refusal must
    // not be shown through it (its memory is garbage, so a touch crashes).
    void aNavigatorGoneWhileDeletingIsLeftAlone()
    {
        m_server->onJson("GET", postPath, 200, detail(true));
        m_server->onJson("POST", postPath + "/delete", 500, {{"error", "Cannot delete."}});
        // hold keeps the delete reply back until release, so the navigator can be ended while the
        // request is out.
        m_server->hold("POST", postPath + "/delete");
        Perishable<Navigator> gone;
        gone.get()->attach(item("navigator"));
        // The controller is built by hand instead of through the app, so its navigator property
        // can be the one the test ends.
        PostScreenController screen;
        screen.setProperty("service", QVariant::fromValue(m_app->root()->service()));
        screen.setProperty("session", QVariant::fromValue(m_app->root()->session()));
        screen.setProperty("navigator", QVariant::fromValue(gone.get()));
        screen.setInput(passedIn());
        auto deleting = screen.runOwnerMenu();
        for (const auto& yes : {"deletePostRow", "confirmDeleteButton"}) {
            QTRY_VERIFY(item(yes) && item(yes)->isVisible());
            // Each step closes the popup holding the shown item with true, which here takes the
            // place of clicking it.
            gone.get()->closeSheet(popupOf(item(yes)), true);
        }
        QTRY_COMPARE(m_server->count("POST", postPath + "/delete"), 1);
        gone.end();
        // The 500 reply is released only after the navigator has ended. The app's own navigator
        // must not show the message either.
        m_server->release();
        await(std::move(deleting));
        QVERIFY(snackbar().isEmpty());
    }
};

QTEST_MAIN(PostScreenTest)
#include "post_screen_test.moc"
