// Social, short-video, legal and media endpoints through HTTP against the real
// server binary with the demo seed.
#include "server_harness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <map>
#include <set>
#include <thread>

using namespace lumbrel::test;
namespace fs = std::filesystem;

namespace {

// Prefix of the social endpoints. Video, auth and legal endpoints live under other paths and are
// written out in full.
const std::string kApi = "/api/v1/lumbrel";

// Four JPEG marker bytes padded with 'x' to the given size. The uploads below take it as a
// picture, while "hello there" under a .jpg name is refused. The default of 2048 is the size
// checked on disk after an upload.
std::string fakeJpeg(size_t size = 2048)
{
    std::string s = "\xFF\xD8\xFF\xE0";
    s.resize(size, 'x');
    return s;
}

// One demo-seeded server is shared by every test of the suite, so changes persist between tests.
// That is why tests read a count or flag before toggling it, and undo follows, blocks and posts at
// their end.
class Social : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new ServerProcess();
        // asha is left out because her sign-in asks for a second step, which signIn refuses.
        for (const char *name : {"demo", "asha", "ravi", "meera", "kabir", "zoya", "arjun", "diya", "neel", "tara", "kiran"})
            if (name != std::string("asha"))
                tokens[name] = server->signIn(name);
        auto challenge = server->postJson("/api/v1/auth/login", Json{{"username", "asha"}, {"password", "lumbrel-demo"}});
        // Exchanges the mfa_token from the password step, together with a fixed code, for a
        // session. value() with defaults leaves an empty token, and so signed-out requests, if
        // either step fails.
        auto grant = server->postJson("/api/v1/auth/mfa",
                                      Json{{"mfa_token", challenge.json.value("mfa_token", "")}, {"code", "1593-2864"}});
        tokens["asha"] = grant.json.value("token", "");
    }
    static void TearDownTestSuite()
    {
        // The destructor stops the process and removes its temporary folder.
        delete server;
        server = nullptr;
    }
    static ServerProcess *server;
    // Maps a username to its session token. operator[] on an unknown name inserts an empty token,
    // which makes that member's requests signed out.
    static std::map<std::string, std::string> tokens;

    static Reply get(const std::string &who, const std::string &path) { return server->get(path, tokens[who]); }
    static Reply form(const std::string &who, const std::string &path) { return server->postForm(path, tokens[who]); }
    static Reply json(const std::string &who, const std::string &path, const Json &body)
    {
        return server->postJson(path, body, tokens[who]);
    }
    // Uses EXPECT rather than ASSERT, so the test goes on and gets the parsed body even after a
    // failed check; that body is null when the reply was not JSON.
    static Json ok(const Reply &r)
    {
        EXPECT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(r.contentType.rfind("application/json", 0), 0u) << r.contentType;
        return r.json;
    }
    // An ASSERT inside a void helper returns only from the helper, so the calling test keeps
    // running after a non-object body.
    static void refused(const Reply &r, int status, const std::string &code = {})
    {
        EXPECT_EQ(r.status, status) << r.body;
        ASSERT_TRUE(r.json.is_object()) << r.body;
        EXPECT_TRUE(r.json["error"].is_string()) << r.body;
        if (!code.empty())
            EXPECT_EQ(r.json.value("code", ""), code) << r.body;
    }
    // Newest post of a member, as a card.
    static Json firstPostOf(const std::string &viewer, const std::string &owner)
    {
        Json p = ok(get(viewer, kApi + "/u/" + owner));
        EXPECT_FALSE(p["items"].empty()) << owner << " has no posts";
        return p["items"][0];
    }
    static std::string postPath(const Json &card) { return kApi + "/p/" + std::to_string(card["id"].get<int64_t>()); }
    // Posts multipart items to the new-post endpoint. status names the expected code; the whole
    // reply JSON is returned, with the post under "post".
    static Json newPost(const std::string &who, httplib::MultipartFormDataItems items, int status = 200)
    {
        auto r = server->upload(kApi + "/new", items, tokens[who]);
        EXPECT_EQ(r.status, status) << r.body;
        return r.json;
    }
};
ServerProcess *Social::server = nullptr;
std::map<std::string, std::string> Social::tokens;

} // namespace

TEST_F(Social, EveryMemberEndpointNeedsASession)
{
    // The path list mixes concatenated and literal strings, so each element is taken as a
    // std::string by value.
    for (const std::string path : {kApi + "/feed", kApi + "/p/1", kApi + "/u/asha", kApi + "/stories/asha", kApi + "/dm",
                                   kApi + "/dm/1", kApi + "/activity", kApi + "/badges", kApi + "/saved", kApi + "/discover",
                                   std::string("/api/v1/videos/feed"), std::string("/api/v1/videos/v/1"),
                                   std::string("/legal/api/status")}) {
        SCOPED_TRACE(path);
        // No token is passed, so no Cookie header is sent.
        refused(server->get(path), 401, "not_signed_in");
    }
    for (const std::string path : {kApi + "/p/1/like", kApi + "/p/1/save", kApi + "/p/1/delete", kApi + "/u/asha/follow",
                                   kApi + "/u/asha/block", kApi + "/story/1/seen", std::string("/api/v1/videos/v/1/like")}) {
        SCOPED_TRACE(path);
        refused(server->postForm(path), 401, "not_signed_in");
    }
    refused(server->postJson(kApi + "/p/1/comment", Json{{"text", "hi"}}), 401);
    refused(server->postJson(kApi + "/dm/open", Json{{"user", "asha"}}), 401);
    refused(server->upload(kApi + "/new", {{"caption", "x", "", ""}}), 401);
}

TEST_F(Social, DemoContentFillsTheDemoMembersScreens)
{
    const auto db = server->dbPath();
    // Reads the first cell of the first row as an integer. at() throws if the query returns no
    // rows.
    auto one = [&](const std::string &sql) { return std::stoll(sqlRows(db, sql).at(0).at(0)); };
    const auto members = one("SELECT COUNT(*) FROM users WHERE avatar <> '' AND bio <> ''");
    EXPECT_GE(members, 8);
    EXPECT_LE(members, 12);
    EXPECT_GE(one("SELECT COUNT(*) FROM posts"), 60);
    EXPECT_GE(one("SELECT COUNT(*) FROM (SELECT post_id FROM post_media GROUP BY post_id HAVING COUNT(*) > 1)"), 3)
        << "carousels";
    EXPECT_GE(one("SELECT COUNT(*) FROM post_media WHERE url LIKE '/media/%.mp4'"), 2) << "short videos";
    EXPECT_EQ(one("SELECT COUNT(DISTINCT embed) FROM posts WHERE embed IN ('youtube', 'vimeo')"), 2) << "video links";
    EXPECT_EQ(one("SELECT COUNT(DISTINCT type) FROM videos"), 3) << "reels play as file, youtube and vimeo";
    // Real photographs, not flat colours: a 256-pixel JPEG of one colour is a few hundred bytes.
    for (const auto &row : sqlRows(db, "SELECT avatar FROM users")) {
        // substr(7) drops the seven characters of "/media/", which leaves the path under the
        // shared media folder.
        const auto file = ServerProcess::mediaDir() / row[0].substr(7);
        EXPECT_GT(fs::file_size(file), 3000u) << file;
    }

    Json feed = ok(get("demo", kApi + "/feed"));
    Json link;
    // If several cards are YouTube links, the last one on the first page is the one checked.
    for (const auto &card : feed["items"])
        if (card["embed"] == "youtube")
            link = card;
    ASSERT_TRUE(link.is_object()) << "a video-link post near the top of the feed";
    EXPECT_EQ(link["kind"], "video");
    EXPECT_EQ(link["media"][0].get<std::string>().rfind("https://www.youtube.com/embed/", 0), 0u);
    // The poster is fetched without a session, from a path on this server.
    EXPECT_EQ(server->get(link["thumb"].get<std::string>()).status, 200) << "its poster is ours";

    bool unseen = false;
    for (const auto &ring : feed["stories"])
        unseen = unseen || ring["unseen"] == true;
    EXPECT_TRUE(unseen);
    Json badges = ok(get("demo", kApi + "/badges"));
    EXPECT_GT(badges["activity"].get<int>(), 0);
    EXPECT_GT(badges["messages"].get<int>(), 0);
    EXPECT_GE(ok(get("demo", kApi + "/dm"))["items"].size(), 3u);
    EXPECT_GE(ok(get("demo", kApi + "/saved"))["collections"].size(), 2u);
}

TEST_F(Social, FeedPagesThroughFollowedPostsWithStoriesOnTop)
{
    Json first = ok(get("demo", kApi + "/feed?page=0"));
    ASSERT_EQ(first["items"].size(), 10u);
    EXPECT_EQ(first["has_more"], true);
    // The followed set holds these six members plus demo, whose own posts also appear in the feed.
    EXPECT_EQ(first["following_count"], 6);
    const std::set<std::string> followed = {"demo", "asha", "ravi", "meera", "kabir", "zoya", "arjun"};
    std::set<int64_t> seen;
    int pages = 0;
    // pages counts pages already checked, so the next request asks for page pages+1. The ASSERT
    // caps the walk at 21 pages in case has_more never turns false.
    for (Json page = first;; ++pages) {
        for (const auto &card : page["items"]) {
            EXPECT_TRUE(followed.count(card["owner"])) << card["owner"];
            // insert returns false in .second for an id already seen, which marks a post served on
            // two pages.
            EXPECT_TRUE(seen.insert(card["id"].get<int64_t>()).second) << "post twice: " << card["id"];
            for (const char *key : {"src", "owner", "name", "avatar", "caption", "kind", "created_at"})
                EXPECT_TRUE(card[key].is_string()) << key;
            EXPECT_TRUE(card["media"].is_array());
            EXPECT_TRUE(card["likes"].is_number_integer());
        }
        if (page["has_more"] != true)
            break;
        ASSERT_LT(pages, 20) << "has_more never ends";
        page = ok(get("demo", kApi + "/feed?page=" + std::to_string(pages + 1)));
    }
    // At least 30 distinct posts means at least three pages of ten.
    EXPECT_GE(seen.size(), 30u);
    // Story rings: own ring first; asha unseen, ravi's already watched.
    const Json &rings = first["stories"];
    ASSERT_FALSE(rings.empty());
    EXPECT_EQ(rings[0]["owner"], "demo");
    // Maps each ring owner to its unseen flag. at() fails the test with an exception if a followed
    // member has no ring.
    std::map<std::string, bool> unseen;
    for (const auto &r : rings)
        unseen[r["owner"]] = r["unseen"];
    EXPECT_TRUE(unseen.at("meera"));
    EXPECT_FALSE(unseen.at("ravi"));
    EXPECT_FALSE(unseen.count("tara")) << "not followed, so no ring";
}

TEST_F(Social, AThinFeedGetsSuggestionsFromOthers)
{
    // kiran follows few members, so the feed is short and the reply adds discover suggestions.
    Json feed = ok(get("kiran", kApi + "/feed"));
    EXPECT_LT(feed["items"].size(), 10u);
    ASSERT_FALSE(feed["discover"].empty());
    for (const auto &card : feed["discover"]) {
        EXPECT_NE(card["owner"], "kiran");
        EXPECT_NE(card["owner"], "asha") << "already followed";
        EXPECT_EQ(card["visibility"], "public");
    }
}

TEST_F(Social, PostDetailCarriesCommentsOwnerFlagAndShareLink)
{
    Json card = firstPostOf("demo", "ravi");
    // The src query parameter is echoed into share_path, and a src the post does not belong to
    // gives 404.
    Json d = ok(get("demo", postPath(card) + "?src=lumbrel"));
    EXPECT_EQ(d["post"]["id"], card["id"]);
    EXPECT_EQ(d["is_owner"], false);
    EXPECT_TRUE(d["comments"].is_array());
    EXPECT_TRUE(d["tagged"].is_array());
    EXPECT_EQ(d["share_path"], "/lumbrel/public/" + std::to_string(card["id"].get<int64_t>()) + "?src=lumbrel");
    EXPECT_EQ(ok(get("ravi", postPath(card)))["is_owner"], true);

    refused(get("demo", kApi + "/p/999999"), 404);
    refused(get("demo", postPath(card) + "?src=elsewhere"), 404);
}

TEST_F(Social, LikeAndSaveToggleAndAnswerTheNewState)
{
    Json card = firstPostOf("arjun", "meera");
    const std::string path = postPath(card) + "?src=lumbrel";
    // Likes and liked are read before toggling, so the test works whatever state the seed or
    // earlier tests left.
    const int64_t likes = ok(get("arjun", path))["post"]["likes"];
    const bool liked = ok(get("arjun", path))["post"]["liked"];
    Json a = ok(form("arjun", postPath(card) + "/like?src=lumbrel"));
    EXPECT_EQ(a["liked"], !liked);
    // If arjun already liked a post with 5 likes, the first toggle gives liked false and 4 likes;
    // the second gives back true and 5, restoring the start.
    EXPECT_EQ(a["likes"], liked ? likes - 1 : likes + 1);
    Json b = ok(form("arjun", postPath(card) + "/like?src=lumbrel"));
    EXPECT_EQ(b["liked"], liked);
    EXPECT_EQ(b["likes"], likes);

    // Save toggles too: two calls must give opposite states, and the detail view must agree with
    // the first.
    Json s1 = ok(form("arjun", postPath(card) + "/save"));
    EXPECT_EQ(ok(get("arjun", path))["post"]["saved"], s1["saved"]);
    Json s2 = ok(form("arjun", postPath(card) + "/save"));
    EXPECT_NE(s1["saved"], s2["saved"]);
    refused(form("arjun", kApi + "/p/999999/like"), 404);
}

TEST_F(Social, CommentsAddUpAndRefuseEmptyBlockedOrUnacceptedMembers)
{
    Json card = firstPostOf("demo", "zoya");
    const int64_t before = ok(get("demo", postPath(card)))["comments"].size();
    // Leading and trailing spaces are trimmed before storing; the @ mention stays in the text.
    Json c = ok(json("demo", postPath(card) + "/comment?src=lumbrel", Json{{"text", "  Lovely light, @meera  "}}));
    EXPECT_EQ(c["comment"]["text"], "Lovely light, @meera");
    EXPECT_EQ(c["comment"]["owner"], "demo");
    EXPECT_TRUE(c["comment"]["id"].is_number_integer());
    Json d = ok(get("demo", postPath(card)));
    EXPECT_EQ(d["comments"].size(), size_t(before + 1));
    EXPECT_EQ(d["comments"].back()["text"], "Lovely light, @meera");
    // The count on the post card must grow with the comment list.
    EXPECT_EQ(d["post"]["comments"], before + 1);

    refused(json("demo", postPath(card) + "/comment", Json{{"text", "   "}}), 400);
    refused(json("demo", postPath(card) + "/comment", Json{{"text", 5}}), 400);
    // Malformed JSON goes through the string overload of postJson, so it reaches the server
    // unparsed.
    refused(server->postJson(postPath(card) + "/comment", std::string("{oops"), tokens["demo"]), 400);
    // kiran is refused with accept_rules, a 403 distinct from the empty and non-string text checks
    // above.
    refused(json("kiran", postPath(card) + "/comment", Json{{"text", "hello"}}), 403, "accept_rules");
}

TEST_F(Social, UploadsMakePostsAndOnlyTheOwnerDeletes)
{
    // Each item is name, content, file name and content type; an empty file name makes a plain
    // form field.
    Json made = newPost("demo", {{"caption", "Test shot @asha", "", ""},
                                 {"location", "Here", "", ""},
                                 {"tags", "#one two", "", ""},
                                 {"visibility", "public", "", ""},
                                 {"people", "@ravi", "", ""},
                                 {"link", "", "", ""},
                                 {"ai_made", "1", "", ""},
                                 {"media_files", fakeJpeg(), "a.jpg", "application/octet-stream"},
                                 {"media_files", fakeJpeg(3000), "b.JPG", "application/octet-stream"}});
    const Json &post = made["post"];
    ASSERT_TRUE(post.is_object()) << made;
    EXPECT_EQ(post["owner"], "demo");
    EXPECT_EQ(post["caption"], "Test shot @asha");
    // "#one two" becomes ["one", "two"]: the leading # is dropped and the words are split apart.
    EXPECT_EQ(post["tags"], Json({"one", "two"}));
    EXPECT_EQ(post["ai_made"], true);
    ASSERT_EQ(post["media"].size(), 2u);
    const std::string url = post["media"][0];
    ASSERT_EQ(url.rfind("/media/", 0), 0u);
    const fs::path onDisk = ServerProcess::mediaDir() / url.substr(7);
    // The first file is the 2048-byte default fakeJpeg, stored with its bytes unchanged.
    EXPECT_EQ(fs::file_size(onDisk), 2048u);
    auto fetched = server->get(url);
    EXPECT_EQ(fetched.status, 200);
    EXPECT_EQ(fetched.body, fakeJpeg());
    // The people field "@ravi" becomes the tagged list ["ravi"].
    EXPECT_EQ(ok(get("demo", postPath(post)))["tagged"], Json({"ravi"}));

    // Another member's delete is refused with not_owner. The owner's delete returns deleted, then
    // the post and its file are gone, and a second delete finds nothing.
    refused(form("asha", postPath(post) + "/delete"), 403, "not_owner");
    EXPECT_EQ(ok(form("demo", postPath(post) + "/delete"))["deleted"], true);
    refused(get("demo", postPath(post)), 404);
    EXPECT_FALSE(fs::exists(onDisk)) << "the deleted post's file stays on disk";
    refused(form("demo", postPath(post) + "/delete"), 404);
}

TEST_F(Social, LinkPostsAndRefusedUploads)
{
    // A short YouTube link is turned into an embed URL with the same video id, and the post
    // becomes a video.
    Json yt = newPost("demo", {{"caption", "Watch", "", ""}, {"link", "https://youtu.be/aqz-KE-bpKQ", "", ""}});
    EXPECT_EQ(yt["post"]["embed"], "youtube");
    EXPECT_EQ(yt["post"]["kind"], "video");
    EXPECT_EQ(yt["post"]["media"], Json({"https://www.youtube.com/embed/aqz-KE-bpKQ"}));
    // A direct link to an .mp4, even with a query string, also makes a video post but with no
    // embed provider.
    Json file = newPost("demo", {{"link", "https://example.org/clip.mp4?x=1", "", ""}});
    EXPECT_EQ(file["post"]["embed"], "");
    EXPECT_EQ(file["post"]["kind"], "video");

    struct Row {
        httplib::MultipartFormDataItems items;
        int status;
        const char *code;
    };
    // Refusals in order: a caption with neither media nor link, a non-http link, executable bytes,
    // text under a .jpg name, an unknown visibility, and a file sent under the profile field name.
    const std::vector<Row> rows = {
        {{{"caption", "nothing", "", ""}}, 400, "bad_request"},
        {{{"link", "javascript:alert(1)", "", ""}}, 400, "bad_link"},
        {{{"media_files", "MZ\x90", "tool.exe", ""}}, 400, "bad_upload"},
        {{{"media_files", "hello there", "fake.jpg", ""}}, 400, "bad_upload"},
        {{{"visibility", "everyone", "", ""}, {"media_files", fakeJpeg(), "a.jpg", ""}}, 400, "bad_request"},
        {{{"avatar_file", fakeJpeg(), "a.jpg", ""}}, 400, "bad_upload"},
    };
    for (const auto &row : rows) {
        auto r = server->upload(kApi + "/new", row.items, tokens["demo"]);
        refused(r, row.status, row.code);
    }
    // Eleven pictures in one post are refused, so the per-post limit is below eleven.
    std::vector<httplib::MultipartFormData> eleven;
    for (int i = 0; i < 11; ++i)
        eleven.push_back({"media_files", fakeJpeg(), "p" + std::to_string(i) + ".jpg", ""});
    refused(server->upload(kApi + "/new", eleven, tokens["demo"]), 400, "bad_upload");
    refused(server->upload(kApi + "/new", {{"media_files", fakeJpeg(), "a.jpg", ""}}, tokens["kiran"]), 403, "accept_rules");
    // Nothing half-written stays behind.
    for (const auto &e : fs::recursive_directory_iterator(ServerProcess::mediaDir()))
        EXPECT_EQ(e.path().filename().string().rfind(".part-", 0), std::string::npos) << e.path();
}

TEST_F(Social, ProfilesFollowsAndTheEditor)
{
    Json p = ok(get("demo", kApi + "/u/asha"));
    EXPECT_EQ(p["profile"]["owner"], "asha");
    EXPECT_EQ(p["profile"]["display"], "Asha Rao");
    EXPECT_EQ(p["profile"]["is_following"], true);
    EXPECT_EQ(p["profile"]["is_me"], false);
    EXPECT_EQ(p["profile"]["avatar"].get<std::string>().rfind("/media/", 0), 0u);
    EXPECT_FALSE(p["items"].empty());
    EXPECT_EQ(ok(get("demo", kApi + "/u/demo"))["profile"]["is_me"], true);
    refused(get("demo", kApi + "/u/nobody"), 404);
    // Both an unknown name and an empty name are 404.
    refused(get("demo", kApi + "/u/"), 404);

    // Follow is a toggle. diya's follower count is read first, arjun follows and unfollows, and
    // the count returns to where it began.
    const int64_t followers = ok(get("diya", kApi + "/u/diya"))["profile"]["followers"];
    Json f = ok(form("arjun", kApi + "/u/diya/follow"));
    EXPECT_EQ(f["following"], true);
    EXPECT_EQ(f["followers"], followers + 1);
    Json u = ok(form("arjun", kApi + "/u/diya/follow"));
    EXPECT_EQ(u["following"], false);
    EXPECT_EQ(u["followers"], followers);
    // Following oneself is a 400.
    refused(form("arjun", kApi + "/u/arjun/follow"), 400);

    auto edit = server->upload(kApi + "/profile",
                               {{"display", " Arjun D ", "", ""}, {"bio", "Rides at dawn.", "", ""},
                                {"avatar_file", fakeJpeg(), "me.png", ""}},
                               tokens["arjun"]);
    refused(edit, 400, "bad_upload"); // a PNG name with JPEG bytes
    edit = server->upload(kApi + "/profile",
                          {{"display", " Arjun D ", "", ""}, {"bio", "Rides at dawn.", "", ""},
                           {"avatar_file", fakeJpeg(), "me.jpg", ""}},
                          tokens["arjun"]);
    // The display name is trimmed, and the new avatar is served with the uploaded bytes.
    Json user = ok(edit)["user"];
    EXPECT_EQ(user["display"], "Arjun D");
    EXPECT_EQ(user["bio"], "Rides at dawn.");
    Json after = ok(get("demo", kApi + "/u/arjun"))["profile"];
    EXPECT_EQ(after["bio"], "Rides at dawn.");
    EXPECT_EQ(server->get(after["avatar"].get<std::string>()).body, fakeJpeg());
    // An 81-character display name is refused, so 80 is the most that can pass.
    refused(server->upload(kApi + "/profile", {{"display", std::string(81, 'n'), "", ""}}, tokens["arjun"]), 400);
}

TEST_F(Social, BlockedMembersCannotFollowCommentOrMessage)
{
    // Block is a toggle too. tara blocks neel here and unblocks at the end of the test.
    Json b = ok(form("tara", kApi + "/u/neel/block"));
    EXPECT_EQ(b["blocked"], true);
    Json card = firstPostOf("demo", "tara");
    refused(form("neel", kApi + "/u/tara/follow"), 403, "blocked");
    refused(form("tara", kApi + "/u/neel/follow"), 403, "blocked");
    // neel's comment on tara's post is 404 rather than 403, because the post is hidden from him.
    refused(json("neel", postPath(card) + "/comment", Json{{"text", "hi"}}), 404);
    refused(json("neel", kApi + "/dm/open", Json{{"user", "tara"}}), 403, "blocked");
    refused(get("neel", kApi + "/u/tara"), 404);
    refused(get("neel", kApi + "/stories/tara"), 404);
    refused(get("neel", postPath(card)), 404);
    // The public share page is also 404 when opened with neel's session.
    EXPECT_EQ(server->get("/lumbrel/public/" + std::to_string(card["id"].get<int64_t>()), tokens["neel"]).status, 404);
    const Json neelFeed = ok(get("neel", kApi + "/feed"));
    for (const auto &item : neelFeed["discover"])
        EXPECT_NE(item["owner"], "tara");
    // demo's search finds tara, so neel's results lacking her come from the block and not from a
    // search that matches nothing.
    EXPECT_FALSE(ok(get("demo", kApi + "/discover?q=tara"))["items"].empty());
    const Json neelSearch = ok(get("neel", kApi + "/discover?q=tara"));
    for (const auto &item : neelSearch["items"])
        EXPECT_NE(item["owner"], "tara");
    Json mine = ok(get("tara", kApi + "/u/neel"));
    EXPECT_EQ(mine["profile"]["i_blocked"], true);
    // The blocker sees the flag on the profile, but none of the blocked member's posts.
    EXPECT_TRUE(mine["items"].empty());

    // Unblocking lets neel follow again; the second follow call unfollows, leaving things as the
    // seed had them.
    EXPECT_EQ(ok(form("tara", kApi + "/u/neel/block"))["blocked"], false);
    EXPECT_EQ(ok(form("neel", kApi + "/u/tara/follow"))["following"], true);
    EXPECT_EQ(ok(form("neel", kApi + "/u/tara/follow"))["following"], false);
}

TEST_F(Social, StoriesAreSeenOnceAndExpireAfterADay)
{
    Json set = ok(get("demo", kApi + "/stories/kabir"));
    EXPECT_EQ(set["is_me"], false);
    // Of kabir's seeded stories, one is older than a day and must not be listed.
    ASSERT_EQ(set["items"].size(), 2u) << "the 30-hour-old story must be gone";
    for (const auto &item : set["items"]) {
        EXPECT_EQ(item["seen"], false);
        EXPECT_FALSE(item.contains("views")) << "only the owner sees view counts";
    }
    for (const auto &item : set["items"])
        ok(form("demo", kApi + "/story/" + std::to_string(item["id"].get<int64_t>()) + "/seen?src=stories"));
    const Json seenNow = ok(get("demo", kApi + "/stories/kabir"));
    ASSERT_EQ(seenNow["items"].size(), 2u);
    for (const auto &item : seenNow["items"])
        EXPECT_EQ(item["seen"], true);
    const Json feedAfter = ok(get("demo", kApi + "/feed"));
    for (const auto &ring : feedAfter["stories"])
        if (ring["owner"] == "kabir")
            EXPECT_EQ(ring["unseen"], false);

    // The owner sees how many watched.
    Json own = ok(get("kabir", kApi + "/stories/kabir"));
    EXPECT_EQ(own["is_me"], true);
    // The owner's view carries view counts, here counting demo's viewing from above.
    EXPECT_EQ(own["items"][0]["views"], 1);

    // created_at holds Unix seconds, and strftime('%s','now') is SQLite's current epoch time, so
    // this finds stories more than 86400 s old.
    auto old = sqlRows(server->dbPath(), "SELECT id FROM stories WHERE created_at < strftime('%s','now') - 86400");
    ASSERT_FALSE(old.empty());
    // old[0][0] is the story id as text. An expired story cannot be marked seen.
    refused(form("demo", kApi + "/story/" + old[0][0] + "/seen"), 404);

    auto r = server->upload(kApi + "/story/new",
                            {{"caption", "Fresh", "", ""}, {"media_file", fakeJpeg(), "s.jpg", ""}}, tokens["zoya"]);
    Json story = ok(r)["story"];
    EXPECT_EQ(story["caption"], "Fresh");
    EXPECT_EQ(ok(get("zoya", kApi + "/stories/zoya"))["items"].size(), 2u);
    // A story without a media file is a 400.
    refused(server->upload(kApi + "/story/new", {{"caption", "x", "", ""}}, tokens["zoya"]), 400);
    // As long as the composer lets a caption be, and no longer.
    const std::string longest(300, 'a');
    EXPECT_EQ(ok(server->upload(kApi + "/story/new", {{"caption", longest, "", ""}, {"media_file", fakeJpeg(), "s.jpg", ""}},
                                tokens["zoya"]))["story"]["caption"],
              longest);
    refused(server->upload(kApi + "/story/new",
                           {{"caption", longest + "a", "", ""}, {"media_file", fakeJpeg(), "s.jpg", ""}}, tokens["zoya"]),
            400);
    refused(server->upload(kApi + "/story/new", {{"media_file", fakeJpeg(), "s.jpg", ""}}, tokens["kiran"]), 403,
            "accept_rules");
}

TEST_F(Social, AVideoStoryIsKeptOnDiskWithAPoster)
{
    // The demo seed writes this clip into the shared media folder.
    std::ifstream in(ServerProcess::mediaDir() / "seed/reels/storm.mp4", std::ios::binary);
    const std::string clip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(clip.size(), 1000u);
    const Json story = ok(server->upload(kApi + "/story/new", {{"media_file", clip, "clip.mp4", ""}}, tokens["zoya"]))["story"];
    EXPECT_EQ(story["kind"], "video");
    const std::string media = story["media"], poster = story["thumb"];
    // The poster path is the video path with ".jpg" appended.
    EXPECT_EQ(poster, media + ".jpg");

    // Strips "/media/" to find the stored file, whose bytes must equal the upload.
    std::ifstream stored(ServerProcess::mediaDir() / media.substr(std::string("/media/").size()), std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(stored)), std::istreambuf_iterator<char>()), clip);
    const Reply picture = server->get(poster, tokens["zoya"]);
    ASSERT_EQ(picture.status, 200);
    EXPECT_EQ(picture.body.substr(0, 3), std::string("\xFF\xD8\xFF")) << "a JPEG";
    const Json listed = ok(get("zoya", kApi + "/stories/zoya"));
    // The story just added is expected last in the owner's list.
    EXPECT_EQ(listed["items"].back()["thumb"], poster);
}

TEST_F(Social, MessagesFlowWithAfterAndBadges)
{
    // The username is trimmed, and opening from either side returns the same thread.
    const int64_t thread = ok(json("diya", kApi + "/dm/open", Json{{"user", "  neel "}}))["thread_id"];
    EXPECT_EQ(ok(json("neel", kApi + "/dm/open", Json{{"user", "diya"}}))["thread_id"], thread) << "one thread per pair";
    const std::string path = kApi + "/dm/" + std::to_string(thread);
    const int64_t badgeBefore = ok(get("neel", kApi + "/badges"))["messages"];

    Json sent = ok(json("diya", path + "/send", Json{{"text", "Block prints tomorrow?"}}))["message"];
    EXPECT_EQ(sent["mine"], true);
    EXPECT_EQ(ok(get("neel", kApi + "/badges"))["messages"], badgeBefore + 1);

    Json inbox = ok(get("neel", kApi + "/dm"));
    ASSERT_FALSE(inbox["items"].empty());
    EXPECT_EQ(inbox["items"][0]["other"], "diya");
    EXPECT_EQ(inbox["items"][0]["unread"], 1);
    EXPECT_EQ(inbox["items"][0]["last_text"], "Block prints tomorrow?");

    // after=0 returns the whole thread. Opening it marks diya's message read, so neel's badge and
    // unread count drop back.
    Json chat = ok(get("neel", path + "?after=0"));
    EXPECT_EQ(chat["thread"]["other"], "diya");
    ASSERT_EQ(chat["items"].size(), 1u);
    EXPECT_EQ(chat["items"][0]["mine"], false);
    EXPECT_EQ(ok(get("neel", kApi + "/badges"))["messages"], badgeBefore);
    EXPECT_EQ(ok(get("neel", kApi + "/dm"))["items"][0]["unread"], 0) << "read once opened";
    const int64_t last = chat["items"][0]["id"];
    // after=<id> returns only newer messages, so the last id asks for nothing new until neel
    // replies.
    EXPECT_TRUE(ok(get("neel", path + "?after=" + std::to_string(last)))["items"].empty());
    ok(json("neel", path + "/send", Json{{"text", "Yes!"}}));
    Json newer = ok(get("diya", path + "?after=" + std::to_string(last)));
    ASSERT_EQ(newer["items"].size(), 1u);
    EXPECT_EQ(newer["items"][0]["text"], "Yes!");

    // A member outside the thread gets 404 both for reading it and for sending to it.
    refused(get("zoya", path), 404);
    refused(json("zoya", path + "/send", Json{{"text", "hi"}}), 404);
    refused(json("diya", path + "/send", Json{{"text", " "}}), 400);
    refused(json("diya", kApi + "/dm/open", Json{{"user", "diya"}}), 400);
    refused(json("diya", kApi + "/dm/open", Json{{"user", "nobody"}}), 404);
}

TEST_F(Social, ActivityMarksNewOnceAndFeedsTheBadge)
{
    Json card = firstPostOf("ravi", "tara");
    // Reading the activity list marks its items as no longer new, which clears the badge.
    ok(get("tara", kApi + "/activity")); // clear what the seed left
    EXPECT_EQ(ok(get("tara", kApi + "/badges"))["activity"], 0);
    // Like is a toggle. If ravi had already liked the post, the first call unliked it and the
    // second likes it again, so the post ends liked either way.
    Json liked = ok(form("ravi", postPath(card) + "/like"));
    if (liked["liked"] != true)
        liked = ok(form("ravi", postPath(card) + "/like"));
    EXPECT_EQ(ok(get("tara", kApi + "/badges"))["activity"], 1);
    Json items = ok(get("tara", kApi + "/activity"))["items"];
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0]["kind"], "like");
    EXPECT_EQ(items[0]["actor"], "ravi");
    EXPECT_EQ(items[0]["new"], true);
    EXPECT_EQ(items[0]["post"]["id"], card["id"]);
    // A second read shows the same item as no longer new.
    EXPECT_EQ(ok(get("tara", kApi + "/activity"))["items"][0]["new"], false);
    EXPECT_EQ(ok(get("tara", kApi + "/badges"))["activity"], 0);
}

TEST_F(Social, SavedPostsFileIntoCollections)
{
    Json card = firstPostOf("meera", "kabir");
    // The name is trimmed, and the new collection starts empty.
    Json coll = ok(json("meera", kApi + "/collections", Json{{"name", " Hikes "}}))["collection"];
    EXPECT_EQ(coll["name"], "Hikes");
    EXPECT_EQ(coll["count"], 0);
    const int64_t cid = coll["id"];
    // Filing the post under a collection id puts it among meera's saved posts with that
    // collection.
    ok(json("meera", postPath(card) + "/collection?src=lumbrel", Json{{"collection_id", cid}}));

    Json all = ok(get("meera", kApi + "/saved"));
    bool found = false;
    for (const auto &item : all["items"])
        if (item["id"] == card["id"]) {
            found = true;
            EXPECT_EQ(item["collection_id"], cid);
            EXPECT_EQ(item["saved"], true);
        }
    EXPECT_TRUE(found);
    EXPECT_EQ(all["total"], all["items"].size());
    Json in = ok(get("meera", kApi + "/saved?collection=" + std::to_string(cid)));
    ASSERT_EQ(in["items"].size(), 1u);
    // collection=none lists only saved posts not filed anywhere.
    const Json unfiled = ok(get("meera", kApi + "/saved?collection=none"));
    for (const auto &item : unfiled["items"])
        EXPECT_TRUE(item["collection_id"].is_null());

    // Another member's collection is 404, both for listing and for deleting.
    refused(get("asha", kApi + "/saved?collection=" + std::to_string(cid)), 404);
    refused(json("asha", kApi + "/collections/" + std::to_string(cid) + "/delete", Json::object()), 404);
    refused(json("meera", kApi + "/collections", Json{{"name", "  "}}), 400);
    // Deleting the collection keeps its posts saved with a null collection_id.
    ok(json("meera", kApi + "/collections/" + std::to_string(cid) + "/delete", Json::object()));
    const Json savedAfter = ok(get("meera", kApi + "/saved"));
    for (const auto &item : savedAfter["items"])
        if (item["id"] == card["id"])
            EXPECT_TRUE(item["collection_id"].is_null()) << "the post stays saved without its collection";
    // An empty collection_id unfiles the post again.
    ok(json("meera", postPath(card) + "/collection", Json{{"collection_id", ""}}));
}

TEST_F(Social, DiscoverSearchesCaptionsTagsAndPeople)
{
    Json all = ok(get("demo", kApi + "/discover?page=0"));
    // Discover pages hold 12 cards.
    EXPECT_EQ(all["items"].size(), 12u);
    EXPECT_EQ(all["has_more"], true);
    // The encoded # makes this a tag search, and every card must carry the tag.
    Json tag = ok(get("demo", kApi + "/discover?q=%23mountains"));
    ASSERT_FALSE(tag["items"].empty());
    for (const auto &card : tag["items"]) {
        const auto &tags = card["tags"];
        // std::find over the JSON array compares each element with "mountains".
        EXPECT_NE(std::find(tags.begin(), tags.end(), "mountains"), tags.end());
    }
    Json person = ok(get("demo", kApi + "/discover?q=Neel"));
    ASSERT_FALSE(person["items"].empty());
    for (const auto &card : person["items"])
        EXPECT_EQ(card["owner"], "neel");
    // Each query, including "_" and the percent-encoded ones, must return nothing with has_more
    // false.
    for (const char *q : {"zzzqqq", "%25", "_", "%27%20OR%201%3D1"}) {
        Json none = ok(get("demo", kApi + "/discover?q=" + q));
        EXPECT_TRUE(none["items"].empty()) << q;
        EXPECT_EQ(none["has_more"], false);
    }
}

TEST_F(Social, ReelsPlayCountsViewsAndLikesToggle)
{
    Json feed = ok(get("demo", "/api/v1/videos/feed?tab=shorts&page=0"));
    ASSERT_GE(feed["items"].size(), 6u);
    Json reel;
    Json outside;
    for (const auto &r : feed["items"]) {
        EXPECT_EQ(r["src"], "shorts");
        // Chooses a seeded file reel and a YouTube-hosted video by their titles.
        if (r["title"] == "Racing the storm home")
            reel = r;
        if (r["title"] == "Big Buck Bunny")
            outside = r;
    }
    ASSERT_TRUE(reel.is_object());
    const std::string path = "/api/v1/videos/v/" + std::to_string(reel["id"].get<int64_t>());
    Json play = ok(get("demo", path + "?src=shorts"));
    EXPECT_EQ(play["play"]["type"], "file");
    const std::string url = play["play"]["url"];
    // The play URL serves a byte range with 206 even without a session.
    EXPECT_EQ(server->get(url, "", {{"Range", "bytes=0-15"}}).status, 206);
    const int64_t views = play["video"]["views"];
    // Each fetch of the video counts a view, so the second fetch reports one more.
    EXPECT_EQ(ok(get("demo", path))["video"]["views"], views + 1);
    const int64_t likes = play["video"]["likes"];
    Json like = ok(form("demo", path + "/like?src=shorts"));
    EXPECT_EQ(like["liked"], !play["liked"].get<bool>());
    // Like toggles against the state read in play; the second call at 926 restores the original
    // count.
    EXPECT_EQ(like["likes"], play["liked"] == true ? likes - 1 : likes + 1);
    EXPECT_EQ(ok(form("demo", path + "/like"))["likes"], likes);

    ASSERT_TRUE(outside.is_object());
    Json yt = ok(get("demo", "/api/v1/videos/v/" + std::to_string(outside["id"].get<int64_t>())));
    EXPECT_EQ(yt["play"]["type"], "youtube");
    EXPECT_EQ(yt["play"]["id"], "aqz-KE-bpKQ");
    EXPECT_EQ(yt["play"]["embed_url"], "https://www.youtube.com/embed/aqz-KE-bpKQ");
    // The seed has exactly one Vimeo video.
    auto plays = sqlRows(server->dbPath(), "SELECT id FROM videos WHERE type = 'vimeo'");
    ASSERT_EQ(plays.size(), 1u);
    Json vimeo = ok(get("demo", "/api/v1/videos/v/" + plays[0][0] + "?src=shorts"));
    EXPECT_EQ(vimeo["play"]["type"], "vimeo");
    EXPECT_EQ(vimeo["play"]["id"], "1084537");
    // The single fetch above must be its only recorded play.
    EXPECT_EQ(sqlRows(server->dbPath(), "SELECT COUNT(*) FROM video_plays p JOIN videos v ON v.id = p.video_id "
                                        "WHERE v.type = 'vimeo'")[0][0], "1")
        << "every play is recorded";
    refused(form("demo", "/api/v1/videos/v/99999/like"), 404);
    refused(get("demo", "/api/v1/videos/v/99999"), 404);
}

TEST_F(Social, RulesMustBeAcceptedBeforePostingAndReportsAreKept)
{
    // newbie is a second name for kiran's session, used for the status read.
    tokens["newbie"] = tokens["kiran"];
    Json status = ok(get("newbie", "/legal/api/status?lang=hi"));
    EXPECT_EQ(status["platform"]["accepted"], false);
    EXPECT_EQ(status["platform"]["reason"], "new");
    EXPECT_FALSE(status["platform"]["points"].empty());
    EXPECT_TRUE(status["platform"]["privacy_text"].is_string());
    EXPECT_EQ(status["social"]["accepted"], false);
    // Each legal page link must open with 200 without a session.
    for (const char *k : {"guidelines", "terms", "privacy", "grievance"}) {
        ASSERT_TRUE(status["links"][k].is_string()) << k;
        auto page = server->get(status["links"][k].get<std::string>());
        EXPECT_EQ(page.status, 200) << k;
    }
    ASSERT_FALSE(status["report_reasons"].empty());
    const std::string reason = status["report_reasons"][0]["key"];

    Json card = firstPostOf("kiran", "asha");
    // Before and after accepting only the platform rules, comments are still refused; both kinds
    // must be accepted.
    refused(json("kiran", postPath(card) + "/comment", Json{{"text", "first!"}}), 403, "accept_rules");
    refused(json("kiran", "/legal/api/accept", Json{{"kind", "everything"}}), 400);
    ok(json("kiran", "/legal/api/accept", Json{{"kind", "platform"}, {"lang", "en"}}));
    refused(json("kiran", postPath(card) + "/comment", Json{{"text", "first!"}}), 403, "accept_rules");
    ok(json("kiran", "/legal/api/accept", Json{{"kind", "social"}, {"lang", "en"}}));
    Json after = ok(get("kiran", "/legal/api/status"));
    EXPECT_EQ(after["platform"]["accepted"], true);
    EXPECT_EQ(after["social"]["accepted"], true);
    ok(json("kiran", postPath(card) + "/comment", Json{{"text", "first!"}}));

    ok(json("demo", "/legal/api/report",
            Json{{"kind", "post"}, {"target_id", card["id"]}, {"src", "lumbrel"}, {"owner", "asha"}, {"reason", reason},
                 {"note", "  looks like spam  "}}));
    auto kept = sqlRows(server->dbPath(), "SELECT kind, owner, reason, note FROM reports ORDER BY id DESC LIMIT 1");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0], (std::vector<std::string>{"post", "asha", reason, "looks like spam"}));
    // An unknown reason key and a target_id sent as a string are both 400.
    refused(json("demo", "/legal/api/report", Json{{"kind", "post"}, {"target_id", 1}, {"reason", "made-up"}}), 400);
    refused(json("demo", "/legal/api/report", Json{{"kind", "post"}, {"target_id", "1"}, {"reason", reason}}), 400);
}

TEST_F(Social, ReportReasonsAndRulesComeInTheAskedLanguage)
{
    auto reasonsIn = [](const std::string &lang) {
        std::vector<std::pair<std::string, std::string>> reasons;
        const Json status = ok(get("demo", "/legal/api/status?lang=" + lang));
        for (const auto &r : status["report_reasons"])
            reasons.emplace_back(r["key"], r["label"]);
        return reasons;
    };
    const auto english = reasonsIn("en");
    ASSERT_FALSE(english.empty());
    EXPECT_EQ(english.front(), (std::pair<std::string, std::string>{"spam", "Spam or misleading"}));
    // A language the server lacks, and a region tag, fall back: fr gives English and ta-IN gives
    // ta.
    EXPECT_EQ(reasonsIn("fr"), english) << "a language the server does not speak reads English";
    EXPECT_EQ(reasonsIn("ta-IN"), reasonsIn("ta"));

    // The rule texts too, in every language of the app.
    auto rulesIn = [](const std::string &lang) {
        const Json status = ok(get("demo", "/legal/api/status?lang=" + lang));
        return std::vector<Json>{status["platform"]["points"], status["platform"]["accept_text"],
                                 status["platform"]["privacy_text"], status["social"]["points"],
                                 status["social"]["accept_text"]};
    };
    const auto englishRules = rulesIn("en");
    EXPECT_EQ(rulesIn("fr"), englishRules);

    // Every language the app can show: the same keys in the same order, each label its own.
    std::ifstream catalogue(LUMBREL_CLIENT_CATALOGUE);
    const Json languages = Json::parse(catalogue);
    ASSERT_EQ(languages.size(), 16u);
    for (const auto &[lang, texts] : languages.items()) {
        SCOPED_TRACE(lang);
        const auto reasons = reasonsIn(lang);
        ASSERT_EQ(reasons.size(), english.size());
        std::set<std::string> labels;
        for (size_t i = 0; i < reasons.size(); ++i) {
            EXPECT_EQ(reasons[i].first, english[i].first);
            // Every language keeps the English keys and order, but each label must differ from its
            // English one and from the others in the same language.
            EXPECT_NE(reasons[i].second, english[i].second);
            labels.insert(reasons[i].second);
        }
        EXPECT_EQ(labels.size(), reasons.size());
        const auto rules = rulesIn(lang);
        for (size_t i = 0; i < rules.size(); ++i) {
            // Json size() is the element count for arrays and 1 for strings, so point lists must
            // match the English count while the texts must differ.
            EXPECT_EQ(rules[i].size(), englishRules[i].size());
            EXPECT_NE(rules[i], englishRules[i]);
        }
    }
}

TEST_F(Social, VisibilityDecidesWhereAPostShowsAndWhoOpensItsLink)
{
    std::map<std::string, Json> made;
    for (const char *v : {"public", "members", "unlisted"}) {
        // The word zqvis makes all three posts easy to find by search.
        const std::string caption = std::string("Quay at dusk, ") + v + " zqvis";
        made[v] = newPost("ravi", {{"caption", caption, "", ""}, {"visibility", v, "", ""},
                                   {"media_files", fakeJpeg(), "q.jpg", ""}})["post"];
        ASSERT_TRUE(made[v].is_object());
        EXPECT_EQ(made[v]["visibility"], v);
    }
    auto ids = [](const Json &items) {
        std::set<int64_t> out;
        for (const auto &c : items)
            out.insert(c["id"].get<int64_t>());
        return out;
    };
    const auto feed = ids(ok(get("demo", kApi + "/feed"))["items"]);
    const auto found = ids(ok(get("demo", kApi + "/discover?q=zqvis"))["items"]);
    const auto profile = ids(ok(get("demo", kApi + "/u/ravi"))["items"]);
    const auto own = ids(ok(get("ravi", kApi + "/u/ravi"))["items"]);
    struct Row {
        const char *visibility;
        bool listed;        // in followers' feed, Discover and the profile others see
        int anonymousLink;  // the public page without a session
    };
    // public is listed and opens without a session; members is listed but its link is 404 without
    // one; unlisted is hidden from lists but its link opens.
    for (const Row &row : {Row{"public", true, 200}, Row{"members", true, 404}, Row{"unlisted", false, 200}}) {
        SCOPED_TRACE(row.visibility);
        const Json &card = made[row.visibility];
        const int64_t id = card["id"];
        EXPECT_EQ(feed.count(id), row.listed ? 1u : 0u);
        EXPECT_EQ(found.count(id), row.listed ? 1u : 0u);
        EXPECT_EQ(profile.count(id), row.listed ? 1u : 0u);
        EXPECT_EQ(own.count(id), 1u) << "the owner sees every post of their own";
        // A signed-in member opens every visibility by id.
        ok(get("demo", postPath(card))); // opened by id, as from a shared link

        const std::string link = card["share_path"]; // what Share copies
        auto anonymous = server->get(link);
        EXPECT_EQ(anonymous.status, row.anonymousLink) << link;
        auto member = server->get(link, tokens["demo"]);
        ASSERT_EQ(member.status, 200);
        EXPECT_EQ(member.contentType.rfind("text/html", 0), 0u);
        // With a session the page shows the caption, the owner's display name, the media URL and
        // an og:image tag that uses the absolute origin.
        for (const std::string &shown : {card["caption"].get<std::string>(), std::string("Ravi Menon"),
                                         card["media"][0].get<std::string>(),
                                         "og:image\" content=\"" + server->origin() + card["media"][0].get<std::string>()})
            EXPECT_NE(member.body.find(shown), std::string::npos) << shown;
    }
    // The client sends the post's src, or "root" for a post without one.
    const std::string link = "/lumbrel/public/" + std::to_string(made["public"]["id"].get<int64_t>());
    // Both src=root and no src open the page, while a src the post does not have is 404.
    EXPECT_EQ(server->get(link + "?src=root").status, 200);
    EXPECT_EQ(server->get(link).status, 200);
    refused(server->get(link + "?src=stories"), 404, "not_found");
    refused(server->get("/lumbrel/public/999999?src=lumbrel"), 404, "not_found");
    // Text from members is escaped on the page.
    Json tricky = newPost("ravi", {{"caption", "<script>alert(1)</script>", "", ""}, {"media_files", fakeJpeg(), "t.jpg", ""}});
    auto page = server->get("/lumbrel/public/" + std::to_string(tricky["post"]["id"].get<int64_t>()));
    // The raw tag must be absent and its escaped form present.
    EXPECT_EQ(page.body.find("<script>"), std::string::npos);
    EXPECT_NE(page.body.find("&lt;script&gt;"), std::string::npos);

    made["tricky"] = tricky["post"];
    // All four posts are deleted, so the shared feed and search are left as before.
    for (const auto &[v, card] : made)
        ok(form("ravi", postPath(card) + "/delete"));
}

TEST_F(Social, LikesCommentsFollowsMentionsAndTagsBecomeNewActivity)
{
    ok(get("diya", kApi + "/activity")); // what the seed left is no longer new
    const Json target = firstPostOf("arjun", "diya");
    // Follow and like are toggles, so each call repeats until the state is on, which takes at most
    // two calls.
    while (ok(form("arjun", kApi + "/u/diya/follow"))["following"] != true) {
    }
    ok(json("neel", postPath(target) + "/comment", Json{{"text", "Those colours!"}}));
    while (ok(form("tara", postPath(target) + "/like"))["liked"] != true) {
    }
    // "@Diya" in the caption and "diya" in people give diya a mention and a tag from the same
    // post.
    const Json tagged = newPost("zoya", {{"caption", "Market day with @Diya", "", ""}, {"people", "diya", "", ""},
                                         {"media_files", fakeJpeg(), "m.jpg", ""}})["post"];
    const Json other = firstPostOf("meera", "ravi");
    ok(json("meera", postPath(other) + "/comment", Json{{"text", "@diya this is the boat I told you about"}}));

    // Six new items: the follow, the comment, the like, the post mention, the tag and the comment
    // mention.
    EXPECT_EQ(ok(get("diya", kApi + "/badges"))["activity"], 6);
    std::multiset<std::string> got;
    const Json activity = ok(get("diya", kApi + "/activity"));
    for (const auto &item : activity["items"]) {
        if (item["new"] != true)
            continue;
        // Each entry is written as kind, actor, sub and post id, with "-" for no post, so an empty
        // sub leaves two spaces, as in "follow arjun  -".
        std::string post = item["post"].is_object() ? std::to_string(item["post"]["id"].get<int64_t>()) : "-";
        got.insert(item["kind"].get<std::string>() + " " + item["actor"].get<std::string>() + " " +
                   item["sub"].get<std::string>() + " " + post);
        if (item["kind"] == "comment")
            EXPECT_EQ(item["text"], "Those colours!");
    }
    auto id = [](const Json &card) { return std::to_string(card["id"].get<int64_t>()); };
    EXPECT_EQ(got, (std::multiset<std::string>{"follow arjun  -", "comment neel  " + id(target), "like tara  " + id(target),
                                               "mention zoya post " + id(tagged), "tag zoya  " + id(tagged),
                                               "mention meera comment " + id(other)}));
    EXPECT_EQ(ok(get("diya", kApi + "/badges"))["activity"], 0);

    // Deletes the tagged post and toggles arjun's follow back off.
    ok(form("zoya", postPath(tagged) + "/delete"));
    ok(form("arjun", kApi + "/u/diya/follow"));
}

TEST_F(Social, MainRefusalsOfTheRemainingEndpoints)
{
    const Json card = firstPostOf("demo", "asha");
    // asha's collection serves as one demo may not file into.
    const int64_t ashas = ok(json("asha", kApi + "/collections", Json{{"name", "Mine"}}))["collection"]["id"];
    // ravi opens a thread with kiran and kiran answers before ravi blocks, so sends from either
    // side are then refused as blocked.
    const int64_t thread = ok(json("ravi", kApi + "/dm/open", Json{{"user", "kiran"}}))["thread_id"];
    ok(json("kiran", kApi + "/dm/" + std::to_string(thread) + "/send", Json{{"text", "Hello!"}}));
    ASSERT_EQ(ok(form("ravi", kApi + "/u/kiran/block"))["blocked"], true);

    struct Row {
        const char *who;
        std::string path;
        Json body; // null: a form post
        int status;
        const char *code;
    };
    const std::vector<Row> rows = {
        {"demo", kApi + "/u/demo/block", nullptr, 400, "bad_request"},
        {"demo", kApi + "/p/999999/save", nullptr, 404, "not_found"},
        {"demo", kApi + "/p/999999/comment", Json{{"text", "hi"}}, 404, "not_found"},
        {"demo", postPath(card) + "/collection", Json{{"collection_id", ashas}}, 404, "not_found"},
        {"demo", postPath(card) + "/collection", Json{{"collection_id", "twelve"}}, 400, "bad_request"},
        {"demo", kApi + "/stories/nobody", Json(), 404, "no_user"},
        {"kiran", kApi + "/dm/" + std::to_string(thread) + "/send", Json{{"text", "Are you there?"}}, 403, "blocked"},
        {"ravi", kApi + "/dm/" + std::to_string(thread) + "/send", Json{{"text", "Bye"}}, 403, "blocked"},
        {"kiran", kApi + "/u/ravi/follow", nullptr, 403, "blocked"},
        {"demo", "/legal/api/accept", Json{{"kind", 7}}, 400, "bad_request"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.path);
        // Story paths are GET requests whatever the body; the other rows pick a form or JSON post
        // by whether body is null.
        if (row.path.find("/stories/") != std::string::npos)
            refused(get(row.who, row.path), row.status, row.code);
        else if (row.body.is_null())
            refused(form(row.who, row.path), row.status, row.code);
        else
            refused(json(row.who, row.path, row.body), row.status, row.code);
    }
    // Unblocks so later tests see kiran and ravi as before.
    EXPECT_EQ(ok(form("ravi", kApi + "/u/kiran/block"))["blocked"], false);
}

TEST_F(Social, MediaIsServedWithRangesAndNothingOutsideTheFolder)
{
    Json card = firstPostOf("demo", "asha");
    const std::string url = card["media"][0];
    auto full = server->get(url);
    ASSERT_EQ(full.status, 200);
    EXPECT_EQ(full.contentType, "image/jpeg");
    const size_t size = full.body.size();
    // The 10 bytes from offset 10, with a Content-Range naming the full size.
    auto part = server->get(url, "", {{"Range", "bytes=10-19"}});
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, full.body.substr(10, 10));
    auto range = part.headers.find("Content-Range");
    ASSERT_NE(range, part.headers.end());
    EXPECT_EQ(range->second, "bytes 10-19/" + std::to_string(size));
    // A range starting past the end of the file is 416.
    auto past = server->get(url, "", {{"Range", "bytes=" + std::to_string(size + 5) + "-"}});
    EXPECT_EQ(past.status, 416);

    // Parent-directory steps, plain or percent-encoded, a hidden file, a missing file and the bare
    // folder are all 404.
    for (const char *bad : {"/media/../lumbrel.db", "/media/%2e%2e/%2e%2e/etc/passwd", "/media/seed/.hidden",
                            "/media/seed/posts/none.jpg", "/media/"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(server->get(bad).status, 404);
    }

    auto page = server->get("/lumbrel/public/" + std::to_string(card["id"].get<int64_t>()) + "?src=lumbrel");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.contentType.rfind("text/html", 0), 0u);
    EXPECT_NE(page.body.find(url), std::string::npos);
    // Without a src an unknown id is still 404.
    EXPECT_EQ(server->get("/lumbrel/public/999999").status, 404);
}

TEST_F(Social, TwoHundredConcurrentRequestsAllSucceed)
{
    const std::vector<std::string> paths = {kApi + "/feed", kApi + "/u/asha", kApi + "/discover", kApi + "/badges",
                                            "/api/v1/videos/feed", "/api/v1/auth/me"};
    constexpr int kClients = 200;
    std::atomic<int> failures{0};
    std::mutex mu;
    std::condition_variable cv;
    bool go = false;
    std::vector<std::string> problems;
    std::vector<std::thread> clients;
    // All 200 threads block on go, so their requests start together once it is set.
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&, i] {
            {
                std::unique_lock lk(mu);
                cv.wait(lk, [&] { return go; });
            }
            try {
                // Every tenth client (i % 10 == 9) toggles a like. i = 9 hits post 10 and i = 19
                // post 20, then the pattern repeats, so each post gets ten toggles and ends as it
                // began if all succeed.
                Reply r = (i % 10 == 9) ? server->postForm(kApi + "/p/" + std::to_string(1 + i % 20) + "/like", tokens["demo"])
                                        : server->get(paths[size_t(i) % paths.size()], tokens["demo"]);
                if (r.status != 200 || !r.json.is_object()) {
                    ++failures;
                    // failures is atomic, but problems is a plain vector, so it is guarded by the
                    // same mutex.
                    std::lock_guard lk(mu);
                    problems.push_back(std::to_string(r.status) + " " + r.body.substr(0, 200));
                }
            } catch (const std::exception &e) {
                ++failures;
                std::lock_guard lk(mu);
                problems.push_back(e.what());
            }
        });
    {
        std::lock_guard lk(mu);
        go = true;
    }
    cv.notify_all();
    for (auto &t : clients)
        t.join();
    // Only the first problem is printed, next to the failure count.
    EXPECT_EQ(failures.load(), 0) << (problems.empty() ? "" : problems.front());
}

TEST(Uploads, PastTheSizeLimitAre413BeforeTheBodyIsRead)
{
    // A separate server with a 1 MB upload limit, on its own temporary folder.
    ServerProcess server({"--seed", "demo", "--max-upload-mb", "1"});
    const std::string token = server.signIn("demo");
    // Writes HTTP by hand, so a request can declare a length it never sends or use chunked
    // encoding.
    auto raw = [&](const std::string &path, const std::string &headersAndBody) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(uint16_t(server.port()));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        const std::string req = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: vonu_session=" + token +
                                "\r\nContent-Type: multipart/form-data; boundary=XyZ\r\n" + headersAndBody;
        // MSG_NOSIGNAL keeps a connection the server has already closed from raising SIGPIPE in
        // the test.
        EXPECT_EQ(send(fd, req.data(), req.size(), MSG_NOSIGNAL), ssize_t(req.size()));
        std::string reply;
        char buf[4096];
        ssize_t n;
        while ((n = recv(fd, buf, sizeof buf, 0)) > 0) {
            reply.append(buf, size_t(n));
            // Stops once the headers have ended and a closing brace of the JSON error body has
            // arrived.
            if (reply.find("\r\n\r\n") != std::string::npos && reply.find("}") != std::string::npos)
                break;
        }
        close(fd);
        return reply;
    };
    for (const char *path : {"/api/v1/lumbrel/new", "/api/v1/lumbrel/story/new", "/api/v1/lumbrel/profile"}) {
        SCOPED_TRACE(path);
        // Only the headers are sent: the refusal must not wait for 5 MB.
        std::string reply = raw(path, "Content-Length: 5000000\r\n\r\n");
        EXPECT_EQ(reply.rfind("HTTP/1.1 413", 0), 0u) << reply;
        EXPECT_NE(reply.find("\"too_large\""), std::string::npos) << reply;
    }
    // A body without a declared length is cut off once it passes the limit.
    const std::string head = "--XyZ\r\nContent-Disposition: form-data; name=\"media_files\"; filename=\"big.jpg\"\r\n\r\n";
    // 1600 KiB of file content exceeds the 1 MB limit.
    std::string body = head + fakeJpeg(1600 * 1024) + "\r\n--XyZ--\r\n";
    char chunk[32];
    std::snprintf(chunk, sizeof chunk, "%zx\r\n", body.size());
    // The body goes as one hex-sized chunk followed by the terminating zero chunk.
    std::string reply = raw("/api/v1/lumbrel/new", "Transfer-Encoding: chunked\r\n\r\n" + std::string(chunk) + body + "\r\n0\r\n\r\n");
    EXPECT_EQ(reply.rfind("HTTP/1.1 413", 0), 0u) << reply.substr(0, 300);

    // Under the limit the same upload works.
    auto small = server.upload("/api/v1/lumbrel/new", {{"media_files", fakeJpeg(500 * 1024), "ok.jpg", ""}}, token);
    EXPECT_EQ(small.status, 200) << small.body;
}

TEST_F(Social, UploadedVideosBecomeVideoPostsWithAPoster)
{
    std::ifstream in(ServerProcess::mediaDir() / "seed/reels/drop.mp4", std::ios::binary);
    ASSERT_TRUE(in) << "the demo seed makes this clip";
    const std::string clip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An upper-case .MP4 name is accepted as a video.
    Json made = newPost("ravi", {{"caption", "Drops", "", ""}, {"media_files", clip, "drops.MP4", ""}});
    const Json &post = made["post"];
    EXPECT_EQ(post["kind"], "video");
    const std::string thumb = post["thumb"];
    ASSERT_FALSE(thumb.empty());
    auto poster = server->get(thumb);
    EXPECT_EQ(poster.status, 200);
    EXPECT_EQ(poster.body.rfind("\xFF\xD8\xFF", 0), 0u) << "the poster is a JPEG";
    // The open-ended range "bytes=0-" returns the whole file as a 206 with the video content type.
    auto head = server->get(post["media"][0].get<std::string>(), "", {{"Range", "bytes=0-"}});
    EXPECT_EQ(head.status, 206);
    EXPECT_EQ(head.contentType, "video/mp4");
    EXPECT_EQ(head.body, clip);
    ok(form("ravi", postPath(post) + "/delete"));
    // Deleting the post also removes its poster.
    EXPECT_EQ(server->get(thumb).status, 404) << "the poster goes with the post";
}
