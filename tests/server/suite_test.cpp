// Help centre, placements, the catalogue with its signed releases, content files and web pages.
#include "server_harness.h"

#include <openssl/sha.h>
#include <sodium.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <map>
#include <filesystem>
#include <fstream>
#include <set>

using namespace lumbrel::test;

namespace {

// The servers here sign with the demo key unless a test names another.
const bool kDemoKeyInUse = (unsetenv("LUMBREL_RELEASE_KEY"), true);

// Every TEST_F case below shares one server process, started once before the first of them and
// stopped after the last, so these cases see each other's stored data and request counts. Cases
// that need their own flags, environment or fresh counters build a ServerProcess of their own. The
// release-key variable is cleared during static initialisation, before any test runs, so this
// server signs with the demo key.
class Suite : public ::testing::Test {
protected:
    // No extra command-line flags, so no release key file, Linux release or public origin is
    // configured, which the catalogue and link checks below rely on.
    static void SetUpTestSuite() { server = new ServerProcess(std::vector<std::string>{}); }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    // Created with new in SetUpTestSuite and deleted in TearDownTestSuite, which also resets it to
    // null.
    static ServerProcess *server;
};
ServerProcess *Suite::server = nullptr;

// Formats a SHA-256 digest as 64 lowercase hex characters, two per byte, the form the catalogue's
// sha256 field must match.
std::string sha256Hex(const std::string &s)
{
    unsigned char h[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char *>(s.data()), s.size(), h);
    std::string out;
    // Room for two hex digits and the NUL that snprintf writes; because of the 02 width, a byte
    // 0x0a becomes "0a", never "a".
    char b[3];
    for (auto c : h) {
        std::snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}

} // namespace

TEST_F(Suite, HelpTopicsAndAnswersCiteTheirSources)
{
    // At least six topics, each with id, title, summary and purpose as strings; an app id the
    // server does not know yields 404.
    auto topics = server->get("/api/v1/help/app/lumbrel");
    ASSERT_EQ(topics.status, 200);
    ASSERT_GE(topics.json["topics"].size(), 6u);
    for (const auto &t : topics.json["topics"])
        for (const char *k : {"id", "title", "summary", "purpose"})
            EXPECT_TRUE(t[k].is_string()) << k;
    EXPECT_EQ(server->get("/api/v1/help/app/other").status, 404);

    // A question containing a topic keyword is answered with text containing "block" and lists the
    // matching topic first among its sources.
    auto a = server->postJson("/api/v1/help/ask", Json{{"app", "lumbrel"}, {"question", "How do I block someone?"}, {"lang", "en"}});
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_NE(a.json["answer"].get<std::string>().find("block"), std::string::npos) << a.body;
    ASSERT_FALSE(a.json["sources"].empty());
    EXPECT_EQ(a.json["sources"][0]["id"], "lumbrel-safety");
    // Words that match no topic still get 200 but an empty source list. A question of only spaces
    // is refused with 400, and an unknown app gets 404 with an error string.
    auto none = server->postJson("/api/v1/help/ask", Json{{"app", "lumbrel"}, {"question", "qwxz vvvv"}});
    EXPECT_EQ(none.status, 200);
    EXPECT_TRUE(none.json["sources"].empty());
    EXPECT_EQ(server->postJson("/api/v1/help/ask", Json{{"app", "lumbrel"}, {"question", "  "}}).status, 400);
    auto other = server->postJson("/api/v1/help/ask", Json{{"app", "elsewhere"}, {"question", "stories"}});
    EXPECT_EQ(other.status, 404);
    EXPECT_TRUE(other.json["error"].is_string());
}

TEST_F(Suite, HelpSpeaksEveryLanguageOfTheApp)
{
    // English is the reference: every other language must keep its topic count, ids, order and the
    // step count of each topic.
    const Json english = server->get("/api/v1/help/app/lumbrel").json["topics"];
    std::ifstream catalogue(LUMBREL_CLIENT_CATALOGUE);
    const Json languages = Json::parse(catalogue);
    // Only the keys of the client's language catalogue are used; each becomes a lang parameter.
    for (const auto &[lang, texts] : languages.items()) {
        SCOPED_TRACE(lang);
        const Json topics = server->get("/api/v1/help/app/lumbrel?lang=" + lang).json["topics"];
        ASSERT_EQ(topics.size(), english.size());
        for (size_t i = 0; i < topics.size(); ++i) {
            EXPECT_EQ(topics[i]["id"], english[i]["id"]);
            // Each text must differ from the English one, so a topic left untranslated, or one
            // falling back to English, fails here.
            for (const char *k : {"title", "summary", "purpose", "steps"})
                EXPECT_NE(topics[i][k], english[i][k]) << k;
            EXPECT_EQ(topics[i]["steps"].size(), english[i]["steps"].size());
        }
    }
    // fr must not be one of the catalogue's languages, since the loop above would then require its
    // texts to differ; a language the server does not speak must return the English topics
    // exactly.
    EXPECT_EQ(server->get("/api/v1/help/app/lumbrel?lang=fr").json["topics"], english);

    // A question in Hindi is answered from the Hindi topics.
    const Json hindi = server->get("/api/v1/help/app/lumbrel?lang=hi-IN").json["topics"];
    // The question is sent with lang "hi" while the topics were read with "hi-IN"; both must
    // select the Hindi texts for the comparisons below to hold.
    auto a = server->postJson("/api/v1/help/ask",
                              Json{{"app", "lumbrel"}, {"question", "रील्स?"}, {"lang", "hi"}});
    ASSERT_EQ(a.status, 200) << a.body;
    ASSERT_FALSE(a.json["sources"].empty()) << a.body;
    EXPECT_EQ(a.json["sources"][0]["id"], "lumbrel-reels");
    // hindi.back() is the last topic, so this check assumes the reels topic comes last; reordering
    // the topics breaks it.
    EXPECT_EQ(a.json["sources"][0]["title"], hindi.back()["title"]);
    EXPECT_NE(a.json["answer"].get<std::string>().find(hindi.back()["purpose"].get<std::string>()), std::string::npos);
}

TEST(SuiteLimits, QuestionsAndTicketsAreRateLimitedWith429)
{
    // A server of its own, so the rate-limit counters start at zero rather than carrying counts
    // from earlier cases on the shared server.
    ServerProcess server(std::vector<std::string>{});
    int okCount = 0;
    Reply last;
    // Twelve identical questions: exactly ten must pass, and the twelfth must be refused with 429
    // and the fixed error text.
    for (int i = 0; i < 12; ++i) {
        last = server.postJson("/api/v1/help/ask", Json{{"app", "lumbrel"}, {"question", "stories"}});
        okCount += last.status == 200;
    }
    EXPECT_EQ(okCount, 10);
    EXPECT_EQ(last.status, 429);
    EXPECT_EQ(last.json["error"], "Too many requests — please try again later.");

    // A complete ticket is accepted with an id beginning "LUM-", and its contact and message are
    // stored verbatim as the only row in help_tickets.
    auto t = server.postJson("/api/v1/help/ticket", Json{{"app", "lumbrel"}, {"name", "Ravi"}, {"contact", "ravi@example.org"},
                                                         {"message", "My upload stopped."}});
    ASSERT_EQ(t.status, 200) << t.body;
    EXPECT_EQ(t.json["ok"], true);
    EXPECT_EQ(t.json["ticket_id"].get<std::string>().rfind("LUM-", 0), 0u);
    auto stored = sqlRows(server.dbPath(), "SELECT contact, message FROM help_tickets");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0], (std::vector<std::string>{"ravi@example.org", "My upload stopped."}));
    // A ticket without a contact is refused with 400 and ok false.
    auto noContact = server.postJson("/api/v1/help/ticket", Json{{"app", "lumbrel"}, {"message", "hi"}});
    EXPECT_EQ(noContact.status, 400);
    EXPECT_EQ(noContact.json["ok"], false);
    // Of six more tickets, at least two must be refused; the test checks only this lower bound,
    // not an exact ticket limit.
    int refused = 0;
    for (int i = 0; i < 6; ++i)
        refused += server.postJson("/api/v1/help/ticket", Json{{"contact", "x@y.z"}, {"message", "again"}}).status == 429;
    EXPECT_GE(refused, 2);
}

TEST_F(Suite, PlacementsGiveATopStripAndAPopupPerLanguage)
{
    auto en = server->get("/api/v1/apps/placements?app=lumbrel&lang=en");
    ASSERT_EQ(en.status, 200);
    EXPECT_EQ(en.json["ok"], true);
    // emplace does not replace, so byPos keeps the first placement seen for each position.
    std::map<std::string, Json> byPos;
    std::set<std::string> ids;
    for (const auto &p : en.json["items"]) {
        SCOPED_TRACE(p.dump());
        ASSERT_TRUE(p["id"].is_string());
        EXPECT_TRUE(ids.insert(p["id"].get<std::string>()).second) << "closing is remembered per id";
        ASSERT_TRUE(p["pos"] == "top" || p["pos"] == "bottom" || p["pos"] == "popup");
        byPos.emplace(p["pos"], p);
        // Buttons open only absolute web addresses, and ours must answer.
        const std::string url = p.value("url", "");
        ASSERT_EQ(url.rfind(server->origin() + "/", 0), 0u) << url;
        // Any fragment after '#' is cut off before fetching, since it is not part of the request
        // path.
        const std::string path = url.substr(server->origin().size());
        EXPECT_EQ(server->get(path.substr(0, path.find('#'))).status, 200) << url;
    }
    // Top and popup placements are required and must have non-empty title, text and label; a
    // bottom one may appear but its texts are not checked.
    ASSERT_TRUE(byPos.count("top") && byPos.count("popup"));
    for (const char *pos : {"top", "popup"})
        for (const char *k : {"title", "text", "label"}) {
            ASSERT_TRUE(byPos[pos][k].is_string()) << pos << " " << k;
            EXPECT_FALSE(byPos[pos][k].get<std::string>().empty()) << pos << " " << k;
        }

    // Every language the app can show has its own texts under the same ids;
    // a language the server does not speak reads English.
    std::ifstream catalogue(LUMBREL_CLIENT_CATALOGUE);
    const Json languages = Json::parse(catalogue);
    // The client catalogue must list exactly sixteen languages.
    ASSERT_EQ(languages.size(), 16u);
    for (const auto &[lang, texts] : languages.items()) {
        SCOPED_TRACE(lang);
        auto items = server->get("/api/v1/apps/placements?app=lumbrel&lang=" + lang).json["items"];
        ASSERT_EQ(items.size(), en.json["items"].size());
        // Same ids in the same order as English, with title and label translated; text and url are
        // not compared per language.
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i]["id"], en.json["items"][i]["id"]);
            for (const char *k : {"title", "label"})
                EXPECT_NE(items[i][k], en.json["items"][i][k]) << k;
        }
    }
    // The whole reply for fr, a language the server does not speak, must equal the English reply.
    // An unknown app gets an empty item list, and its status is not checked.
    EXPECT_EQ(server->get("/api/v1/apps/placements?app=lumbrel&lang=fr").json, en.json);
    EXPECT_TRUE(server->get("/api/v1/apps/placements?app=other").json["items"].empty());
}

TEST_F(Suite, HelpCentrePageListsEveryTopic)
{
    auto page = server->get("/help/");
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.contentType.rfind("text/html", 0), 0u);
    const Json topics = server->get("/api/v1/help/app/lumbrel").json;
    // Each topic must appear as an element whose id attribute is the topic id. Each step must
    // appear byte for byte, so a step whose characters the page escapes or reformats fails; topics
    // without steps add no step checks.
    for (const auto &t : topics["topics"]) {
        EXPECT_NE(page.body.find("id=\"" + t["id"].get<std::string>() + "\""), std::string::npos) << t["id"];
        for (const auto &step : t.value("steps", Json::array()))
            EXPECT_NE(page.body.find(step.get<std::string>()), std::string::npos) << step;
    }
}

TEST_F(Suite, PasswordResetPageIsThere)
{
    // The page is matched only by its English heading text.
    auto page = server->get("/account/reset");
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.contentType.rfind("text/html", 0), 0u);
    EXPECT_NE(page.body.find("Reset your password"), std::string::npos);
}

namespace {

// The demo key's public half as README gives it; demo builds of the client carry it.
const char *const kDemoPublicKeyHex = "1272f20c0fde980df923f5da31229a46712b37d69b5a4ad562d83a3840df2ad1";

// Decodes a hex string into a public key. A bad string records a failure through EXPECT, because
// ASSERT cannot be used in a function that returns a value; the array is still returned.
std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKey(const std::string &hex)
{
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
    EXPECT_EQ(sodium_hex2bin(pk.data(), pk.size(), hex.c_str(), hex.size(), nullptr, nullptr, nullptr), 0) << hex;
    return pk;
}

// Checks an Ed25519 detached signature given in standard base64 with padding. It returns false
// when the base64 does not decode or does not yield exactly crypto_sign_BYTES (64) bytes, so a
// short signature fails instead of being checked with leftover buffer bytes.
bool verifies(const std::string &sigB64, const std::string &message, const std::array<unsigned char, 32> &pk)
{
    unsigned char sig[crypto_sign_BYTES];
    size_t len = 0;
    if (sodium_base642bin(sig, sizeof sig, sigB64.c_str(), sigB64.size(), nullptr, &len, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 || len != sizeof sig)
        return false;
    return crypto_sign_verify_detached(sig, reinterpret_cast<const unsigned char *>(message.data()), message.size(),
                                       pk.data()) == 0;
}

// The same digest as sha256Hex but as the 32 raw bytes, which is the message the release
// signatures cover.
std::string rawSha256(const std::string &s)
{
    unsigned char h[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char *>(s.data()), s.size(), h);
    return std::string(reinterpret_cast<const char *>(h), sizeof h);
}

// Returns the named platform's block from the catalogue entry whose id is lumbrel. It gives a null
// Json when either the app or that platform member is absent; the status check uses EXPECT for the
// same reason as publicKey.
Json releaseBlock(const ServerProcess &server, const char *platform)
{
    auto cat = server.get("/static/vonu-apps.json?t=123");
    EXPECT_EQ(cat.status, 200);
    for (const auto &a : cat.json["apps"])
        if (a["id"] == "lumbrel")
            return a.value(platform, Json());
    return nullptr;
}

// Runs the server binary once with stderr discarded and returns its stdout when it exits with
// status 0. Any other status comes back as "exit N", so tests compare one string either way. The
// binary path is single-quoted here; callers quote their own file arguments.
std::string runServer(const std::string &args)
{
    FILE *p = popen((std::string("'") + LUMBREL_SERVER_BIN_FOR_TESTS + "' " + args + " 2>/dev/null").c_str(), "r");
    std::string out;
    char buf[256];
    while (p && fgets(buf, sizeof buf, p))
        out += buf;
    const int rc = p ? pclose(p) : -1;
    return rc == 0 ? out : "exit " + std::to_string(WEXITSTATUS(rc));
}

} // namespace

TEST_F(Suite, CatalogueOffersANewerWindowsReleaseSignedOverItsDigestAndNoDemoLinuxRelease)
{
    // libsodium must be initialised before its decode and verify calls.
    ASSERT_GE(sodium_init(), 0);
    auto cat = server->get("/static/vonu-apps.json?t=123");
    ASSERT_EQ(cat.status, 200);
    ASSERT_GE(cat.json["apps"].size(), 2u);
    // A Linux client installs what it is offered: only a real program is.
    EXPECT_TRUE(releaseBlock(*server, "linux").is_null());
    const auto demoKey = publicKey(kDemoPublicKeyHex);
    std::set<std::string> archives;
    // A one-element platform loop; the archives set makes each listed platform serve distinct
    // bytes if more are added.
    for (const char *platform : {"windows"}) {
        SCOPED_TRACE(platform);
        const Json win = releaseBlock(*server, platform);
        ASSERT_TRUE(win.is_object());
        std::set<std::string> keys;
        for (const auto &[k, v] : win.items())
            keys.insert(k);
        // Exactly these five keys: an added or missing field in the block fails here.
        EXPECT_EQ(keys, (std::set<std::string>{"build", "zip", "size", "sha256", "sig"}));
        EXPECT_GT(win["build"].get<int64_t>(), 491518);
        const std::string zip = win["zip"];
        ASSERT_EQ(zip.rfind(server->origin() + "/static/releases/lumbrel-", 0), 0u) << zip;
        auto archive = server->get(zip.substr(server->origin().size()));
        ASSERT_EQ(archive.status, 200);
        EXPECT_EQ(archive.contentType, "application/octet-stream");
        EXPECT_TRUE(archives.insert(archive.body).second) << "each platform has its own archive";
        // One top-level folder, which the updater copies over the program folder.
        ASSERT_GT(archive.body.size(), 30u);
        EXPECT_EQ(archive.body.rfind("PK\x03\x04", 0), 0u);
        EXPECT_EQ(archive.body.substr(30, 8), "lumbrel/");
        EXPECT_EQ(win["size"], archive.body.size());
        EXPECT_EQ(win["sha256"], sha256Hex(archive.body)) << "lowercase hex of the archive's digest";

        // The signature must verify only over the raw digest: not over the archive bytes, not over
        // the hex string, and not over the digest of the archive with its last bit flipped.
        const std::string sig = win["sig"];
        EXPECT_TRUE(verifies(sig, rawSha256(archive.body), demoKey)) << "signed over the 32 raw digest bytes";
        EXPECT_FALSE(verifies(sig, archive.body, demoKey));
        EXPECT_FALSE(verifies(sig, win["sha256"].get<std::string>(), demoKey));
        std::string tampered = archive.body;
        tampered.back() ^= 1;
        EXPECT_FALSE(verifies(sig, rawSha256(tampered), demoKey));

        // A Range request from byte 4 must get 206 and exactly the remaining bytes.
        auto tail = server->get(zip.substr(server->origin().size()), "", {{"Range", "bytes=4-"}});
        EXPECT_EQ(tail.status, 206);
        EXPECT_EQ(tail.body, archive.body.substr(4));
    }
    // A build number that is not the published one is not served.
    EXPECT_EQ(server->get("/static/releases/lumbrel-1-windows.zip").status, 404);
}

TEST(SuiteReleaseKey, AConfiguredKeySignsInsteadOfTheDemoKey)
{
    ASSERT_GE(sodium_init(), 0);
    // Sixty-four hex '7's decode to a 32-byte seed. crypto_sign_seed_keypair derives the same key
    // pair from it every run, so the expected public key is computed here rather than stored.
    const std::string seedHex(64, '7');
    unsigned char seed[32], pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    ASSERT_EQ(sodium_hex2bin(seed, sizeof seed, seedHex.c_str(), seedHex.size(), nullptr, nullptr, nullptr), 0);
    crypto_sign_seed_keypair(pk, sk, seed);
    // Two hex characters per key byte, plus the NUL written by sodium_bin2hex.
    char pkHex[sizeof pk * 2 + 1];
    sodium_bin2hex(pkHex, sizeof pkHex, pk, sizeof pk);

    // The process id in the name keeps concurrent runs from sharing the file.
    const auto keyFile = std::filesystem::temp_directory_path() / ("lumbrel-release-key-" + std::to_string(getpid()));
    std::ofstream(keyFile) << seedHex << "\n";
    {
        // The server lives only in this block, so it has stopped before the binary is run directly
        // and the file is rewritten below.
        ServerProcess server({"--release-key-file", keyFile.string()});
        const Json win = releaseBlock(server, "windows");
        auto archive = server.get(win["zip"].get<std::string>().substr(server.origin().size()));
        std::array<unsigned char, 32> configured;
        // Copied into a std::array because verifies takes a 32-byte array.
        std::copy(std::begin(pk), std::end(pk), configured.begin());
        EXPECT_TRUE(verifies(win["sig"], rawSha256(archive.body), configured));
        EXPECT_FALSE(verifies(win["sig"], rawSha256(archive.body), publicKey(kDemoPublicKeyHex)));
    }
    // The public half, for configuring clients: from the file, the variable, or the demo key.
    EXPECT_EQ(runServer("--release-key-file '" + keyFile.string() + "' --release-public-key"), std::string(pkHex) + "\n");
    EXPECT_EQ(runServer("--release-public-key"), std::string(kDemoPublicKeyHex) + "\n");
    // Each run inherits the environment, so setting the variable changes the key the next run
    // reports; the unsetenv below keeps later tests on the demo key.
    setenv("LUMBREL_RELEASE_KEY", seedHex.c_str(), 1);
    EXPECT_EQ(runServer("--release-public-key"), std::string(pkHex) + "\n");
    // A variable holding "not-a-key", or a file holding "abc", is not a usable key and must make
    // the binary exit with status 2.
    setenv("LUMBREL_RELEASE_KEY", "not-a-key", 1);
    EXPECT_EQ(runServer("--release-public-key"), "exit 2");
    unsetenv("LUMBREL_RELEASE_KEY");
    std::ofstream(keyFile) << "abc";
    EXPECT_EQ(runServer("--release-key-file '" + keyFile.string() + "' --release-public-key"), "exit 2");
    std::filesystem::remove(keyFile);
}

TEST(SuiteLinuxRelease, AProgramArchiveBecomesTheLinuxReleaseSignedWithTheReleaseKey)
{
    ASSERT_GE(sodium_init(), 0);
    const auto file = std::filesystem::temp_directory_path() / ("lumbrel-linux-release-" + std::to_string(getpid()) + ".tar.gz");
    // Opens with the two gzip magic bytes followed by plain text; the server must serve these
    // bytes back unchanged.
    const std::string bytes = std::string("\x1f\x8b", 2) + "a program archive, as the server never looks inside";
    std::ofstream(file, std::ios::binary) << bytes;
    {
        // The archive is published under a name built from the given build number and the
        // platform.
        ServerProcess server({"--linux-release", file.string(), "--linux-release-build", "500123"});
        const Json block = releaseBlock(server, "linux");
        EXPECT_EQ(block["build"], 500123);
        EXPECT_EQ(block["zip"], server.origin() + "/static/releases/lumbrel-500123-linux.tar.gz");
        EXPECT_EQ(block["size"], bytes.size());
        EXPECT_EQ(block["sha256"], sha256Hex(bytes));
        // No key is configured, so the demo key signs the Linux release.
        EXPECT_TRUE(verifies(block["sig"], rawSha256(bytes), publicKey(kDemoPublicKeyHex)));
        const auto archive = server.get("/static/releases/lumbrel-500123-linux.tar.gz");
        EXPECT_EQ(archive.status, 200);
        EXPECT_EQ(archive.body, bytes);
        // The Windows release stays the demo's.
        const Json windows = releaseBlock(server, "windows");
        EXPECT_NE(windows["build"], 500123);
        EXPECT_EQ(server.get("/static/releases/lumbrel-" + windows["build"].dump() + "-windows.zip").status, 200);
        // The Windows build number paired with a linux name must be 404; only names of published
        // releases are served.
        EXPECT_EQ(server.get("/static/releases/lumbrel-" + windows["build"].dump() + "-linux.zip").status, 404);
        EXPECT_NE(server.get("/static/lumbrel/").body.find("version 500123"), std::string::npos);
    }
    // Each run must exit with status 2: a release file without a build, a build without a file,
    // build 0, and a missing file.
    const std::string base = "--db /nonexistent/x.db --media /nonexistent --port 0 ";
    EXPECT_EQ(runServer(base + "--linux-release '" + file.string() + "'"), "exit 2");
    EXPECT_EQ(runServer(base + "--linux-release-build 5"), "exit 2");
    EXPECT_EQ(runServer(base + "--linux-release '" + file.string() + "' --linux-release-build 0"), "exit 2");
    EXPECT_EQ(runServer(base + "--linux-release /nonexistent/a.tar.gz --linux-release-build 5"), "exit 2");
    std::filesystem::remove(file);
}

TEST_F(Suite, EveryCatalogueAppHasAWebPage)
{
    auto cat = server->get("/static/vonu-apps.json");
    for (const auto &app : cat.json["apps"]) {
        SCOPED_TRACE(app.dump());
        // Every app needs these string fields and an about_t object; its page lives under the web
        // field with a trailing slash.
        for (const char *k : {"id", "name", "emoji", "web", "about", "section"})
            EXPECT_TRUE(app[k].is_string()) << k;
        EXPECT_TRUE(app["about_t"].is_object());
        auto page = server->get("/static/" + app["web"].get<std::string>() + "/");
        EXPECT_EQ(page.status, 200);
        EXPECT_EQ(page.contentType.rfind("text/html", 0), 0u);
        EXPECT_NE(page.body.find(app["name"].get<std::string>()), std::string::npos);
    }
    // Lumbrel's page offers the download with its digest.
    auto lumbrel = server->get("/static/lumbrel/").body;
    // The page must contain the archive's path without the origin, so relative and absolute links
    // both match, together with its hex digest.
    for (const char *platform : {"windows"}) {
        const Json block = releaseBlock(*server, platform);
        const std::string zip = block["zip"];
        EXPECT_NE(lumbrel.find(zip.substr(server->origin().size())), std::string::npos) << platform;
        EXPECT_NE(lumbrel.find(block["sha256"].get<std::string>()), std::string::npos) << platform;
    }
    // An unknown app's page gets 404 with a JSON error body.
    auto none = server->get("/static/nosuchapp/");
    EXPECT_EQ(none.status, 404);
    EXPECT_TRUE(none.json["error"].is_string());
}

TEST_F(Suite, ContentManifestListsFilesOfTheStatedSize)
{
    auto m = server->get("/static/app-content/lumbrel/manifest.json?t=5");
    ASSERT_EQ(m.status, 200);
    ASSERT_TRUE(m.json["files"].is_object());
    ASSERT_FALSE(m.json["files"].empty());
    // For each file: its v must exceed 491518, its path is relative to the app's content folder,
    // its size must equal bytes exactly, and its body must parse as JSON.
    for (const auto &[name, entry] : m.json["files"].items()) {
        SCOPED_TRACE(name);
        EXPECT_GT(entry["v"].get<int64_t>(), 491518);
        auto f = server->get("/static/app-content/lumbrel/" + entry["path"].get<std::string>());
        ASSERT_EQ(f.status, 200);
        EXPECT_EQ(f.body.size(), entry["bytes"].get<size_t>());
        EXPECT_FALSE(f.json.is_null()) << "not JSON";
    }
    // A path stepping out of the app's folder with .. must be 404, as must a file the manifest
    // does not list.
    EXPECT_EQ(server->get("/static/app-content/lumbrel/../manifest.json").status, 404);
    EXPECT_EQ(server->get("/static/app-content/lumbrel/none.json").status, 404);
}

TEST(PublicOrigin, AbsoluteLinksComeFromTheConfiguredOriginNeverFromTheHostHeader)
{
    struct Case {
        std::vector<std::string> args;
        std::string origin; // empty: the listening address
    };
    // With no flag, links must use the listening address. A configured origin given with a
    // trailing slash must appear without it, so the server drops the slash.
    for (const Case &c : {Case{{}, ""}, Case{{"--public-origin", "https://lumbrel.example/"}, "https://lumbrel.example"}}) {
        ServerProcess server(c.args);
        const std::string origin = c.origin.empty() ? server.origin() : c.origin;
        SCOPED_TRACE(origin);
        // Every request carries a Host header naming another host, and neither reply may contain
        // that name anywhere.
        const httplib::Headers forged = {{"Host", "evil.example:666"}};
        auto catalogue = server.get("/static/vonu-apps.json", "", forged);
        auto places = server.get("/api/v1/apps/placements?app=lumbrel&lang=en", "", forged);
        ASSERT_EQ(catalogue.status, 200);
        ASSERT_EQ(places.status, 200);
        std::vector<std::string> links;
        for (const auto &app : catalogue.json["apps"])
            if (app["id"] == "lumbrel")
                links.push_back(app["windows"]["zip"]);
        for (const auto &p : places.json["items"])
            links.push_back(p.value("url", ""));
        // At least one archive link plus two placement links.
        ASSERT_GE(links.size(), 3u);
        for (const auto &link : links)
            EXPECT_EQ(link.rfind(origin + "/", 0), 0u) << link;
        EXPECT_EQ(catalogue.body.find("evil.example"), std::string::npos);
        EXPECT_EQ(places.body.find("evil.example"), std::string::npos);
    }
}
