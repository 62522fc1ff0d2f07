// The server's building blocks checked against published vectors and edge cases.
#include "app.h"
#include "crypto.h"
#include "db.h"
#include "http.h"
#include "ratelimit.h"
#include "social.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <thread>

using namespace lumbrel;

// Runs once at static initialisation; the tests that hash passwords assert on this result before
// relying on it.
static const bool kSodiumReady = cryptoInit();

TEST(Totp, MatchesRfc6238Sha1Vectors)
{
    const std::string ascii = "12345678901234567890";
    const std::vector<uint8_t> key(ascii.begin(), ascii.end());
    struct Row {
        int64_t time;
        uint32_t code;
    };
    for (auto row : {Row{59, 94287082}, Row{1111111109, 7081804}, Row{1111111111, 14050471},
                     Row{1234567890, 89005924}, Row{2000000000, 69279037}, Row{20000000000, 65353130}}) {
        SCOPED_TRACE(row.time);
        // Codes are compared as integers, so 7081804 stands for the eight digits 07081804; the
        // last row's time is above 2^32, so the step must be computed in 64 bits.
        EXPECT_EQ(hotp(key, totpStep(row.time), 8), row.code);
    }
}

TEST(Totp, SixDigitCodeFromBase32SecretIsZeroPadded)
{
    // Base32 of "12345678901234567890"; at t=1111111109 the 8-digit value is 07081804.
    const char *secret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
    // The six-digit code is the low six digits of the eight-digit one: 94287082 at t=59 gives
    // 287082.
    EXPECT_EQ(totpCode(secret, 59), "287082");
    EXPECT_EQ(totpCode(secret, 1111111109), "081804");
    // Lowercase Base32 must decode like uppercase.
    EXPECT_EQ(totpCode("gezdgnbvgy3tqojqgezdgnbvgy3tqojq", 59), "287082");
    // '1' is outside the Base32 alphabet, so decoding fails and no code is produced.
    EXPECT_FALSE(totpCode("GEZ1", 59).has_value());
    EXPECT_FALSE(totpCode("", 59).has_value());
}

TEST(Base32, DecodesAndRefusesForeignCharacters)
{
    // '=' padding is accepted and stripped, giving exactly six bytes.
    EXPECT_EQ(base32Decode("MZXW6YTBOI======"), (std::vector<uint8_t>{'f', 'o', 'o', 'b', 'a', 'r'}));
    // Digits 1 and 8 lie outside 2–7, '!' is punctuation, and empty input is refused as well.
    for (const char *bad : {"MZXW1", "MZXW8", "MZ!W", ""})
        EXPECT_FALSE(base32Decode(bad).has_value()) << bad;
}

TEST(Tokens, AreUrlSafeRandomAndRecognised)
{
    auto a = randomToken(), b = randomToken();
    EXPECT_EQ(a.size(), 43u);
    EXPECT_NE(a, b);
    EXPECT_TRUE(looksLikeToken(a));
    EXPECT_EQ(a.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    // One character short must fail; the next two keep the full length but end in '+' or ';', so
    // both length and alphabet are checked.
    EXPECT_FALSE(looksLikeToken(a.substr(1)));
    EXPECT_FALSE(looksLikeToken(a.substr(1) + "+"));
    EXPECT_FALSE(looksLikeToken(a.substr(1) + ";"));
    // sha256Hex gives lowercase hex, checked against a fixed digest of "abc".
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Passwords, AreArgon2idAndVerify)
{
    ASSERT_TRUE(kSodiumReady);
    auto h = hashPassword("correct horse");
    EXPECT_EQ(h.rfind("$argon2id$", 0), 0u) << h;
    EXPECT_NE(h, hashPassword("correct horse")); // salted
    EXPECT_TRUE(verifyPassword(h, "correct horse"));
    // A single trailing space must already make verification fail.
    EXPECT_FALSE(verifyPassword(h, "correct horse "));
    EXPECT_FALSE(verifyPassword(h, ""));
}

TEST(Codes, NormaliseIgnoresCaseSpacesAndDashes)
{
    EXPECT_EQ(normalizeCode(" 4821-7730 "), "48217730");
    EXPECT_EQ(normalizeCode("AB cd-EF"), "abcdef");
}

TEST(Cookies, FindsTheNamedCookieAmongOthers)
{
    struct Row {
        std::vector<std::string> headers;
        std::vector<std::string> want;
    };
    const std::vector<Row> rows = {
        {{"vonu_session=abc"}, {"abc"}},
        {{"a=1; vonu_session=abc; b=2"}, {"abc"}},
        {{"a=1;vonu_session=abc"}, {"abc"}},
        {{" vonu_session = \"abc\" "}, {"abc"}},
        {{"xvonu_session=abc; vonu_sessionx=def"}, {}},
        {{"vonu_session"}, {}},
        {{"a=1", "vonu_session=one; vonu_session=two"}, {"one", "two"}},
        {{"vonu_session=a=b"}, {"a=b"}},
        {{""}, {}},
    };
    for (const auto &row : rows) {
        httplib::Request req;
        for (const auto &h : row.headers)
            req.headers.emplace("Cookie", h);
        // Several Cookie headers go into the request's multimap, so values are gathered from every
        // header and repeated pair in order; only the first '=' splits name from value, and names
        // must match exactly.
        EXPECT_EQ(cookieValues(req, "vonu_session"), row.want) << (row.headers.empty() ? "" : row.headers[0]);
    }
}

TEST(Times, AreUtcIsoWithZ)
{
    EXPECT_EQ(isoTime(0), "1970-01-01T00:00:00Z");
    // Output is UTC whatever the machine's time zone.
    EXPECT_EQ(isoTime(1709287200), "2024-03-01T10:00:00Z");
}

TEST(RateLimits, AFloodOfNewKeysKeepsTheKeysInPlay)
{
    // Three requests are allowed per key; "victim" spends all three before the flood starts.
    RateLimiter limiter(3, 60);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(limiter.allow("victim"));
    // More distinct keys than are kept: the ones left alone longest go, the
    // key asked about all along stays at its limit.
    for (size_t i = 0; i < RateLimiter::kMaxKeys + RateLimiter::kMaxKeys / 2; ++i) {
        limiter.allow("flood" + std::to_string(i));
        // Asking about "victim" every thousand keys keeps it among the recently used, so eviction
        // of the least recent never reaches it and its spent allowance is never reset.
        if (i % 1000 == 0)
            ASSERT_FALSE(limiter.allow("victim")) << "forgotten after " << i << " other keys";
    }
    EXPECT_FALSE(limiter.allow("victim"));
    // flood0 was the first flood key and untouched since, so it has been evicted and gets a fresh
    // allowance.
    EXPECT_TRUE(limiter.allow("flood0")) << "the oldest keys make room";
}

TEST(RateLimits, PasswordChecksRunNoMoreThanTheirSlotsAtOnce)
{
    ASSERT_TRUE(kSodiumReady);
    std::random_device rd;
    // A random directory per run keeps concurrent runs from sharing one database.
    const auto dir = std::filesystem::temp_directory_path() / ("lumbrel-gate-" + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    Config cfg;
    cfg.dbPath = (dir / "db").string();
    cfg.mediaDir = (dir / "media").string();
    cfg.passwordCheckSlots = 2;
    App app(cfg);
    app.migrate();
    // The library listens with a backlog of 5; twenty clients at once would
    // see some connections dropped, as the real server's start-up avoids.
    struct Server : httplib::Server {
        // svr_sock_ is the base server's listening socket; listen on it again sets a backlog of
        // 64, so this must follow bind_to_any_port.
        void deepenBacklog() { ::listen(svr_sock_, 64); }
    } server;
    // Thirty-two workers let all twenty requests be handled at once, so the contention falls on
    // the two password slots and not on the pool.
    server.new_task_queue = [] { return new httplib::ThreadPool(32); };
    app.install(server);
    const int port = server.bind_to_any_port("127.0.0.1");
    server.deepenBacklog();
    // listen_after_bind blocks until server.stop(), so it runs on its own thread.
    std::thread serving([&] { server.listen_after_bind(); });

    // Unknown names cost a full check too, so that they answer no faster.
    std::vector<std::thread> logins;
    std::mutex mu;
    std::multiset<std::string> answers;
    for (int i = 0; i < 20; ++i)
        logins.emplace_back([&, i] {
            httplib::Client client("127.0.0.1", port);
            // A long read timeout keeps requests queued behind the two slots from turning into
            // transport errors on a busy machine.
            client.set_read_timeout(60, 0);
            auto r = client.Post("/api/v1/auth/login",
                                 Json{{"username", "nobody" + std::to_string(i)}, {"password", "x"}}.dump(),
                                 "application/json");
            std::lock_guard lk(mu);
            // A failed request records its error name instead of a status, so it shows in the
            // printed set and breaks the count below.
            answers.insert(r ? std::to_string(r->status) : httplib::to_string(r.error()));
        });
    for (auto &t : logins)
        t.join();
    server.stop();
    serving.join();
    // Every one of the twenty answers must be a refusal or a rate limit; no request may fail at
    // the transport.
    EXPECT_EQ(answers.count("401") + answers.count("429"), 20u) << ::testing::PrintToString(answers);
    EXPECT_GE(app.passwordChecks().peak(), 1u);
    // At least one check ran, and no more than the two configured slots were ever busy together.
    EXPECT_LE(app.passwordChecks().peak(), 2u);
    std::filesystem::remove_all(dir);
}

TEST(Programs, AreKilledPastTheirTimeLimit)
{
    using namespace std::chrono;
    EXPECT_TRUE(lumbrel::runProgram({"true"}, seconds(30)));
    EXPECT_FALSE(lumbrel::runProgram({"false"}, seconds(30)));
    const auto start = steady_clock::now();
    // The program would run for 60 seconds; a false result well inside 30 shows it was killed at
    // the limit instead of awaited.
    EXPECT_FALSE(lumbrel::runProgram({"sleep", "60"}, milliseconds(300)));
    EXPECT_LT(steady_clock::now() - start, seconds(30)) << "a hung program must not hold its caller";
}

TEST(Statements, KeptOnesStartCleanAndNestedUsesOfOneTextStayApart)
{
    const auto path = std::filesystem::temp_directory_path() / ("lumbrel-units-" + std::to_string(getpid()) + ".db");
    {
        Db db(path.string());
        db.execConst("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1), (2), (3)");
        const char *sql = "SELECT x FROM t WHERE x >= ? ORDER BY x";
        // The same text inside its own loop: the outer rows must go on undisturbed.
        std::vector<int64_t> outer;
        int inner = 0;
        // The same text is prepared again while this statement is still stepping, so a kept
        // statement must not be handed out twice at once.
        auto st = db.prep(sql);
        st.bind(int64_t(1));
        while (st.step()) {
            outer.push_back(st.i64(0));
            auto again = db.prep(sql);
            again.bind(st.i64(0));
            while (again.step())
                ++inner;
        }
        EXPECT_EQ(outer, (std::vector<int64_t>{1, 2, 3}));
        // x >= 1 yields 3 rows, x >= 2 yields 2 and x >= 3 yields 1, so the inner loops total 6.
        EXPECT_EQ(inner, 3 + 2 + 1);
        // A statement used before starts again from its first row, without the old values.
        {
            auto first = db.prep("SELECT ?");
            first.bind(int64_t(5));
            ASSERT_TRUE(first.step());
        }
        auto second = db.prep("SELECT ?");
        // No value is bound this time, so the parameter must read as NULL rather than the 5 bound
        // above.
        ASSERT_TRUE(second.step());
        EXPECT_TRUE(second.isNull(0));
    }
    std::filesystem::remove(path);
}
