#include "db.h"

namespace lumbrel {

Stmt::Stmt(sqlite3 *db, std::string_view sql) : db_(db)
{
    int rc = sqlite3_prepare_v2(db, sql.data(), int(sql.size()), &st_, nullptr);
    if (rc != SQLITE_OK)
        throw DbError(std::string("prepare failed: ") + sqlite3_errmsg(db) + " in: " + std::string(sql));
}

Stmt::~Stmt()
{
    if (st_)
        sqlite3_finalize(st_);
}

void Stmt::check(int rc, const char *what) const
{
    if (rc != SQLITE_OK)
        throw DbError(std::string(what) + ": " + sqlite3_errmsg(db_));
}

void Stmt::bindOne(int i, int64_t v) { check(sqlite3_bind_int64(st_, i, v), "bind"); }
void Stmt::bindOne(int i, std::string_view v)
{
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
        std::string msg = h_ ? sqlite3_errmsg(h_) : "out of memory";
        sqlite3_close(h_);
        throw DbError("cannot open database " + path + ": " + msg);
    }
    sqlite3_busy_timeout(h_, 15000);
    execConst("PRAGMA foreign_keys = ON");
    execConst("PRAGMA synchronous = NORMAL");
}

Db::~Db() { sqlite3_close_v2(h_); }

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
    done_ = true;
}

DbPool::Lease::~Lease()
{
    if (db_) {
        std::lock_guard lk(pool_->mu_);
        pool_->idle_.push_back(std::move(db_));
    }
}

DbPool::Lease DbPool::get()
{
    {
        std::lock_guard lk(mu_);
        if (!idle_.empty()) {
            auto db = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(db));
        }
    }
    return Lease(*this, std::make_unique<Db>(path_));
}

} // namespace lumbrel
