/*
 * Drives the inbox and chat screens of a signed-in app against a fake server. Helpers find items
 * by object name through the app or by searching one page's visual tree, click them and type on
 * the view. Each test registers responses first, opens the inbox by its button or pushes the chat
 * screen for thread 7, and waits for the navigator to stop being busy. Cleanup reads the app's
 * warnings before destroying it and fails the test if there were any.
 */
#include "app_harness.h"
#include "navigator.h"
#include "screens/chat_screen.h"

#include <QJsonArray>
#include <QTest>

namespace {

const QString inboxPath = QStringLiteral("/api/v1/lumbrel/dm");
const QString openPath = QStringLiteral("/api/v1/lumbrel/dm/open");
const QString chatPath = QStringLiteral("/api/v1/lumbrel/dm/7");
const QString sendPath = QStringLiteral("/api/v1/lumbrel/dm/7/send");

QJsonObject threadJson(int id, const QString& other, int unread, bool lastMine, const QString& lastText)
{
    // The display name is the handle in capitals, which the chat header check relies on.
    return {{"id", id}, {"other", other}, {"name", other.toUpper()}, {"unread", unread},
            {"last_mine", lastMine}, {"last_text", lastText}, {"last_at", "2026-03-01T10:00:00Z"}};
}

QJsonObject message(int id, const QString& text, bool mine, const QString& at = "2026-03-01T03:29:00Z")
{
    return {{"id", id}, {"text", text}, {"mine", mine}, {"created_at", at}};
}

QJsonObject chatPage(const QJsonArray& items)
{
    return {{"thread", threadJson(7, "ravi", 0, false, "")}, {"items", items}};
}

// Depth-first search for the first item with that object name, starting with under itself; a null
// start gives null.
QQuickItem* visual(QQuickItem* under, const QString& name)
{
    if (!under || under->objectName() == name)
        return under;
    for (auto* child : under->childItems())
        if (auto* found = visual(child, name))
            return found;
    return nullptr;
}

} // namespace

// The inbox and a chat on screen: rows with their unread badges, the
// new-message dialog, bubbles as plain text, Enter and Shift+Enter.
class ChatScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<AppHarness> m_app;

    QQuickItem* item(const QString& name) const { return m_app->find(name); }
    QQuickItem* in(const QString& page, const QString& name) const { return visual(item(page), name); }
    void click(QQuickItem* target) { QVERIFY(m_app->click(target)); }
    bool settled() const { return !item("navigator")->property("busy").toBool(); }
    void openInbox()
    {
        click(item("messagesButton"));
        QTRY_VERIFY(item("inboxScreen") && settled());
    }
    void type(const QString& text)
    {
        // Each character is sent as its Latin-1 key, which is enough for the ASCII text typed
        // here.
        for (QChar ch : text)
            QTest::keyClick(&m_app->view(), ch.toLatin1());
    }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<FakeServer>();
        m_app = std::make_unique<AppHarness>(*m_server);
        QVERIFY(m_app->showSignedIn(*m_server));
    }
    void cleanup()
    {
        // Read before the app is reset, since the warnings go with it.
        const auto warnings = m_app->warnings();
        m_app.reset();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    void inboxRowsShowUnreadAndReloadAfterAChat_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    void inboxRowsShowUnreadAndReloadAfterAChat()
    {
        QFETCH(bool, dark);
        // Run once dark and once light, so every check below must hold in both themes.
        QVERIFY(m_app->setDark(dark));
        m_server->onJson("GET", inboxPath, 200,
                         {{"items", QJsonArray{threadJson(7, "ravi", 3, false, "<b>x</b>"), threadJson(8, "zoya", 0, true, "Bye")}}});
        m_server->onJson("GET", chatPath, 200, chatPage({message(1, "<b>x</b>", false)}));
        openInbox();
        QTRY_VERIFY(in("inboxScreen", "thread_1"));
        auto* unread = in("inboxScreen", "thread_0");
        auto* read = in("inboxScreen", "thread_1");
        QVERIFY(visual(unread, "unreadBadge")->isVisible());
        QCOMPARE(visual(unread, "unreadCount")->property("text").toString(), QString("3"));
        QVERIFY(!visual(read, "unreadBadge")->isVisible());
        // Unread threads get an extra-bold name, read ones demi-bold.
        QCOMPARE(visual(unread, "threadName")->property("font").value<QFont>().weight(), QFont::ExtraBold);
        QCOMPARE(visual(read, "threadName")->property("font").value<QFont>().weight(), QFont::DemiBold);
        QVERIFY(showsLiterally(visual(unread, "threadLast")));
        // The member's own last message gets a "You: " prefix.
        QCOMPARE(visual(read, "threadLast")->property("text").toString(), QString("You: Bye"));
        QVERIFY(!in("inboxScreen", "inboxEmpty")->isVisible());

        click(unread);
        QTRY_VERIFY(item("chatScreen") && settled());
        QTRY_VERIFY(in("chatScreen", "message_0"));
        QCOMPARE(in("chatScreen", "chatPeerName")->property("text").toString(), QString("RAVI"));
        QVERIFY(showsLiterally(visual(in("chatScreen", "message_0"), "messageText")));
        // 08:59 is the 03:29 UTC stamp moved forward by five and a half hours.
        QCOMPARE(visual(in("chatScreen", "message_0"), "messageTime")->property("text").toString(), QString("08:59"));
        QVERIFY(in("chatScreen", "reportChatButton")->isVisible());
        const int loads = m_server->count("GET", inboxPath);
        // The reload after the chat reports no unread messages, so the badge must disappear once
        // it arrives.
        m_server->onJson("GET", inboxPath, 200, {{"items", QJsonArray{threadJson(7, "ravi", 0, false, "<b>x</b>")}}});
        click(in("chatScreen", "backButton"));
        // Going back must fetch the inbox once more, counted from the number of loads before
        // leaving.
        QTRY_COMPARE(m_server->count("GET", inboxPath), loads + 1);
        QTRY_VERIFY(!visual(in("inboxScreen", "thread_0"), "unreadBadge")->isVisible());
    }

    void anEmptyInboxSaysHowToStart()
    {
        m_server->onJson("GET", inboxPath, 200, {{"items", QJsonArray{}}});
        openInbox();
        QTRY_VERIFY(in("inboxScreen", "inboxEmpty")->isVisible());
        QVERIFY(!in("inboxScreen", "inboxSpinner")->isVisible());
    }

    void newMessageOpensTheChatForTheTrimmedName()
    {
        m_server->onJson("GET", inboxPath, 200, {{"items", QJsonArray{}}});
        m_server->onJson("POST", openPath, 200, {{"thread_id", 7}});
        m_server->onJson("GET", chatPath, 200, chatPage({}));
        openInbox();
        // A blank name first, which must close the dialog without opening a thread, then the name
        // padded with spaces.
        const QList<QPair<QString, bool>> tries{{"   ", false}, {"  ravi ", true}};
        for (const auto& [typed, opens] : tries) {
            click(in("inboxScreen", "newMessageButton"));
            // The dialog focuses its field at once, so typing reaches it without a click.
            QTRY_VERIFY(item("usernameInput") && item("usernameInput")->hasActiveFocus());
            type(typed);
            QTest::keyClick(&m_app->view(), Qt::Key_Return);
            // The dialog closes on Return either way, whether or not it sent anything.
            QTRY_VERIFY(!item("usernameInput") || !item("usernameInput")->isVisible());
            if (!opens)
                QCOMPARE(m_server->count("POST", openPath), 0);
        }
        QTRY_VERIFY(item("chatScreen") && settled());
        // The padded input reaches the server trimmed.
        QCOMPARE(m_server->last("POST", openPath).json(), QJsonObject({{"user", "ravi"}}));
        // A chat with no messages shows the greeting prompt.
        QTRY_VERIFY(in("chatScreen", "sayHello")->isVisible());
    }

    void aLongChatOpensAtItsEnd()
    {
        QJsonArray items;
        // Forty messages, more than fit on screen, alternating between the other member's and the
        // member's own.
        for (int id = 1; id <= 40; ++id)
            items.append(message(id, QString("Message number %1").arg(id), id % 2 == 0));
        m_server->onJson("GET", chatPath, 200, chatPage(items));
        // The push result is kept and awaited after the pop, so the push has finished before the
        // test ends.
        auto opened = m_app->root()->navigator()->push(QUrl("qrc:/qt/qml/Lumbrel/ChatScreen.qml"), {{"threadId", 7}});
        QTRY_VERIFY(item("chatScreen") && settled());
        auto* list = in("chatScreen", "messageList");
        const auto inView = [&] {
            auto* last = in("chatScreen", "message_39");
            // The last message counts as in view only when its whole rectangle lies inside the
            // list's.
            return last && list->mapRectToScene(list->boundingRect()).contains(last->mapRectToScene(last->boundingRect()));
        };
        QTRY_VERIFY(inView());
        // The first message was either never created or lies wholly outside the list's area.
        QVERIFY(!in("chatScreen", "message_0") || !list->mapRectToScene(list->boundingRect()).intersects(
                    in("chatScreen", "message_0")->mapRectToScene(in("chatScreen", "message_0")->boundingRect())));
        m_app->root()->navigator()->pop();
        await(std::move(opened));
    }

    void enterSendsAndShiftEnterBreaksTheLine()
    {
        m_server->onJson("GET", chatPath, 200, chatPage({}));
        m_server->onJson("POST", sendPath, 200, {{"message", message(2, "Hi\nthere", true)}});
        auto opened = m_app->root()->navigator()->push(QUrl("qrc:/qt/qml/Lumbrel/ChatScreen.qml"), {{"threadId", 7}});
        QTRY_VERIFY(item("chatScreen") && settled());
        QTRY_VERIFY(in("chatScreen", "sayHello")->isVisible());
        auto* input = in("chatScreen", "messageInput");
        click(input);
        QTRY_VERIFY(input->hasActiveFocus());
        type("Hi");
        // Shift+Return adds a line break without sending, which the zero POST count after typing
        // confirms.
        QTest::keyClick(&m_app->view(), Qt::Key_Return, Qt::ShiftModifier);
        type("there");
        QCOMPARE(m_server->count("POST", sendPath), 0);
        QTest::keyClick(&m_app->view(), Qt::Key_Return);
        QTRY_VERIFY(in("chatScreen", "message_0"));
        // The two typed lines go out as one text with a newline between them.
        QCOMPARE(m_server->last("POST", sendPath).json(), QJsonObject({{"text", "Hi\nthere"}}));
        // Sending clears the input, and the new message replaces the greeting prompt.
        QCOMPARE(input->property("text").toString(), QString());
        QVERIFY(!in("chatScreen", "sayHello")->isVisible());
        m_app->root()->navigator()->pop();
        await(std::move(opened));
    }
};

QTEST_MAIN(ChatScreenTest)
#include "chat_screen_test.moc"
