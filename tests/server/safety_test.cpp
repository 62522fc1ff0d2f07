// What a member or a stranger can send to hurt the server or reach what is
// not theirs: long fields, byte ranges, links in the media folder, guessed
// addresses, floods. Through HTTP against the real server binary.
#include "server_harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

using namespace lumbrel::test;
namespace fs = std::filesystem;

namespace {

// Path prefix of the member API used by these tests.
const std::string kApi = "/api/v1/lumbrel";

// A fixed four-byte prefix padded with 'x' to `size` bytes. Equal sizes give identical bytes,
// which lets tests compare a served body against a fresh call.
std::string fakeJpeg(size_t size = 2048)
{
    std::string s = "\xFF\xD8\xFF\xE0";
    s.resize(size, 'x');
    return s;
}

// Returns an empty string when the header is absent; rows use "" to mean "no such header".
std::string header(const Reply &r, const std::string &name)
{
    auto it = r.headers.find(name);
    return it == r.headers.end() ? std::string() : it->second;
}

// One server process and three signed-in members are shared by every test in the suite. Each test
// therefore deletes the posts it makes, so later tests see the seeded state.
class Safety : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new ServerProcess();
        for (const char *name : {"demo", "ravi", "meera"})
            tokens[name] = server->signIn(name);
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    static ServerProcess *server;
    static std::map<std::string, std::string> tokens;

    // Multipart upload to the post-creation endpoint as the named member. An unknown name inserts
    // and sends an empty token through map operator[].
    static Reply newPost(const std::string &who, const httplib::MultipartFormDataItems &items)
    {
        return server->upload(kApi + "/new", items, tokens[who]);
    }
    // Expects a 200 and returns the reply's "post" object. On any other status the failure is
    // reported and whatever the body held is returned.
    static Json made(const Reply &r)
    {
        EXPECT_EQ(r.status, 200) << r.body;
        return r.json["post"];
    }
    static void remove(const std::string &who, const Json &post)
    {
        EXPECT_EQ(server->postForm(kApi + "/p/" + std::to_string(post["id"].get<int64_t>()) + "/delete", tokens[who]).status,
                  200);
    }
};
ServerProcess *Safety::server = nullptr;
std::map<std::string, std::string> Safety::tokens;

} // namespace

TEST_F(Safety, LongLinksAreRefusedAndLinksStillBecomeTheRightPosts)
{
    // A 30000-character query must be refused as bad_link. The /auth/me request afterwards shows
    // the server still answers.
    auto crash = newPost("demo", {{"link", "https://www.youtube.com/watch?" + std::string(30000, 'a'), "", ""}});
    EXPECT_EQ(crash.status, 400) << crash.body.substr(0, 200);
    EXPECT_EQ(crash.json.value("code", ""), "bad_link");
    EXPECT_EQ(server->get("/api/v1/auth/me", tokens["demo"]).status, 200) << "the server is still up";

    // `embed` nullptr means the link must be refused. An empty `media` means the stored media is
    // the link itself.
    struct Row {
        std::string link;
        const char *embed; // nullptr: refused
        std::string media;
    };
    const std::vector<Row> rows = {
        {"https://www.youtube.com/watch?feature=share&v=aqz-KE-bpKQ&t=3", "youtube",
         "https://www.youtube.com/embed/aqz-KE-bpKQ"},
        {"HTTPS://m.YouTube.com/shorts/aqz-KE-bpKQ?si=x", "youtube", "https://www.youtube.com/embed/aqz-KE-bpKQ"},
        {"http://youtu.be/abc", "link", "http://youtu.be/abc"},
        {"https://player.vimeo.com/video/1084537?h=1", "vimeo", "https://player.vimeo.com/video/1084537"},
        {"https://vimeo.com/channels", "link", "https://vimeo.com/channels"},
        {"https://example.org/a/clip.WEBM#t=2", "", "https://example.org/a/clip.WEBM#t=2"},
        {"https://example.org/clip.mp4.html", "link", "https://example.org/clip.mp4.html"},
        {"https://example.org/" + std::string(2028, 'p'), "link", ""},
        {"https://example.org/" + std::string(2029, 'p'), nullptr, ""},
        {"https:///no-host", nullptr, ""},
        {"https://exa mple.org/", nullptr, ""},
        {"ftp://example.org/clip.mp4", nullptr, ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.link.substr(0, 80));
        auto r = newPost("demo", {{"link", row.link, "", ""}});
        if (!row.embed) {
            EXPECT_EQ(r.status, 400) << r.body;
            EXPECT_EQ(r.json.value("code", ""), "bad_link");
            continue;
        }
        const Json post = made(r);
        EXPECT_EQ(post["embed"], row.embed);
        EXPECT_EQ(post["media"][0], row.media.empty() ? row.link : row.media);
        remove("demo", post);
    }
}

TEST_F(Safety, ByteRangesAreClampedMergedOrIgnored)
{
    // A 1000-byte file; every range below is measured against that size.
    const Json post = made(newPost("demo", {{"media_files", fakeJpeg(1000), "r.jpg", ""}}));
    const std::string url = post["media"][0];
    const std::string whole = fakeJpeg(1000);
    // 600 ranges in total, each covering the whole file.
    std::string many = "bytes=0-1073741823";
    for (int i = 0; i < 599; ++i)
        many += ",0-1073741823";
    struct Row {
        std::string range;
        int status;
        std::string contentRange; // empty: none
        // The expected body is whole.substr(from, length), and Content-Length must equal `length`.
        size_t from, length;      // of the body
    };
    const std::vector<Row> rows = {
        {"bytes=10-19", 206, "bytes 10-19/1000", 10, 10},
        {"bytes=990-99999999", 206, "bytes 990-999/1000", 990, 10},
        {"bytes=-5", 206, "bytes 995-999/1000", 995, 5},
        {"bytes=-5000", 206, "bytes 0-999/1000", 0, 1000},
        {"bytes=0-1,5-9", 206, "bytes 0-9/1000", 0, 10},
        {"bytes=5000-6000,20-29", 206, "bytes 20-29/1000", 20, 10},
        {many, 206, "bytes 0-999/1000", 0, 1000},
        {"bytes=1000-", 416, "bytes */1000", 0, 0},
        {"items=0-5", 200, "", 0, 1000},
        {"bytes=9-3", 200, "", 0, 1000},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.range.substr(0, 40));
        auto r = server->get(url, "", {{"Range", row.range}});
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(header(r, "Content-Range"), row.contentRange);
        EXPECT_EQ(r.body, whole.substr(row.from, row.length));
        EXPECT_EQ(header(r, "Content-Length"), std::to_string(row.length));
    }
    // Replies that are not files ignore Range altogether.
    for (const std::string range : {std::string("bytes=0-5"), many, std::string("items=1-2")}) {
        // The help topics endpoint answers JSON, which must come back whole whatever Range asks
        // for.
        auto topics = server->get("/api/v1/help/app/lumbrel", "", {{"Range", range}});
        EXPECT_EQ(topics.status, 200);
        EXPECT_TRUE(topics.json.is_object()) << topics.body.substr(0, 100);
    }
    remove("demo", post);
}

TEST_F(Safety, AnEmptyMediaFileIsServedEmpty)
{
    // Created directly inside the shared media folder; the pid in the name keeps parallel runs
    // apart.
    const fs::path dir = ServerProcess::mediaDir() / ("empty-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "none.jpg").close();
    const std::string url = "/media/" + dir.filename().string() + "/none.jpg";
    auto whole = server->get(url);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, "");
    EXPECT_EQ(header(whole, "Content-Length"), "0");
    auto part = server->get(url, "", {{"Range", "bytes=0-"}});
    EXPECT_EQ(part.status, 416);
    EXPECT_EQ(header(part, "Content-Range"), "bytes */0");
    fs::remove_all(dir);
}

TEST_F(Safety, MediaNeverLeavesTheMediaFolderThroughLinks)
{
    const fs::path dir = ServerProcess::mediaDir() / ("links-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::create_symlink("/etc/passwd", dir / "passwd.jpg");
    fs::create_directory_symlink("/etc", dir / "etc");
    const Json post = made(newPost("demo", {{"media_files", fakeJpeg(), "in.jpg", ""}}));
    const std::string inside = post["media"][0];
    // `inside` starts with "/media/", which substr(7) removes to get a path under the media
    // folder.
    fs::create_symlink(ServerProcess::mediaDir() / inside.substr(7), dir / "inside.jpg");
    const std::string base = "/media/" + dir.filename().string();
    for (const std::string path : {base + "/passwd.jpg", base + "/etc/passwd", base + "/inside.jpg"}) {
        SCOPED_TRACE(path);
        auto r = server->get(path);
        EXPECT_EQ(r.status, 404);
        // Checks that no text from the outside file reached the body.
        EXPECT_EQ(r.body.find("root:"), std::string::npos);
    }
    EXPECT_EQ(server->get(inside).status, 200) << "the file itself is served";
    fs::remove_all(dir);
    remove("demo", post);
}

TEST_F(Safety, MembersOnlyMediaStayOutOfSharedCachesAndPagesRefuseFraming)
{
    // Same owner, two visibilities: only the Cache-Control scope should differ.
    const Json open = made(newPost("ravi", {{"visibility", "public", "", ""}, {"media_files", fakeJpeg(), "o.jpg", ""}}));
    const Json closed = made(newPost("ravi", {{"visibility", "members", "", ""}, {"media_files", fakeJpeg(), "c.jpg", ""}}));
    struct Row {
        std::string url;
        const char *cache;
    };
    for (const Row &row : {Row{open["media"][0], "public, max-age=86400"}, Row{closed["media"][0], "private, max-age=86400"}}) {
        SCOPED_TRACE(row.url);
        auto r = server->get(row.url);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(header(r, "Cache-Control"), row.cache);
        EXPECT_EQ(header(r, "X-Content-Type-Options"), "nosniff");
    }
    for (const std::string page : {std::string("/help/"), std::string("/legal/terms"), std::string("/static/lumbrel/"),
                                   "/lumbrel/public/" + std::to_string(open["id"].get<int64_t>()) + "?src=lumbrel"}) {
        SCOPED_TRACE(page);
        auto r = server->get(page);
        EXPECT_EQ(r.status, 200);
        // rfind with position 0 is a prefix test, so a charset suffix on text/html still passes.
        EXPECT_EQ(r.contentType.rfind("text/html", 0), 0u);
        EXPECT_EQ(header(r, "X-Content-Type-Options"), "nosniff");
        EXPECT_EQ(header(r, "X-Frame-Options"), "DENY");
        const std::string csp = header(r, "Content-Security-Policy");
        EXPECT_NE(csp.find("frame-ancestors 'none'"), std::string::npos) << csp;
        EXPECT_NE(csp.find("default-src 'none'"), std::string::npos) << csp;
    }
    remove("ravi", open);
    remove("ravi", closed);
}

TEST_F(Safety, UnlistedPostsOpenOnlyThroughTheirShareLink)
{
    const Json post = made(newPost("ravi", {{"visibility", "unlisted", "", ""}, {"media_files", fakeJpeg(), "u.jpg", ""}}));
    const std::string id = std::to_string(post["id"].get<int64_t>());
    const std::string link = post["share_path"];
    ASSERT_EQ(link.rfind("/lumbrel/public/" + id + "?src=lumbrel&key=", 0), 0u) << link;
    EXPECT_GE(link.size() - link.find("key=") - 4, 22u) << "an unguessable key";
    auto detail = server->get(kApi + "/p/" + id, tokens["demo"]);
    EXPECT_EQ(detail.json["share_path"], link) << "the post page hands out the same link";

    EXPECT_EQ(server->get(link).status, 200);
    EXPECT_EQ(server->get(link, tokens["demo"]).status, 200);
    for (const std::string guess : {"/lumbrel/public/" + id, "/lumbrel/public/" + id + "?src=lumbrel",
                                    "/lumbrel/public/" + id + "?src=lumbrel&key=",
                                    link.substr(0, link.size() - 1) + (link.back() == 'A' ? "B" : "A")}) {
        SCOPED_TRACE(guess);
        EXPECT_EQ(server->get(guess).status, 404);
        EXPECT_EQ(server->get(guess, tokens["demo"]).status, 404);
    }
    // Public posts keep their plain link.
    const Json open = made(newPost("ravi", {{"media_files", fakeJpeg(), "p.jpg", ""}}));
    EXPECT_EQ(open["share_path"], "/lumbrel/public/" + std::to_string(open["id"].get<int64_t>()) + "?src=lumbrel");
    remove("ravi", post);
    remove("ravi", open);
}

TEST_F(Safety, PageNumbersMustBeNumbers)
{
    for (const std::string list : {kApi + "/feed", kApi + "/u/ravi", kApi + "/discover", std::string("/api/v1/videos/feed")}) {
        // Picks "&" if a list url already has a query; none shown here do.
        const std::string sep = list.find('?') == std::string::npos ? "?" : "&";
        // Non-digits, a negative, exponent notation and an all-digit 9999999 are each refused with
        // 400.
        for (const char *page : {"abc", "-1", "1e3", "9999999"}) {
            SCOPED_TRACE(list + " page=" + page);
            auto r = server->get(list + sep + "page=" + page, tokens["meera"]);
            EXPECT_EQ(r.status, 400) << r.body;
            EXPECT_EQ(r.json.value("code", ""), "bad_request");
        }
        EXPECT_EQ(server->get(list + sep + "page=1", tokens["meera"]).status, 200);
        EXPECT_EQ(server->get(list, tokens["meera"]).status, 200);
    }
}

TEST_F(Safety, ReportsAndCountedViewsHaveLimits)
{
    const Json report = {{"kind", "profile"}, {"owner", "ravi"}, {"reason", "spam"}};
    // Twenty reports from one member are accepted and the twenty-first gets 429. demo's report
    // still passes, so the limit is per member.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(server->postJson("/legal/api/report", report, tokens["meera"]).status, 200) << i;
    auto refused = server->postJson("/legal/api/report", report, tokens["meera"]);
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.json.value("code", ""), "rate_limited");
    EXPECT_EQ(server->postJson("/legal/api/report", report, tokens["demo"]).status, 200) << "others may still report";

    // The first seeded video; its views column is read straight from the database.
    const std::string video = sqlRows(server->dbPath(), "SELECT id FROM videos ORDER BY id LIMIT 1")[0][0];
    auto views = [&] { return std::stoll(sqlRows(server->dbPath(), "SELECT views FROM videos WHERE id = " + video)[0][0]); };
    const long long before = views();
    // All 15 plays answer 200 but only 10 add to views. demo's single play then brings the total
    // to before + 11.
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(server->get("/api/v1/videos/v/" + video, tokens["meera"]).status, 200) << "playing never stops";
    EXPECT_EQ(views(), before + 10) << "one member's replays count up to ten an hour";
    server->get("/api/v1/videos/v/" + video, tokens["demo"]);
    EXPECT_EQ(views(), before + 11);
}

TEST(UploadQuota, OneMembersDailyUploadsAreCapped)
{
    // With a 1 MB daily quota: 600 KiB passes, and a second 600 KiB (1200 KiB in total) is
    // refused. A further 100 KiB passes, since the refused upload did not count and 700 KiB still
    // fits. ravi's first 600 KiB is measured on its own.
    ServerProcess server({"--seed", "demo", "--upload-quota-mb", "1"});
    const std::string demo = server.signIn("demo"), ravi = server.signIn("ravi");
    auto upload = [&](const std::string &token, size_t bytes) {
        return server.upload(kApi + "/new", {{"media_files", fakeJpeg(bytes), "q.jpg", ""}}, token);
    };
    EXPECT_EQ(upload(demo, 600 * 1024).status, 200);
    auto over = upload(demo, 600 * 1024);
    EXPECT_EQ(over.status, 429) << over.body;
    EXPECT_EQ(over.json.value("code", ""), "upload_quota");
    EXPECT_EQ(upload(demo, 100 * 1024).status, 200) << "what is left of the day's volume can still be used";
    EXPECT_EQ(upload(ravi, 600 * 1024).status, 200) << "each member has a quota of their own";
}

// A client still sending a refused upload reads the refusal, not a reset.
TEST(UploadQuota, ARefusalReachesAClientStillSendingItsBody)
{
    // Each 3 MiB upload exceeds the 1 MB limit and must be answered 413. Three tries on one server
    // show that each refusal reaches the client.
    ServerProcess server({"--seed", "demo", "--max-upload-mb", "1"});
    const std::string demo = server.signIn("demo");
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto reply = server.upload(kApi + "/new", {{"media_files", fakeJpeg(3 * 1024 * 1024), "big.jpg", ""}}, demo);
        EXPECT_EQ(reply.status, 413) << reply.body;
    }
}
