// Thin RAII layer over SQLite: prepared statements with bound parameters only,
// kept prepared per connection, and a small pool so every worker thread gets a
// connection of its own.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lumbrel {

struct DbError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Stmt {
public:
    // A statement of its own, finalized when done.
    Stmt(sqlite3 *db, std::string_view sql);
    // A connection's kept statement, lent out until this one is done with it.
    Stmt(sqlite3 *db, sqlite3_stmt *kept, bool &lent);
    ~Stmt();
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;
    Stmt(Stmt &&o) noexcept : db_(o.db_), st_(o.st_), lent_(o.lent_)
    {
        o.st_ = nullptr;
        o.lent_ = nullptr;
    }

    template <class... A>
    Stmt &bind(A &&...args)
    {
        int i = 1;
        (bindOne(i++, std::forward<A>(args)), ...);
        return *this;
    }

    // Advances to the next row; false when done.
    bool step();
    // Runs a statement that returns no rows.
    void run();

    bool isNull(int col) const;
    int64_t i64(int col) const;
    std::string text(int col) const;
    std::optional<std::string> optText(int col) const;
    std::optional<int64_t> optI64(int col) const;

private:
    void bindOne(int i, int64_t v);
    void bindOne(int i, int v) { bindOne(i, int64_t(v)); }
    void bindOne(int i, bool v) { bindOne(i, int64_t(v ? 1 : 0)); }
    void bindOne(int i, std::string_view v);
    void bindOne(int i, const std::string &v) { bindOne(i, std::string_view(v)); }
    void bindOne(int i, const char *v) { bindOne(i, std::string_view(v)); }
    void bindOne(int i, std::nullptr_t);
    template <class T>
    void bindOne(int i, const std::optional<T> &v)
    {
        if (v)
            bindOne(i, *v);
        else
            bindOne(i, nullptr);
    }
    void check(int rc, const char *what) const;

    sqlite3 *db_;
    sqlite3_stmt *st_ = nullptr;
    bool *lent_ = nullptr;
};

class Db {
public:
    explicit Db(const std::string &path);
    ~Db();
    Db(const Db &) = delete;
    Db &operator=(const Db &) = delete;

    // Preparing costs more than most of our queries: each SQL text is prepared
    // once per connection and reused. A text already in use (a nested query of
    // the same text) gets a statement of its own.
    Stmt prep(std::string_view sql);
    // Runs constant SQL text (schema, pragmas); never used with member input.
    void execConst(const char *sql);
    int64_t lastId() const { return sqlite3_last_insert_rowid(h_); }
    int changes() const { return sqlite3_changes(h_); }
    int userVersion();
    sqlite3 *handle() { return h_; }

private:
    struct Kept {
        sqlite3_stmt *st = nullptr;
        bool lent = false;
    };

    sqlite3 *h_ = nullptr;
    std::map<std::string, Kept, std::less<>> kept_;
};

// BEGIN IMMEDIATE takes the write lock up front, so two writers never
// deadlock upgrading from a read.
class Tx {
public:
    explicit Tx(Db &db);
    ~Tx();
    void commit();

private:
    Db &db_;
    bool done_ = false;
};

class DbPool {
public:
    explicit DbPool(std::string path);

    class Lease {
    public:
        Lease(DbPool &p, std::unique_ptr<Db> db) : pool_(&p), db_(std::move(db)) {}
        Lease(Lease &&) = default;
        ~Lease();
        Db &operator*() { return *db_; }
        Db *operator->() { return db_.get(); }

    private:
        DbPool *pool_;
        std::unique_ptr<Db> db_;
    };

    Lease get();
    const std::string &path() const { return path_; }

private:
    std::string path_;
    std::mutex mu_;
    std::vector<std::unique_ptr<Db>> idle_;
};

} // namespace lumbrel
