// The SQLite implementation of Store: one database file in WAL mode, one writing connection
// guarded by a mutex (SQLite work is microseconds; JSON and HTTP work happen outside the lock),
// reading connections taken from a pool so reads run side by side with each other and with the
// writes, cached prepared statements for every query, and numbered schema migrations recorded in
// "schema_version". The running service holds the file alone (an exclusive flock).
//
// Writes are group-committed: concurrent write() calls queue up, and whichever caller finds no
// batch running runs the queued functions one after another inside one BEGIN IMMEDIATE ... COMMIT,
// each in its own savepoint when there are several. A function that throws has only its own savepoint rolled
// back; every caller returns only after the COMMIT that holds its changes (or with the error that stopped
// it). After its batch the leader wakes only the callers it served and hands the lead to the first caller
// still queued, so it answers its own client at once and nobody waits on a crowd's wake-up.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/store/Store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace service {

// One connection and its prepared statements; used by one thread at a time.
class SqliteConn {
public:
    // A reading connection refuses every change (query_only); its writes throw StoreNeedsWrite.
    SqliteConn(const std::string& path, bool reader);
    ~SqliteConn();
    SqliteConn(const SqliteConn&) = delete;
    SqliteConn& operator=(const SqliteConn&) = delete;

    sqlite3_stmt* statement(const char* sql);
    sqlite3* db() { return db_; }
    bool reader() const { return reader_; }
    void exec(const char* sql);
    void step(const char* sql);  // runs one prepared statement without results

    // A reader's transaction stays open between reads while no commit has ended since it began
    // (snapshotAt: the store's commit count then), so a read of unchanged data skips BEGIN, the
    // WAL's read lock and ROLLBACK.
    bool snapshotOpen = false;
    uint64_t snapshotAt = 0;

private:
    sqlite3* db_ = nullptr;
    const bool reader_;
    std::map<const char*, sqlite3_stmt*> statements_;  // keyed by the literal's address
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
    void readOrWrite(const std::function<void(StoreTx&)>& fn) override;

    int schemaVersion();
    static int latestSchemaVersion();
    // Commits are synced to the disk (synchronous = FULL, the default); false trades the last
    // commits before a power cut for speed (NORMAL: still safe when only the service crashes).
    void setFullSync(bool full);

private:
    void migrate();
    struct Job {
        enum class State { queued, lead, done };
        const std::function<void(StoreTx&)>* fn = nullptr;
        std::exception_ptr error;  // written by the leader before it signals done
        // Each caller sleeps on its own job, so waking one never wakes or blocks another.
        std::mutex m;
        std::condition_variable wake;
        State state = State::queued;

        void signal(State s);
        State await();
    };
    using JobPtr = std::shared_ptr<Job>;  // the leader keeps a job alive until its signal is done
    void runBatch(const std::deque<JobPtr>& batch);
    // After a commit, when the WAL is long enough to checkpoint: idle readers let go of their
    // snapshots first, or the checkpoint could not pass them and the WAL would keep growing.
    static int onWalCommit(void* store, sqlite3* db, const char* name, int pages);

    // A reading connection from the pool (opened when none is idle), handed back when done.
    std::unique_ptr<SqliteConn> takeReader();
    void giveBack(std::unique_ptr<SqliteConn> conn);

    const std::string path_;
    int lockFd_ = -1;  // holds the file's flock for the store's life
    std::unique_ptr<SqliteConn> writer_;
    std::mutex mutex_;  // the writing connection
    std::mutex queueMutex_;
    std::deque<JobPtr> queue_;
    bool leading_ = false;  // a caller is running batches
    // Idle reading connections, on shelves by calling thread so that the serving threads do not
    // queue on one lock for them: a thread takes from its own shelf, or opens a connection when
    // that is empty, and puts it back there. Each shelf holds at most as many as its threads read
    // at once.
    struct Shelf {
        std::mutex mutex;
        std::vector<std::unique_ptr<SqliteConn>> idle;
    };
    static constexpr size_t kShelves = 16;
    std::array<Shelf, kShelves> shelves_;
    Shelf& shelf();
    // Batches run so far, counted once each has ended and before its callers return.
    std::atomic<uint64_t> commits_{0};
};

}  // namespace service
