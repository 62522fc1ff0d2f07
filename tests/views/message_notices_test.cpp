/*
 * Checks desktop notices for new direct messages. FakeNotifications claims the freedesktop
 * notification name on a session-bus connection of its own, records every Notify call and lets a
 * test emit ActionInvoked as if the user had clicked. Each test builds a HomeShellController wired
 * to the running app's service and navigator. counts() serves one badges reply and awaits
 * badges(), so each call is one poll. A rise in the message count fetches the inbox and notifies
 * about a conversation that is not on screen; with no notification service the poll still succeeds
 * and nothing is shown.
 */
#include "app_harness.h"
#include "navigator.h"
#include "screens/home_shell.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QJsonArray>
#include <QTest>

namespace {

const QString badgesPath = QStringLiteral("/api/v1/lumbrel/badges");
const QString inboxPath = QStringLiteral("/api/v1/lumbrel/dm");

// The name is the other user's name in upper case, which is why the titles expected below are
// "RAVI" and "MEERA".
QJsonObject threadJson(int id, const QString& other, int unread, bool lastMine, const QString& lastText)
{
    return {{"id", id}, {"other", other}, {"name", other.toUpper()}, {"unread", unread},
            {"last_mine", lastMine}, {"last_text", lastText}};
}

// A desktop's notification service on a bus connection of its own.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown {
        QString title;
        QString body;
        QStringList actions;
    };
    QList<Shown> shown;
    QStringList capabilities;

    // A named connection separate from the app's own sessionBus(). registered() reports whether
    // the service name could be claimed, which fails while another owner holds it.
    explicit FakeNotifications(QStringList caps)
        : capabilities(std::move(caps)),
          m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-notifications")))
    {
        m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                             QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
        m_registered = m_bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    // The name, object and named connection are all released, so the next data row can register
    // again under the same name.
    ~FakeNotifications() override
    {
        m_bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
    }
    bool registered() const { return m_registered; }

public Q_SLOTS:
    // The capabilities passed to the constructor. The data rows show the app escapes markup in the
    // body only when "body-markup" is listed.
    QStringList GetCapabilities() { return capabilities; }
    // App name, replaced id, icon, hints and timeout are ignored. The returned id is the notice's
    // 1-based position in shown, so the first notice is id 1.
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap&, int)
    {
        shown.append({summary, body, actions});
        return uint(shown.size());
    }

Q_SIGNALS:
    void ActionInvoked(uint id, const QString& action);
    void NotificationClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    bool m_registered = false;
};

} // namespace

// A message that arrives while the app is open shows on the desktop, unless
// its conversation is on screen; clicking it opens that chat.
class MessageNoticesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<AppHarness> m_app;

    // A fresh controller that polls the same FakeServer and opens screens in the app's window
    // through its navigator.
    std::unique_ptr<HomeShellController> shell()
    {
        auto made = std::make_unique<HomeShellController>();
        made->setProperty("service", QVariant::fromValue(m_app->root()->service()));
        made->setProperty("navigator", QVariant::fromValue(m_app->root()->navigator()));
        return made;
    }
    void counts(HomeShellController& shell, int messages)
    {
        // Activity stays at 0, so only the messages count changes from one poll to the next.
        m_server->onJson("GET", badgesPath, 200, {{"activity", 0}, {"messages", messages}});
        await(shell.badges());
    }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<FakeServer>();
        m_app = std::make_unique<AppHarness>(*m_server);
        QVERIFY(m_app->showSignedIn(*m_server));
        // The reply for thread 7, so opening ravi's chat from a notice can load.
        m_server->onJson("GET", "/api/v1/lumbrel/dm/7", 200,
                         {{"thread", threadJson(7, "ravi", 0, false, "")}, {"items", QJsonArray{}}});
    }
    void cleanup()
    {
        const auto warnings = m_app->warnings();
        m_app.reset();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    void aRiseShowsTheNewestConversationAndOpensIt_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("body");
        // Without markup support the raw text goes out as is. With it, "<b>x</b>" has to arrive
        // escaped.
        QTest::newRow("plain bodies") << QStringList{"body", "actions"} << QString("<b>x</b>");
        QTest::newRow("bodies with markup") << QStringList{"body", "body-markup", "actions"}
                                            << QString("&lt;b&gt;x&lt;/b&gt;");
    }
    void aRiseShowsTheNewestConversationAndOpensIt()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, body);
        FakeNotifications desktop(capabilities);
        QVERIFY(desktop.registered());
        auto home = shell();
        // The notice goes to ravi. zoya's thread has nothing unread and its last message is the
        // user's own; ravi's thread, listed before meera's, has two unread.
        m_server->onJson("GET", inboxPath, 200,
                         {{"items", QJsonArray{threadJson(9, "zoya", 0, true, "Mine"), threadJson(7, "ravi", 2, false, "<b>x</b>"),
                                               threadJson(8, "meera", 1, false, "Older")}}});
        // The first count is where things stand, not news; an equal or lower one neither.
        counts(*home, 1);
        // Counts 1, 1 and 0 are no rise, so the inbox is never fetched; the fourth poll, at 2, is
        // the first rise.
        counts(*home, 1);
        counts(*home, 0);
        QCOMPARE(m_server->count("GET", inboxPath), 0);
        counts(*home, 2);
        QTRY_COMPARE(desktop.shown.size(), 1);
        QCOMPARE(desktop.shown[0].title, QString("RAVI"));
        QCOMPARE(desktop.shown[0].body, body);
        QCOMPARE(desktop.shown[0].actions, QStringList({"default", "Open"}));

        // The id and action a desktop sends when the notice is clicked; it opens chat 7.
        Q_EMIT desktop.ActionInvoked(1, "default");
        QTRY_VERIFY(m_app->find("chatScreen"));
        QCOMPARE(m_app->find("chatScreen")->property("threadId").toInt(), 7);

        // With that chat on screen, its next message is no news; another's is.
        counts(*home, 4);
        m_server->onJson("GET", inboxPath, 200, {{"items", QJsonArray{threadJson(8, "meera", 2, false, "Now")}}});
        counts(*home, 5);
        QTRY_COMPARE(desktop.shown.size(), 2);
        QCOMPARE(desktop.shown[1].title, QString("MEERA"));
        // Closes the chat so the app is back on its home screen before cleanup.
        m_app->root()->navigator()->pop();
        QTRY_VERIFY(!m_app->find("chatScreen"));
    }

    void withoutAServiceNothingShowsAndNothingFails()
    {
        // Confirms that no notification service is on the bus for this test.
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.Notifications"));
        auto home = shell();
        m_server->onJson("GET", inboxPath, 200, {{"items", QJsonArray{threadJson(7, "ravi", 2, false, "Hi")}}});
        counts(*home, 1);
        counts(*home, 2);
        // The rise still fetched the inbox once and updated the count, with no in-app message in
        // place of the notice.
        QCOMPARE(m_server->count("GET", inboxPath), 1);
        QCOMPARE(home->messagesCount(), 2);
        QVERIFY(m_app->root()->navigator()->message().isEmpty());
    }
};

QTEST_MAIN(MessageNoticesTest)
#include "message_notices_test.moc"
