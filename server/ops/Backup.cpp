/*
 * Copies the service's SQLite database to a backup file or back again, and tallies the eggs
 * recorded in it. A backup goes through copy, check, syncFile and a rename in that order, so the
 * destination name changes hands only after the new file has passed. A restore checks the backup
 * first, then locks the target, copies over it and tallies the result. Both keep their connections
 * in an inner block, so the files are closed before the steps that follow. Faults travel as
 * std::runtime_error, and the catch blocks clean up and rethrow.
 */
#include "server/ops/Backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace service::ops {

namespace {

struct Db {
    sqlite3* db = nullptr;
    Db(const std::string& path, int flags) {
        // SQLite hands back a handle even when opening fails, and a throwing constructor runs no
        // destructor, so it is closed here. The message is copied first because it belongs to the
        // handle.
        if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
            const std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
            sqlite3_close(db);
            throw std::runtime_error("cannot open " + path + ": " + msg);
        }
        // Waits up to 5 s for another connection's lock instead of failing with SQLITE_BUSY at
        // once.
        sqlite3_busy_timeout(db, 5000);
    }
    ~Db() { sqlite3_close(db); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;
    std::string error() const { return sqlite3_errmsg(db); }
};

// The column order is the one booksOf reads by index, so change both together. SUM over no rows
// and a missing pool row both give NULL, which COALESCE turns into 0.
const char* const kBooks =
    "SELECT (SELECT COALESCE(SUM(eggs), 0) FROM accounts),"
    " COALESCE((SELECT eggs FROM pool WHERE id = 1), 0),"
    " (SELECT COALESCE(SUM(eggs), 0) FROM exchanges WHERE status <> '已退款'),"
    " COALESCE((SELECT seed FROM pool WHERE id = 1), 0),"
    " COALESCE((SELECT fed FROM pool WHERE id = 1), 0),"
    " (SELECT COALESCE(SUM(eggs), 0) FROM task_collects),"
    " (SELECT COALESCE(SUM(amount), 0) FROM grants WHERE claimed <> 0 AND type = 2)";

// The statement names the service's tables, so preparing it already fails on an SQLite file that
// lacks them. It has no outer FROM and yields exactly one row.
Books booksOf(Db& d, const std::string& path) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(d.db, kBooks, -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(path + " holds no service database: " + d.error());
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(st, sqlite3_finalize);
    if (sqlite3_step(st) != SQLITE_ROW)
        throw std::runtime_error("cannot read the books of " + path + ": " + d.error());
    Books b;
    b.held = sqlite3_column_int64(st, 0);
    b.pool = sqlite3_column_int64(st, 1);
    b.exchanged = sqlite3_column_int64(st, 2);
    b.seed = sqlite3_column_int64(st, 3);
    b.fed = sqlite3_column_int64(st, 4);
    b.tasks = sqlite3_column_int64(st, 5);
    b.grants = sqlite3_column_int64(st, 6);
    return b;
}

// SQLite's integrity check and the books; throws when either fails.
Books check(const std::string& path) {
    Db d(path, SQLITE_OPEN_READONLY);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(d.db, "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(path + ": " + d.error());
    // Declared after d, so the statement is finalized before the connection closes; sqlite3_close
    // refuses while a statement is open.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(st, sqlite3_finalize);
    if (sqlite3_step(st) != SQLITE_ROW)
        throw std::runtime_error(path + ": integrity check failed: " + d.error());
    const auto* first = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    // A sound file gives the single row "ok"; otherwise the rows describe problems, and the first
    // goes into the error.
    if (!first || std::strcmp(first, "ok") != 0)
        throw std::runtime_error(path + ": integrity check failed: " + std::string(first ? first : "?"));
    const Books b = booksOf(d, path);
    // Only a surplus is refused. With seed 1000, fed 200 and tasks 50, made() is 1250: held 260 +
    // pool 900 + exchanged 50 = 1210 passes, as 40 eggs may have gone on goods, but 1251 throws.
    if (b.have() > b.made()) throw std::runtime_error(path + ": the books do not hold: " + b.describe());
    return b;
}

// The whole database of from copied into to in one step, so it is one commit's state.
void copy(Db& from, Db& to, const std::string& what) {
    sqlite3_backup* b = sqlite3_backup_init(to.db, "main", from.db, "main");
    // A failed init leaves its error on the destination connection, hence to and not from.
    if (!b) throw std::runtime_error(what + ": " + to.error());
    // -1 asks for all remaining pages in one call, so anything but SQLITE_DONE means the copy is
    // incomplete.
    const int rc = sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) throw std::runtime_error(what + ": " + std::string(sqlite3_errstr(rc)));
}

// Also used on directories, which is why it opens read-only: fsync needs no write access, and a
// directory cannot be opened for writing.
void syncFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("cannot sync " + path + ": " + std::strerror(errno));
    }
    ::close(fd);
}

// "a/b.db" gives "a", "/b.db" gives "/", and a bare "b.db" gives ".".
std::string dirOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string Books::describe() const {
    char buf[320];
    // The fixed text takes about 70 characters and nine 64-bit numbers at most 20 each, about 250
    // in all, so 320 holds every case.
    std::snprintf(
        buf, sizeof buf,
        "eggs held %lld + pool %lld + exchanged %lld = %lld; seed %lld + fed %lld + tasks %lld + grants "
        "%lld = %lld",
        static_cast<long long>(held), static_cast<long long>(pool), static_cast<long long>(exchanged),
        static_cast<long long>(have()), static_cast<long long>(seed), static_cast<long long>(fed),
        static_cast<long long>(tasks), static_cast<long long>(grants), static_cast<long long>(made()));
    return buf;
}

// Only tallies: unlike check, it neither runs the integrity check nor refuses a surplus, so the
// caller judges the result.
Books sqliteBooks(const std::string& path) {
    Db d(path, SQLITE_OPEN_READONLY);
    return booksOf(d, path);
}

Books backupSqlite(const std::string& db, const std::string& out) {
    // In the same directory as out, so the rename stays within one file system and replaces out in
    // one step. Any partial file left by an interrupted run is removed first.
    const std::string temp = out + ".partial";
    ::unlink(temp.c_str());
    try {
        {
            // Read-write, so a WAL left by the running service is read with its index; nothing is written.
            Db from(db, SQLITE_OPEN_READWRITE);
            Db to(temp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            copy(from, to, "backup of " + db);
            // The copy is one file: no WAL beside it.
            char* err = nullptr;
            if (sqlite3_exec(to.db, "PRAGMA journal_mode = DELETE", nullptr, nullptr, &err) != SQLITE_OK) {
                const std::string msg = err ? err : to.error();
                sqlite3_free(err);
                throw std::runtime_error(temp + ": " + msg);
            }
        }
        const Books books = check(temp);
        // The contents must reach the disk before the rename; otherwise a crash could leave out
        // naming an incomplete file.
        syncFile(temp);
        if (std::rename(temp.c_str(), out.c_str()) != 0)
            throw std::runtime_error("cannot put the backup at " + out + ": " + std::strerror(errno));
        // The rename is a change to the directory, so that is synced too before success is
        // reported.
        syncFile(dirOf(out));
        return books;
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
}

Books restoreSqlite(const std::string& backup, const std::string& db) {
    // Comes before the target is opened or created, so a bad backup leaves db untouched.
    check(backup);
    // The lock the running service holds for its life (SqliteStore): held here, no service can start.
    const int lockFd = ::open(db.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lockFd < 0) throw std::runtime_error("cannot open " + db + ": " + std::strerror(errno));
    // LOCK_NB makes a held lock an immediate refusal instead of a wait for the service to end.
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockFd);
        throw std::runtime_error(db + " is in use by a running service: stop it first");
    }
    try {
        {
            Db from(backup, SQLITE_OPEN_READONLY);
            Db to(db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            copy(from, to, "restore into " + db);
            char* err = nullptr;
            // The service runs the file in WAL mode; the restored copy is put back so at once.
            if (sqlite3_exec(to.db, "PRAGMA journal_mode = WAL", nullptr, nullptr, &err) != SQLITE_OK) {
                const std::string msg = err ? err : to.error();
                sqlite3_free(err);
                throw std::runtime_error(db + ": " + msg);
            }
        }
        const Books books = sqliteBooks(db);
        // Closing after the connections: closing any descriptor of the file drops SQLite's locks too.
        ::close(lockFd);
        return books;
    } catch (...) {
        ::close(lockFd);
        // Unwinding has already closed the connections of the inner block, so the lock is released
        // last on this path too.
        throw;
    }
}

}  // namespace service::ops
