/*
 * Wraps SQLite connections, statements and transactions with RAII. Db::prep keeps one prepared
 * statement per SQL text and lends it to a Stmt, which resets it and marks it free on destruction;
 * a text already on loan gets a one-off statement that is finalized instead. DbPool hands out
 * Leases that return their connection to an idle list, so each connection is used by one thread at
 * a time. Tx wraps BEGIN IMMEDIATE and rolls back unless commit ran.
 */
#include "db.h"

namespace lumbrel {

namespace {
// SQL texts are built from constants only, so their number is small; the cap
// only guards against a mistake that would make them unbounded.
constexpr size_t kMaxKeptStatements = 256;
} // namespace

Stmt::Stmt(sqlite3 *db, std::string_view sql) : db_(db)
{
    int rc = sqlite3_prepare_v2(db, sql.data(), int(sql.size()), &st_, nullptr);
    if (rc != SQLITE_OK)
        throw DbError(std::string("prepare failed: ") + sqlite3_errmsg(db) + " in: " + std::string(sql));
}

// Setting the flag at once makes a nested prep of the same text get its own statement instead of
// this one.
Stmt::Stmt(sqlite3 *db, sqlite3_stmt *kept, bool &lent) : db_(db), st_(kept), lent_(&lent) { lent = true; }

Stmt::~Stmt()
{
    // A lent statement is reset and unbound so the next borrower starts clean. A moved-from Stmt
    // has both pointers null and does nothing.
    if (lent_) {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
        *lent_ = false;
    } else if (st_) {
        sqlite3_finalize(st_);
    }
}

void Stmt::check(int rc, const char *what) const
{
    if (rc != SQLITE_OK)
        throw DbError(std::string(what) + ": " + sqlite3_errmsg(db_));
}

void Stmt::bindOne(int i, int64_t v) { check(sqlite3_bind_int64(st_, i, v), "bind"); }
void Stmt::bindOne(int i, std::string_view v)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, so the bound view may end right after this
    // call.
    check(sqlite3_bind_text(st_, i, v.data(), int(v.size()), SQLITE_TRANSIENT), "bind");
}
void Stmt::bindOne(int i, std::nullptr_t) { check(sqlite3_bind_null(st_, i), "bind"); }

bool Stmt::step()
{
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Anything other than a row or the end throws, including SQLITE_BUSY once the 15-second busy
    // wait runs out.
    throw DbError(std::string("step: ") + sqlite3_errmsg(db_));
}

void Stmt::run()
{
    while (step()) {
    }
}

bool Stmt::isNull(int col) const { return sqlite3_column_type(st_, col) == SQLITE_NULL; }
int64_t Stmt::i64(int col) const { return sqlite3_column_int64(st_, col); }
std::string Stmt::text(int col) const
{
    auto p = reinterpret_cast<const char *>(sqlite3_column_text(st_, col));
    // NULL reads as an empty string; the length comes from column_bytes, so embedded NUL bytes are
    // kept.
    return p ? std::string(p, size_t(sqlite3_column_bytes(st_, col))) : std::string();
}
std::optional<std::string> Stmt::optText(int col) const
{
    if (isNull(col))
        return std::nullopt;
    return text(col);
}
std::optional<int64_t> Stmt::optI64(int col) const
{
    if (isNull(col))
        return std::nullopt;
    return i64(col);
}

Db::Db(const std::string &path)
{
    int rc = sqlite3_open_v2(path.c_str(), &h_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // On allocation failure the handle may be null, so there is no message to read from it.
        std::string msg = h_ ? sqlite3_errmsg(h_) : "out of memory";
        sqlite3_close(h_);
        throw DbError("cannot open database " + path + ": " + msg);
    }
    sqlite3_busy_timeout(h_, 15000);
    // Foreign keys are enforced only per connection, so every new connection turns them on.
    execConst("PRAGMA foreign_keys = ON");
    execConst("PRAGMA synchronous = NORMAL");
}

Db::~Db()
{
    // Kept statements are finalized before the close.
    for (auto &[sql, kept] : kept_)
        sqlite3_finalize(kept.st);
    sqlite3_close_v2(h_);
}

Stmt Db::prep(std::string_view sql)
{
    // The map compares with std::less<>, so a string_view looks up without building a string. Once
    // 256 texts are kept, new ones get one-off statements.
    auto it = kept_.find(sql);
    if (it == kept_.end() && kept_.size() < kMaxKeptStatements) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v3(h_, sql.data(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
            throw DbError(std::string("prepare failed: ") + sqlite3_errmsg(h_) + " in: " + std::string(sql));
        it = kept_.emplace(std::string(sql), Kept{st, false}).first;
    }
    if (it == kept_.end() || it->second.lent)
        return Stmt(h_, sql);
    return Stmt(h_, it->second.st, it->second.lent);
}

void Db::execConst(const char *sql)
{
    char *err = nullptr;
    if (sqlite3_exec(h_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "unknown error";
        sqlite3_free(err);
        throw DbError(msg);
    }
}

int Db::userVersion()
{
    auto st = prep("PRAGMA user_version");
    return st.step() ? int(st.i64(0)) : 0;
}

Tx::Tx(Db &db) : db_(db) { db_.execConst("BEGIN IMMEDIATE"); }
// Runs when commit was never reached, for example when a handler throws; a failed rollback is
// swallowed because a destructor must not throw.
Tx::~Tx()
{
    if (!done_) {
        try {
            db_.execConst("ROLLBACK");
        } catch (...) {
        }
    }
}
void Tx::commit()
{
    db_.execConst("COMMIT");
    // Set only after COMMIT succeeds, so a failed commit is still rolled back by the destructor.
    done_ = true;
}

DbPool::DbPool(std::string path) : path_(std::move(path))
{
    // SQLite's memory statistics take one process-wide lock on every
    // allocation, which serialises all workers; nothing here reads them. The
    // switch only works before SQLite starts, so it is made before the first open.
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

DbPool::Lease::~Lease()
{
    // A moved-from Lease has no connection and returns nothing.
    if (db_) {
        std::lock_guard lk(pool_->mu_);
        pool_->idle_.push_back(std::move(db_));
    }
}

DbPool::Lease DbPool::get()
{
    {
        std::lock_guard lk(mu_);
        // Reuses the most recently returned connection; with none idle, a new one is opened
        // outside the lock, so the pool grows to as many connections as are leased at once.
        if (!idle_.empty()) {
            auto db = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(db));
        }
    }
    return Lease(*this, std::make_unique<Db>(path_));
}

} // namespace lumbrel
