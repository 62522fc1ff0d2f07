/*
 * Drives two app instances against one started server and finds QML items by object name through
 * the visual tree. Small helpers find the chat screen's message list, read its count and the last
 * bubble's text, and type into the input. The single slot runs its steps in a fixed order: meera
 * follows, opens a chat and sends; kabir signs in, reads, and answers; meera sees the answer. It
 * ends by requiring that neither app logged QML warnings.
 */
#include "api/models.h"
#include "app_harness.h"
#include "e2e_steps.h"
#include "server_process.h"

#include <QTest>

// Two members write to each other against the real server: meera follows
// kabir and writes; kabir signs in, sees the unread badge, opens the chat and
// answers; meera's open chat shows the answer by its poll.
class ChatEndToEndTest : public QObject {
    Q_OBJECT

    static QQuickItem* visual(QQuickItem* under, const QString& name)
    {
        // Depth-first search that checks the start item before its children. A null start returns
        // null, so a lookup under a page that is not shown yields null here rather than crashing.
        if (!under || under->objectName() == name)
            return under;
        for (auto* child : under->childItems())
            if (auto* found = visual(child, name))
                return found;
        return nullptr;
    }
    static QQuickItem* in(AppHarness& app, const QString& page, const QString& name)
    {
        return visual(app.find(page), name);
    }
    static int messages(AppHarness& app) { return in(app, "chatScreen", "messageList")->property("count").toInt(); }
    // Empty until the last bubble has been made.
    static QString lastMessage(AppHarness& app)
    {
        // The last bubble is named by its index, count minus one, so with three messages this
        // looks for message_2. Until that delegate exists the lookup gives null and the result is
        // an empty string, which lets QTRY_COMPARE keep polling.
        auto* text = visual(in(app, "chatScreen", QString("message_%1").arg(messages(app) - 1)), "messageText");
        return text ? text->property("text").toString() : QString();
    }
    // The navigator reports busy while a page change is under way; taps made before it settles may
    // reach the old page.
    static bool settled(AppHarness& app) { return !app.find("navigator")->property("busy").toBool(); }
    static void send(AppHarness& app, const QString& text)
    {
        auto* input = in(app, "chatScreen", "messageInput");
        QVERIFY(app.click(input));
        // Key clicks go to the item that has focus, so typing waits until the input has taken it.
        QTRY_VERIFY(input->hasActiveFocus());
        type(app, text);
        QTest::keyClick(&app.view(), Qt::Key_Return);
    }

private Q_SLOTS:
    void twoMembersWriteToEachOther()
    {
        ServerProcess server;
        QVERIFY2(server.started(), qPrintable(server.log()));

        AppHarness meera(server.origin());
        signIn(meera, "meera", "lumbrel-demo");
        waitForHome(meera, server);
        LumbrelService* service = meera.root()->service();
        // When the first call leaves meera not following kabir, a second call is made. The check
        // after it requires that she ends up following either way.
        FollowResult follow = await(service->follow("kabir"));
        if (!follow.following)
            follow = await(service->follow("kabir"));
        QVERIFY(follow.following);

        click(meera, "messagesButton");
        QTRY_VERIFY(meera.find("inboxScreen") && settled(meera));
        QVERIFY(meera.click(in(meera, "inboxScreen", "newMessageButton")));
        QTRY_VERIFY(meera.find("usernameInput") && meera.find("usernameInput")->hasActiveFocus());
        type(meera, "kabir");
        QTest::keyClick(&meera.view(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(meera.find("chatScreen") && settled(meera)
                                     && in(meera, "chatScreen", "messageList")->isVisible(), 10000);
        // Counting first makes the later checks relative to whatever the thread already held, so
        // earlier messages in the demo data do not break them.
        const int before = messages(meera);
        send(meera, "Coffee at the ghats tomorrow?");
        QTRY_COMPARE(messages(meera), before + 1);
        QTRY_COMPARE(lastMessage(meera), QString("Coffee at the ghats tomorrow?"));

        AppHarness kabir(server.origin());
        signIn(kabir, "kabir", "lumbrel-demo");
        waitForHome(kabir, server);
        // A non-empty badge label is how the app shows unread messages. The wait is long because
        // the count reaches kabir's app only after it loads.
        QTRY_VERIFY_WITH_TIMEOUT(!kabir.find("messagesButtonBadge")->property("label").toString().isEmpty(), 10000);
        click(kabir, "messagesButton");
        QTRY_VERIFY(kabir.find("inboxScreen") && settled(kabir));
        QQuickItem* row = nullptr;
        // The assignment inside the macro keeps the found row in row once the retry succeeds.
        QTRY_VERIFY_WITH_TIMEOUT((row = in(kabir, "inboxScreen", "thread_0")), 10000);
        QCOMPARE(row->property("modelData").value<DmThread>().other, QString("meera"));
        QVERIFY(visual(row, "unreadBadge")->isVisible());
        QVERIFY(kabir.click(row));
        QTRY_VERIFY_WITH_TIMEOUT(kabir.find("chatScreen") && settled(kabir) && messages(kabir) > 0, 10000);
        QTRY_COMPARE(lastMessage(kabir), QString("Coffee at the ghats tomorrow?"));
        send(kabir, "Yes, at seven");
        QTRY_COMPARE(lastMessage(kabir), QString("Yes, at seven"));

        // Meera's chat has stayed open: the answer comes by its poll.
        QTRY_COMPARE_WITH_TIMEOUT(messages(meera), before + 2, 15000);
        QTRY_COMPARE(lastMessage(meera), QString("Yes, at seven"));
        QVERIFY2(meera.warnings().isEmpty(), qPrintable(meera.warnings().join('\n')));
        QVERIFY2(kabir.warnings().isEmpty(), qPrintable(kabir.warnings().join('\n')));
    }
};

QTEST_MAIN(ChatEndToEndTest)
#include "chat_e2e_test.moc"
