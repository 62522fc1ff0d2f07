/*
 * Tests the help page opened from the home: topics served by a FakeServer, a question answered
 * with sources that open their topic, support tickets under several server replies, cancelling,
 * and the web help link. Before each test, init builds a fresh server and app, signs in, opens the
 * page and waits until the first topic is listed and the navigator is idle. cleanup then fails the
 * test if the app logged any warning. RecordingLauncher is published into the engine so the URLs
 * the page asks to open are only recorded. findItem and findText walk the item tree to check
 * rendered text.
 */
#include "app_harness.h"
#include "recording_launcher.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <functional>

namespace {

// Searches depth-first in preorder and returns the first match, which may be under itself; a null
// root gives null.
QQuickItem* findItem(QQuickItem* under, const std::function<bool(QQuickItem*)>& wanted)
{
    if (!under)
        return nullptr;
    if (wanted(under))
        return under;
    for (auto* child : under->childItems())
        if (auto* found = findItem(child, wanted))
            return found;
    return nullptr;
}

// Matches only a visible QQuickText whose text is exactly equal, so checks compare the shown
// words, for example the answer with its ** marks gone.
QQuickItem* findText(QQuickItem* under, const QString& text)
{
    return findItem(under, [&](QQuickItem* item) {
        return item->inherits("QQuickText") && item->isVisible() && item->property("text").toString() == text;
    });
}

// Two topics: post has steps and tips, while chat has only a summary. Tests refer to topic items
// by names built from the id and a true/false flag that turns true when the topic is opened, such
// as help-post-false.
const QJsonArray topics{
    QJsonObject{{"id", "post"}, {"icon", "📷"}, {"title", "Sharing a post"}, {"summary", "Up to ten photos."},
                {"purpose", "A post holds photos."}, {"steps", QJsonArray{"Press New post.", "Press Share."}},
                {"tips", QJsonArray{"The first is the cover."}}},
    QJsonObject{{"id", "chat"}, {"title", "Messages"}, {"summary", "Chat one to one."}},
};

} // namespace

// The help page opened from the home: topics, a question answered with its
// sources, the support ticket and the web help.
class HelpPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeServer> m_server;
    // Declared after m_server, so members are destroyed in reverse order and the app goes before
    // the server it talks to.
    std::unique_ptr<AppHarness> m_app;
    // Lives as long as the test object; init empties its record before each test.
    RecordingLauncher m_launcher;

    QQuickItem* item(const QString& name) const { return m_app->find(name); }
    // Puts the item name in the failure message.
    void click(const QString& name) { QVERIFY2(m_app->click(item(name)), qPrintable(name)); }
    void type(const QString& field, const QString& text)
    {
        auto* input = item(field);
        QVERIFY2(input, qPrintable(field));
        input->forceActiveFocus();
        // Waits for focus so the key clicks below go to this field.
        QTRY_VERIFY(input->hasActiveFocus());
        // Each character is sent as its Latin-1 code, so only Latin-1 text can be typed this way.
        for (QChar ch : text)
            QTest::keyClick(&m_app->view(), ch.toLatin1());
    }
    // The navigator's message is the snackbar text the tests compare.
    QString message() const { return m_app->root()->navigator()->message(); }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<FakeServer>();
        // Topics are served as raw JSON bytes under the app's help path.
        m_server->on("GET", "/api/v1/help/app/lumbrel", {200, QJsonDocument(QJsonObject{{"topics", topics}}).toJson()});
        m_app = std::make_unique<AppHarness>(*m_server);
        m_launcher.opened.clear();
        // Published before the page is shown, so the page can reach the launcher.
        m_launcher.publishOn(m_app->view().engine());
        QVERIFY(m_app->showSignedIn(*m_server));
        click("helpButton");
        QTRY_VERIFY(item("helpPage"));
        // Waits until the topic list has loaded.
        QTRY_VERIFY(item("help-post-false"));
        // Clicks wait until the page has slid in.
        QTRY_VERIFY(!item("navigator")->property("busy").toBool());
    }
    void cleanup()
    {
        const auto warnings = m_app->warnings();
        // The warnings are copied first because the harness holding them is destroyed here. The
        // check comes after the reset so teardown happens even when it fails.
        m_app.reset();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }

    void askAndOpenASource()
    {
        // The offline notice is hidden once topics have loaded.
        QVERIFY(!item("helpOffline")->isVisible());
        m_server->onJson("POST", "/api/v1/help/ask", 200,
                         {{"answer", "**Sharing a post**: press New post."},
                          {"sources", QJsonArray{QJsonObject{{"id", "chat"}, {"title", "Messages"}}}}});
        type("vonu-help-ask", "How do I post?");
        // Return sends the question.
        QTest::keyClick(&m_app->view(), Qt::Key_Return);
        // Chat entry 0 holds the answer with its markup rendered, plus the question with its ❓
        // prefix, and the ask field is cleared afterwards.
        QTRY_VERIFY(findText(item("helpChat0"), "Sharing a post: press New post."));
        QVERIFY(findText(item("helpChat0"), "❓ How do I post?"));
        QCOMPARE(item("vonu-help-ask")->property("text").toString(), QString());

        type("vonu-help-search", "photos");
        // The search "photos" matches the post summary "Up to ten photos." but nothing in chat, so
        // chat drops out of the list.
        QTRY_VERIFY(!item("help-chat-false"));
        // Source 0 is the chat topic named in the answer.
        click("helpSource0");
        // The source's topic comes first, opened, and the search is cleared.
        QTRY_VERIFY(item("help-chat-true"));
        QCOMPARE(item("vonu-help-search")->property("text").toString(), QString());
        QVERIFY(item("help-post-false"));
        // Compares scene y positions: the opened chat topic now sits above post.
        QTRY_VERIFY(item("help-chat-true")->mapToScene({0, 0}).y() < item("help-post-false")->mapToScene({0, 0}).y());

        click("help-post-false");
        // An opened post shows its steps numbered from 1 and its tips with bullets.
        QTRY_VERIFY(findText(item("help-post-false"), "1. Press New post."));
        QVERIFY(findText(item("help-post-false"), "• The first is the cover."));
        QVERIFY(!findText(item("help-post-false"), "How it works"));
    }

    // Each row gives the contact typed, the server's status and body, the snackbar expected and
    // how many ticket requests reach the server. A blank contact is refused before sending, so
    // none reach it.
    void tickets_data()
    {
        QTest::addColumn<QString>("contact");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("told");
        QTest::addColumn<int>("sent");
        QTest::newRow("sent") << "asha@example.in" << 200 << QByteArray(R"({"ok":true,"ticket_id":"LUM-000042"})")
                              << "Thank you — we will reply on your phone or email. Ticket no. LUM-000042" << 1;
        QTest::newRow("refused") << "asha@example.in" << 200 << QByteArray(R"({"ok":false})")
                                 << "Could not send — please try again." << 1;
        QTest::newRow("rate limited") << "asha@example.in" << 429 << QByteArray(R"({"error":"slow down"})")
                                      << "Too many requests — please try again later." << 1;
        QTest::newRow("not JSON") << "asha@example.in" << 502 << QByteArray("bad gateway")
                                  << "Could not send — please try again." << 1;
        QTest::newRow("no contact") << "   " << 200 << QByteArray(R"({"ok":true})")
                                    << "Please write your message and a phone number or email." << 0;
    }
    void tickets()
    {
        QFETCH(QString, contact);
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, told);
        QFETCH(int, sent);
        // Answers the ticket route with the row's status and body.
        m_server->on("POST", "/api/v1/help/ticket", {status, reply});
        click("helpContactButton");
        QTRY_VERIFY(item("helpContactSend") && item("helpContactSend")->isVisible());
        // The name is typed with spaces around it; the body checked below carries "Asha" trimmed.
        type("helpContactName", " Asha ");
        type("helpContactContact", contact);
        // The message is set directly on the property rather than typed.
        item("helpContactMessage")->setProperty("text", "The feed is empty.");
        click("helpContactSend");
        QTRY_COMPARE(message(), told);
        QCOMPARE(m_server->count("POST", "/api/v1/help/ticket"), sent);
        // The body holds the app id, the trimmed name and contact, and the message.
        if (sent)
            QCOMPARE(m_server->last().json(), QJsonObject({{"app", "lumbrel"}, {"name", "Asha"},
                                                           {"contact", contact.trimmed()},
                                                           {"message", "The feed is empty."}}));
    }

    void cancelSendsNothingAndTheWebHelpOpens()
    {
        click("helpContactButton");
        QTRY_VERIFY(item("helpContactSend") && item("helpContactSend")->isVisible());
        click("helpContactCancel");
        QTRY_VERIFY(!item("helpContactSend"));
        QCOMPARE(m_server->count("POST", "/api/v1/help/ticket"), 0);
        QVERIFY(message().isEmpty());

        click("helpWebButton");
        // The web help goes to the server's origin plus /help/, recorded by the launcher and not
        // opened.
        QCOMPARE(m_launcher.opened, QList<QUrl>{QUrl(m_server->origin() + "/help/")});
        QVERIFY(m_app->setDark(false));
        // Searches only under the help page, so a backButton elsewhere is not the one clicked.
        QVERIFY(m_app->click(findItem(item("helpPage"), [](QQuickItem* i) { return i->objectName() == "backButton"; })));
        QTRY_VERIFY(!item("helpPage"));
    }
};

QTEST_MAIN(HelpPageTest)
#include "help_page_test.moc"
