/*
 * Checks sign-in against a started server in two ways. The first is a session kept only in the
 * system secret service, which survives a restart and is revoked by signing out. The second is a
 * second step that refuses a wrong one-time code and accepts a current one. One server is started
 * for the whole class and shared by both tests.
 */
#include "app_harness.h"
#include "e2e_steps.h"
#include "server_process.h"
#include "store/secret_store.h"

#include <QTest>

// Signs in to the real server through the real client and the system's
// secret service, then starts again and is still signed in.
class SignInEndToEndTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ServerProcess> m_server;

private Q_SLOTS:
    // Runs once before the tests, so both tests share this server and its state.
    void initTestCase()
    {
        m_server = std::make_unique<ServerProcess>();
        QVERIFY2(m_server->started(), qPrintable(m_server->log()));
    }

    void signInSurvivesARestart()
    {
        QTemporaryDir home;
        // Both harnesses below use this one temporary home, so the second start sees what the
        // first left behind.
        AppHarness::Options realKeyring{nullptr, home.path()};
        {
            // Scoped so that the first client is torn down before the second one is built.
            AppHarness first(m_server->origin(), realKeyring);
            signIn(first, "demo", "lumbrel-demo");
            waitForHome(first, *m_server);
            QVERIFY2(first.warnings().isEmpty(), qPrintable(first.warnings().join('\n')));
            // The token is kept only in the secret service, never in the plain store.
            QVERIFY(!first.store()->value("lumbrel_session_token"));
        }

        // Reads the same secret-service entry that the client wrote, from outside the client.
        KeychainSecretStore keychain("Lumbrel", "lumbrel_session_token");
        const auto token = await(keychain.read());
        QVERIFY(token && !token->isEmpty());

        AppHarness second(m_server->origin(), realKeyring);
        // There is no sign-in here: reaching home shows that the stored token was picked up.
        QVERIFY(second.show());
        waitForHome(second, *m_server);
        QTRY_COMPARE(second.find("profileHandle")->property("text").toString(), QString("@demo"));

        // Signing out ends the session on the server and empties the secret service.
        const QString signedOutToken = *token;
        click(second, "railTab3");
        QTRY_VERIFY(second.find("signOutButton")->isVisible());
        click(second, "signOutButton");
        QTRY_VERIFY(second.find("confirmButton") && second.find("confirmButton")->isVisible());
        click(second, "confirmButton");
        QTRY_VERIFY2_WITH_TIMEOUT(second.find("loginScreen"), qPrintable(whereThingsStand(second, *m_server)), 30000);
        QTRY_VERIFY(!await(keychain.read()));
        // A bare client holding the old token: a successful call reaches QFAIL, and a rejection
        // must carry status 401.
        Api api(m_server->origin());
        api.setToken(signedOutToken);
        try {
            await(api.get("/api/v1/auth/me"));
            QFAIL("the old token still works");
        } catch (const ApiException& e) {
            QCOMPARE(e.status, 401);
        }
    }

    void secondStepWithAOneTimeCode()
    {
        AppHarness app(m_server->origin());
        signIn(app, "asha", "lumbrel-demo");
        QTRY_VERIFY(app.find("codeField") && app.find("codeField")->isVisible());
        QTRY_VERIFY(app.find("codeField")->hasActiveFocus());
        // A wrong code must show an error and leave the code field up.
        type(app, "000000");
        QTest::keyClick(&app.view(), Qt::Key_Return);
        QTRY_VERIFY(!app.find("errorText")->property("text").toString().isEmpty());
        QVERIFY(app.find("codeField")->isVisible());

        // The current code is computed from the account's shared secret and set directly on the
        // field.
        app.find("codeField")->setProperty("text", ServerProcess::totp("LUMBRELDEMOASHA2TOTPSECRETKEY234"));
        QTest::keyClick(&app.view(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(app.find("homePage"), 30000);
        QTRY_COMPARE(app.find("profileHandle")->property("text").toString(), QString("@asha"));
    }
};

QTEST_MAIN(SignInEndToEndTest)
#include "signin_e2e_test.moc"
