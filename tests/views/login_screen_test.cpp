/*
 * Drives the login screen with real key presses and clicks against a FakeServer that records
 * requests and can hold a reply back. Each test gets a new server and AppHarness from init(),
 * which waits until the login screen exists. cleanup() fails the test if the harness collected any
 * warnings, then sets the language back to English. The tests cover Enter moving between fields, a
 * single sign-in on a double Enter, the code step, a refused sign-in, a translated offline error,
 * the password eye, the reset link and a language switch.
 */
#include "app_harness.h"
#include "i18n/i18n.h"
#include "recording_launcher.h"

#include <QTest>

namespace {
// Body of a successful sign-in reply. For example, grant("demo") gives token "tok-demo" and a user
// whose username is "demo".
QJsonObject grant(const QString& username)
{
    return {{"token", "tok-" + username}, {"user", QJsonObject{{"username", username}}}};
}
} // namespace

class LoginScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<AppHarness> m_app;

    // Looks an item up through the harness. A miss logs the name but still returns null, so a
    // caller that dereferences it crashes right after the warning that names it.
    QQuickItem* item(const QString& name) const
    {
        auto* found = m_app->find(name);
        if (!found)
            qWarning("no item %s", qPrintable(name));
        return found;
    }
    QString text(const QString& name) const { return item(name)->property("text").toString(); }
    // Each character is sent as its own key click through toLatin1(), so only Latin-1 text is
    // typed faithfully.
    void type(const QString& keys)
    {
        for (QChar ch : keys)
            QTest::keyClick(&m_app->view(), ch.toLatin1());
    }
    void press(Qt::Key key) { QTest::keyClick(&m_app->view(), key); }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<FakeServer>();
        m_app = std::make_unique<AppHarness>(*m_server);
        QVERIFY(m_app->show());
        // Polled because show() can return before the QML has built the login screen.
        QTRY_VERIFY(m_app->find("loginScreen"));
    }
    void cleanup()
    {
        // The warnings are copied before the harness is destroyed, and checked only after the
        // reset, so a failure still tears the app down.
        const auto warnings = m_app->warnings();
        m_app.reset();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
        // Writes English to a throwaway store in the temp directory, so a language one test sets
        // does not carry into the next.
        setLang(*std::make_shared<KeyValueStore>(QDir::temp().filePath("lumbrel-unused.json")), "en");
    }

    void enterMovesOnAndADoubleEnterSignsInOnce()
    {
        m_server->onJson("POST", "/api/v1/auth/login", 200, grant("demo"));
        // The reply is held, so the second Return arrives while the first request is still open.
        // The disabled button and a count of 1 show that the repeat was ignored.
        m_server->hold("POST", "/api/v1/auth/login");
        QTRY_VERIFY(item("usernameField")->hasActiveFocus());
        type("demo");
        // In the username field Return moves focus to the password field rather than submitting.
        press(Qt::Key_Return);
        QVERIFY(item("passwordField")->hasActiveFocus());
        type("secret");
        press(Qt::Key_Return);
        press(Qt::Key_Return);
        QVERIFY(!item("submitButton")->isEnabled());
        m_server->release();
        // On failure the message is the number of requests made so far.
        QTRY_VERIFY2(m_app->find("homePage"), qPrintable(QString::number(m_server->requests().size())));
        QCOMPARE(m_server->count("POST", "/api/v1/auth/login"), 1);
        QCOMPARE(m_server->last("POST", "/api/v1/auth/login").json(), QJsonObject({{"username", "demo"}, {"password", "secret"}}));
        QCOMPARE(m_app->find("ownProfile")->property("username").toString(), QString("demo"));
    }

    void codeStepAfterPasswordStep()
    {
        // A login reply with mfa_required switches the screen to the code step. The first code
        // attempt is answered with 401.
        m_server->onJson("POST", "/api/v1/auth/login", 200, {{"mfa_required", true}, {"mfa_token", "m-9"}});
        m_server->onJson("POST", "/api/v1/auth/mfa", 401, {{"error", "That code is not right."}});
        type("asha");
        press(Qt::Key_Return);
        type("pw");
        press(Qt::Key_Return);
        QTRY_VERIFY(item("codeField")->isVisible());
        QTRY_VERIFY(item("codeField")->hasActiveFocus());
        QVERIFY(!item("passwordField")->isVisible());
        QCOMPARE(text("submitButton"), QString("Verify"));

        type("000000");
        press(Qt::Key_Return);
        QTRY_COMPARE(text("errorText"), QString("That code is not right."));
        QVERIFY(item("codeField")->isVisible());

        // A new reply registered for the mfa route, so the next attempt succeeds.
        m_server->onJson("POST", "/api/v1/auth/mfa", 200, grant("asha"));
        // The leading space is absent from the expected "123456" below, so the code is trimmed
        // before it is sent.
        item("codeField")->setProperty("text", " 123456");
        press(Qt::Key_Return);
        QTRY_VERIFY(m_app->find("homePage"));
        // Still one login: the code step posts only to the mfa route, carrying the mfa_token "m-9"
        // from the login reply.
        QCOMPARE(m_server->count("POST", "/api/v1/auth/login"), 1);
        QCOMPARE(m_server->last("POST", "/api/v1/auth/mfa").json(), QJsonObject({{"mfa_token", "m-9"}, {"code", "123456"}}));
    }

    void refusedSignInShowsTheReasonAndKeepsTheFields()
    {
        m_server->onJson("POST", "/api/v1/auth/login", 401, {{"error", "Wrong username or password."}});
        type("demo");
        press(Qt::Key_Return);
        type("nope");
        press(Qt::Key_Return);
        QTRY_COMPARE(text("errorText"), QString("Wrong username or password."));
        QVERIFY(item("errorText")->isVisible());
        // Both fields keep what was typed after the refusal, and the button can be pressed again.
        QCOMPARE(text("usernameField"), QString("demo"));
        QCOMPARE(text("passwordField"), QString("nope"));
        QVERIFY(item("submitButton")->isEnabled());
    }

    void offlineErrorIsTranslated()
    {
        QString origin;
        {
            // The server is built and destroyed inside this scope, so its origin names an address
            // that nothing answers any more.
            FakeServer gone;
            origin = gone.origin();
        }
        m_app.reset();
        m_app = std::make_unique<AppHarness>(origin);
        QVERIFY(m_app->show());
        QTRY_VERIFY(m_app->find("loginScreen"));
        // Hindi is set before signing in, so the connection error comes out through the
        // translation table.
        m_app->root()->setLang("hi");
        type("demo");
        press(Qt::Key_Return);
        type("pw");
        press(Qt::Key_Return);
        QTRY_VERIFY(!text("errorText").isEmpty());
        QCOMPARE(text("errorText"), t("Could not reach the server. Check your internet connection."));
        // Guards against the translation lookup simply returning the English text.
        QVERIFY(text("errorText") != QString("Could not reach the server. Check your internet connection."));
    }

    void eyeShowsAndHidesThePassword()
    {
        item("passwordField")->forceActiveFocus();
        type("hunter2");
        auto* field = item("passwordField");
        auto echo = [field] { return field->property("echoMode").toInt(); };
        // These are the integer values of Qt's TextInput echo modes Normal and Password.
        constexpr int normal = 0, password = 2;
        QCOMPARE(echo(), password);
        // Seven mask characters for the seven letters of "hunter2".
        QCOMPARE(field->property("displayText").toString(), QString("•••••••"));
        auto* eye = item("eyeButton");
        QVERIFY(m_app->click(eye));
        QCOMPARE(echo(), normal);
        QCOMPARE(field->property("text").toString(), QString("hunter2"));
        QVERIFY(m_app->click(eye));
        QCOMPARE(echo(), password);
    }

    void resetLinkOpensTheServersResetPage()
    {
        // Published into the QML engine, the launcher records each URL it is asked to open instead
        // of opening it.
        RecordingLauncher launcher;
        launcher.publishOn(m_app->view().engine());
        const QList<QUrl> resetPage{QUrl(m_server->origin() + "/account/reset")};
        QVERIFY(m_app->click(item("resetLink")));
        QTRY_COMPARE(launcher.opened, resetPage);
        // Reached with the keyboard too: past the fields and the button.
        item("passwordField")->forceActiveFocus();
        // Two Tabs from the password field go past the submit button to the link.
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        QTRY_VERIFY(item("resetLink")->hasActiveFocus());
        // The underline is the visible sign that the link has focus.
        QVERIFY(item("resetLink")->property("font").value<QFont>().underline());
        press(Qt::Key_Return);
        // Return on the focused link opens the page again, so the recorded list now holds two
        // copies.
        QCOMPARE(launcher.opened, resetPage + resetPage);
    }

    void languageSwitchRerendersTheScreen()
    {
        const auto before = text("submitButton");
        m_app->root()->setLang("ta");
        // t() reads the language that is current now, so this is the Tamil text, and it has to
        // differ from the English captured before.
        QCOMPARE(text("submitButton"), t("Sign in"));
        QVERIFY(text("submitButton") != before);
    }
};

QTEST_MAIN(LoginScreenTest)
#include "login_screen_test.moc"
