// Picks the store a --db value names: a postgresql:// (or postgres://) URL opens the PostgreSQL
// store; anything else is an SQLite file path.
#pragma once

#include <memory>
#include <string>

#include "server/store/Store.h"

namespace service {

struct StoreOptions {
    size_t poolSize = 8;  // PostgreSQL: connections kept to the database
    // SQLite: commits synced to the disk (see SqliteStore::setFullSync). PostgreSQL's commits
    // follow the server's synchronous_commit instead.
    bool fullSync = true;
    // PostgreSQL: a connection attempt and a statement fail after these (0: no limit).
    int connectTimeoutSeconds = 5;
    int statementTimeoutMs = 10000;
};

std::unique_ptr<Store> openStore(const std::string& db, const StoreOptions& options);

}  // namespace service
