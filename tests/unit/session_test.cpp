/*
 * Tests Session sign-in state across program runs. Each Run builds a fresh Api and Session over
 * the same key-value store file and in-memory secret state, so a later run sees what an earlier
 * one saved. The FakeServer answers the auth endpoints and records requests, which lets tests
 * check the cookie header, request bodies and whether the server was reached at all. A QSignalSpy
 * on changed counts notifications. The tests cover start-up with and without a stored sign-in, a
 * second sign-in step, malformed replies, missing secret storage, expiry and sign-out.
 */
#include "fake_server.h"
#include "memory_secret_store.h"
#include "store/session.h"
#include "test_helpers.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Expected both when the server is gone and when a successful reply lacks what sign-in needs.
const QString couldNotReach = QStringLiteral("Could not reach the server. Check your internet connection.");

// A successful sign-in reply; the cookie key is added only when given, and it then names the
// cookie for the rest of that run.
QJsonObject grant(const QString& token, const QString& username, const QString& cookie = {})
{
    QJsonObject g{{"token", token}, {"user", QJsonObject{{"username", username}}}};
    if (!cookie.isEmpty())
        g.insert("cookie", cookie);
    return g;
}

// One run of the program: a session over the same stores as earlier runs.
struct Run {
    // The store and secret state are shared pointers the test also holds, so they outlive each
    // Run; only the MemorySecretStore wrapper is new.
    Run(const QString& origin, std::shared_ptr<KeyValueStore> store, std::shared_ptr<MemorySecretStore::State> secrets)
        : api(origin), session(&api, std::move(store), std::make_unique<MemorySecretStore>(std::move(secrets))),
          notified(&session, &Session::changed)
    {
    }
    Api api;
    Session session;
    // Built after session in member order, so it connects to an existing object and counts from
    // construction, before init().
    QSignalSpy notified;
};

} // namespace

class SessionTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Counts init() calls so each test gets its own file, store-1.json, then store-2.json, in one
    // folder, and starts empty.
    int m_runs = 0;
    std::shared_ptr<KeyValueStore> m_store;
    std::shared_ptr<MemorySecretStore::State> m_secrets;
    std::unique_ptr<FakeServer> m_server;

    // An empty origin means the shared server; tests pass a destroyed server's origin to act
    // offline.
    std::unique_ptr<Run> run(const QString& origin = {})
    {
        return std::make_unique<Run>(origin.isEmpty() ? m_server->origin() : origin, m_store, m_secrets);
    }

private Q_SLOTS:
    void init()
    {
        m_store = std::make_shared<KeyValueStore>(m_dir.filePath(QStringLiteral("store-%1.json").arg(++m_runs)));
        m_secrets = std::make_shared<MemorySecretStore::State>();
        // A new server for each test drops earlier handlers and requests.
        m_server = std::make_unique<FakeServer>();
    }

    void startWithoutStoredSignIn()
    {
        auto r = run();
        await(r->session.init());
        QVERIFY(r->session.ready());
        QVERIFY(!r->session.signedIn());
        // With nothing stored, init() notifies once and sends no request.
        QCOMPARE(r->notified.size(), 1);
        QCOMPARE(m_server->requests().size(), 0);
    }

    void startConfirmsStoredSignInAndTakesTheServersName()
    {
        // Stored as Demo, but the server says demo and its name wins; the stored secret goes out
        // as the vonu_session cookie.
        m_store->setValue(Session::userKey, "Demo");
        m_secrets->secret = "tok1";
        m_server->onJson("GET", "/api/v1/auth/me", 200, {{"user", QJsonObject{{"username", "demo"}}}});
        auto r = run();
        await(r->session.init());
        QCOMPARE(r->session.usernameText(), QString("demo"));
        QCOMPARE(m_server->last().header("cookie"), QByteArray("vonu_session=tok1"));
        QCOMPARE(r->notified.size(), 1);
    }

    void startWithExpiredSignInForgetsIt()
    {
        m_store->setValue(Session::userKey, "demo");
        m_secrets->secret = "old";
        m_server->onJson("GET", "/api/v1/auth/me", 401, {{"error", "Not signed in."}});
        auto r = run();
        await(r->session.init());
        QVERIFY(r->session.ready());
        QVERIFY(!r->session.signedIn());
        // An expired sign-in is forgotten in both stores and in the api, and changed fires twice,
        // against once when a stored sign-in is confirmed.
        QVERIFY(!m_secrets->secret);
        QVERIFY(!m_store->value(Session::userKey));
        QCOMPARE(r->notified.size(), 2);
        QVERIFY(!r->api.token());
    }

    void startOfflineOrWithOddReplyStaysSignedIn_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<int>("status");
        QTest::newRow("offline") << true << 0;
        QTest::newRow("server error") << false << 500;
        QTest::newRow("reply without user") << false << 200;
    }
    void startOfflineOrWithOddReplyStaysSignedIn()
    {
        QFETCH(bool, offline);
        QFETCH(int, status);
        m_store->setValue(Session::userKey, "demo");
        m_secrets->secret = "tok";
        QString origin;
        // This server is destroyed at the end of the block, which leaves its origin unreachable.
        if (offline) {
            FakeServer gone;
            origin = gone.origin();
        } else {
            m_server->onJson("GET", "/api/v1/auth/me", status, {});
        }
        auto r = run(origin);
        await(r->session.init());
        // Being offline, a 500 and a 200 without a user all keep the stored name and token.
        QCOMPARE(r->session.usernameText(), QString("demo"));
        QCOMPARE(r->api.token(), std::optional<QString>("tok"));
    }

    void startMovesAPlainTokenIntoTheSecretStorage()
    {
        m_store->setValue(Session::userKey, "demo");
        // A plain token under tokenKey is moved into the secret store, removed from the key-value
        // store, and then used.
        m_store->setValue(Session::tokenKey, "plain");
        m_server->onJson("GET", "/api/v1/auth/me", 200, {{"user", QJsonObject{{"username", "demo"}}}});
        auto r = run();
        await(r->session.init());
        QCOMPARE(m_secrets->secret, std::optional<QString>("plain"));
        QVERIFY(!m_store->value(Session::tokenKey));
        QCOMPARE(m_server->last().header("cookie"), QByteArray("vonu_session=plain"));
    }

    void startWithoutSecretStorageStartsSignedOut()
    {
        m_store->setValue(Session::userKey, "demo");
        // With broken secret storage, start-up is signed out and sends no request, even with a
        // stored user.
        m_secrets->broken = true;
        auto r = run();
        await(r->session.init());
        QVERIFY(r->session.ready());
        QVERIFY(!r->session.signedIn());
        QCOMPARE(m_server->requests().size(), 0);
    }

    void signInStoresTheGrantAndUsesItsCookieNameForThisRunOnly()
    {
        m_server->onJson("POST", "/api/v1/auth/login", 200, grant("t-1", "demo", "qsid"));
        m_server->onJson("GET", "/api/v1/auth/me", 200, {{"user", QJsonObject{{"username", "demo"}}}});
        auto r = run();
        await(r->session.init());
        // The username is trimmed, but the password is sent as given, spaces included.
        const auto result = await(r->session.login("  demo \n", " pass word "));
        QVERIFY(result.ok);
        QVERIFY(!result.error && !result.mfaToken);
        QCOMPARE(m_server->last().json(), QJsonObject({{"username", "demo"}, {"password", " pass word "}}));
        QCOMPARE(r->session.usernameText(), QString("demo"));
        QCOMPARE(r->notified.size(), 2);
        QCOMPARE(m_secrets->secret, std::optional<QString>("t-1"));
        QCOMPARE(m_store->text(Session::userKey), std::optional<QString>("demo"));

        await(r->api.get("/api/v1/auth/me"));
        // The grant's cookie name, qsid, holds for this run only; the restarted run sends the same
        // token as vonu_session.
        QCOMPARE(m_server->last().header("cookie"), QByteArray("qsid=t-1"));

        auto restarted = run();
        await(restarted->session.init());
        QCOMPARE(m_server->last().header("cookie"), QByteArray("vonu_session=t-1"));
        QVERIFY(restarted->session.signedIn());
    }

    void secondStepIsAskedThenPassed()
    {
        m_server->onJson("POST", "/api/v1/auth/login", 200, {{"mfa_required", true}, {"mfa_token", "m-1"}});
        m_server->onJson("POST", "/api/v1/auth/mfa", 200, grant("t-2", "asha"));
        auto r = run();
        const auto first = await(r->session.login("asha", "pw"));
        // A second-step reply is neither ok nor an error; it carries the mfa token and fires no
        // notification.
        QVERIFY(!first.ok && !first.error);
        QCOMPARE(first.mfaToken, std::optional<QString>("m-1"));
        QVERIFY(!r->session.signedIn());
        QCOMPARE(r->notified.size(), 0);

        const auto second = await(r->session.verifyMfa(*first.mfaToken, " 123456 "));
        QVERIFY(second.ok);
        QCOMPARE(m_server->last().json(), QJsonObject({{"mfa_token", "m-1"}, {"code", "123456"}}));
        QCOMPARE(r->session.usernameText(), QString("asha"));
        QCOMPARE(r->notified.size(), 1);
    }

    // Only JSON true asks for a code; with 1, 1.0 or the string "true", the token and user in the
    // same body sign in directly.
    void onlyExactlyTrueAsksForACode_data()
    {
        QTest::addColumn<QByteArray>("flag");
        QTest::addColumn<bool>("asked");
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("one") << QByteArray("1") << false;
        QTest::newRow("whole fraction") << QByteArray("1.0") << false;
        QTest::newRow("text") << QByteArray("\"true\"") << false;
    }
    void onlyExactlyTrueAsksForACode()
    {
        QFETCH(QByteArray, flag);
        QFETCH(bool, asked);
        const QByteArray body = "{\"mfa_required\":" + flag
            + ",\"mfa_token\":\"m-1\",\"token\":\"t-1\",\"user\":{\"username\":\"asha\"}}";
        m_server->on("POST", "/api/v1/auth/login", {200, body, "application/json", 0, {}});
        auto r = run();
        const auto result = await(r->session.login("asha", "pw"));
        QCOMPARE(result.ok, !asked);
        QCOMPARE(result.mfaToken, asked ? std::optional<QString>("m-1") : std::nullopt);
        QCOMPARE(r->session.signedIn(), !asked);
    }

    void failedSignInSteps_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("error");
        QTest::newRow("refused") << 401 << QJsonObject{{"error", "Wrong username or password."}}
                                 << "Wrong username or password.";
        // Without an error field the message falls back to the status, so a 500 gives "Something
        // went wrong (500)."
        QTest::newRow("bare 500") << 500 << QJsonObject{} << "Something went wrong (500).";
        QTest::newRow("code asked without token") << 200 << QJsonObject{{"mfa_required", true}} << couldNotReach;
        QTest::newRow("grant without user") << 200 << QJsonObject{{"token", "t"}} << couldNotReach;
        QTest::newRow("user name of the wrong kind") << 200
                                                     << QJsonObject{{"token", "t"}, {"user", QJsonObject{{"username", 5}}}}
                                                     << couldNotReach;
    }
    void failedSignInSteps()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, reply);
        QFETCH(QString, error);
        m_server->onJson("POST", "/api/v1/auth/login", status, reply);
        auto r = run();
        const auto result = await(r->session.login("demo", "pw"));
        QVERIFY(!result.ok);
        QCOMPARE(result.error, std::optional<QString>(error));
        QVERIFY(!r->session.signedIn());
        QCOMPARE(r->notified.size(), 0);
        // A failed sign-in stores nothing and fires no change.
        QVERIFY(!m_secrets->secret);
        QVERIFY(!m_store->value(Session::userKey));
    }

    void signInWhileOffline()
    {
        QString origin;
        {
            FakeServer gone;
            origin = gone.origin();
        }
        auto r = run(origin);
        QCOMPARE(await(r->session.login("demo", "pw")).error, std::optional<QString>(couldNotReach));
    }

    void signInWithoutSecretStorageStaysSignedInForTheRun()
    {
        // If storing the secret fails at sign-in, the run still signs in and notifies once.
        m_secrets->broken = true;
        m_server->onJson("POST", "/api/v1/auth/login", 200, grant("t-3", "demo"));
        auto r = run();
        QVERIFY(await(r->session.login("demo", "pw")).ok);
        QVERIFY(r->session.signedIn());
        QCOMPARE(r->notified.size(), 1);
    }

    void expiredTwiceSignsOutOnce()
    {
        m_server->onJson("POST", "/api/v1/auth/login", 200, grant("t", "demo"));
        auto r = run();
        await(r->session.login("demo", "pw"));
        r->notified.clear();
        // Two expiries in a row give one change; QTRY allows the sign-out to finish
        // asynchronously.
        r->session.expired();
        r->session.expired();
        QTRY_COMPARE(r->notified.size(), 1);
        QVERIFY(!r->session.signedIn());
        QVERIFY(!m_secrets->secret);
    }

    void signOutNeverDependsOnTheServer_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("accepted") << 200;
        QTest::newRow("refused") << 500;
    }
    void signOutNeverDependsOnTheServer()
    {
        QFETCH(int, status);
        m_server->onJson("POST", "/api/v1/auth/login", 200, grant("t", "demo"));
        m_server->onJson("POST", "/api/v1/auth/logout", status, {});
        auto r = run();
        await(r->session.login("demo", "pw"));
        await(r->session.logout());
        // Logout posts {} with the current cookie and signs out locally whether the server answers
        // 200 or 500.
        QCOMPARE(m_server->last().path, QString("/api/v1/auth/logout"));
        QCOMPARE(m_server->last().header("cookie"), QByteArray("vonu_session=t"));
        QCOMPARE(m_server->last().body, QByteArray("{}"));
        QVERIFY(!r->session.signedIn());
        QVERIFY(!m_store->value(Session::userKey));
    }

    void signOutWhileOffline()
    {
        m_store->setValue(Session::userKey, "demo");
        m_secrets->secret = "tok";
        QString origin;
        {
            FakeServer gone;
            origin = gone.origin();
        }
        auto r = run(origin);
        await(r->session.init());
        // Sign-out still clears the stored secret when the server cannot be reached.
        await(r->session.logout());
        QVERIFY(!r->session.signedIn());
        QVERIFY(!m_secrets->secret);
    }
};

QTEST_GUILESS_MAIN(SessionTest)
#include "session_test.moc"
