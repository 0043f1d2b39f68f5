// SPDX-License-Identifier: MIT
// store.cpp -- the board in SQLite or PostgreSQL (see store.h). Every value goes in as a
// parameter, never into the text of a statement.
#include "server/store.h"

#include <condition_variable>
#include <libpq-fe.h>
#include <mutex>
#include <sqlite3.h>
#include <stdexcept>

namespace {

// The migrations, in order; the schema's version is the number applied. {ID} and {BLOB} are
// the two spellings the databases differ in.
const char* const SVL_MIGRATIONS[] = {
    "CREATE TABLE games ("
    " id {ID},"
    " sha256 TEXT NOT NULL UNIQUE,"
    " name TEXT NOT NULL,"
    " score BIGINT NOT NULL,"
    " wave INTEGER NOT NULL,"
    " played BIGINT NOT NULL,"
    " submitted BIGINT NOT NULL,"
    " recording {BLOB} NOT NULL,"
    " preview {BLOB})",
    "CREATE INDEX games_rank ON games (score DESC, id)",
};

// Works on its own copy of the statement and replaces until no placeholder is left, so a
// replacement must never contain its own placeholder, or the loop would not end. With PostgreSQL's
// spelling " id {ID}," becomes " id BIGSERIAL PRIMARY KEY,".
std::string svl_dialect(std::string sql, const char* id, const char* blob) {
    for (auto [from, to] : {std::pair<std::string, std::string>{"{ID}", id}, {"{BLOB}", blob}})
        for (size_t at; (at = sql.find(from)) != std::string::npos;) sql.replace(at, from.size(), to);
    return sql;
}

// Counts the games ahead and adds one; on equal scores the lower id is ahead. With scores 900 (id
// 1), 500 (id 2) and 500 (id 3), game 3 has two ahead and ranks 3. The order must agree with
// SVL_LIST, where ranks come from the position. SQLite takes $1 and $2 as names and numbers them
// by first appearance, so they must first appear in this order to suit both databases.
const char* const SVL_RANK = "SELECT count(*) + 1 FROM games WHERE score > $1 OR (score = $1 AND id < $2)";
const char* const SVL_LIST =
    "SELECT id, name, score, wave, played FROM games ORDER BY score DESC, id LIMIT $1 OFFSET $2";
// Same columns in the same order as SVL_LIST, because both stores read either result through one
// entry function.
const char* const SVL_GET = "SELECT id, name, score, wave, played FROM games WHERE id = $1";

// ---- SQLite ----------------------------------------------------------------------------------

class SqliteStore final : public SvStore {
public:
    // Opens or creates the file, then brings the schema up to date in one transaction. It takes no
    // lock on mu_, since no other thread can have the object yet.
    explicit SqliteStore(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                            nullptr) != SQLITE_OK) {
            // SQLite can hand back a connection even when opening fails. The message belongs to
            // it, so it is copied before the close.
            const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw std::runtime_error("cannot open the database " + path + ": " + why);
        }
        // Another process holding the file's lock is waited for up to 10 seconds before a
        // statement fails as busy.
        sqlite3_busy_timeout(db_, 10000);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        // IMMEDIATE takes the write lock before the version is read. With a plain BEGIN two
        // servers starting together could both read version 0 and both try to create the tables.
        exec("BEGIN IMMEDIATE");
        exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
        int64_t version = 0;
        {
            // An empty version table gives max() as NULL, which coalesce turns into 0. The block
            // finalizes this query before the migrations run.
            Stmt s(db_, "SELECT coalesce(max(version), 0) FROM schema_version");
            if (s.step()) version = sqlite3_column_int64(s.s, 0);
        }
        // The version is the number of migrations applied, so it is also the index of the next
        // one. At version 1 only SVL_MIGRATIONS[1], the index, is run, and 2 is recorded. New
        // migrations must go at the end, and old ones must keep their place.
        for (int64_t v = version; v < int64_t(std::size(SVL_MIGRATIONS)); v++) {
            exec(svl_dialect(SVL_MIGRATIONS[v], "INTEGER PRIMARY KEY AUTOINCREMENT", "BLOB"));
            Stmt s(db_, "INSERT INTO schema_version VALUES (?1)");
            sqlite3_bind_int64(s.s, 1, v + 1);
            s.done();
        }
        exec("COMMIT");
    }
    ~SqliteStore() override { sqlite3_close(db_); }

    std::optional<int64_t> find(const std::string& sha) override {
        std::lock_guard lock(mu_);
        Stmt s(db_, "SELECT id FROM games WHERE sha256 = ?1");
        s.text(1, sha);
        if (!s.step()) return std::nullopt;
        return sqlite3_column_int64(s.s, 0);
    }
    bool insert(const std::string& sha, const SvEntry& e, int64_t submitted, const std::string& recording,
                int64_t& id) override {
        // The lock covers the insert and the two calls after it, because sqlite3_changes and
        // sqlite3_last_insert_rowid report on the connection's latest insert, whichever thread
        // made it.
        std::lock_guard lock(mu_);
        Stmt s(db_,
               "INSERT INTO games (sha256, name, score, wave, played, submitted, recording) "
               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT (sha256) DO NOTHING");
        s.text(1, sha);
        s.text(2, e.name);
        sqlite3_bind_int64(s.s, 3, e.score);
        sqlite3_bind_int64(s.s, 4, e.wave);
        sqlite3_bind_int64(s.s, 5, e.date);
        sqlite3_bind_int64(s.s, 6, submitted);
        s.blob(7, recording);
        s.done();
        // A conflict on sha256 is no error here: the statement succeeds with 0 rows changed, and
        // the lookup below finds the id of the entry already there. The first submission's name
        // and values stay.
        if (sqlite3_changes(db_) == 1) {
            id = sqlite3_last_insert_rowid(db_);
            return true;
        }
        Stmt f(db_, "SELECT id FROM games WHERE sha256 = ?1");
        f.text(1, sha);
        id = f.step() ? sqlite3_column_int64(f.s, 0) : 0;
        return false;
    }
    std::optional<SvEntry> get(int64_t id) override {
        std::lock_guard lock(mu_);
        Stmt s(db_, SVL_GET);
        sqlite3_bind_int64(s.s, 1, id);
        if (!s.step()) return std::nullopt;
        // The row holds no rank, so a second query counts it, under the same lock so that no
        // insert through this store falls between the two.
        SvEntry e = entry(s);
        Stmt r(db_, SVL_RANK);
        sqlite3_bind_int64(r.s, 1, e.score);
        sqlite3_bind_int64(r.s, 2, e.id);
        if (r.step()) e.rank = sqlite3_column_int64(r.s, 0);
        return e;
    }
    std::vector<SvEntry> list(int64_t limit, int64_t offset) override {
        std::lock_guard lock(mu_);
        Stmt s(db_, SVL_LIST);
        sqlite3_bind_int64(s.s, 1, limit);
        sqlite3_bind_int64(s.s, 2, offset);
        std::vector<SvEntry> out;
        while (s.step()) {
            out.push_back(entry(s));
            // The size is read after the push: at offset 20 the first row gets rank 21. This holds
            // because SVL_LIST sorts as SVL_RANK counts and filters nothing out.
            out.back().rank = offset + int64_t(out.size());
        }
        return out;
    }
    int64_t count() override {
        std::lock_guard lock(mu_);
        Stmt s(db_, "SELECT count(*) FROM games");
        return s.step() ? sqlite3_column_int64(s.s, 0) : 0;
    }
    std::optional<std::string> recording(int64_t id) override { return blob("recording", id); }
    std::optional<std::string> preview(int64_t id) override { return blob("preview", id); }
    void set_preview(int64_t id, const std::string& gif) override {
        std::lock_guard lock(mu_);
        Stmt s(db_, "UPDATE games SET preview = ?1 WHERE id = ?2");
        // A zero-length GIF is stored as an empty blob, not NULL, so missing_previews does not
        // offer that game again.
        s.blob(1, gif);
        sqlite3_bind_int64(s.s, 2, id);
        s.done();
    }
    std::vector<int64_t> missing_previews(int64_t limit) override {
        std::lock_guard lock(mu_);
        Stmt s(db_, "SELECT id FROM games WHERE preview IS NULL ORDER BY id LIMIT ?1");
        sqlite3_bind_int64(s.s, 1, limit);
        std::vector<int64_t> out;
        while (s.step()) out.push_back(sqlite3_column_int64(s.s, 0));
        return out;
    }

private:
    // A prepared statement, finalized when it leaves its scope, also when a step throws.
    // Parameters count from 1, result columns from 0. It is used with mu_ held, except in the
    // constructor.
    struct Stmt {
        sqlite3_stmt* s = nullptr;
        sqlite3* db;
        Stmt(sqlite3* d, const std::string& sql) : db(d) {
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
                throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(db));
        }
        ~Stmt() { sqlite3_finalize(s); }
        void text(int i, const std::string& v) {
            // SQLITE_TRANSIENT makes SQLite take its own copy, so the string need not outlive the
            // call.
            sqlite3_bind_text(s, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
        }
        void blob(int i, const std::string& v) {
            sqlite3_bind_blob(s, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
        }
        // True while a row is ready to read, false at the end. Any other result, such as a busy
        // timeout or a broken constraint, becomes an exception, so callers need no error path of
        // their own.
        bool step() {
            const int rc = sqlite3_step(s);
            if (rc == SQLITE_ROW) return true;
            if (rc != SQLITE_DONE) throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(db));
            return false;
        }
        void done() { step(); }
    };
    // Reads by position, so the SELECT must give id, name, score, wave, played in that order. The
    // name can be used without a null test because its column is NOT NULL. The rank stays 0 for
    // the caller to fill in.
    static SvEntry entry(Stmt& s) {
        SvEntry e;
        e.id = sqlite3_column_int64(s.s, 0);
        e.name = reinterpret_cast<const char*>(sqlite3_column_text(s.s, 1));
        e.score = sqlite3_column_int64(s.s, 2);
        e.wave = sqlite3_column_int(s.s, 3);
        e.date = sqlite3_column_int64(s.s, 4);
        return e;
    }
    // For statements without parameters or results. The error text is SQLite's allocation, so it
    // is copied and freed before the throw.
    void exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            const std::string why = err ? err : "?";
            sqlite3_free(err);
            throw std::runtime_error("database: " + why);
        }
    }
    // A column name cannot be a parameter, so it is joined into the text; the callers pass only
    // the literals "recording" and "preview". This method takes mu_ itself, and the mutex is not
    // recursive, so they must not hold it.
    std::optional<std::string> blob(const char* column, int64_t id) {
        std::lock_guard lock(mu_);
        Stmt s(db_, std::string("SELECT ") + column + " FROM games WHERE id = ?1");
        sqlite3_bind_int64(s.s, 1, id);
        // A missing game and a preview not made yet both give nothing, while a stored empty
        // preview gives an empty string. The type has to be asked, since sqlite3_column_blob
        // returns null for an empty blob as well.
        if (!s.step() || sqlite3_column_type(s.s, 0) == SQLITE_NULL) return std::nullopt;
        const void* p = sqlite3_column_blob(s.s, 0);
        return std::string(static_cast<const char*>(p), size_t(sqlite3_column_bytes(s.s, 0)));
    }

    sqlite3* db_ = nullptr;
    std::mutex mu_;  // one connection, one statement at a time: the one writer
};

// ---- PostgreSQL ------------------------------------------------------------------------------

struct PgResult {
    PGresult* r;
    explicit PgResult(PGresult* p) : r(p) {}
    ~PgResult() { PQclear(r); }
    int rows() const { return PQntuples(r); }
    // Takes the length from libpq instead of looking for a zero byte, so binary columns come out
    // whole.
    std::string str(int row, int col) const {
        return std::string(PQgetvalue(r, row, col), size_t(PQgetlength(r, row, col)));
    }
    // Parses decimal text, so it fits only results fetched in text format. A NULL arrives as an
    // empty string and makes stoll throw.
    int64_t num(int row, int col) const { return std::stoll(PQgetvalue(r, row, col)); }
};

// Keeps a pool of connections, opened by the constructor. Each method borrows one through Conn for
// its whole length, so as many calls run at once as there are connections and the rest wait. Other
// servers may use the same database, so duplicates are settled by the UNIQUE constraint and not by
// a lock here.
class PgStore final : public SvStore {
public:
    PgStore(const std::string& url, int connections) {
        for (int i = 0; i < connections; i++) {
            PGconn* c = PQconnectdb(url.c_str());
            if (PQstatus(c) != CONNECTION_OK) {
                // A failed PQconnectdb still returns an object that must be finished, and the
                // message goes with it, so it is copied first.
                const std::string why = PQerrorMessage(c);
                PQfinish(c);
                throw std::runtime_error("cannot connect to the database: " + why);
            }
            // Drops the server's notices, such as the one CREATE TABLE IF NOT EXISTS sends when
            // the table is there; libpq would print them on standard error.
            PQsetNoticeProcessor(
                c, [](void*, const char*) {}, nullptr);
            free_.push_back(c);
        }
        // The migrations run on one borrowed connection from start to end, because an advisory
        // lock belongs to the session that took it and only that session can release it. The pool
        // must hold at least one connection, or this waits forever.
        Conn c(*this);
        // Several servers may start at once: one of them migrates, the others wait.
        c.run("SELECT pg_advisory_lock(727131)", {});
        c.run("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)", {});
        PgResult v = c.run("SELECT coalesce(max(version), 0) FROM schema_version", {});
        for (int64_t n = v.num(0, 0); n < int64_t(std::size(SVL_MIGRATIONS)); n++) {
            // PostgreSQL can roll back a CREATE, so each migration and its version row are
            // committed together. A server stopped between them leaves neither, and the next start
            // runs that migration again.
            c.run("BEGIN", {});
            c.run(svl_dialect(SVL_MIGRATIONS[n], "BIGSERIAL PRIMARY KEY", "BYTEA"), {});
            c.run("INSERT INTO schema_version VALUES ($1)", {std::to_string(n + 1)});
            c.run("COMMIT", {});
        }
        c.run("SELECT pg_advisory_unlock(727131)", {});
    }
    ~PgStore() override {
        // Closes the idle connections only, so no call may still be running when the store is
        // destroyed.
        for (PGconn* c : free_) PQfinish(c);
    }

    std::optional<int64_t> find(const std::string& sha) override {
        Conn c(*this);
        PgResult r = c.run("SELECT id FROM games WHERE sha256 = $1", {sha});
        if (r.rows() == 0) return std::nullopt;
        return r.num(0, 0);
    }
    bool insert(const std::string& sha, const SvEntry& e, int64_t submitted, const std::string& recording,
                int64_t& id) override {
        Conn c(*this);
        // RETURNING gives a row only if the insert took place, which tells a new game from a
        // duplicate. The {6} counts from 0 and marks $7, the recording, as binary; sent as text,
        // its backslashes would be read as bytea escapes.
        PgResult r = c.run(
            "INSERT INTO games (sha256, name, score, wave, played, submitted, recording) "
            "VALUES ($1, $2, $3, $4, $5, $6, $7) ON CONFLICT (sha256) DO NOTHING RETURNING id",
            {sha, e.name, std::to_string(e.score), std::to_string(e.wave), std::to_string(e.date),
             std::to_string(submitted), recording},
            {6});
        if (r.rows() == 1) {
            id = r.num(0, 0);
            return true;
        }
        PgResult f = c.run("SELECT id FROM games WHERE sha256 = $1", {sha});
        // Ids are handed out from 1, so 0 stands for no entry found.
        id = f.rows() ? f.num(0, 0) : 0;
        return false;
    }
    std::optional<SvEntry> get(int64_t id) override {
        Conn c(*this);
        PgResult r = c.run(SVL_GET, {std::to_string(id)});
        if (r.rows() == 0) return std::nullopt;
        SvEntry e = entry(r, 0);
        PgResult k = c.run(SVL_RANK, {std::to_string(e.score), std::to_string(e.id)});
        e.rank = k.num(0, 0);
        return e;
    }
    std::vector<SvEntry> list(int64_t limit, int64_t offset) override {
        Conn c(*this);
        PgResult r = c.run(SVL_LIST, {std::to_string(limit), std::to_string(offset)});
        std::vector<SvEntry> out;
        for (int i = 0; i < r.rows(); i++) {
            out.push_back(entry(r, i));
            // At offset 20, row 0 gets rank 21.
            out.back().rank = offset + i + 1;
        }
        return out;
    }
    int64_t count() override {
        Conn c(*this);
        return c.run("SELECT count(*) FROM games", {}).num(0, 0);
    }
    std::optional<std::string> recording(int64_t id) override { return blob("recording", id); }
    std::optional<std::string> preview(int64_t id) override { return blob("preview", id); }
    void set_preview(int64_t id, const std::string& gif) override {
        Conn c(*this);
        // Here the GIF is parameter 0 and the one sent as binary; the id stays text.
        c.run("UPDATE games SET preview = $1 WHERE id = $2", {gif, std::to_string(id)}, {0});
    }
    std::vector<int64_t> missing_previews(int64_t limit) override {
        Conn c(*this);
        PgResult r =
            c.run("SELECT id FROM games WHERE preview IS NULL ORDER BY id LIMIT $1", {std::to_string(limit)});
        std::vector<int64_t> out;
        for (int i = 0; i < r.rows(); i++) out.push_back(r.num(i, 0));
        return out;
    }

private:
    // A connection taken from the pool for one call.
    struct Conn {
        PgStore& s;
        PGconn* c;
        explicit Conn(PgStore& st) : s(st) {
            std::unique_lock lock(s.mu_);
            // Waits while all connections are out. A method holding a Conn must not call another
            // that takes one: with a pool of one it would wait for itself.
            s.cv_.wait(lock, [&] { return !s.free_.empty(); });
            c = s.free_.back();
            s.free_.pop_back();
        }
        ~Conn() {
            // A broken connection is reset before it goes back, so the next borrower gets a fresh
            // attempt; the call that met the failure is not repeated. The reset can take long, so
            // it is done before the lock is taken.
            if (PQstatus(c) != CONNECTION_OK) PQreset(c);
            std::lock_guard lock(s.mu_);
            s.free_.push_back(c);
            s.cv_.notify_one();
        }
        // `binary`: the parameters sent as bytes; bytea comes back in binary when `binary_out`.
        PgResult run(const std::string& sql, const std::vector<std::string>& params,
                     std::vector<int> binary = {}, bool binary_out = false) {
            // These arrays only point into params, which outlives the query. For text parameters
            // libpq ignores the length and reads to the terminating zero, so only those marked
            // binary may contain zero bytes.
            std::vector<const char*> values;
            std::vector<int> lengths, formats;
            for (size_t i = 0; i < params.size(); i++) {
                values.push_back(params[i].data());
                lengths.push_back(int(params[i].size()));
                formats.push_back(0);
            }
            for (int b : binary) formats[size_t(b)] = 1;
            // No types are given, so the server infers each from its place in the statement; that
            // is why numbers can go as decimal text.
            PgResult r(PQexecParams(c, sql.c_str(), int(params.size()), nullptr, values.data(),
                                    lengths.data(), formats.data(), binary_out ? 1 : 0));
            const ExecStatusType st = PQresultStatus(r.r);
            if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
                throw std::runtime_error(std::string("database: ") + PQerrorMessage(c));
            return r;
        }
    };
    static SvEntry entry(const PgResult& r, int row) {
        SvEntry e;
        e.id = r.num(row, 0);
        e.name = r.str(row, 1);
        e.score = r.num(row, 2);
        e.wave = int(r.num(row, 3));
        e.date = r.num(row, 4);
        return e;
    }
    // Asks for binary because PostgreSQL sends bytea in text format as escaped text, which would
    // need decoding. As in the SQLite store, a missing row or NULL gives nothing and an empty
    // value gives an empty string.
    std::optional<std::string> blob(const char* column, int64_t id) {
        Conn c(*this);
        PgResult r = c.run(std::string("SELECT ") + column + " FROM games WHERE id = $1",
                           {std::to_string(id)}, {}, true);
        // Binary results: the id goes as text, so it is parsed as text by the server; only
        // the column comes back as bytes.
        if (r.rows() == 0 || PQgetisnull(r.r, 0, 0)) return std::nullopt;
        return r.str(0, 0);
    }

    std::mutex mu_;
    std::condition_variable cv_;
    // The idle connections only: a borrowed one is absent until its Conn ends. Guarded by mu_, and
    // cv_ tells one waiter of each return.
    std::vector<PGconn*> free_;
};

}  // namespace

// rfind with position 0 tests for a prefix. "sqlite:games.db" opens games.db, and "sqlite:" alone
// falls back on board.sqlite in the data folder. The connection count matters only to PostgreSQL,
// as the SQLite store has a single connection.
std::unique_ptr<SvStore> sv_store_open(const std::string& url, const std::string& data, int connections) {
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0)
        return std::make_unique<PgStore>(url, connections);
    std::string path = url;
    if (path.rfind("sqlite:", 0) == 0) path = path.substr(7);
    if (path.empty()) path = data + "/board.sqlite";
    return std::make_unique<SqliteStore>(path);
}
