// Stories, direct messages, activity and the unread badges.
#include "social.h"

#include <filesystem>

namespace lumbrel {

namespace {

// Builds one story entry from a row of the owner-stories query, so the column order noted below
// must match that SELECT. The owner always sees their own story as seen, and only the owner gets a
// "views" count, which costs one extra COUNT query per story.
Json storyItem(Stmt &st, bool isMe, Db &db)
{
    // columns: id, url, kind, caption, created_at, seen, thumb
    Json item = {{"id", st.i64(0)},
                 {"media", st.text(1)},
                 {"kind", st.text(2)},
                 {"caption", st.text(3)},
                 {"created_at", isoTime(st.i64(4))},
                 {"seen", isMe || st.i64(5) != 0},
                 {"thumb", st.text(6)}};
    // Viewers never receive the view count; only the owner's listing runs this query.
    if (isMe) {
        auto v = db.prep("SELECT COUNT(*) FROM story_views WHERE story_id = ?");
        v.bind(st.i64(0));
        v.step();
        item["views"] = v.i64(0);
    }
    return item;
}

// A conversation as seen by the caller: the thread id and the id of the other participant.
struct Thread {
    int64_t id = 0;
    int64_t other = 0;
};

// Finds the thread only when the caller is one of its two members, so a thread that exists but
// belongs to others fails with the same 404 as one that does not exist.
Thread memberThread(Call &c, int64_t id)
{
    auto st = c.db->prep("SELECT user_a, user_b FROM dm_threads WHERE id = ? AND (user_a = ?2 OR user_b = ?2)");
    st.bind(id, c.me().id);
    if (!st.step())
        fail(404, "That conversation does not exist.", "not_found");
    // The other member is whichever column is not the caller: with user_a 3, user_b 7 and caller
    // 7, this returns 3.
    return {id, st.i64(0) == c.me().id ? st.i64(1) : st.i64(0)};
}

// Builds the thread summary for the inbox and thread views. A thread with no messages keeps the
// defaults below: empty text, null time, zero unread. The name falls back to the user name when no
// display name is set.
Json threadJson(Db &db, int64_t me, int64_t threadId, int64_t otherId)
{
    auto other = loadUser(db, otherId);
    Json t = {{"id", threadId},
              {"other", other->username},
              {"name", other->display.empty() ? other->username : other->display},
              {"avatar", other->avatar},
              {"last_text", ""},
              {"last_mine", false},
              {"last_at", nullptr},
              {"unread", 0}};
    // "Last" means highest message id, not latest created_at.
    auto last = db.prep("SELECT text, sender_id, created_at FROM dm_messages WHERE thread_id = ? ORDER BY id DESC LIMIT 1");
    last.bind(threadId);
    if (last.step()) {
        t["last_text"] = last.text(0);
        t["last_mine"] = last.i64(1) == me;
        t["last_at"] = isoTime(last.i64(2));
    }
    // Unread counts only the other member's messages with an id above the caller's last_read_id;
    // with no dm_reads row the bound is 0, so all of them count. Example: last_read_id 40, other
    // sent 41 and 43, caller sent 42, giving 2.
    auto unread = db.prep("SELECT COUNT(*) FROM dm_messages m WHERE m.thread_id = ?1 AND m.sender_id <> ?2 AND m.id > "
                          "COALESCE((SELECT last_read_id FROM dm_reads r WHERE r.thread_id = ?1 AND r.user_id = ?2), 0)");
    unread.bind(threadId, me);
    unread.step();
    t["unread"] = unread.i64(0);
    return t;
}

// The columns must come in the order id, text, created_at, sender_id, as the thread-fetch query
// selects them.
Json messageJson(Stmt &st, int64_t me, const std::string &senderName)
{
    // columns: id, text, created_at, sender_id
    return {{"id", st.i64(0)},
            {"text", st.text(1)},
            {"created_at", isoTime(st.i64(2))},
            {"mine", st.i64(3) == me},
            {"sender", senderName}};
}

// Upserts the caller's read marker to the highest message id in the thread at this moment, or 0
// for an empty thread. One row is kept per thread and user, and a later call overwrites it.
void markRead(Db &db, int64_t thread, int64_t me)
{
    db.prep("INSERT INTO dm_reads (thread_id, user_id, last_read_id) "
            "VALUES (?1, ?2, COALESCE((SELECT MAX(id) FROM dm_messages WHERE thread_id = ?1), 0)) "
            "ON CONFLICT (thread_id, user_id) DO UPDATE SET last_read_id = excluded.last_read_id")
        .bind(thread, me)
        .run();
}

} // namespace

// Returns one story ring per author with live stories: the caller and the people the caller
// follows, minus anyone blocked in either direction.
Json storyRings(Db &db, int64_t me)
{
    // "unseen" sums a 0-or-1 flag per story the caller has not viewed. The ordering puts the
    // caller's own ring first, then rings with unseen stories, then the most recently posted.
    auto st = db.prep(
        "SELECT u.username, u.display, u.avatar, COUNT(s.id), MAX(s.created_at), "
        "SUM(NOT EXISTS (SELECT 1 FROM story_views v WHERE v.story_id = s.id AND v.user_id = ?1)) AS unseen, "
        "u.id = ?1 AS mine "
        "FROM stories s JOIN users u ON u.id = s.user_id "
        "WHERE s.created_at > ?2 AND (s.user_id = ?1 OR s.user_id IN (SELECT followee_id FROM follows WHERE follower_id = ?1)) "
        "AND NOT EXISTS (SELECT 1 FROM blocks b WHERE (b.blocker_id = ?1 AND b.blocked_id = u.id) "
        "OR (b.blocker_id = u.id AND b.blocked_id = ?1)) "
        "GROUP BY u.id ORDER BY mine DESC, (unseen > 0) DESC, MAX(s.created_at) DESC");
    // Only stories newer than now minus kStorySeconds are live; ?1 is the caller and ?2 this
    // cutoff.
    st.bind(me, nowUnix() - kStorySeconds);
    Json rings = Json::array();
    while (st.step()) {
        const bool mine = st.i64(6) != 0;
        const std::string display = st.text(1);
        // The caller's own ring is never marked unseen, whatever the view table holds.
        rings.push_back({{"owner", st.text(0)},
                         {"name", display.empty() ? st.text(0) : display},
                         {"src", kStorySrc},
                         {"avatar", st.text(2)},
                         {"count", st.i64(3)},
                         {"unseen", !mine && st.i64(5) > 0}});
    }
    return rings;
}

void App::installMessages(httplib::Server &s)
{
    get(s, "/api/v1/lumbrel/stories/([^/]*)", [](Call &c) {
        // Lists one member's live stories for the viewer.
        const User &me = c.me();
        const User u = pathUser(c);
        // A block in either direction answers as if there were no stories.
        if (blockedEitherWay(*c.db, me.id, u.id))
            fail(404, "These stories are not available.", "not_found");
        const bool isMe = u.id == me.id;
        // The EXISTS column tells whether the viewer (?2) has viewed each story. Stories come
        // oldest first, with id breaking ties on equal timestamps.
        auto st = c.db->prep("SELECT s.id, s.url, s.kind, s.caption, s.created_at, "
                             "EXISTS (SELECT 1 FROM story_views v WHERE v.story_id = s.id AND v.user_id = ?2), s.thumb "
                             "FROM stories s WHERE s.user_id = ?1 AND s.created_at > ?3 ORDER BY s.created_at, s.id");
        // The binding order fills ?1 with the story owner, ?2 with the viewer and ?3 with the
        // expiry cutoff.
        st.bind(u.id, me.id, nowUnix() - kStorySeconds);
        Json items = Json::array();
        while (st.step())
            items.push_back(storyItem(st, isMe, *c.db));
        c.reply({{"owner", u.username},
                 {"name", u.display.empty() ? u.username : u.display},
                 {"src", kStorySrc},
                 {"avatar", u.avatar},
                 {"is_me", isMe},
                 {"items", items}});
    });

    // Records that the caller viewed a story.
    post(s, R"(/api/v1/lumbrel/story/(\d+)/seen)", [](Call &c) {
        const User &me = c.me();
        checkSrc(c, kStorySrc);
        const int64_t id = pathId(c);
        int64_t owner = 0;
        {
            // Only a story still inside the live window counts; an expired or unknown id leaves
            // owner at 0.
            auto st = c.db->prep("SELECT user_id FROM stories WHERE id = ? AND created_at > ?");
            st.bind(id, nowUnix() - kStorySeconds);
            if (st.step())
                owner = st.i64(0);
        }
        // A missing story and a block both end in the same 404.
        if (owner == 0 || blockedEitherWay(*c.db, owner, me.id))
            fail(404, "This story is no longer available.", "not_found");
        // Owners viewing their own story are not recorded. INSERT OR IGNORE makes the call succeed
        // even when it hits a constraint conflict.
        if (owner != me.id)
            c.db->prep("INSERT OR IGNORE INTO story_views (story_id, user_id, created_at) VALUES (?, ?, ?)")
                .bind(id, me.id, nowUnix())
                .run();
        c.reply({{"seen", true}});
    });

    // Creates a story from one uploaded photo or video.
    upload(s, "/api/v1/lumbrel/story/new", [this](Call &c, const httplib::ContentReader &reader) {
        const User &me = c.me();
        requireRules(c);
        UploadForm form = receiveUpload(c, reader, {"media_file"}, 1, true, "stories");
        // Any failure after the upload is received discards the stored files before the error
        // propagates, so a rejected story leaves no orphans.
        try {
            if (form.files.empty())
                fail(400, "Add a photo or video.", "bad_request");
            const std::string caption = trim(form.fields["caption"]);
            if (textLength(caption) > 300)
                fail(400, "A story caption can be at most 300 characters.", "bad_request");
            const int64_t now = nowUnix();
            // Stories past their 24 hours go for good, files too.
            auto old = c.db->prep("SELECT url, thumb FROM stories WHERE user_id = ? AND created_at <= ?");
            old.bind(me.id, now - kStorySeconds);
            while (old.step()) {
                removeMediaFile(cfg_, old.text(0));
                if (!old.text(1).empty())
                    removeMediaFile(cfg_, old.text(1));
            }
            c.db->prep("DELETE FROM stories WHERE user_id = ? AND created_at <= ?").bind(me.id, now - kStorySeconds).run();
            const auto &f = form.files.front();
            // A video story gets a poster of its first frame, as a video post does.
            std::string thumb;
            // When poster generation fails, the story is still saved, with an empty thumb.
            if (f.video) {
                form.expect(f.url + ".jpg");
                if (makeVideoThumb(f.disk, f.disk + ".jpg"))
                    thumb = f.url + ".jpg";
            }
            // ai_made is true only when the form field is exactly "1".
            c.db->prep("INSERT INTO stories (user_id, url, disk, kind, caption, ai_made, created_at, thumb) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
                .bind(me.id, f.url, f.disk, f.video ? "video" : "image", caption, form.fields["ai_made"] == "1", now,
                      thumb)
                .run();
            const int64_t id = c.db->lastId();
            // The reply has the same shape as a storyItem for the owner: seen true and zero views.
            c.reply({{"story",
                      {{"id", id},
                       {"media", f.url},
                       {"kind", f.video ? "video" : "image"},
                       {"caption", caption},
                       {"created_at", isoTime(now)},
                       {"seen", true},
                       {"views", 0},
                       {"thumb", thumb}}}});
        } catch (...) {
            form.discard();
            throw;
        }
    });

    get(s, "/api/v1/lumbrel/dm", [](Call &c) {
        const User &me = c.me();
        // Picks the other participant with the CASE. Threads are sorted by their latest message
        // time, or by creation time when empty, with id breaking ties.
        auto st = c.db->prep("SELECT t.id, CASE WHEN t.user_a = ?1 THEN t.user_b ELSE t.user_a END, "
                             "COALESCE((SELECT MAX(m.created_at) FROM dm_messages m WHERE m.thread_id = t.id), t.created_at) AS last "
                             "FROM dm_threads t WHERE t.user_a = ?1 OR t.user_b = ?1 ORDER BY last DESC, t.id DESC");
        st.bind(me.id);
        Json items = Json::array();
        while (st.step())
            items.push_back(threadJson(*c.db, me.id, st.i64(0), st.i64(1)));
        c.reply({{"items", items}});
    });

    post(s, "/api/v1/lumbrel/dm/open", [](Call &c) {
        const User &me = c.me();
        std::string name = trim(optString(c.json(), "user").value_or(""));
        // Only one leading "@" is stripped.
        if (!name.empty() && name[0] == '@')
            name = name.substr(1);
        if (name.empty())
            fail(400, "Enter a user name.", "bad_request");
        auto other = loadUserByName(*c.db, name);
        if (!other)
            fail(404, "There is no member with that name.", "no_user");
        if (other->id == me.id)
            fail(400, "You can't message yourself.", "bad_request");
        if (blockedEitherWay(*c.db, me.id, other->id))
            fail(403, "You can't message this person.", "blocked");
        // The pair is stored smaller id first, so both members map to the same row: caller 7
        // opening a chat with 3 uses (3, 7). The ignored insert followed by the select returns
        // either the existing thread or the new one.
        const int64_t a = std::min(me.id, other->id), b = std::max(me.id, other->id);
        c.db->prep("INSERT OR IGNORE INTO dm_threads (user_a, user_b, created_at) VALUES (?, ?, ?)").bind(a, b, nowUnix()).run();
        auto st = c.db->prep("SELECT id FROM dm_threads WHERE user_a = ? AND user_b = ?");
        st.bind(a, b);
        st.step();
        c.reply({{"thread_id", st.i64(0)}});
    });

    get(s, R"(/api/v1/lumbrel/dm/(\d+))", [](Call &c) {
        const User &me = c.me();
        const Thread t = memberThread(c, pathId(c));
        int64_t after = 0;
        const std::string a = c.param("after");
        // "after" is accepted only as plain digits shorter than 18 characters, which keeps stoll
        // in range; anything else reads from the start.
        if (!a.empty() && a.size() < 18 && std::all_of(a.begin(), a.end(), ::isdigit))
            after = std::stoll(a);
        auto other = loadUser(*c.db, t.other);
        // At most 500 messages are returned, oldest first after the given id, so a client pages
        // forward by passing the last id it received.
        auto st = c.db->prep("SELECT id, text, created_at, sender_id FROM dm_messages WHERE thread_id = ? AND id > ? "
                             "ORDER BY id LIMIT 500");
        st.bind(t.id, after);
        Json items = Json::array();
        while (st.step())
            items.push_back(messageJson(st, me.id, st.i64(3) == me.id ? me.username : other->username));
        // The summary is built before markRead, so its unread count reflects the state before this
        // visit.
        Json thread = threadJson(*c.db, me.id, t.id, t.other);
        markRead(*c.db, t.id, me.id);
        c.reply({{"thread", thread}, {"items", items}});
    });

    post(s, R"(/api/v1/lumbrel/dm/(\d+)/send)", [](Call &c) {
        const User &me = c.me();
        const Thread t = memberThread(c, pathId(c));
        const std::string text = trim(optString(c.json(), "text").value_or(""));
        if (text.empty())
            fail(400, "Write a message first.", "bad_request");
        if (textLength(text) > 2000)
            fail(400, "A message can be at most 2000 characters.", "bad_request");
        // A block is checked even though the thread already exists, so an existing conversation
        // stops accepting messages once either side blocks.
        if (blockedEitherWay(*c.db, me.id, t.other))
            fail(403, "You can't message this person.", "blocked");
        const int64_t now = nowUnix();
        c.db->prep("INSERT INTO dm_messages (thread_id, sender_id, text, created_at) VALUES (?, ?, ?, ?)")
            .bind(t.id, me.id, text, now)
            .run();
        const int64_t id = c.db->lastId();
        // Sending also advances the sender's read marker past everything in the thread, including
        // the other member's earlier messages.
        markRead(*c.db, t.id, me.id);
        c.reply({{"message", {{"id", id}, {"text", text}, {"created_at", isoTime(now)}, {"mine", true}, {"sender", me.username}}}});
    });

    get(s, "/api/v1/lumbrel/activity", [](Call &c) {
        const User &me = c.me();
        // Hides only actors the caller has blocked, not those who blocked the caller; at most 100
        // newest entries are returned.
        auto st = c.db->prep(
            "SELECT a.id, a.kind, u.username, u.display, u.avatar, a.text, a.sub, a.post_id, a.created_at, a.seen "
            "FROM activity a JOIN users u ON u.id = a.actor_id WHERE a.user_id = ?1 "
            "AND NOT EXISTS (SELECT 1 FROM blocks b WHERE b.blocker_id = ?1 AND b.blocked_id = a.actor_id) "
            "ORDER BY a.created_at DESC, a.id DESC LIMIT 100");
        st.bind(me.id);
        Json items = Json::array();
        std::vector<int64_t> postIds;
        // Tracks the highest listed activity id, so the update below leaves entries created after
        // the query unseen.
        int64_t newest = 0;
        while (st.step()) {
            const std::string display = st.text(3);
            Json item = {{"id", st.i64(0)},
                         {"kind", st.text(1)},
                         {"actor", st.text(2)},
                         {"name", display.empty() ? st.text(2) : display},
                         {"avatar", st.text(4)},
                         {"text", st.text(5)},
                         {"sub", st.text(6)},
                         {"post", nullptr},
                         {"created_at", isoTime(st.i64(8))},
                         {"new", st.i64(9) == 0}};
            // Entries without a post keep a null "post".
            if (!st.isNull(7)) {
                item["post"] = st.i64(7); // replaced by its summary below
                postIds.push_back(st.i64(7));
            }
            newest = std::max(newest, st.i64(0));
            items.push_back(std::move(item));
        }
        std::map<int64_t, Json> posts;
        // All referenced posts are loaded in one postCards call.
        for (const auto &card : postCards(*c.db, me.id, postIds)) {
            std::string thumb = card["thumb"];
            // Without a poster, an uploaded (non-embed) post's first media URL serves as the
            // thumbnail.
            if (thumb.empty() && !card["media"].empty() && card["embed"] == "")
                thumb = card["media"][0];
            posts[card["id"].get<int64_t>()] = {{"id", card["id"]}, {"src", card["src"]}, {"thumb", thumb}};
        }
        for (auto &item : items) {
            if (item["post"].is_null())
                continue;
            auto it = posts.find(item["post"].get<int64_t>());
            // A post that postCards did not return becomes null in the reply.
            item["post"] = it == posts.end() ? Json(nullptr) : it->second;
        }
        // Seen once listed: the next visit shows them without the highlight.
        c.db->prep("UPDATE activity SET seen = 1 WHERE user_id = ? AND seen = 0 AND id <= ?").bind(me.id, newest).run();
        c.reply({{"items", items}});
    });

    get(s, "/api/v1/lumbrel/badges", [](Call &c) {
        const User &me = c.me();
        // Uses the same one-way block filter as the activity list, so the badge matches what the
        // list shows.
        auto a = c.db->prep("SELECT COUNT(*) FROM activity a WHERE a.user_id = ?1 AND a.seen = 0 "
                            "AND NOT EXISTS (SELECT 1 FROM blocks b WHERE b.blocker_id = ?1 AND b.blocked_id = a.actor_id)");
        a.bind(me.id);
        a.step();
        // Counts unread messages across all of the caller's threads with the same last_read_id
        // rule as threadJson.
        auto m = c.db->prep("SELECT COUNT(*) FROM dm_messages m JOIN dm_threads t ON t.id = m.thread_id "
                            "WHERE (t.user_a = ?1 OR t.user_b = ?1) AND m.sender_id <> ?1 AND m.id > "
                            "COALESCE((SELECT last_read_id FROM dm_reads r WHERE r.thread_id = t.id AND r.user_id = ?1), 0)");
        m.bind(me.id);
        m.step();
        c.reply({{"activity", a.i64(0)}, {"messages", m.i64(0)}});
    });
}

} // namespace lumbrel
