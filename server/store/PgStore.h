// The PostgreSQL implementation of Store, for several service instances on one database server.
//
// A fixed pool of libpq connections; each request borrows one for its single transaction, and
// every query is a prepared statement (prepared once per connection). Concurrent instances stay
// correct by row locks: a write transaction reads an account, the pool or a match entry FOR NO KEY
// UPDATE, so two instances paying from the same row queue on it instead of overwriting each other.
// Counting a prize's exchanges in a write takes a lock on that prize, so its last item is taken
// once. Every request locks its own account first, so the order is the same everywhere.
//
// A broken connection found before a write's function runs (a dead pooled connection, a
// restarted server) is reopened and the request retried a few times, each loss logged to stderr.
// Once a write's function has run, a loss is a StoreError: the function is not run twice (its
// answer is built as it goes) and a COMMIT whose answer was lost is not claimed to have succeeded.
// A read changed nothing, so a read that loses its connection runs again from the start.
//
// Round trips: writes whose result nobody reads (saving an account, a ledger, a report) are sent
// with the next statement in one libpq pipeline, so a transaction's last writes travel with its
// COMMIT and a pool round takes five round trips, not eight.
//
// Group commit: concurrent transactions on the pool's connections share PostgreSQL's WAL flushes,
// so the batching the SQLite store does by hand happens in the server.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/store/Store.h"

namespace service {

class PgConnection;

// How long the database may take: a server that accepts no connection or runs a statement past its
// limit fails the request (a StoreError, rolled back), so no serving thread waits without end.
struct PgLimits {
    int connectTimeoutSeconds = 5;   // 0: libpq waits as long as the system does
    int statementTimeoutMs = 10000;  // 0: the server's own setting
};

class PgStore : public Store {
public:
    // Connects to the URL (postgresql://...) and brings the schema up to date; instances starting
    // together migrate one after another. Throws StoreError (the message never holds a password).
    explicit PgStore(const std::string& url, size_t poolSize = 8, PgLimits limits = {});
    ~PgStore() override;
    PgStore(const PgStore&) = delete;
    PgStore& operator=(const PgStore&) = delete;

    void write(const std::function<void(StoreTx&)>& fn) override;
    void read(const std::function<void(StoreTx&)>& fn) override;
    // Reads run statement by statement, read-only and without row locks, outside any transaction
    // block (no BEGIN or ROLLBACK round trips); only work that writes takes the locks.
    void readOrWrite(const std::function<void(StoreTx&)>& fn) override;

    int schemaVersion();
    static int latestSchemaVersion();
    // Broken connections found since start (each one logged, then reopened by the next request).
    int64_t connectionLosses() const { return losses_.load(); }

    static bool isUrl(const std::string& db);  // postgresql:// or postgres://

private:
    class Lease;
    // write: one read-write transaction, committed; snapshot: a read-only transaction on one
    // snapshot; statements: each statement on its own (reads that need no common snapshot, in
    // the fewest round trips).
    enum class Kind { write, snapshot, statements };
    void transaction(Kind kind, const std::function<void(StoreTx&)>& fn);
    PgConnection* acquire();
    void release(PgConnection* c);
    void migrate(PgConnection& c);

    std::string url_;
    PgLimits limits_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<PgConnection>> all_;
    std::vector<PgConnection*> idle_;
    std::atomic<int64_t> losses_{0};
};

}  // namespace service
