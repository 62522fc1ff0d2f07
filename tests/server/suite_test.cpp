// Help centre, placements, catalogue with its signed release, and content files.
#include "server_harness.h"

#include <openssl/sha.h>
#include <sodium.h>

#include <gtest/gtest.h>

using namespace lumbrel::test;

namespace {

class Suite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new ServerProcess(std::vector<std::string>{}); }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    static ServerProcess *server;
};
ServerProcess *Suite::server = nullptr;

std::string sha256Hex(const std::string &s)
{
    unsigned char h[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char *>(s.data()), s.size(), h);
    std::string out;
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
    auto topics = server->get("/api/v1/help/app/lumbrel");
    ASSERT_EQ(topics.status, 200);
    ASSERT_GE(topics.json["topics"].size(), 6u);
    for (const auto &t : topics.json["topics"])
        for (const char *k : {"id", "title", "summary", "purpose"})
            EXPECT_TRUE(t[k].is_string()) << k;
    EXPECT_EQ(server->get("/api/v1/help/app/other").status, 404);

    auto a = server->postJson("/api/v1/help/ask", Json{{"app", "lumbrel"}, {"question", "How do I block someone?"}, {"lang", "en"}});
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_NE(a.json["answer"].get<std::string>().find("block"), std::string::npos) << a.body;
    ASSERT_FALSE(a.json["sources"].empty());
    EXPECT_EQ(a.json["sources"][0]["id"], "lumbrel-safety");
    auto none = server->postJson("/api/v1/help/ask", Json{{"app", "lumbrel"}, {"question", "qwxz vvvv"}});
    EXPECT_EQ(none.status, 200);
    EXPECT_TRUE(none.json["sources"].empty());
    EXPECT_EQ(server->postJson("/api/v1/help/ask", Json{{"app", "lumbrel"}, {"question", "  "}}).status, 400);
}

TEST(SuiteLimits, QuestionsAndTicketsAreRateLimitedWith429)
{
    ServerProcess server(std::vector<std::string>{});
    int okCount = 0;
    Reply last;
    for (int i = 0; i < 12; ++i) {
        last = server.postJson("/api/v1/help/ask", Json{{"app", "lumbrel"}, {"question", "stories"}});
        okCount += last.status == 200;
    }
    EXPECT_EQ(okCount, 10);
    EXPECT_EQ(last.status, 429);
    EXPECT_EQ(last.json["error"], "Too many requests — please try again later.");

    auto t = server.postJson("/api/v1/help/ticket", Json{{"app", "lumbrel"}, {"name", "Ravi"}, {"contact", "ravi@example.org"},
                                                         {"message", "My upload stopped."}});
    ASSERT_EQ(t.status, 200) << t.body;
    EXPECT_EQ(t.json["ok"], true);
    EXPECT_EQ(t.json["ticket_id"].get<std::string>().rfind("LUM-", 0), 0u);
    auto stored = sqlRows(server.dbPath(), "SELECT contact, message FROM help_tickets");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0], (std::vector<std::string>{"ravi@example.org", "My upload stopped."}));
    auto noContact = server.postJson("/api/v1/help/ticket", Json{{"app", "lumbrel"}, {"message", "hi"}});
    EXPECT_EQ(noContact.status, 400);
    EXPECT_EQ(noContact.json["ok"], false);
    int refused = 0;
    for (int i = 0; i < 6; ++i)
        refused += server.postJson("/api/v1/help/ticket", Json{{"contact", "x@y.z"}, {"message", "again"}}).status == 429;
    EXPECT_GE(refused, 2);
}

TEST_F(Suite, PlacementsComeInTheRequestedLanguage)
{
    auto en = server->get("/api/v1/apps/placements?app=lumbrel&lang=en");
    ASSERT_EQ(en.status, 200);
    EXPECT_EQ(en.json["ok"], true);
    ASSERT_FALSE(en.json["items"].empty());
    for (const auto &p : en.json["items"]) {
        EXPECT_TRUE(p["id"].is_string());
        EXPECT_TRUE(p["pos"] == "top" || p["pos"] == "bottom" || p["pos"] == "popup") << p;
    }
    auto hi = server->get("/api/v1/apps/placements?app=lumbrel&lang=hi");
    EXPECT_NE(hi.json["items"][0]["title"], en.json["items"][0]["title"]);
    EXPECT_TRUE(server->get("/api/v1/apps/placements?app=other").json["items"].empty());
}

TEST_F(Suite, CatalogueOffersANewerReleaseWhoseDigestAndSignatureHold)
{
    auto cat = server->get("/static/vonu-apps.json?t=123");
    ASSERT_EQ(cat.status, 200);
    const Json &apps = cat.json["apps"];
    ASSERT_GE(apps.size(), 2u);
    Json self;
    for (const auto &a : apps)
        if (a["id"] == "lumbrel")
            self = a;
    ASSERT_TRUE(self.is_object());
    const Json &win = self["windows"];
    EXPECT_GT(win["build"].get<int64_t>(), 491518);
    const std::string zip = win["zip"];
    ASSERT_EQ(zip.rfind(server->origin() + "/", 0), 0u) << zip;
    auto archive = server->get(zip.substr(server->origin().size()));
    ASSERT_EQ(archive.status, 200);
    EXPECT_EQ(archive.contentType, "application/octet-stream");
    EXPECT_EQ(archive.body.rfind("PK\x03\x04", 0), 0u);
    EXPECT_EQ(win["size"], archive.body.size());
    EXPECT_EQ(win["sha256"], sha256Hex(archive.body));

    ASSERT_GE(sodium_init(), 0);
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sig[crypto_sign_BYTES];
    const std::string pkHex = cat.json["release_public_key"], sigB64 = win["signature"];
    ASSERT_EQ(sodium_hex2bin(pk, sizeof pk, pkHex.c_str(), pkHex.size(), nullptr, nullptr, nullptr), 0);
    size_t sigLen = 0;
    ASSERT_EQ(sodium_base642bin(sig, sizeof sig, sigB64.c_str(), sigB64.size(), nullptr, &sigLen, nullptr,
                                sodium_base64_VARIANT_ORIGINAL), 0);
    EXPECT_EQ(crypto_sign_verify_detached(sig, reinterpret_cast<const unsigned char *>(archive.body.data()),
                                          archive.body.size(), pk), 0);
    std::string tampered = archive.body;
    tampered.back() ^= 1;
    EXPECT_NE(crypto_sign_verify_detached(sig, reinterpret_cast<const unsigned char *>(tampered.data()), tampered.size(), pk), 0);
    EXPECT_EQ(server->get("/static/releases/lumbrel-1.zip").status, 404);
}

TEST_F(Suite, ContentManifestListsFilesOfTheStatedSize)
{
    auto m = server->get("/static/app-content/lumbrel/manifest.json?t=5");
    ASSERT_EQ(m.status, 200);
    ASSERT_TRUE(m.json["files"].is_object());
    ASSERT_FALSE(m.json["files"].empty());
    for (const auto &[name, entry] : m.json["files"].items()) {
        SCOPED_TRACE(name);
        EXPECT_GT(entry["v"].get<int64_t>(), 491518);
        auto f = server->get("/static/app-content/lumbrel/" + entry["path"].get<std::string>());
        ASSERT_EQ(f.status, 200);
        EXPECT_EQ(f.body.size(), entry["bytes"].get<size_t>());
        EXPECT_FALSE(f.json.is_null()) << "not JSON";
    }
    EXPECT_EQ(server->get("/static/app-content/lumbrel/../manifest.json").status, 404);
    EXPECT_EQ(server->get("/static/app-content/lumbrel/none.json").status, 404);
}
