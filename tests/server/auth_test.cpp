// Sign-in endpoints through HTTP against the real server binary.
#include "server_harness.h"

#include <openssl/sha.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

using namespace lumbrel::test;

namespace {

// One server process is shared by every test in the suite, started before the first and stopped
// after the last, so sessions, spent codes and wrong-attempt counts carry over from test to test.
class Auth : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new ServerProcess(); }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    static ServerProcess *server;

    static Reply login(const std::string &user, const std::string &password)
    {
        return server->postJson("/api/v1/auth/login", Json{{"username", user}, {"password", password}});
    }
    // Each call starts a new challenge for asha, who has a second step; an empty string comes back
    // when the reply holds no mfa_token, and the EXPECT lines do not stop the caller.
    static std::string ashaChallenge()
    {
        auto r = login("asha", "lumbrel-demo");
        EXPECT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(r.json.value("mfa_required", false), true) << r.body;
        EXPECT_FALSE(r.json.contains("token")) << "a token before the second step";
        return r.json.value("mfa_token", "");
    }
    static Reply mfa(const std::string &token, const std::string &code)
    {
        return server->postJson("/api/v1/auth/mfa", Json{{"mfa_token", token}, {"code", code}});
    }
    // The content type is checked by prefix, so a type with a charset parameter passes. An ASSERT
    // failure leaves only this helper, not the calling test. An empty text skips the check of the
    // exact message.
    static void expectError(const Reply &r, int status, const std::string &text = {})
    {
        EXPECT_EQ(r.status, status) << r.body;
        EXPECT_EQ(r.contentType.rfind("application/json", 0), 0u) << r.contentType;
        ASSERT_TRUE(r.json.is_object()) << r.body;
        ASSERT_TRUE(r.json["error"].is_string()) << r.body;
        EXPECT_FALSE(r.json["error"].get<std::string>().empty());
        if (!text.empty())
            EXPECT_EQ(r.json["error"], text);
    }
    // Checks only the token's length, 43, the same length these tests expect of challenge tokens.
    static void expectGrant(const Reply &r, const std::string &user)
    {
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(r.contentType.rfind("application/json", 0), 0u) << r.contentType;
        EXPECT_EQ(r.json["cookie"], "vonu_session");
        EXPECT_EQ(r.json["user"]["username"], user);
        ASSERT_TRUE(r.json["token"].is_string());
        EXPECT_EQ(r.json["token"].get<std::string>().size(), 43u);
    }
    // Reads the whole file as raw bytes, so a search finds a string wherever it lies inside the
    // database pages.
    static std::string fileBytes(const std::filesystem::path &p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};
ServerProcess *Auth::server = nullptr;

// Rows are looked up by this text, so it has to match the stored token_hash exactly: lowercase,
// two digits per byte, 64 characters in all.
std::string sha256Hex(const std::string &s)
{
    unsigned char h[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char *>(s.data()), s.size(), h);
    std::string out;
    // Two hex digits plus the terminating zero.
    char b[3];
    for (auto c : h) {
        std::snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}

} // namespace

TEST_F(Auth, PasswordSignInGrantsASessionThatMeRecognises)
{
    auto r = login("demo", "lumbrel-demo");
    expectGrant(r, "demo");
    const std::string token = r.json["token"];

    // The token travels as the second argument, the same way the later tests pass a session to a
    // request.
    auto me = server->get("/api/v1/auth/me", token);
    ASSERT_EQ(me.status, 200) << me.body;
    EXPECT_EQ(me.json["user"]["username"], "demo");

    // Surrounding spaces and letter case of the name do not matter; the reply has the stored form.
    expectGrant(login("  DEMO ", "lumbrel-demo"), "demo");
}

TEST_F(Auth, WrongCredentialsAreRefusedWithOneText)
{
    struct Row {
        const char *user, *password;
    };
    // Password case and a trailing space both matter, unlike the name's; an unknown name and
    // asha's wrong password get the same text as a wrong password for demo.
    for (auto row : {Row{"demo", "wrong"}, Row{"demo", "LUMBREL-DEMO"}, Row{"demo", "lumbrel-demo "},
                     Row{"nobody", "lumbrel-demo"}, Row{"asha", "nope"}}) {
        SCOPED_TRACE(std::string(row.user) + "/" + row.password);
        auto r = login(row.user, row.password);
        expectError(r, 401, "Wrong username or password.");
        EXPECT_FALSE(r.json.contains("token"));
        EXPECT_FALSE(r.json.contains("mfa_token"));
    }
}

TEST_F(Auth, MalformedBodiesAreRefusedWith400Json)
{
    // Covers an empty body, text that is not JSON, JSON that is not an object, a cut-off object, a
    // field of the wrong type, a missing field and an empty name.
    const std::vector<std::string> bodies = {
        "", "not json", "[]", "\"demo\"", "{\"username\": \"demo\"", "{\"username\": 5, \"password\": \"x\"}",
        "{\"username\": \"demo\"}", "{\"password\": \"lumbrel-demo\"}", "{\"username\": \"\", \"password\": \"x\"}",
    };
    for (const auto &b : bodies) {
        SCOPED_TRACE(b);
        expectError(server->postJson("/api/v1/auth/login", b), 400);
    }
    for (const auto &b : std::vector<std::string>{"", "{}", "[1]", "{\"mfa_token\": \"x\"}",
                                                  "{\"mfa_token\": 1, \"code\": \"123456\"}"}) {
        SCOPED_TRACE(b);
        expectError(server->postJson("/api/v1/auth/mfa", b), 400);
    }
}

TEST_F(Auth, SecondStepAcceptsTheCurrentCodeOnceAndTheChallengeOnce)
{
    const std::string challenge = ashaChallenge();
    ASSERT_EQ(challenge.size(), 43u);

    // A code from far outside the accepted window is wrong.
    std::string stale = totpNow(kAshaSecret, -20);
    // Should the code at offset -20 happen to equal one at offsets -1, 0 or 1, the check would
    // prove nothing, so it is swapped for a string that cannot be a code.
    if (stale == totpNow(kAshaSecret, -1) || stale == totpNow(kAshaSecret, 0) || stale == totpNow(kAshaSecret, 1))
        stale = "999999x";
    expectError(mfa(challenge, stale), 401, "That code is not right.");

    // Spaces around the code are accepted.
    auto ok = mfa(challenge, " " + totpNow(kAshaSecret) + " ");
    expectGrant(ok, "asha");
    auto me = server->get("/api/v1/auth/me", ok.json["token"]);
    EXPECT_EQ(me.json["user"]["username"], "asha");

    // The challenge was spent; a new challenge with the same code is a replay.
    auto again = mfa(challenge, totpNow(kAshaSecret));
    // A spent challenge answers with the mfa_expired code, not the wrong-code text.
    expectError(again, 401);
    EXPECT_EQ(again.json["code"], "mfa_expired");
    // A fresh challenge does not make an already used code valid again.
    auto replay = mfa(ashaChallenge(), totpNow(kAshaSecret));
    expectError(replay, 401);
    EXPECT_FALSE(replay.json.contains("token"));
}

TEST_F(Auth, BackupCodeWorksOnceInAnyLayout)
{
    expectGrant(mfa(ashaChallenge(), "7302-5519"), "asha");
    // A backup code works once, and the same digits without the dash count as that spent code, not
    // a new one; a space instead of the dash is accepted for another code.
    expectError(mfa(ashaChallenge(), "7302-5519"), 401, "That code is not right.");
    expectError(mfa(ashaChallenge(), "73025519"), 401, "That code is not right.");
    expectGrant(mfa(ashaChallenge(), "6048 9127"), "asha");
}

TEST_F(Auth, ExpiredUnknownOrOverusedChallengesAreRefusedWithTheirOwnText)
{
    // A token of the right length that the server never issued.
    auto unknown = mfa("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", totpNow(kAshaSecret));
    expectError(unknown, 401);
    EXPECT_EQ(unknown.json["code"], "mfa_expired");
    EXPECT_NE(unknown.json["error"], "That code is not right.");

    const std::string old = ashaChallenge();
    // Expires the challenge by setting its expiry to zero in the database, which finds it by the
    // token's hash, instead of waiting.
    sqlRows(server->dbPath(), "UPDATE mfa_challenges SET expires_at = 0 WHERE token_hash = '" + sha256Hex(old) + "'");
    auto expired = mfa(old, "3375-0462");
    expectError(expired, 401);
    EXPECT_EQ(expired.json["code"], "mfa_expired");
    // The backup code was not spent on the expired challenge.
    expectGrant(mfa(ashaChallenge(), "3375-0462"), "asha");

    const std::string guessed = ashaChallenge();
    // Five wrong codes use up the challenge: the sixth try answers mfa_expired, whatever code it
    // carries.
    for (int i = 0; i < 5; ++i)
        expectError(mfa(guessed, "0000-0000"), 401, "That code is not right.");
    auto locked = mfa(guessed, "9216-4083");
    EXPECT_EQ(locked.json["code"], "mfa_expired") << locked.body;
}

TEST_F(Auth, MeNeedsAKnownSessionCookie)
{
    const std::string token = server->signIn("demo");
    struct Row {
        std::string cookie;
        int status;
    };
    // The rows cover no cookie, an unknown token of the right length, a short value, the wrong
    // cookie name, a token whose last character was changed, the exact cookie, the cookie among
    // others and a quoted value.
    const std::vector<Row> rows = {
        {"", 401},
        {"vonu_session=" + std::string(43, 'A'), 401},
        {"vonu_session=short", 401},
        {"other=" + token, 401},
        {"vonu_session=" + token.substr(0, 42) + "B", 401},
        {"vonu_session=" + token, 200},
        {"theme=dark; vonu_session=" + token + "; lang=hi", 200},
        {"vonu_session=\"" + token + "\"", 200},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.cookie);
        httplib::Headers h;
        if (!row.cookie.empty())
            h.emplace("Cookie", row.cookie);
        // An empty token argument leaves the Cookie header as the only way the session can reach
        // the server.
        auto r = server->get("/api/v1/auth/me", "", h);
        if (row.status == 200)
            EXPECT_EQ(r.json["user"]["username"], "demo") << r.body;
        else
            expectError(r, 401, "Not signed in.");
        EXPECT_EQ(r.status, row.status);
    }
}

TEST_F(Auth, LogoutEndsOnlyThatSession)
{
    const std::string a = server->signIn("demo");
    const std::string b = server->signIn("demo");
    // Two sessions of one user: ending a must leave b working, and a logout with no session still
    // answers 200 with an empty object.
    auto out = server->postJson("/api/v1/auth/logout", Json::object(), a);
    EXPECT_EQ(out.status, 200);
    EXPECT_EQ(out.json, Json::object());
    expectError(server->get("/api/v1/auth/me", a), 401, "Not signed in.");
    EXPECT_EQ(server->get("/api/v1/auth/me", b).status, 200);

    auto anonymous = server->postJson("/api/v1/auth/logout", Json::object());
    EXPECT_EQ(anonymous.status, 200);
    EXPECT_EQ(anonymous.json, Json::object());
}

TEST_F(Auth, TokensAreStoredOnlyAsHashes)
{
    const std::string token = server->signIn("demo");
    const std::string challenge = ashaChallenge();
    auto rows = sqlRows(server->dbPath(), "SELECT token_hash FROM sessions");
    bool found = false;
    for (const auto &row : rows)
        found = found || row[0] == sha256Hex(token);
    EXPECT_TRUE(found) << "no session row holds the token's hash";
    EXPECT_EQ(sqlRows(server->dbPath(), "SELECT 1 FROM mfa_challenges WHERE token_hash = '" + sha256Hex(challenge) + "'").size(), 1u);

    // Both the database file and its write-ahead log are searched, since SQLite may keep recent
    // writes in the log until a checkpoint; a file that does not exist is skipped.
    for (const char *suffix : {"", "-wal"}) {
        auto path = server->dbPath().string() + suffix;
        if (!std::filesystem::exists(path))
            continue;
        const std::string bytes = fileBytes(path);
        EXPECT_EQ(bytes.find(token), std::string::npos) << path << " holds a raw session token";
        EXPECT_EQ(bytes.find(challenge), std::string::npos) << path << " holds a raw code-step token";
        EXPECT_EQ(bytes.find("lumbrel-demo"), std::string::npos) << path << " holds a raw password";
        // This backup code was spent earlier in the suite and still must not appear in raw form.
        EXPECT_EQ(bytes.find("6048-9127"), std::string::npos) << path << " holds a raw backup code";
    }
    auto hashes = sqlRows(server->dbPath(), "SELECT password_hash FROM users WHERE username = 'demo'");
    ASSERT_EQ(hashes.size(), 1u);
    // The stored password starts with the argon2id prefix.
    EXPECT_EQ(hashes[0][0].rfind("$argon2id$", 0), 0u);
}

TEST_F(Auth, UnknownPathsAnswer404Json)
{
    for (const char *path : {"/nope", "/api/v1/auth/whoami", "/api/v1/"}) {
        SCOPED_TRACE(path);
        expectError(server->get(path), 404);
    }
    expectError(server->postJson("/api/v1/auth/nothing", Json::object()), 404);
}

TEST(ServerStart, SchemaIsVersionedWalAndSeedingTwiceChangesNothing)
{
    // The name joins the test run's random seed and the current time, so runs do not share a
    // folder.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("lumbrel-seed-twice-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                      "-" + std::to_string(std::time(nullptr)));
    std::filesystem::create_directories(dir);
    std::vector<std::vector<std::string>> before;
    auto snapshot = "SELECT username, display, bio, password_hash, totp_secret FROM users ORDER BY id";
    {
        // Each server lives in its own scope, so the first stops before the second starts on the
        // same folder.
        ServerProcess first({"--seed", "demo"}, dir);
        before = sqlRows(first.dbPath(), snapshot);
        EXPECT_GE(before.size(), 8u);
        // A positive user_version shows the schema carries a version; journal_mode reports wal.
        EXPECT_GT(std::stoi(sqlRows(first.dbPath(), "PRAGMA user_version")[0][0]), 0);
        EXPECT_EQ(sqlRows(first.dbPath(), "PRAGMA journal_mode")[0][0], "wal");
    }
    {
        ServerProcess second({"--seed", "demo"}, dir);
        EXPECT_EQ(sqlRows(second.dbPath(), snapshot), before);
        EXPECT_EQ(second.signIn("demo").size(), 43u);
    }
    std::filesystem::remove_all(dir);
}

TEST(ServerStart, TotpOptionPrintsTheCurrentCode)
{
    // The binary's path is single-quoted for the shell that popen runs.
    std::string cmd = std::string("'") + LUMBREL_SERVER_BIN_FOR_TESTS + "' --totp " + kAshaSecret;
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[64] = {};
    ASSERT_NE(fgets(buf, sizeof buf, p), nullptr);
    EXPECT_EQ(pclose(p), 0);
    std::string code(buf);
    code = code.substr(0, code.find('\n'));
    // The previous code is accepted too, since the time step may roll over between the server
    // printing it and the test working it out.
    EXPECT_TRUE(code == totpNow(kAshaSecret) || code == totpNow(kAshaSecret, -1)) << code;
}

TEST(ServerStart, RepeatedWrongPasswordsPauseThatNameOnly)
{
    ServerProcess server;
    auto login = [&](const std::string &user, const std::string &password) {
        return server.postJson("/api/v1/auth/login", Json{{"username", user}, {"password", password}});
    };
    // Ten wrong passwords for one name; the right password afterwards, under another letter case,
    // is still paused, so the pause follows the name whatever its case.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(login("ravi", "guess" + std::to_string(i)).status, 401);
    auto paused = login("RAVI", "lumbrel-demo");
    EXPECT_EQ(paused.status, 429) << paused.body;
    EXPECT_EQ(paused.json["code"], "rate_limited");
    EXPECT_FALSE(paused.json.contains("token"));
    EXPECT_EQ(login("meera", "lumbrel-demo").status, 200) << "other names are not affected";
}

namespace {

// Sends every request at once from its own thread; the replies' statuses, counted.
std::map<int, int> statusesOfParallel(const ServerProcess &server, const std::vector<Json> &bodies,
                                      const std::string &path)
{
    // Guards counts, which every thread writes.
    std::mutex mu;
    std::map<int, int> counts;
    std::vector<std::thread> threads;
    for (const auto &body : bodies)
        threads.emplace_back([&, body] {
            auto r = server.postJson(path, body);
            std::lock_guard lk(mu);
            ++counts[r.status];
            if (r.status == 429)
                EXPECT_TRUE(r.json.is_object() && r.json["error"].is_string()) << r.body;
        });
    for (auto &t : threads)
        t.join();
    return counts;
}

} // namespace

TEST(ServerStart, ParallelWrongPasswordsForOneNameAreCheckedNoMoreThanTheLimit)
{
    ServerProcess server;
    std::vector<Json> guesses;
    for (int i = 0; i < 50; ++i)
        guesses.push_back(Json{{"username", "ravi"}, {"password", "guess" + std::to_string(i)}});
    auto counts = statusesOfParallel(server, guesses, "/api/v1/auth/login");
    // The limit must hold under concurrency, and every request must get either 401 or 429.
    EXPECT_LE(counts[401], 10) << "wrong passwords checked past the limit";
    EXPECT_EQ(counts[401] + counts[429], 50);
    // The right password is paused too once the limit is reached.
    EXPECT_EQ(server.postJson("/api/v1/auth/login", Json{{"username", "ravi"}, {"password", "lumbrel-demo"}}).status, 429);
}

TEST(ServerStart, WrongPasswordsFromOneAddressPauseItForEveryName)
{
    ServerProcess server;
    auto login = [&](const std::string &user, const std::string &password) {
        return server.postJson("/api/v1/auth/login", Json{{"username", user}, {"password", password}});
    };
    // A right password takes nothing from the address's allowance.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(login("meera", "lumbrel-demo").status, 200);
    // Thirty names with one wrong password each never reach a name's limit of ten, so the pause
    // that follows can only come from the address's count.
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(login("someone" + std::to_string(i), "guess").status, 401);
    auto paused = login("meera", "lumbrel-demo");
    EXPECT_EQ(paused.status, 429) << paused.body;
    EXPECT_EQ(paused.json["code"], "rate_limited");
}

TEST(ServerStart, WrongCodesAddUpAcrossSignInsUntilTheCodeStepPauses)
{
    ServerProcess server;
    auto challenge = [&] {
        auto r = server.postJson("/api/v1/auth/login", Json{{"username", "asha"}, {"password", "lumbrel-demo"}});
        return r.json.value("mfa_token", "");
    };
    auto code = [&](const std::string &token, const std::string &value) {
        return server.postJson("/api/v1/auth/mfa", Json{{"mfa_token", token}, {"code", value}});
    };
    // A right code forgives the wrong ones before it.
    EXPECT_EQ(code(challenge(), "0000-0000").status, 401);
    EXPECT_EQ(code(challenge(), "4821-7730").status, 200);
    // Each sign-in gets a fresh challenge with room for five codes; the member does not.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(code(challenge(), "0000-000" + std::to_string(i)).status, 401);
    // Three wrong codes on separate challenges plus two on this one make five in all, though no
    // single challenge reaches five, so the pause below comes from the member's count.
    const std::string second = challenge();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(code(second, "1111-111" + std::to_string(i)).status, 401);
    auto paused = code(challenge(), "1593-2864");
    EXPECT_EQ(paused.status, 429) << paused.body;
    EXPECT_EQ(paused.json["code"], "rate_limited");
    EXPECT_FALSE(paused.json.contains("token"));
    // The backup code was not spent while the step was paused.
    EXPECT_EQ(sqlRows(server.dbPath(), "SELECT COUNT(*) FROM backup_codes WHERE used_at IS NULL")[0][0], "5");
}
