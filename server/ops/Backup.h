// Backups of the SQLite database, taken while the service runs, and their restore.
//
// A backup copies the database with SQLite's online backup API in one read transaction: in WAL
// mode that never blocks the service's writer, and the copy is the database as of one commit. The
// copy is written beside the destination under a temporary name, checked (SQLite's integrity
// check and the books, below), synced and only then renamed into place, so a destination file is
// always a whole, checked backup.
//
// A restore puts a checked backup in the database's place, and only while no service holds the
// database (the flock the running service keeps on it).
//
// The books: every egg that exists came from the pool's seed, the stakes fed into the pool, egg
// tasks or claimed egg grants, and is now in an account, in the pool, or spent on an exchange that
// was not refunded:  eggs held + pool + exchanged = seed + fed + tasks + grants.  Goods bought with
// eggs are not recorded apart, so their eggs make the left side smaller: a copy whose left side is
// larger holds eggs nobody could have made, and is refused.
#pragma once

#include <cstdint>
#include <string>

namespace service::ops {

struct Books {
    int64_t held = 0, pool = 0, exchanged = 0;         // where the eggs are
    int64_t seed = 0, fed = 0, tasks = 0, grants = 0;  // where they came from
    int64_t have() const { return held + pool + exchanged; }
    int64_t made() const { return seed + fed + tasks + grants; }
    bool balance() const { return have() == made(); }
    std::string describe() const;
};

// The books of an SQLite database file. Throws std::runtime_error when it cannot be read.
Books sqliteBooks(const std::string& path);

// Copies the database at db to out (see above); returns the copy's books. Throws
// std::runtime_error naming the fault; out is then left as it was.
Books backupSqlite(const std::string& db, const std::string& out);

// Replaces the database at db by the backup, after checking it; refused while a service holds db.
Books restoreSqlite(const std::string& backup, const std::string& db);

}  // namespace service::ops
