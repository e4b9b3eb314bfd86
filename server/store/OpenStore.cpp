/*
 * Chooses the store class from the db string; fullSync reaches only the SQLite store, the pool
 * size and time limits only the PostgreSQL one.
 */
#include "server/store/OpenStore.h"

#include "server/store/PgStore.h"
#include "server/store/SqliteStore.h"

namespace service {

std::unique_ptr<Store> openStore(const std::string& db, const StoreOptions& options) {
    if (PgStore::isUrl(db))
        return std::make_unique<PgStore>(db, options.poolSize,
                                         PgLimits{options.connectTimeoutSeconds, options.statementTimeoutMs});
    auto store = std::make_unique<SqliteStore>(db);
    store->setFullSync(options.fullSync);
    return store;
}

}  // namespace service
