// The SQLite implementation of Store: one database file in WAL mode, one connection guarded by a
// mutex (SQLite work is microseconds; JSON and HTTP work happen outside the lock), cached prepared
// statements for every query, and numbered schema migrations recorded in "schema_version".
#pragma once

#include "server/store/Store.h"

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace service {

struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class SqliteStore : public Store {
public:
    // Opens (creating if needed) the database and brings its schema up to date. Throws StoreError.
    explicit SqliteStore(const std::string& path);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    void write(const std::function<void(StoreTx&)>& fn) override;
    void read(const std::function<void(StoreTx&)>& fn) override;

    int schemaVersion();
    static int latestSchemaVersion();

    // Used by the transaction object.
    sqlite3_stmt* statement(const char* sql);
    sqlite3* db() { return db_; }

private:
    void exec(const char* sql);
    void migrate();
    void run(const char* begin, bool keep, const std::function<void(StoreTx&)>& fn);

    sqlite3* db_ = nullptr;
    std::mutex mutex_;
    std::map<const char*, sqlite3_stmt*> statements_;  // keyed by the literal's address
};

}  // namespace service
