/*
 * Supplies the helpers that the social routes share. It parses path and query values and checks
 * blocks and rules acceptance. It builds post cards in a few batched queries, and it parses
 * mentions and tags. It receives multipart uploads into the media folder, and it runs external
 * programs with a time limit. An upload moves through receiveUpload, which streams each part
 * through UploadParts into a ".part" file, checks its leading bytes, and renames it into place.
 * Meanwhile UploadForm records each URL in media_pending, so that sweepMedia can delete files
 * whose rows no row refers to. The form's destructor clears those pending rows.
 */
#include "social.h"

#include "crypto.h"
#include "upload_parts.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

namespace lumbrel {

namespace fs = std::filesystem;

// Rejects an empty capture or one longer than 18 characters with 404, so a digit string always
// fits in int64_t.
int64_t pathId(const Call &c, size_t index)
{
    const std::string s = c.req.matches[index];
    if (s.empty() || s.size() > 18)
        fail(404, "Not found.", "not_found");
    return std::stoll(s);
}

// A missing "page" means page 0. Only digit strings of at most 6 characters pass, so "007" gives 7
// and the largest page is 999999.
int pageParam(const Call &c)
{
    const std::string s = c.param("page");
    if (s.empty())
        return 0;
    if (s.size() > 6 || !std::all_of(s.begin(), s.end(), ::isdigit))
        fail(400, "\"page\" must be a page number.", "bad_request");
    return std::stoi(s);
}

// Null, an empty or blank string and "none" all mean no collection. A JSON integer is taken as it
// is, and " 42 " gives 42. Digit strings must be shorter than 18 characters, and anything else
// fails with 400.
std::optional<int64_t> parseCollectionId(const Json &v)
{
    if (v.is_null())
        return std::nullopt;
    if (v.is_number_integer())
        return v.get<int64_t>();
    if (v.is_string()) {
        const std::string s = trim(v.get<std::string>());
        if (s.empty() || s == "none")
            return std::nullopt;
        if (s.size() < 18 && std::all_of(s.begin(), s.end(), ::isdigit))
            return std::stoll(s);
    }
    fail(400, "\"collection_id\" must be a collection id or empty.", "bad_request");
}

// Looks the member up by the name in the path and answers 404 when no such member exists.
User pathUser(Call &c, size_t index)
{
    auto u = loadUserByName(*c.db, std::string(c.req.matches[index]));
    if (!u)
        fail(404, "There is no member with that name.", "no_user");
    return *u;
}

// Lets the request through when "src" is absent, equals the expected value or is "root". Any other
// value gets 404.
void checkSrc(const Call &c, const char *expected)
{
    const std::string src = c.param("src");
    if (!src.empty() && src != expected && src != "root")
        fail(404, "Not found.", "not_found");
}

bool blocks(Db &db, int64_t blocker, int64_t blocked)
{
    auto st = db.prep("SELECT 1 FROM blocks WHERE blocker_id = ? AND blocked_id = ?");
    st.bind(blocker, blocked);
    return st.step();
}

bool blockedEitherWay(Db &db, int64_t a, int64_t b) { return blocks(db, a, b) || blocks(db, b, a); }

// An acceptance counts only if its version is at least the given one and it was made within the
// last kRulesReminderSeconds, so an old acceptance stops counting and must be given again.
bool rulesAccepted(Db &db, int64_t userId, const char *kind, int version)
{
    auto st = db.prep("SELECT 1 FROM rules_acceptances WHERE user_id = ? AND kind = ? "
                      "AND version >= ? AND accepted_at > ?");
    st.bind(userId, kind, version, nowUnix() - kRulesReminderSeconds);
    return st.step();
}

// Both the platform rules and the social rules must be accepted at their current versions before
// the member can post.
void requireRules(Call &c)
{
    const User &me = c.me();
    if (!rulesAccepted(*c.db, me.id, "platform", kPlatformRulesVersion) ||
        !rulesAccepted(*c.db, me.id, "social", kSocialRulesVersion))
        fail(403, "Please accept the community rules before you post.", "accept_rules");
}

Json postCards(Db &db, int64_t viewer, const std::vector<int64_t> &postIds)
{
    // Three queries for the whole page, not three for every card: the ids go
    // in as one JSON array.
    const std::string ids = Json(postIds).dump();
    // Holds one card per id. The media and tag loops index with operator[], which can create cards
    // that lack "owner" for rows the first query did not return.
    std::map<int64_t, Json> cards;
    auto st = db.prep(
        "SELECT p.id, u.username, u.display, u.avatar, p.caption, p.kind, p.embed, p.thumb, p.location, "
        "p.visibility, p.ai_made, p.created_at, "
        "(SELECT COUNT(*) FROM likes l WHERE l.post_id = p.id), "
        "(SELECT COUNT(*) FROM comments c WHERE c.post_id = p.id), "
        "EXISTS (SELECT 1 FROM likes l WHERE l.post_id = p.id AND l.user_id = ?2), "
        "EXISTS (SELECT 1 FROM saves s WHERE s.post_id = p.id AND s.user_id = ?2), "
        "p.share_key "
        "FROM posts p JOIN users u ON u.id = p.user_id WHERE p.id IN (SELECT value FROM json_each(?1))");
    // The binds are positional: ?1 receives the JSON id array and ?2 receives the viewer, which
    // the like and save EXISTS checks use.
    st.bind(ids, viewer);
    while (st.step()) {
        // An empty display name falls back to the username for "name".
        const std::string display = st.text(2);
        cards[st.i64(0)] = {{"id", st.i64(0)},
                            {"src", kPostSrc},
                            {"owner", st.text(1)},
                            {"name", display.empty() ? st.text(1) : display},
                            {"avatar", st.text(3)},
                            {"caption", st.text(4)},
                            {"kind", st.text(5)},
                            {"embed", st.text(6)},
                            {"thumb", st.text(7)},
                            {"location", st.text(8)},
                            {"visibility", st.text(9)},
                            {"ai_made", st.i64(10) != 0},
                            {"created_at", isoTime(st.i64(11))},
                            {"likes", st.i64(12)},
                            {"comments", st.i64(13)},
                            {"liked", st.i64(14) != 0},
                            {"saved", st.i64(15) != 0},
                            {"share_path", sharePath(st.i64(0), st.text(9), st.text(16))},
                            {"media", Json::array()},
                            {"tags", Json::array()}};
    }
    // Media URLs are appended in position order, so each card's "media" array keeps the post's own
    // order.
    auto m = db.prep("SELECT post_id, url FROM post_media WHERE post_id IN (SELECT value FROM json_each(?)) "
                     "ORDER BY post_id, position");
    m.bind(ids);
    while (m.step())
        cards[m.i64(0)]["media"].push_back(m.text(1));
    auto t = db.prep("SELECT post_id, tag FROM post_tags WHERE post_id IN (SELECT value FROM json_each(?)) "
                     "ORDER BY post_id, rowid");
    t.bind(ids);
    while (t.step())
        cards[t.i64(0)]["tags"].push_back(t.text(1));

    // Output follows the order of postIds and skips ids with no post or only a partial entry. A
    // repeated id yields its card twice.
    Json out = Json::array();
    for (auto id : postIds)
        if (auto it = cards.find(id); it != cards.end() && it->second.contains("owner"))
            out.push_back(it->second);
    return out;
}

// Gives null when the post does not exist.
Json postCard(Db &db, int64_t viewer, int64_t postId)
{
    Json cards = postCards(db, viewer, {postId});
    return cards.empty() ? Json(nullptr) : cards[0];
}

// For post 42 the path is "/lumbrel/public/42?src=" plus kPostSrc. Only an "unlisted" post also
// gets "&key=" and its share key.
std::string sharePath(int64_t postId, const std::string &visibility, const std::string &shareKey)
{
    std::string path = "/lumbrel/public/" + std::to_string(postId) + "?src=" + kPostSrc;
    if (visibility == "unlisted")
        path += "&key=" + shareKey;
    return path;
}

// Answers 404 when the post is missing or its owner blocks the viewer, so the viewer cannot tell
// which case applies.
Json visiblePostCard(Call &c, int64_t postId)
{
    const User &me = c.me();
    auto st = c.db->prep("SELECT user_id FROM posts WHERE id = ?");
    st.bind(postId);
    if (!st.step() || blocks(*c.db, st.i64(0), me.id))
        fail(404, "This post is not available.", "not_found");
    return postCard(*c.db, me.id, postId);
}

// A query that selects limit + 1 ids lets this detect a further page. For limit 20 and 21 rows,
// hasMore is true and only 20 cards are built.
Json cardsFrom(Db &db, int64_t viewer, Stmt &idsQuery, int limit, bool &hasMore)
{
    std::vector<int64_t> ids;
    while (idsQuery.step())
        ids.push_back(idsQuery.i64(0));
    hasMore = int(ids.size()) > limit;
    if (hasMore)
        ids.resize(size_t(limit));
    return postCards(db, viewer, ids);
}

// Sends nothing for a member's own action or when a block exists in either direction.
void notify(Db &db, int64_t recipient, int64_t actor, const char *kind, std::optional<int64_t> postId,
            const std::string &text, const std::string &sub)
{
    if (recipient == actor || blockedEitherWay(db, recipient, actor))
        return;
    db.prep("INSERT INTO activity (user_id, actor_id, kind, post_id, text, sub, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)")
        .bind(recipient, actor, kind, postId, text, sub, nowUnix())
        .run();
}

// Collects @names made of letters, digits, '.' and '_'. The names are lowercased, without repeats,
// in order of first appearance.
std::vector<std::string> mentions(const std::string &text)
{
    auto nameChar = [](unsigned char ch) { return std::isalnum(ch) || ch == '.' || ch == '_'; };
    std::vector<std::string> out;
    size_t at = text.find('@');
    while (at != std::string::npos) {
        size_t end = at + 1;
        // Stops at 40 name characters, so a longer run is cut to its first 40 and the scan resumes
        // after them.
        while (end < text.size() && end - at <= 40 && nameChar(static_cast<unsigned char>(text[end])))
            ++end;
        std::string name = text.substr(at + 1, end - at - 1);
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        // A lone '@' gives an empty name and is skipped. "@Foo_Bar and @foo_bar" yields just
        // "foo_bar".
        if (!name.empty() && std::find(out.begin(), out.end(), name) == out.end())
            out.push_back(name);
        at = text.find('@', end);
    }
    return out;
}

// Splits on whitespace, commas and semicolons, and a '#' inside a token starts a new tag. Tags are
// lowercased with leading '#' and '@' removed. Each tag is kept once, up to 60 characters and at
// most 30 tags.
std::vector<std::string> splitTags(const std::string &text)
{
    std::vector<std::string> out;
    std::string cur;
    // Leading markers are stripped before the checks, so "##" leaves nothing and adds no tag.
    auto flush = [&] {
        while (!cur.empty() && (cur.front() == '#' || cur.front() == '@'))
            cur.erase(cur.begin());
        if (!cur.empty() && cur.size() <= 60 && out.size() < 30 &&
            std::find(out.begin(), out.end(), cur) == out.end())
            out.push_back(cur);
        cur.clear();
    };
    // For "#Sun#Sea, sun": "#sun" is flushed at the second '#', "#sea" at the comma, and the final
    // "sun" is a repeat, giving ["sun", "sea"].
    for (unsigned char ch : text) {
        if (std::isspace(ch) || ch == ',' || ch == ';')
            flush();
        else if (ch == '#' && !cur.empty())
            flush(), cur.push_back('#');
        else
            cur.push_back(char(std::tolower(ch)));
    }
    flush();
    return out;
}

std::string mediaUrl(const std::string &relative) { return "/media/" + relative; }

namespace {

// Where a file is written until it is whole.
std::string partPath(const std::string &disk)
{
    // For "/m/posts/x.jpg" the part file is "/m/posts/.x.jpg.part", a hidden file in the same
    // folder, so the final rename stays within one directory.
    const fs::path p(disk);
    return (p.parent_path() / ("." + p.filename().string() + ".part")).string();
}

// Removes both the finished file and its part file, ignoring errors, so a file is cleaned up
// whichever stage it reached. URLs that mediaDiskPath rejects are left alone.
void removeWithPart(const Config &cfg, const std::string &url)
{
    const std::string disk = mediaDiskPath(cfg, url);
    if (disk.empty())
        return;
    std::error_code ec;
    fs::remove(disk, ec);
    fs::remove(partPath(disk), ec);
}

} // namespace

// Clearing the source's list ensures that the moved-from form's destructor deletes no pending rows
// while the new form still holds them.
UploadForm::UploadForm(UploadForm &&o) noexcept
    : fields(std::move(o.fields)), files(std::move(o.files)), db_(o.db_), cfg_(o.cfg_),
      expected_(std::move(o.expected_))
{
    o.expected_.clear();
}

// Pending rows last only as long as the form, so the caller must store the URLs in their real
// tables before the form goes away.
UploadForm::~UploadForm()
{
    try {
        for (const auto &url : expected_)
            db_->prep("DELETE FROM media_pending WHERE url = ?").bind(url).run();
    } catch (const std::exception &) {
        // Left noted: the next start checks the files against their rows.
    }
}

// The row is written before the file is created, so a file that exists on disk always has a
// pending row for sweepMedia to check. INSERT OR IGNORE lets a URL be expected twice.
void UploadForm::expect(const std::string &url)
{
    db_->prep("INSERT OR IGNORE INTO media_pending (url) VALUES (?)").bind(url).run();
    expected_.push_back(url);
}

// Deletes every expected file, whether renamed or still partial, and empties files. The pending
// rows still go in the destructor.
void UploadForm::discard()
{
    for (const auto &url : expected_)
        removeWithPart(*cfg_, url);
    files.clear();
}

// Collects every pending URL first and only then checks them, so the deletes below do not run
// during the select.
void App::sweepMedia()
{
    auto lease = pool_.get();
    Db &db = *lease;
    std::vector<std::string> urls;
    auto st = db.prep("SELECT url FROM media_pending");
    while (st.step())
        urls.push_back(st.text(0));
    for (const auto &url : urls) {
        // A URL counts as used when any post media, post thumb, story, avatar or video row names
        // it. Only unused files are removed, and the pending row is dropped either way.
        auto named = db.prep("SELECT EXISTS (SELECT 1 FROM post_media WHERE url = ?1) "
                             "OR EXISTS (SELECT 1 FROM posts WHERE thumb = ?1) "
                             "OR EXISTS (SELECT 1 FROM stories WHERE url = ?1 OR thumb = ?1) "
                             "OR EXISTS (SELECT 1 FROM users WHERE avatar = ?1) "
                             "OR EXISTS (SELECT 1 FROM videos WHERE url = ?1 OR thumb = ?1)");
        named.bind(url);
        named.step();
        if (named.i64(0) == 0)
            removeWithPart(cfg_, url);
        db.prep("DELETE FROM media_pending WHERE url = ?").bind(url).run();
    }
}

UploadForm receiveUpload(Call &c, const httplib::ContentReader &reader, const std::set<std::string> &fileFields,
                         size_t maxFiles, bool videos, const std::string &folder)
{
    // A member's uploads of the last day count against a daily volume, so one
    // account cannot fill the disk.
    const User &me = c.me();
    // With a quota of 100 and 90 already used in the last day, 10 is left. If the per-upload
    // maximum is 50, the limit becomes 10, and an oversized body is refused with 429 instead of
    // 413.
    const uint64_t quota = c.app.config().dailyUploadBytes;
    uint64_t used = 0;
    {
        auto st = c.db->prep("SELECT COALESCE(SUM(bytes), 0) FROM uploads WHERE user_id = ? AND created_at > ?");
        st.bind(me.id, nowUnix() - 24 * 3600);
        if (st.step())
            used = uint64_t(st.i64(0));
    }
    const uint64_t left = used < quota ? quota - used : 0;
    const bool quotaBound = left < c.app.config().maxUploadBytes;
    const uint64_t limit = quotaBound ? left : c.app.config().maxUploadBytes;
    // Sets Connection: close on the size refusal so the connection is not kept for another
    // request. fail does not return, so the 413 is reached only when the quota is not the bound.
    auto refuseSize = [&] {
        c.res.set_header("Connection", "close");
        if (quotaBound)
            fail(429, "You have uploaded a lot today. Try again tomorrow.", "upload_quota");
        fail(413, "That file is too large.", "too_large");
    };
    if (c.req.has_header("Content-Length")) {
        const std::string len = c.req.get_header_value("Content-Length");
        // A length longer than 19 characters is treated as too large without being parsed.
        if (len.size() > 19 || std::strtoull(len.c_str(), nullptr, 10) > limit)
            refuseSize();
    }
    if (!c.req.is_multipart_form_data())
        fail(400, "Send the form as multipart/form-data.", "bad_request");

    const fs::path dir = fs::path(c.app.config().mediaDir) / folder;
    fs::create_directories(dir);

    UploadForm form(*c.db, c.app.config());
    // Names each file with 22 random characters plus its extension. O_EXCL refuses an existing
    // file instead of writing over it, and a failed open makes UploadParts report a 500.
    auto open = [&](UploadPart &p) {
        p.name = randomToken().substr(0, 22) + "." + p.ext;
        p.tmp = partPath((dir / p.name).string());
        form.expect(mediaUrl(folder + "/" + p.name));
        p.fd = ::open(p.tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        return p.fd >= 0;
    };
    // Repeats the write until every byte is written, because write may take only part of the
    // buffer. A zero or negative result fails the part.
    auto write = [](UploadPart &p, const char *data, size_t len) {
        while (len > 0) {
            ssize_t n = ::write(p.fd, data, len);
            if (n <= 0)
                return false;
            data += n;
            len -= size_t(n);
        }
        return true;
    };
    UploadParts up({fileFields, maxFiles, videos, limit}, open, write);
    std::vector<UploadPart> &parts = up.parts;
    std::string &problem = up.problem;

    // Each new part header closes the previous file's descriptor, and the last file is closed
    // after the reader finishes, so no descriptor stays open.
    auto closeCurrent = [&] {
        if (!parts.empty() && parts.back().fd >= 0) {
            ::close(parts.back().fd);
            parts.back().fd = -1;
        }
    };

    bool ok = reader(
        [&](const httplib::MultipartFormData &h) {
            closeCurrent();
            return up.begin(h);
        },
        [&](const char *data, size_t len) { return up.append(data, len); });
    closeCurrent();

    std::error_code ec;
    // A reader that stopped early or any part problem removes all part files. A size problem
    // reuses refuseSize so the quota case still answers 429.
    if (!ok || !problem.empty()) {
        for (const auto &p : parts)
            if (!p.tmp.empty())
                fs::remove(p.tmp, ec);
        if (up.problemStatus == 413)
            refuseSize();
        fail(problem.empty() ? 400 : up.problemStatus, problem.empty() ? "The upload was cut short." : problem,
             up.problemStatus == 413 ? "too_large" : "bad_upload");
    }
    // Every file part is checked, and a bad one only records the problem, so the loop still
    // renames the rest and the cleanup below can treat them all alike.
    for (const auto &p : parts) {
        if (!p.isFile)
            continue;
        if (!contentMatches(p.head, p.ext)) {
            problem = "That file is not the photo or video its name says.";
            continue;
        }
        const fs::path final = dir / p.name;
        fs::rename(p.tmp, final, ec);
        if (ec) {
            problem = "The server could not store the file.";
            continue;
        }
        form.files.push_back({p.field, mediaUrl(folder + "/" + p.name), final.string(), isVideoExtension(p.ext)});
    }
    // The part files of renamed parts are already gone, and those remove errors are ignored.
    // discard then deletes the renamed files.
    if (!problem.empty()) {
        for (const auto &p : parts)
            if (!p.tmp.empty())
                fs::remove(p.tmp, ec);
        form.discard();
        fail(400, problem, "bad_upload");
    }
    form.fields = std::move(up.fields);
    // The recorded bytes are UploadParts' running total, which counts field text as well as file
    // bytes toward the daily volume.
    c.db->prep("INSERT INTO uploads (user_id, bytes, created_at) VALUES (?, ?, ?)")
        .bind(me.id, int64_t(up.total), nowUnix())
        .run();
    return form;
}

} // namespace lumbrel

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char **environ;

namespace lumbrel {

// Only URLs under "/media/" with no ".." map to disk. For example, "/media/posts/ab.jpg" becomes
// mediaDir/posts/ab.jpg, and any other URL gives an empty string.
std::string mediaDiskPath(const Config &cfg, const std::string &url)
{
    const std::string prefix = "/media/";
    if (url.rfind(prefix, 0) != 0 || url.find("..") != std::string::npos)
        return {};
    return (fs::path(cfg.mediaDir) / url.substr(prefix.size())).string();
}

void removeMediaFile(const Config &cfg, const std::string &url)
{
    const std::string disk = mediaDiskPath(cfg, url);
    if (disk.empty())
        return;
    std::error_code ec;
    fs::remove(disk, ec);
}

// Expects the statement's columns in the order id, username, display name, text, created time. An
// empty display name falls back to the username.
Json commentJson(Stmt &st)
{
    const std::string display = st.text(2);
    return {{"id", st.i64(0)},
            {"owner", st.text(1)},
            {"name", display.empty() ? st.text(1) : display},
            {"text", st.text(3)},
            {"created_at", isoTime(st.i64(4))}};
}

// Counts UTF-8 code points by skipping continuation bytes, so "é", which is two bytes, counts as
// 1.
size_t textLength(const std::string &s)
{
    size_t n = 0;
    for (unsigned char ch : s)
        n += (ch & 0xC0) != 0x80;
    return n;
}

// Runs the program found through PATH with its standard streams on /dev/null. The result is true
// only when it exits with status 0 before the limit.
bool runProgram(const std::vector<std::string> &argv, std::chrono::milliseconds limit)
{
    std::vector<char *> args;
    for (const auto &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    // A hung or endless program would hold a worker, and a half-written file.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // Polls every 10 ms without blocking and retries when interrupted by a signal.
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            break;
        // Past the deadline the child is killed and reaped, so no zombie process remains, and the
        // run counts as failed.
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool makeVideoThumb(const std::string &video, const std::string &jpeg)
{
    // Writes the first video frame as a JPEG 720 pixels wide with an even height kept to scale. It
    // overwrites any existing file and allows 30 seconds.
    return runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", video, "-frames:v", "1",
                       "-vf", "scale=720:-2", "-q:v", "4", jpeg},
                      std::chrono::seconds(30));
}

} // namespace lumbrel
