// Schema versions. Each entry moves the database one version up; entries are
// never edited once released, only appended.
#include "app.h"

#include <string>

namespace lumbrel {

namespace {

// Entry i (zero-based) takes a database from user_version i to i + 1, so array position and stored
// version stay in step; reordering or removing an entry would make existing databases skip or
// repeat steps. Each entry is a batch of several statements. In entry 4, the UPDATE gives share
// keys only to posts that already exist; the new column has no default, so later rows get a key
// only if their insert supplies one. In dm_threads, the CHECK stores each pair of members once,
// with the lower id in user_a.
const char *const kMigrations[] = {
    // 1: accounts and sign-in
    R"SQL(
CREATE TABLE meta (
  key   TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE users (
  id             INTEGER PRIMARY KEY,
  username       TEXT NOT NULL UNIQUE COLLATE NOCASE,
  display        TEXT NOT NULL DEFAULT '',
  bio            TEXT NOT NULL DEFAULT '',
  avatar         TEXT NOT NULL DEFAULT '',
  password_hash  TEXT NOT NULL,
  totp_secret    TEXT,
  totp_last_step INTEGER,
  created_at     INTEGER NOT NULL
);
CREATE TABLE sessions (
  token_hash TEXT PRIMARY KEY,
  user_id    INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE INDEX sessions_user ON sessions(user_id);
CREATE TABLE mfa_challenges (
  token_hash TEXT PRIMARY KEY,
  user_id    INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  expires_at INTEGER NOT NULL,
  attempts   INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE backup_codes (
  id        INTEGER PRIMARY KEY,
  user_id   INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  code_hash TEXT NOT NULL,
  used_at   INTEGER,
  UNIQUE (user_id, code_hash)
);
)SQL",
    // 2: the social network
    R"SQL(
CREATE TABLE follows (
  follower_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  followee_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at  INTEGER NOT NULL,
  PRIMARY KEY (follower_id, followee_id)
);
CREATE INDEX follows_followee ON follows(followee_id);
CREATE TABLE blocks (
  blocker_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  blocked_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (blocker_id, blocked_id)
);
CREATE TABLE posts (
  id         INTEGER PRIMARY KEY,
  user_id    INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  caption    TEXT NOT NULL DEFAULT '',
  kind       TEXT NOT NULL DEFAULT 'image',
  embed      TEXT NOT NULL DEFAULT '',
  thumb      TEXT NOT NULL DEFAULT '',
  location   TEXT NOT NULL DEFAULT '',
  visibility TEXT NOT NULL DEFAULT 'public',
  ai_made    INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE INDEX posts_user ON posts(user_id, id);
CREATE TABLE post_media (
  post_id  INTEGER NOT NULL REFERENCES posts(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  url      TEXT NOT NULL,
  disk     TEXT,
  PRIMARY KEY (post_id, position)
);
CREATE TABLE post_tags (
  post_id INTEGER NOT NULL REFERENCES posts(id) ON DELETE CASCADE,
  tag     TEXT NOT NULL,
  PRIMARY KEY (post_id, tag)
);
CREATE INDEX post_tags_tag ON post_tags(tag);
CREATE TABLE post_people (
  post_id INTEGER NOT NULL REFERENCES posts(id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  PRIMARY KEY (post_id, user_id)
);
CREATE TABLE likes (
  user_id    INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  post_id    INTEGER NOT NULL REFERENCES posts(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (user_id, post_id)
);
CREATE INDEX likes_post ON likes(post_id);
CREATE TABLE collections (
  id         INTEGER PRIMARY KEY,
  user_id    INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  name       TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE saves (
  user_id       INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  post_id       INTEGER NOT NULL REFERENCES posts(id) ON DELETE CASCADE,
  collection_id INTEGER REFERENCES collections(id) ON DELETE SET NULL,
  created_at    INTEGER NOT NULL,
  PRIMARY KEY (user_id, post_id)
);
CREATE TABLE comments (
  id         INTEGER PRIMARY KEY,
  post_id    INTEGER NOT NULL REFERENCES posts(id) ON DELETE CASCADE,
  user_id    INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  text       TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX comments_post ON comments(post_id, id);
CREATE TABLE stories (
  id         INTEGER PRIMARY KEY,
  user_id    INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  url        TEXT NOT NULL,
  disk       TEXT,
  kind       TEXT NOT NULL DEFAULT 'image',
  caption    TEXT NOT NULL DEFAULT '',
  ai_made    INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE INDEX stories_user ON stories(user_id, created_at);
CREATE TABLE story_views (
  story_id   INTEGER NOT NULL REFERENCES stories(id) ON DELETE CASCADE,
  user_id    INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (story_id, user_id)
);
CREATE TABLE dm_threads (
  id         INTEGER PRIMARY KEY,
  user_a     INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  user_b     INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  UNIQUE (user_a, user_b),
  CHECK (user_a < user_b)
);
CREATE TABLE dm_messages (
  id         INTEGER PRIMARY KEY,
  thread_id  INTEGER NOT NULL REFERENCES dm_threads(id) ON DELETE CASCADE,
  sender_id  INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  text       TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX dm_messages_thread ON dm_messages(thread_id, id);
CREATE TABLE dm_reads (
  thread_id    INTEGER NOT NULL REFERENCES dm_threads(id) ON DELETE CASCADE,
  user_id      INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  last_read_id INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (thread_id, user_id)
);
CREATE TABLE activity (
  id         INTEGER PRIMARY KEY,
  user_id    INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  actor_id   INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  kind       TEXT NOT NULL,
  post_id    INTEGER REFERENCES posts(id) ON DELETE CASCADE,
  text       TEXT NOT NULL DEFAULT '',
  sub        TEXT NOT NULL DEFAULT '',
  seen       INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE INDEX activity_user ON activity(user_id, id);
CREATE TABLE videos (
  id         INTEGER PRIMARY KEY,
  user_id    INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  title      TEXT NOT NULL DEFAULT '',
  type       TEXT NOT NULL DEFAULT 'file',
  url        TEXT NOT NULL DEFAULT '',
  ext_id     TEXT NOT NULL DEFAULT '',
  embed_url  TEXT NOT NULL DEFAULT '',
  thumb      TEXT NOT NULL DEFAULT '',
  views      INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE TABLE video_likes (
  user_id    INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  video_id   INTEGER NOT NULL REFERENCES videos(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (user_id, video_id)
);
CREATE TABLE video_plays (
  id         INTEGER PRIMARY KEY,
  video_id   INTEGER NOT NULL REFERENCES videos(id) ON DELETE CASCADE,
  user_id    INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL
);
CREATE TABLE rules_acceptances (
  user_id     INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  kind        TEXT NOT NULL,
  version     INTEGER NOT NULL,
  lang        TEXT NOT NULL DEFAULT '',
  accepted_at INTEGER NOT NULL,
  PRIMARY KEY (user_id, kind)
);
CREATE TABLE reports (
  id          INTEGER PRIMARY KEY,
  reporter_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  kind        TEXT NOT NULL,
  target_id   INTEGER NOT NULL,
  src         TEXT NOT NULL DEFAULT '',
  owner       TEXT NOT NULL DEFAULT '',
  reason      TEXT NOT NULL,
  note        TEXT NOT NULL DEFAULT '',
  created_at  INTEGER NOT NULL
);
)SQL",
    // 3: support tickets
    R"SQL(
CREATE TABLE help_tickets (
  id         INTEGER PRIMARY KEY,
  app        TEXT NOT NULL,
  name       TEXT NOT NULL DEFAULT '',
  contact    TEXT NOT NULL,
  message    TEXT NOT NULL,
  user_id    INTEGER REFERENCES users(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL
);
)SQL",
    // 4: share keys of unlisted posts, media looked up by address, upload volume
    R"SQL(
ALTER TABLE posts ADD COLUMN share_key TEXT;
UPDATE posts SET share_key = lower(hex(randomblob(16)));
CREATE INDEX post_media_url ON post_media(url);
CREATE INDEX posts_thumb ON posts(thumb);
CREATE INDEX users_avatar ON users(avatar);
CREATE TABLE uploads (
  user_id    INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  bytes      INTEGER NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX uploads_user ON uploads(user_id, created_at);
)SQL",
    // 5: media files being written, so a crash before their row exists leaves none behind
    R"SQL(
CREATE TABLE media_pending (
  url TEXT PRIMARY KEY
);
)SQL",
    // 6: posters of video stories
    R"SQL(
ALTER TABLE stories ADD COLUMN thumb TEXT NOT NULL DEFAULT '';
)SQL",
};

// The count is taken at compile time, so appending a script raises the target version with no
// other change; six entries make it 6.
constexpr int kVersion = int(sizeof kMigrations / sizeof kMigrations[0]);

} // namespace

// The database is brought up to kVersion one script at a time, each in its own transaction, so the
// versions already committed stay committed if a later one fails, and the next start resumes from
// there. A fresh SQLite database reads user_version 0 and runs every script.
void App::migrate()
{
    auto db = pool_.get();
    // The journal mode is a persistent setting of the database file, so setting it once also
    // affects later connections; it is set before any transaction opens because SQLite cannot
    // switch to WAL inside one.
    db->execConst("PRAGMA journal_mode = WAL");
    int have = db->userVersion();
    // A file written by a newer server is refused rather than opened, since its tables may differ
    // from what this build's queries expect; user_version 7 against six scripts throws.
    if (have > kVersion)
        throw DbError("database schema version " + std::to_string(have) +
                      " is newer than this server (" + std::to_string(kVersion) + ")");
    // A database at version 4 runs only entries 4 and 5 and ends at 6; a database already at 6
    // runs nothing.
    for (int v = have; v < kVersion; ++v) {
        // The script and the version bump run before the single commit, so the stored version is
        // written together with the changes it claims.
        Tx tx(*db);
        db->execConst(kMigrations[v]);
        db->execConst(("PRAGMA user_version = " + std::to_string(v + 1)).c_str());
        tx.commit();
    }
}

} // namespace lumbrel
