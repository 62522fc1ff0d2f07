// Short videos for the Reels tab.
#include "ratelimit.h"
#include "social.h"

namespace lumbrel {

namespace {

int64_t videoLikes(Db &db, int64_t id)
{
    auto st = db.prep("SELECT COUNT(*) FROM video_likes WHERE video_id = ?");
    st.bind(id);
    st.step();
    return st.i64(0);
}

} // namespace

void App::installVideos(httplib::Server &s)
{
    get(s, "/api/v1/videos/feed", [](Call &c) {
        const User &me = c.me();
        const int page = pageParam(c);
        auto st = c.db->prep(
            "SELECT v.id, v.title, u.username, u.display, v.thumb, v.views FROM videos v JOIN users u ON u.id = v.user_id "
            "WHERE NOT EXISTS (SELECT 1 FROM blocks b WHERE (b.blocker_id = ?1 AND b.blocked_id = v.user_id) "
            "OR (b.blocker_id = v.user_id AND b.blocked_id = ?1)) "
            "ORDER BY v.created_at DESC, v.id DESC LIMIT ?2 OFFSET ?3");
        st.bind(me.id, kFeedPageSize + 1, int64_t(page) * kFeedPageSize);
        Json items = Json::array();
        while (st.step()) {
            const std::string display = st.text(3);
            items.push_back({{"id", st.i64(0)},
                             {"src", kVideoSrc},
                             {"title", st.text(1)},
                             {"owner", st.text(2)},
                             {"channel", display.empty() ? st.text(2) : display},
                             {"thumb", st.text(4)},
                             {"views", st.i64(5)}});
        }
        const bool hasMore = items.size() > size_t(kFeedPageSize);
        if (hasMore)
            items.erase(items.end() - 1);
        c.reply({{"items", items}, {"has_more", hasMore}, {"page", page}});
    });

    auto counted = std::make_shared<RateLimiter>(10, 3600);
    get(s, R"(/api/v1/videos/v/(\d+))", [counted](Call &c) {
        const User &me = c.me();
        checkSrc(c, kVideoSrc);
        const int64_t id = pathId(c);
        std::vector<std::string> v;
        int64_t owner = 0;
        {
            auto st = c.db->prep("SELECT v.title, v.type, v.url, v.ext_id, v.embed_url, v.thumb, u.username, u.display, "
                                 "v.user_id FROM videos v JOIN users u ON u.id = v.user_id WHERE v.id = ?");
            st.bind(id);
            if (st.step()) {
                for (int i = 0; i < 8; ++i)
                    v.push_back(st.text(i));
                owner = st.i64(8);
            }
        }
        if (owner == 0 || blocks(*c.db, owner, me.id))
            fail(404, "This video is not available.", "not_found");
        // Plays are recorded and counted as views, up to ten an hour for one
        // member and video, so replaying in a loop does not inflate the count.
        Tx tx(*c.db);
        if (counted->allow(std::to_string(me.id) + ":" + std::to_string(id))) {
            c.db->prep("INSERT INTO video_plays (video_id, user_id, created_at) VALUES (?, ?, ?)").bind(id, me.id, nowUnix()).run();
            c.db->prep("UPDATE videos SET views = views + 1 WHERE id = ?").bind(id).run();
        }
        int64_t views = 0;
        {
            auto q = c.db->prep("SELECT views FROM videos WHERE id = ?");
            q.bind(id);
            if (q.step())
                views = q.i64(0);
        }
        bool liked = false;
        {
            auto l = c.db->prep("SELECT 1 FROM video_likes WHERE user_id = ? AND video_id = ?");
            l.bind(me.id, id);
            liked = l.step();
        }
        const int64_t likes = videoLikes(*c.db, id);
        tx.commit();
        const std::string &display = v[7];
        c.reply({{"play", {{"type", v[1]}, {"url", v[2]}, {"id", v[3]}, {"embed_url", v[4]}}},
                 {"liked", liked},
                 {"video",
                  {{"id", id},
                   {"src", kVideoSrc},
                   {"title", v[0]},
                   {"owner", v[6]},
                   {"channel", display.empty() ? v[6] : display},
                   {"thumb", v[5]},
                   {"views", views},
                   {"likes", likes}}}});
    });

    post(s, R"(/api/v1/videos/v/(\d+)/like)", [](Call &c) {
        const User &me = c.me();
        checkSrc(c, kVideoSrc);
        const int64_t id = pathId(c);
        int64_t owner = 0;
        {
            auto st = c.db->prep("SELECT user_id FROM videos WHERE id = ?");
            st.bind(id);
            if (st.step())
                owner = st.i64(0);
        }
        if (owner == 0 || blocks(*c.db, owner, me.id))
            fail(404, "This video is not available.", "not_found");
        Tx tx(*c.db);
        c.db->prep("DELETE FROM video_likes WHERE user_id = ? AND video_id = ?").bind(me.id, id).run();
        const bool liked = c.db->changes() == 0;
        if (liked)
            c.db->prep("INSERT INTO video_likes (user_id, video_id, created_at) VALUES (?, ?, ?)").bind(me.id, id, nowUnix()).run();
        const int64_t likes = videoLikes(*c.db, id);
        tx.commit();
        c.reply({{"liked", liked}, {"likes", likes}});
    });
}

} // namespace lumbrel
