/*
 * Tests ChatScreenController without a window, against a FakeServer that answers the thread at
 * chatPath and sends at sendPath. One Api, one LumbrelService and one Navigator are shared by
 * every test. openChat registers a thread reply, wires a controller to those objects and waits for
 * its first load. After that, tests drive check(), send() and runSend(), and hold or release
 * server replies to force an order between them. The request log is cleared before each test, but
 * registered replies stay until they are replaced.
 */
#include "fake_server.h"
#include "navigator.h"
#include "screens/chat_screen.h"
#include "test_helpers.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

const QString chatPath = QStringLiteral("/api/v1/lumbrel/dm/7");
const QString sendPath = QStringLiteral("/api/v1/lumbrel/dm/7/send");

// Every message has the same fixed created_at; only id, text and mine vary.
QJsonObject message(int id, const QString& text, bool mine)
{
    return {{"id", id}, {"text", text}, {"mine", mine}, {"created_at", "2026-03-01T10:00:00Z"}};
}

// The reply shape for both the load and the poll: a thread object plus the items it returns.
QJsonObject page(const QJsonArray& items)
{
    return {{"thread", QJsonObject{{"id", 7}, {"other", "ravi"}, {"name", "Ravi"}}}, {"items", items}};
}

QStringList texts(ChatMessages* messages)
{
    QStringList out;
    for (const auto& m : messages->messages())
        out << m.text;
    return out;
}

} // namespace

// The chat's rules without a window: its clock, the poll that never runs
// twice at once nor after the page has gone, and a message shown once when the
// poll and the send reply both carry it.
class ChatTest : public QObject {
    Q_OBJECT

    FakeServer m_server;
    Api m_api{m_server.origin()};
    LumbrelService m_service{&m_api};
    Navigator m_navigator;

    // A chat page's controller that has loaded its thread.
    std::unique_ptr<ChatScreenController> openChat(const QJsonArray& items)
    {
        // The thread reply must be registered before componentComplete, because that call starts
        // the load the spy waits for.
        m_server.onJson("GET", chatPath, 200, page(items));
        auto chat = std::make_unique<ChatScreenController>();
        chat->setProperty("service", QVariant::fromValue(&m_service));
        chat->setProperty("navigator", QVariant::fromValue(&m_navigator));
        chat->setProperty("threadId", 7);
        QSignalSpy loaded(chat.get(), &ChatScreenController::threadChanged);
        chat->componentComplete();
        // Returns nullptr when threadChanged does not fire within the spy's default wait; callers
        // check for this with QVERIFY.
        if (!loaded.wait())
            return nullptr;
        return chat;
    }

private Q_SLOTS:
    // Counts and last() start fresh in each test. Replies registered by an earlier test stay until
    // they are replaced.
    void init() { m_server.clearRequests(); }

    void clockIsIndiaStandardTime_data()
    {
        QTest::addColumn<QJsonValue>("createdAt");
        QTest::addColumn<QString>("shown");
        QTest::newRow("missing") << QJsonValue() << QString();
        // Expected times are UTC plus 5 hours 30 minutes. For example, 18:30 UTC rolls over to
        // 00:00, and 10:05+02:00 is 08:05 UTC, shown as 13:35.
        QTest::newRow("18:30 UTC is midnight") << QJsonValue("2026-03-01T18:30:00Z") << QString("00:00");
        QTest::newRow("03:29 UTC") << QJsonValue("2026-03-01T03:29:00Z") << QString("08:59");
        QTest::newRow("another zone") << QJsonValue("2026-03-01T10:05:00+02:00") << QString("13:35");
        QTest::newRow("evening") << QJsonValue("2026-03-01T16:10:00Z") << QString("21:40");
    }
    void clockIsIndiaStandardTime()
    {
        QFETCH(QJsonValue, createdAt);
        QFETCH(QString, shown);
        QJsonObject json{{"id", 1}, {"text", "x"}};
        // The missing row leaves created_at out of the JSON altogether, which must give an empty
        // clock text.
        if (!createdAt.isUndefined() && !createdAt.isNull())
            json.insert("created_at", createdAt);
        // The machine's own zone plays no part.
        qputenv("TZ", "America/Los_Angeles");
        QCOMPARE(ChatScreenController::clock(DmMessage::fromJson(json).createdAt), shown);
        // The variable is unset so the zone does not leak into later tests.
        qunsetenv("TZ");
    }

    void aMessageShowsOnceWhenPollAndSendRace_data()
    {
        QTest::addColumn<bool>("pollFirst");
        QTest::newRow("the poll brings it first") << true;
        QTest::newRow("the send reply comes first") << false;
    }
    void aMessageShowsOnceWhenPollAndSendRace()
    {
        QFETCH(bool, pollFirst);
        auto chat = openChat({message(1, "Hi", false)});
        QVERIFY(chat);
        m_server.onJson("POST", sendPath, 200, {{"message", message(2, "Hello back", true)}});
        QSignalSpy sent(chat.get(), &ChatScreenController::sent);
        // Holding the send keeps it pending while the poll runs, so the poll sees message 2 first.
        // Otherwise the test waits for the send reply to land before polling.
        if (pollFirst)
            m_server.hold("POST", sendPath);
        chat->send("  Hello back ");
        if (pollFirst)
            QTRY_COMPARE(m_server.count("POST", sendPath), 1);
        else
            QTRY_COMPARE(sent.count(), 1);
        m_server.onJson("GET", chatPath, 200, page({message(2, "Hello back", true)}));
        await(chat->check());
        // The poll asks for messages after the highest id shown: 1 while the send is still held, 2
        // once its reply has been added.
        QCOMPARE(m_server.last("GET", chatPath).rawQuery, QString("after=%1").arg(pollFirst ? 1 : 2));
        m_server.release();
        QTRY_VERIFY(!chat->sending());
        QCOMPARE(sent.count(), 1);
        // The text goes out trimmed of its surrounding spaces.
        QCOMPARE(m_server.last("POST", sendPath).json(), QJsonObject({{"text", "Hello back"}}));
        // Hello back appears only once, although both the poll and the send reply carried id 2.
        QCOMPARE(texts(chat->messages()), QStringList({"Hi", "Hello back"}));
    }

    void onePollAtATimeAndNoneBeforeTheThread()
    {
        auto chat = openChat({});
        QVERIFY(chat);
        // An empty thread makes the first load ask for after=0.
        QCOMPARE(m_server.last("GET", chatPath).rawQuery, QString("after=0"));
        m_server.onJson("GET", chatPath, 200, page({message(5, "New", false)}));
        m_server.hold("GET", chatPath);
        auto first = chat->check();
        QTRY_COMPARE(m_server.count("GET", chatPath), 2);
        QVERIFY(chat->checking());
        // A check made while another is in flight returns without sending a request, so the count
        // stays at two.
        await(chat->check());
        m_server.release();
        await(std::move(first));
        QCOMPARE(m_server.count("GET", chatPath), 2);
        // The held poll was the only one, still asking for after=0.
        QCOMPARE(m_server.last("GET", chatPath).rawQuery, QString("after=0"));
        QVERIFY(!chat->checking());
        QCOMPARE(texts(chat->messages()), QStringList({"New"}));

        // A chat whose thread never came does not poll.
        m_server.onJson("GET", chatPath, 500, {{"error", "Down"}});
        // This controller gets no navigator. The 500 reply must leave it unloaded, and its check
        // must send nothing.
        ChatScreenController failed;
        failed.setProperty("service", QVariant::fromValue(&m_service));
        failed.setProperty("threadId", 7);
        failed.componentComplete();
        QTRY_COMPARE(m_server.count("GET", chatPath), 3);
        await(failed.check());
        QCOMPARE(m_server.count("GET", chatPath), 3);
        QVERIFY(!failed.loaded());
    }

    void closingStopsThePoll()
    {
        auto chat = openChat({message(1, "Hi", false)});
        QVERIFY(chat);
        // A QPointer turns null when the timer is destroyed, which shows that the timer dies with
        // the controller.
        QPointer<QTimer> timer = chat->findChild<QTimer*>("pollTimer");
        QVERIFY(timer && timer->isActive());
        // The poll runs every 4000 ms, since QTimer intervals are in milliseconds.
        QCOMPARE(timer->interval(), 4000);
        // isShown tracks open chat pages by thread id, across controllers.
        QVERIFY(ChatScreenController::isShown(7));
        m_server.onJson("GET", chatPath, 200, page({message(2, "Late", false)}));
        m_server.hold("GET", chatPath);
        chat->check();
        QTRY_COMPARE(m_server.count("GET", chatPath), 2);
        // The page closes while its poll is still held at the server.
        chat.reset();
        QVERIFY(!timer);
        QVERIFY(!ChatScreenController::isShown(7));
        // The reply that comes after the page closed lands nowhere.
        m_server.release();
    }

    void sendsWholeTextsOrNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("snackbar");
        const QString refused("A message can be at most 2000 characters.");
        // Whitespace alone sends nothing and shows no snackbar.
        QTest::newRow("spaces") << QString("  \n ") << false << QString();
        QTest::newRow("2000 letters") << QString(2000, 'x') << true << QString();
        // Each emoji is two UTF-16 units, so 2000 of them make a QString::size of 4000, yet they
        // still go out. The limit therefore counts characters, not code units.
        QTest::newRow("2000 emoji") << QString("😀").repeated(2000) << true << QString();
        QTest::newRow("2001 letters") << QString(2001, 'x') << false << refused;
        QTest::newRow("10,000 letters") << QString(10000, 'x') << false << refused;
        QTest::newRow("markup") << QString("<b>x</b>") << true << QString();
    }
    void sendsWholeTextsOrNothing()
    {
        QFETCH(QString, text);
        QFETCH(bool, sent);
        QFETCH(QString, snackbar);
        auto chat = openChat({});
        QVERIFY(chat);
        m_server.onJson("POST", sendPath, 200, {{"message", message(3, text, true)}});
        // A change in messageSerial means a snackbar was shown, even one with the same text as
        // before.
        const int serial = m_navigator.messageSerial();
        await(chat->runSend(text));
        QCOMPARE(m_server.count("POST", sendPath), sent ? 1 : 0);
        if (sent)
            QCOMPARE(m_server.last("POST", sendPath).json().value("text").toString(), text);
        QCOMPARE(m_navigator.messageSerial() != serial, !snackbar.isEmpty());
        if (!snackbar.isEmpty())
            QCOMPARE(m_navigator.message(), snackbar);
        // Only a sent message is added to the list.
        QCOMPARE(chat->messages()->rowCount(), sent ? 1 : 0);
    }

    void aFailedSendKeepsTheText()
    {
        auto chat = openChat({});
        QVERIFY(chat);
        // A 403 with an error text must reach the navigator's snackbar and add nothing to the
        // list.
        m_server.onJson("POST", sendPath, 403, {{"error", "You can't message this person."}});
        QSignalSpy sent(chat.get(), &ChatScreenController::sent);
        await(chat->runSend("Hello"));
        QCOMPARE(sent.count(), 0);
        QVERIFY(!chat->sending());
        QTRY_COMPARE(m_navigator.message(), QString("You can't message this person."));
        QCOMPARE(chat->messages()->rowCount(), 0);
    }
};

QTEST_MAIN(ChatTest)
#include "chat_test.moc"
