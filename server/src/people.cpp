// Profiles, follows, blocks and the profile editor.
#include "social.h"

namespace lumbrel {

namespace {

int64_t count(Db &db, const char *sql, int64_t id)
{
    auto st = db.prep(sql);
    st.bind(id);
    return st.step() ? st.i64(0) : 0;
}

} // namespace

void App::installPeople(httplib::Server &s)
{
    get(s, "/api/v1/lumbrel/u/([^/]*)", [](Call &c) {
        const User &me = c.me();
        const User u = pathUser(c);
        if (blocks(*c.db, u.id, me.id))
            fail(404, "This profile is not available.", "not_found");
        const bool isMe = u.id == me.id;
        const bool iBlocked = blocks(*c.db, me.id, u.id);
        const int page = pageParam(c);

        bool hasMore = false;
        Json items = Json::array();
        if (!iBlocked) {
            auto ids = c.db->prep("SELECT id FROM posts WHERE user_id = ?1 AND (?2 OR visibility <> 'unlisted') "
                                  "ORDER BY created_at DESC, id DESC LIMIT ?3 OFFSET ?4");
            ids.bind(u.id, isMe, kGridPageSize + 1, int64_t(page) * kGridPageSize);
            items = cardsFrom(*c.db, me.id, ids, kGridPageSize, hasMore);
        }
        auto f = c.db->prep("SELECT 1 FROM follows WHERE follower_id = ? AND followee_id = ?");
        f.bind(me.id, u.id);
        Json profile = {
            {"owner", u.username},
            {"display", u.display.empty() ? u.username : u.display},
            {"bio", u.bio},
            {"avatar", u.avatar},
            {"src", kPostSrc},
            {"posts", count(*c.db, isMe ? "SELECT COUNT(*) FROM posts WHERE user_id = ?"
                                        : "SELECT COUNT(*) FROM posts WHERE user_id = ? AND visibility <> 'unlisted'",
                            u.id)},
            {"followers", count(*c.db, "SELECT COUNT(*) FROM follows WHERE followee_id = ?", u.id)},
            {"following", count(*c.db, "SELECT COUNT(*) FROM follows WHERE follower_id = ?", u.id)},
            {"is_following", f.step()},
            {"is_me", isMe},
            {"i_blocked", iBlocked},
        };
        c.reply({{"profile", profile}, {"items", items}, {"has_more", hasMore}, {"page", page}});
    });

    post(s, "/api/v1/lumbrel/u/([^/]*)/follow", [](Call &c) {
        const User &me = c.me();
        const User u = pathUser(c);
        if (u.id == me.id)
            fail(400, "You can't follow yourself.", "bad_request");
        Tx tx(*c.db);
        c.db->prep("DELETE FROM follows WHERE follower_id = ? AND followee_id = ?").bind(me.id, u.id).run();
        bool following = false;
        if (c.db->changes() == 0) {
            if (blockedEitherWay(*c.db, me.id, u.id))
                fail(403, "You can't follow this person.", "blocked");
            c.db->prep("INSERT INTO follows (follower_id, followee_id, created_at) VALUES (?, ?, ?)")
                .bind(me.id, u.id, nowUnix())
                .run();
            notify(*c.db, u.id, me.id, "follow");
            following = true;
        } else {
            c.db->prep("DELETE FROM activity WHERE user_id = ? AND actor_id = ? AND kind = 'follow'").bind(u.id, me.id).run();
        }
        const int64_t followers = count(*c.db, "SELECT COUNT(*) FROM follows WHERE followee_id = ?", u.id);
        tx.commit();
        c.reply({{"following", following}, {"followers", followers}});
    });

    post(s, "/api/v1/lumbrel/u/([^/]*)/block", [](Call &c) {
        const User &me = c.me();
        const User u = pathUser(c);
        if (u.id == me.id)
            fail(400, "You can't block yourself.", "bad_request");
        Tx tx(*c.db);
        c.db->prep("DELETE FROM blocks WHERE blocker_id = ? AND blocked_id = ?").bind(me.id, u.id).run();
        bool blocked = false;
        if (c.db->changes() == 0) {
            c.db->prep("INSERT INTO blocks (blocker_id, blocked_id, created_at) VALUES (?, ?, ?)")
                .bind(me.id, u.id, nowUnix())
                .run();
            // A block ends following both ways.
            c.db->prep("DELETE FROM follows WHERE (follower_id = ?1 AND followee_id = ?2) "
                       "OR (follower_id = ?2 AND followee_id = ?1)")
                .bind(me.id, u.id)
                .run();
            blocked = true;
        }
        tx.commit();
        c.reply({{"blocked", blocked}});
    });

    upload(s, "/api/v1/lumbrel/profile", [this](Call &c, const httplib::ContentReader &reader) {
        const User &me = c.me();
        UploadForm form = receiveUpload(c, reader, {"avatar_file"}, 1, false, "avatars");
        try {
            std::string display = me.display, bio = me.bio;
            if (auto it = form.fields.find("display"); it != form.fields.end())
                display = trim(it->second);
            if (auto it = form.fields.find("bio"); it != form.fields.end())
                bio = trim(it->second);
            if (textLength(display) > 80)
                fail(400, "A name can be at most 80 characters.", "bad_request");
            if (textLength(bio) > 500)
                fail(400, "A bio can be at most 500 characters.", "bad_request");
            std::string avatar = me.avatar;
            if (!form.files.empty())
                avatar = form.files.front().url;
            c.db->prep("UPDATE users SET display = ?, bio = ?, avatar = ? WHERE id = ?")
                .bind(display, bio, avatar, me.id)
                .run();
            if (avatar != me.avatar)
                removeMediaFile(cfg_, me.avatar);
        } catch (...) {
            form.discard();
            throw;
        }
        auto updated = loadUser(*c.db, me.id);
        c.reply({{"user", userJson(*updated)}});
    });
}

} // namespace lumbrel
