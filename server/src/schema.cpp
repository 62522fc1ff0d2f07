// Schema versions. Each entry moves the database one version up; entries are
// never edited once released, only appended.
#include "app.h"

#include <string>

namespace lumbrel {

namespace {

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
};

constexpr int kVersion = int(sizeof kMigrations / sizeof kMigrations[0]);

} // namespace

void App::migrate()
{
    auto db = pool_.get();
    db->execConst("PRAGMA journal_mode = WAL");
    int have = db->userVersion();
    if (have > kVersion)
        throw DbError("database schema version " + std::to_string(have) +
                      " is newer than this server (" + std::to_string(kVersion) + ")");
    for (int v = have; v < kVersion; ++v) {
        Tx tx(*db);
        db->execConst(kMigrations[v]);
        db->execConst(("PRAGMA user_version = " + std::to_string(v + 1)).c_str());
        tx.commit();
    }
}

} // namespace lumbrel
