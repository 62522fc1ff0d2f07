// Feed, posts, comments, likes, saves, collections and discovery.
#include "social.h"

#include "crypto.h"

#include <cctype>
#include <string_view>

namespace lumbrel {

namespace {

// SQL fragment for queries that alias posts as p and bind the viewer's id as ?1. It drops posts
// whose author blocks the viewer or is blocked by the viewer. It is padded with spaces at both
// ends so it can be pasted between "AND" and "ORDER BY".
const char *const kNotBlocked =
    " NOT EXISTS (SELECT 1 FROM blocks b WHERE (b.blocker_id = ?1 AND b.blocked_id = p.user_id)"
    " OR (b.blocker_id = p.user_id AND b.blocked_id = ?1)) ";

// Result of parseLink. kind is never changed from "video". embed is "youtube", "vimeo" or "link",
// and stays empty for a direct video file. thumb is filled only for YouTube.
struct LinkPost {
    std::string kind = "video";
    std::string embed;
    std::string media;
    std::string thumb;
};

// Longer than any address a browser keeps; the check runs before any other.
constexpr size_t kMaxLinkLength = 2048;

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char p, char t) { return p == std::tolower(static_cast<unsigned char>(t)); });
}

// Strips the first prefix of `prefixes` that `text` starts with, if any.
void skipOneOf(std::string_view &text, std::initializer_list<std::string_view> prefixes)
{
    for (auto p : prefixes)
        if (startsWithNoCase(text, p)) {
            text.remove_prefix(p.size());
            return;
        }
}

// The leading run of `text` made of characters that `ok` accepts, at most `max` long.
template <typename Pred>
std::string_view leadingRun(std::string_view text, size_t max, Pred ok)
{
    size_t n = 0;
    // Stops at the first rejected character or after max characters, whichever comes first.
    while (n < text.size() && n < max && ok(static_cast<unsigned char>(text[n])))
        ++n;
    return text.substr(0, n);
}

bool isVideoIdChar(unsigned char ch) { return std::isalnum(ch) || ch == '_' || ch == '-'; }

// The id of a YouTube address ("watch?v=", "shorts/", "embed/", "youtu.be/"); empty when none.
std::string_view youtubeId(std::string_view rest)
{
    // A run of id characters is cut to 20 and rejected when shorter than 6. "youtu.be/abc" gives
    // an empty id; "youtu.be/abcdefg?t=5" gives "abcdefg".
    auto id = [](std::string_view t) {
        auto run = leadingRun(t, 20, isVideoIdChar);
        return run.size() >= 6 ? run : std::string_view();
    };
    skipOneOf(rest, {"www.", "m."});
    if (startsWithNoCase(rest, "youtu.be/"))
        return id(rest.substr(9));
    if (!startsWithNoCase(rest, "youtube.com/"))
        return {};
    // Skips the 12 characters of "youtube.com/".
    rest.remove_prefix(12);
    if (startsWithNoCase(rest, "shorts/") || startsWithNoCase(rest, "embed/"))
        return id(rest.substr(rest.find('/') + 1));
    if (!startsWithNoCase(rest, "watch?"))
        return {};
    std::string_view query = rest.substr(6);
    // The fragment is cut off, then each &-separated parameter is tried in turn; the first v=
    // holding a valid id wins. In "watch?feature=share&v=abcdefgh" that is the second parameter.
    query = query.substr(0, query.find('#'));
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view param = query.substr(0, amp);
        if (startsWithNoCase(param, "v=") && !id(param.substr(2)).empty())
            return id(param.substr(2));
        // When no '&' is left, this was the last parameter and the loop ends.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    }
    return {};
}

// The number of a Vimeo address ("vimeo.com/123", "player.vimeo.com/video/123"); empty when none.
std::string_view vimeoId(std::string_view rest)
{
    // "player.vimeo.com/video/123" loses "player.", then "vimeo.com/" and "video/", and yields
    // "123". The digit run has no cap of its own beyond the link length limit.
    skipOneOf(rest, {"www.", "player."});
    if (!startsWithNoCase(rest, "vimeo.com/"))
        return {};
    rest.remove_prefix(10);
    skipOneOf(rest, {"video/"});
    return leadingRun(rest, rest.size(), [](unsigned char ch) { return std::isdigit(ch) != 0; });
}

bool isVideoFile(std::string_view link)
{
    // Only the path before any '?' or '#' is checked, and case is ignored: "CLIP.MP4?x=1" ends in
    // ".MP4" and counts as a video file.
    std::string_view path = link.substr(0, link.find_first_of("?#"));
    for (std::string_view ext : {".mp4", ".webm", ".mov", ".m4v"})
        if (path.size() >= ext.size() && startsWithNoCase(path.substr(path.size() - ext.size()), ext))
            return true;
    return false;
}

// Recognises the video sites the client can open, and plain video files.
// Parsed by hand: a regular expression recurses once per character and a
// long enough link would overflow the stack.
LinkPost parseLink(const std::string &link)
{
    // The length check runs before any parsing, so an oversized link is rejected with its own
    // message.
    if (link.size() > kMaxLinkLength)
        fail(400, "A link can be at most 2048 characters.", "bad_link");
    std::string_view rest(link);
    skipOneOf(rest, {"https://", "http://"});
    const bool web = rest.size() < link.size() && !rest.empty() && rest.front() != '/' &&
                     std::none_of(link.begin(), link.end(), [](unsigned char ch) { return std::isspace(ch); });
    if (!web)
        fail(400, "Paste a YouTube, Vimeo or video link.", "bad_link");
    LinkPost out;
    // Tried in order: YouTube, then Vimeo, then a video file, then any other web link. For YouTube
    // and Vimeo the stored address is rebuilt from the id alone, so query parameters such as a
    // start time are dropped.
    if (auto id = std::string(youtubeId(rest)); !id.empty()) {
        out.embed = "youtube";
        out.media = "https://www.youtube.com/embed/" + id;
        out.thumb = "https://i.ytimg.com/vi/" + id + "/hqdefault.jpg";
    } else if (auto number = std::string(vimeoId(rest)); !number.empty()) {
        out.embed = "vimeo";
        out.media = "https://player.vimeo.com/video/" + number;
    } else if (isVideoFile(link)) {
        out.media = link;
    } else {
        out.embed = "link";
        out.media = link;
    }
    return out;
}

void requireOwnCollection(Db &db, int64_t me, int64_t id)
{
    // Gives the same 404 for a collection that does not exist and for one owned by someone else.
    auto st = db.prep("SELECT 1 FROM collections WHERE id = ? AND user_id = ?");
    st.bind(id, me);
    if (!st.step())
        fail(404, "That collection does not exist.", "not_found");
}

std::string likePattern(const std::string &q)
{
    // Escapes %, _ and backslash with a backslash to match ESCAPE '\' in the discover query, then
    // wraps the text in %. For example, 50%_off becomes %50\%\_off%.
    std::string out = "%";
    for (char ch : q) {
        if (ch == '%' || ch == '_' || ch == '\\')
            out.push_back('\\');
        out.push_back(ch);
    }
    return out + "%";
}

} // namespace

void App::installPosts(httplib::Server &s)
{
    get(s, "/api/v1/lumbrel/feed", [](Call &c) {
        const User &me = c.me();
        const int page = pageParam(c);
        // The feed holds the viewer's own posts at any visibility, plus non-unlisted posts of
        // people they follow, minus block-related posts. ?1 is the viewer, ?2 is the limit and ?3
        // is the offset.
        auto ids = c.db->prep(std::string(
            "SELECT p.id FROM posts p WHERE (p.user_id = ?1 OR (p.visibility <> 'unlisted' AND p.user_id IN "
            "(SELECT followee_id FROM follows WHERE follower_id = ?1))) AND") + kNotBlocked +
            "ORDER BY p.created_at DESC, p.id DESC LIMIT ?2 OFFSET ?3");
        // One row past the page size is requested. hasMore goes by reference to cardsFrom, and the
        // offset is computed in 64 bits.
        ids.bind(me.id, kFeedPageSize + 1, int64_t(page) * kFeedPageSize);
        bool hasMore = false;
        Json items = cardsFrom(*c.db, me.id, ids, kFeedPageSize, hasMore);

        Json discover = Json::array();
        Json rings = Json::array();
        int64_t following = 0;
        // Suggestions and story rings are built only for the first page.
        if (page == 0) {
            // A thin feed gets suggestions from people the member does not follow yet.
            if (items.size() < size_t(kFeedPageSize)) {
                // Suggestions are public posts by people the viewer neither is nor follows, ranked
                // by like count with the newer id first on ties. LIMIT 13 with a page of 12
                // follows the same one-extra-row pattern, and its more flag is not used.
                auto sug = c.db->prep(std::string(
                    "SELECT p.id FROM posts p WHERE p.user_id <> ?1 AND p.visibility = 'public' AND p.user_id NOT IN "
                    "(SELECT followee_id FROM follows WHERE follower_id = ?1) AND") + kNotBlocked +
                    "ORDER BY (SELECT COUNT(*) FROM likes l WHERE l.post_id = p.id) DESC, p.id DESC LIMIT 13");
                sug.bind(me.id);
                bool more = false;
                discover = cardsFrom(*c.db, me.id, sug, 12, more);
            }
            rings = storyRings(*c.db, me.id);
        }
        // The follow count is returned on every page, not only the first.
        auto fc = c.db->prep("SELECT COUNT(*) FROM follows WHERE follower_id = ?");
        fc.bind(me.id);
        if (fc.step())
            following = fc.i64(0);
        c.reply({{"items", items}, {"has_more", hasMore}, {"discover", discover}, {"stories", rings},
                 {"following_count", following}, {"page", page}});
    });

    get(s, R"(/api/v1/lumbrel/p/(\d+))", [](Call &c) {
        const User &me = c.me();
        checkSrc(c, kPostSrc);
        const int64_t id = pathId(c);
        Json card = visiblePostCard(c, id);
        Json comments = Json::array();
        {
            // Only comments by people the viewer has blocked are hidden; a comment by someone who
            // blocks the viewer is still listed. Ordering by id gives the order in which comments
            // were written.
            auto st = c.db->prep("SELECT c.id, u.username, u.display, c.text, c.created_at FROM comments c "
                                 "JOIN users u ON u.id = c.user_id WHERE c.post_id = ? "
                                 "AND NOT EXISTS (SELECT 1 FROM blocks b WHERE b.blocker_id = ? AND b.blocked_id = c.user_id) "
                                 "ORDER BY c.id");
            st.bind(id, me.id);
            while (st.step())
                comments.push_back(commentJson(st));
        }
        Json tagged = Json::array();
        {
            auto st = c.db->prep("SELECT u.username FROM post_people pp JOIN users u ON u.id = pp.user_id "
                                 "WHERE pp.post_id = ? ORDER BY u.username");
            st.bind(id);
            while (st.step())
                tagged.push_back(st.text(0));
        }
        // is_owner compares usernames, because the card carries the owner's name rather than an
        // id.
        c.reply({{"post", card},
                 {"comments", comments},
                 {"tagged", tagged},
                 {"is_owner", card["owner"] == me.username},
                 {"share_path", card["share_path"]}});
    });

    // Toggles a like. The DELETE runs first: when it removed nothing, the post was not liked yet
    // and a like is inserted.
    post(s, R"(/api/v1/lumbrel/p/(\d+)/like)", [](Call &c) {
        const User &me = c.me();
        checkSrc(c, kPostSrc);
        const int64_t id = pathId(c);
        Json card = visiblePostCard(c, id);
        Tx tx(*c.db);
        c.db->prep("DELETE FROM likes WHERE user_id = ? AND post_id = ?").bind(me.id, id).run();
        const bool liked = c.db->changes() == 0;
        // The owner is looked up by the username on the card, both to notify them and to remove
        // the notice again on unlike.
        auto owner = loadUserByName(*c.db, card["owner"].get<std::string>());
        if (liked) {
            c.db->prep("INSERT INTO likes (user_id, post_id, created_at) VALUES (?, ?, ?)").bind(me.id, id, nowUnix()).run();
            notify(*c.db, owner->id, me.id, "like", id);
        } else {
            c.db->prep("DELETE FROM activity WHERE user_id = ? AND actor_id = ? AND kind = 'like' AND post_id = ?")
                .bind(owner->id, me.id, id)
                .run();
        }
        // Counted inside the transaction after the change, so the reply shows the new total.
        auto n = c.db->prep("SELECT COUNT(*) FROM likes WHERE post_id = ?");
        n.bind(id);
        n.step();
        const int64_t likes = n.i64(0);
        tx.commit();
        c.reply({{"liked", liked}, {"likes", likes}});
    });

    // Toggles a save in the same delete-then-insert way. The card is fetched only for its
    // visibility check; its value is not used. Unsaving deletes the row, so any collection it was
    // filed in is lost too.
    post(s, R"(/api/v1/lumbrel/p/(\d+)/save)", [](Call &c) {
        const User &me = c.me();
        checkSrc(c, kPostSrc);
        const int64_t id = pathId(c);
        visiblePostCard(c, id);
        Tx tx(*c.db);
        c.db->prep("DELETE FROM saves WHERE user_id = ? AND post_id = ?").bind(me.id, id).run();
        const bool saved = c.db->changes() == 0;
        if (saved)
            c.db->prep("INSERT INTO saves (user_id, post_id, created_at) VALUES (?, ?, ?)").bind(me.id, id, nowUnix()).run();
        tx.commit();
        c.reply({{"saved", saved}});
    });

    // Checks run in this order: the body is parsed, the post must be visible, neither the owner
    // nor the commenter may block the other, then requireRules, then the text must be non-empty
    // and at most 2200 long as textLength measures.
    post(s, R"(/api/v1/lumbrel/p/(\d+)/comment)", [](Call &c) {
        const User &me = c.me();
        checkSrc(c, kPostSrc);
        const int64_t id = pathId(c);
        Json body = c.json();
        const std::string text = trim(optString(body, "text").value_or(""));
        Json card = visiblePostCard(c, id);
        auto owner = loadUserByName(*c.db, card["owner"].get<std::string>());
        if (blockedEitherWay(*c.db, owner->id, me.id))
            fail(403, "You can't comment on this post.", "blocked");
        requireRules(c);
        if (text.empty())
            fail(400, "Write a comment first.", "bad_request");
        if (textLength(text) > 2200)
            fail(400, "A comment can be at most 2200 characters.", "bad_request");
        Tx tx(*c.db);
        const int64_t now = nowUnix();
        c.db->prep("INSERT INTO comments (post_id, user_id, text, created_at) VALUES (?, ?, ?, ?)")
            .bind(id, me.id, text, now)
            .run();
        const int64_t commentId = c.db->lastId();
        notify(*c.db, owner->id, me.id, "comment", id, text);
        // The post owner already got a comment notice, so a mention of the owner sends nothing
        // more.
        for (const auto &name : mentions(text)) {
            auto u = loadUserByName(*c.db, name);
            if (u && u->id != owner->id)
                notify(*c.db, u->id, me.id, "mention", id, text, "comment");
        }
        tx.commit();
        c.reply({{"comment",
                  {{"id", commentId},
                   {"owner", me.username},
                   {"name", me.display.empty() ? me.username : me.display},
                   {"text", text},
                   {"created_at", isoTime(now)}}}});
    });

    // Delete does not call checkSrc. It also runs without a transaction: the row is removed first,
    // then its files.
    post(s, R"(/api/v1/lumbrel/p/(\d+)/delete)", [this](Call &c) {
        const User &me = c.me();
        const int64_t id = pathId(c);
        int64_t owner = 0;
        std::vector<std::string> files;
        {
            // The thumb path and the media URLs are read before the row is deleted, since they
            // cannot be read afterwards.
            auto st = c.db->prep("SELECT user_id, thumb FROM posts WHERE id = ?");
            st.bind(id);
            if (st.step()) {
                owner = st.i64(0);
                files.push_back(st.text(1));
            }
        }
        // owner stays 0 when no row was found. A missing post and a post whose author blocks the
        // viewer give the same 404; a visible post of someone else gives 403.
        if (owner == 0 || blocks(*c.db, owner, me.id))
            fail(404, "This post is not available.", "not_found");
        if (owner != me.id)
            fail(403, "Only the author can delete this post.", "not_owner");
        auto m = c.db->prep("SELECT url FROM post_media WHERE post_id = ?");
        m.bind(id);
        while (m.step())
            files.push_back(m.text(0));
        // user_id is repeated in the DELETE as well, so it can only remove the viewer's own post.
        c.db->prep("DELETE FROM posts WHERE id = ? AND user_id = ?").bind(id, me.id).run();
        for (const auto &url : files)
            removeMediaFile(cfg_, url);
        c.reply({{"deleted", true}, {"id", id}});
    });

    upload(s, "/api/v1/lumbrel/new", [this](Call &c, const httplib::ContentReader &reader) {
        const User &me = c.me();
        // The rules check comes before receiveUpload reads the multipart body.
        requireRules(c);
        // Accepts up to 10 media_files into the "posts" area.
        UploadForm form = receiveUpload(c, reader, {"media_files"}, 10, true, "posts");
        try {
            // Returns the trimmed field, or an empty string when the field is absent.
            auto field = [&](const char *k) {
                auto it = form.fields.find(k);
                return it == form.fields.end() ? std::string() : trim(it->second);
            };
            const std::string caption = field("caption"), location = field("location"), link = field("link");
            std::string visibility = field("visibility");
            // Visibility defaults to public and must be one of public, members or unlisted.
            if (visibility.empty())
                visibility = "public";
            if (visibility != "public" && visibility != "members" && visibility != "unlisted")
                fail(400, "Choose who can see the post: public, members or unlisted.", "bad_request");
            if (textLength(caption) > 2200)
                fail(400, "A caption can be at most 2200 characters.", "bad_request");
            if (textLength(location) > 120)
                fail(400, "A place can be at most 120 characters.", "bad_request");

            std::string kind = "image", embed, thumb;
            std::vector<std::pair<std::string, std::string>> media; // url, disk
            // A link takes priority over uploaded files: those files are discarded and a single
            // media entry with no disk path is stored.
            if (!link.empty()) {
                LinkPost lp = parseLink(link);
                kind = lp.kind;
                embed = lp.embed;
                thumb = lp.thumb;
                media.push_back({lp.media, ""});
                form.discard();
            } else {
                if (form.files.empty())
                    fail(400, "Add at least one photo or video.", "bad_request");
                for (const auto &f : form.files)
                    media.push_back({f.url, f.disk});
                // The post kind comes from the first file only, so a video followed by photos
                // makes a video post. The thumbnail goes next to that file with ".jpg" added, and
                // form.expect is told its URL before it is made. When makeVideoThumb fails, thumb
                // stays empty.
                if (form.files.front().video) {
                    kind = "video";
                    const std::string jpeg = form.files.front().disk + ".jpg";
                    form.expect(form.files.front().url + ".jpg");
                    if (makeVideoThumb(form.files.front().disk, jpeg))
                        thumb = form.files.front().url + ".jpg";
                }
            }

            const int64_t now = nowUnix();
            Tx tx(*c.db);
            // ai_made is true only when the field is exactly "1". share_key is the first 22
            // characters of randomToken().
            c.db->prep("INSERT INTO posts (user_id, caption, kind, embed, thumb, location, visibility, ai_made, created_at, "
                       "share_key) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                .bind(me.id, caption, kind, embed, thumb, location, visibility, field("ai_made") == "1", now,
                      randomToken().substr(0, 22))
                .run();
            const int64_t id = c.db->lastId();
            // Positions start at 0 and follow the upload order. An empty disk path is bound as an
            // empty optional rather than as "".
            for (size_t i = 0; i < media.size(); ++i)
                c.db->prep("INSERT INTO post_media (post_id, position, url, disk) VALUES (?, ?, ?, ?)")
                    .bind(id, int64_t(i), media[i].first,
                          media[i].second.empty() ? std::optional<std::string>() : media[i].second)
                    .run();
            // INSERT OR IGNORE lets a tag given twice be stored once.
            for (const auto &tag : splitTags(field("tags")))
                c.db->prep("INSERT OR IGNORE INTO post_tags (post_id, tag) VALUES (?, ?)").bind(id, tag).run();
            // Tagged people who are unknown, the poster themselves, or in a block either way with
            // the poster are skipped without an error.
            for (const auto &name : splitTags(field("people"))) {
                auto u = loadUserByName(*c.db, name);
                if (!u || u->id == me.id || blockedEitherWay(*c.db, u->id, me.id))
                    continue;
                c.db->prep("INSERT OR IGNORE INTO post_people (post_id, user_id) VALUES (?, ?)").bind(id, u->id).run();
                notify(*c.db, u->id, me.id, "tag", id);
            }
            for (const auto &name : mentions(caption)) {
                auto u = loadUserByName(*c.db, name);
                if (u)
                    notify(*c.db, u->id, me.id, "mention", id, caption, "post");
            }
            tx.commit();
            c.reply({{"post", postCard(*c.db, me.id, id)}});
        } catch (...) {
            form.discard();
            throw;
        }
    });

    get(s, "/api/v1/lumbrel/saved", [](Call &c) {
        const User &me = c.me();
        const std::string filter = trim(c.param("collection"));
        std::string where;
        std::optional<int64_t> collection;
        // "none" selects saves filed in no collection; an empty filter selects every save.
        if (filter == "none")
            where = " AND s.collection_id IS NULL";
        else if (!filter.empty()) {
            // At most 17 digits, so std::stoll cannot overflow. A collection number must also
            // belong to the viewer.
            if (filter.size() > 17 || !std::all_of(filter.begin(), filter.end(), ::isdigit))
                fail(400, "Unknown collection filter.", "bad_request");
            collection = std::stoll(filter);
            requireOwnCollection(*c.db, me.id, *collection);
            where = " AND s.collection_id = ?2";
        }
        // The list is capped at 500 saves. It hides posts whose author blocks the viewer, but not
        // posts of people the viewer has blocked.
        auto st = c.db->prep("SELECT s.post_id, s.collection_id FROM saves s JOIN posts p ON p.id = s.post_id "
                             "WHERE s.user_id = ?1" + where +
                             " AND NOT EXISTS (SELECT 1 FROM blocks b WHERE b.blocker_id = p.user_id AND b.blocked_id = ?1)"
                             " ORDER BY s.created_at DESC, s.post_id DESC LIMIT 500");
        if (collection)
            st.bind(me.id, *collection);
        else
            st.bind(me.id);
        std::vector<int64_t> ids;
        std::map<int64_t, Json> collectionOf;
        while (st.step()) {
            ids.push_back(st.i64(0));
            // Each post id is mapped to its collection id, or null when unfiled, so the cards
            // built below can be given it.
            collectionOf[st.i64(0)] = st.isNull(1) ? Json(nullptr) : Json(st.i64(1));
        }
        Json items = postCards(*c.db, me.id, ids);
        for (auto &card : items)
            card["collection_id"] = collectionOf[card["id"].get<int64_t>()];
        Json collections = Json::array();
        // Counting saves by collection id alone is enough, since each collection listed here is
        // the viewer's own.
        auto cs = c.db->prep("SELECT c.id, c.name, (SELECT COUNT(*) FROM saves s WHERE s.collection_id = c.id) "
                             "FROM collections c WHERE c.user_id = ? ORDER BY c.id");
        cs.bind(me.id);
        while (cs.step())
            collections.push_back({{"id", cs.i64(0)}, {"name", cs.text(1)}, {"count", cs.i64(2)}});
        // The total counts every save the viewer has, whatever the filter and whatever the block
        // state.
        auto total = c.db->prep("SELECT COUNT(*) FROM saves WHERE user_id = ?");
        total.bind(me.id);
        total.step();
        c.reply({{"items", items}, {"collections", collections}, {"total", total.i64(0)}});
    });

    post(s, "/api/v1/lumbrel/collections", [](Call &c) {
        const User &me = c.me();
        // The name is trimmed and must then have between 1 and 120 characters as textLength
        // measures.
        const std::string name = trim(optString(c.json(), "name").value_or(""));
        if (name.empty())
            fail(400, "Give the collection a name.", "bad_request");
        if (textLength(name) > 120)
            fail(400, "A collection name can be at most 120 characters.", "bad_request");
        c.db->prep("INSERT INTO collections (user_id, name, created_at) VALUES (?, ?, ?)").bind(me.id, name, nowUnix()).run();
        c.reply({{"collection", {{"id", c.db->lastId()}, {"name", name}, {"count", 0}}}});
    });

    post(s, R"(/api/v1/lumbrel/collections/(\d+)/delete)", [](Call &c) {
        const User &me = c.me();
        const int64_t id = pathId(c);
        // Someone else's collection gets the same 404 as a missing one.
        requireOwnCollection(*c.db, me.id, id);
        c.db->prep("DELETE FROM collections WHERE id = ? AND user_id = ?").bind(id, me.id).run();
        c.reply({{"deleted", true}});
    });

    post(s, R"(/api/v1/lumbrel/p/(\d+)/collection)", [](Call &c) {
        const User &me = c.me();
        checkSrc(c, kPostSrc);
        const int64_t id = pathId(c);
        Json body = c.json();
        // A body without collection_id gives null, which files the save in no collection.
        auto collection = parseCollectionId(body.contains("collection_id") ? body["collection_id"] : Json(nullptr));
        visiblePostCard(c, id);
        if (collection)
            requireOwnCollection(*c.db, me.id, *collection);
        // Upsert: this saves the post if it was not saved yet, and otherwise only moves it to the
        // given collection.
        c.db->prep("INSERT INTO saves (user_id, post_id, collection_id, created_at) VALUES (?, ?, ?, ?) "
                   "ON CONFLICT (user_id, post_id) DO UPDATE SET collection_id = excluded.collection_id")
            .bind(me.id, id, collection, nowUnix())
            .run();
        c.reply({{"saved", true}, {"collection_id", collection ? Json(*collection) : Json(nullptr)}});
    });

    get(s, "/api/v1/lumbrel/discover", [](Call &c) {
        const User &me = c.me();
        const int page = pageParam(c);
        const std::string q = trim(c.param("q"));
        // Only non-unlisted posts outside blocks are searched. ?1 is the viewer, ?2 is the limit,
        // ?3 is the offset and ?4 is the search text.
        std::string sql = std::string("SELECT p.id FROM posts p JOIN users u ON u.id = p.user_id "
                                      "WHERE p.visibility <> 'unlisted' AND") + kNotBlocked;
        std::string needle;
        // With no query, the viewer's most-liked posts by other people come first.
        if (q.empty()) {
            sql += "AND p.user_id <> ?1 ORDER BY (SELECT COUNT(*) FROM likes l WHERE l.post_id = p.id) DESC, p.id DESC";
        } else if (q[0] == '#') {
            // A query starting with '#' matches one tag exactly, lowercased: "#Cats" looks for
            // "cats".
            needle = q.substr(1);
            std::transform(needle.begin(), needle.end(), needle.begin(), ::tolower);
            sql += "AND EXISTS (SELECT 1 FROM post_tags t WHERE t.post_id = p.id AND t.tag = ?4) "
                   "ORDER BY p.created_at DESC, p.id DESC";
        } else {
            // Any other query, with one leading '@' removed, is a substring match on caption,
            // place, username, display name or tag.
            needle = likePattern(q[0] == '@' ? q.substr(1) : q);
            sql += "AND (p.caption LIKE ?4 ESCAPE '\\' OR p.location LIKE ?4 ESCAPE '\\' "
                   "OR u.username LIKE ?4 ESCAPE '\\' OR u.display LIKE ?4 ESCAPE '\\' "
                   "OR EXISTS (SELECT 1 FROM post_tags t WHERE t.post_id = p.id AND t.tag LIKE ?4 ESCAPE '\\')) "
                   "ORDER BY p.created_at DESC, p.id DESC";
        }
        sql += " LIMIT ?2 OFFSET ?3";
        auto st = c.db->prep(sql);
        // The query without text has no ?4, so only three values are bound.
        if (q.empty())
            st.bind(me.id, kGridPageSize + 1, int64_t(page) * kGridPageSize);
        else
            st.bind(me.id, kGridPageSize + 1, int64_t(page) * kGridPageSize, needle);
        bool hasMore = false;
        Json items = cardsFrom(*c.db, me.id, st, kGridPageSize, hasMore);
        c.reply({{"items", items}, {"has_more", hasMore}, {"page", page}});
    });
}

} // namespace lumbrel
