// The SQLite store on a real file: migrations, refusal of a newer schema, and group commit keeping
// one failing request's changes out while its neighbours' stay.
#include "tests/server/ServiceHarness.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <thread>

using namespace servicetest;

TEST(Store, NewDatabaseIsMigratedToTheLatestSchemaAndReopensAsIs) {
    ScratchDir dir;
    const std::string path = dir.path() + "s.db";
    {
        service::SqliteStore store(path);
        EXPECT_EQ(store.schemaVersion(), service::SqliteStore::latestSchemaVersion());
    }
    service::SqliteStore again(path);
    EXPECT_EQ(again.schemaVersion(), service::SqliteStore::latestSchemaVersion());
}

TEST(Store, DatabaseFromANewerServiceIsRefused) {
    ScratchDir dir;
    const std::string path = dir.path() + "s.db";
    { service::SqliteStore store(path); }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "INSERT INTO schema_version (version, applied_at) VALUES (999, 0)", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    EXPECT_THROW(service::SqliteStore{path}, service::StoreError);
}

TEST(Store, AFailingWriteRollsBackOnlyItselfAmongConcurrentOnes) {
    ScratchDir dir;
    service::SqliteStore store(dir.path() + "s.db");
    constexpr int kWriters = 32;
    std::vector<std::thread> writers;
    std::atomic<int> refused{0};
    for (int i = 0; i < kWriters; ++i) {
        writers.emplace_back([&, i] {
            try {
                store.write([&](service::StoreTx& tx) {
                    service::Account a;
                    a.deviceId = "w" + std::to_string(i);
                    a.keyHash = "h";
                    tx.createAccount(a);
                    if (i % 4 == 0) throw std::runtime_error("refused");
                });
            } catch (const std::runtime_error&) {
                refused++;
            }
        });
    }
    for (std::thread& t : writers) t.join();
    EXPECT_EQ(refused.load(), kWriters / 4);
    store.read([&](service::StoreTx& tx) {
        for (int i = 0; i < kWriters; ++i)
            EXPECT_EQ(tx.accountByDevice("w" + std::to_string(i)).has_value(), i % 4 != 0) << i;
    });
}

TEST(Store, AFailingWriteAloneKeepsNothingAndLeavesTheStoreUsable) {
    ScratchDir dir;
    service::SqliteStore store(dir.path() + "s.db");
    auto create = [](const std::string& device) {
        return [device](service::StoreTx& tx) {
            service::Account a;
            a.deviceId = device;
            a.keyHash = "h";
            tx.createAccount(a);
        };
    };
    EXPECT_THROW(store.write([&](service::StoreTx& tx) {
        create("lost")(tx);
        throw std::runtime_error("refused");
    }),
                 std::runtime_error);
    store.write(create("kept"));
    store.read([&](service::StoreTx& tx) {
        EXPECT_FALSE(tx.accountByDevice("lost").has_value());
        EXPECT_TRUE(tx.accountByDevice("kept").has_value());
    });
}

namespace {

int64_t fileSize(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    std::fseek(f, 0, SEEK_END);
    const long n = std::ftell(f);
    std::fclose(f);
    return n;
}

service::Account newAccount(service::StoreTx& tx, const std::string& device) {
    service::Account a;
    a.deviceId = device;
    a.keyHash = "h";
    return tx.createAccount(a);
}

}  // namespace

TEST(Store, UpdateRunsOnceWhenItOnlyReadsAndAgainInAWriteWhenItWrites) {
    ScratchDir dir;
    const std::string path = dir.path() + "s.db";
    int64_t id = 0;
    {
        service::SqliteStore store(path);
        store.write([&](service::StoreTx& tx) { id = newAccount(tx, "u").id; });
        const int64_t wal = fileSize(path + "-wal");
        ASSERT_GT(wal, 0);

        int runs = 0;
        int64_t eggs = -1;
        store.update([&](service::StoreTx& tx) {
            ++runs;
            eggs = tx.accountById(id)->eggs;
        });
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(eggs, 0);
        EXPECT_EQ(fileSize(path + "-wal"), wal) << "a run that changed nothing wrote to the log";

        // The read run stops at the first write; the second run starts from the top and commits.
        runs = 0;
        store.update([&](service::StoreTx& tx) {
            ++runs;
            service::Account a = *tx.accountById(id);
            a.eggs += 5;
            tx.saveAccount(a);
        });
        EXPECT_EQ(runs, 2);
        EXPECT_GT(fileSize(path + "-wal"), wal);

        // needWrite ends the read run before anything outside the store happens twice.
        int taken = 0;
        store.update([&](service::StoreTx& tx) {
            tx.needWrite();
            ++taken;
            newAccount(tx, "u2");
        });
        EXPECT_EQ(taken, 1);

        // A refusal in the read run is the caller's answer, as it would be in a write.
        runs = 0;
        EXPECT_THROW(store.update([&](service::StoreTx&) {
            ++runs;
            throw std::runtime_error("refused");
        }),
                     std::runtime_error);
        EXPECT_EQ(runs, 1);
        // ... and one after its write keeps nothing.
        EXPECT_THROW(store.update([&](service::StoreTx& tx) {
            newAccount(tx, "lost");
            throw std::runtime_error("refused");
        }),
                     std::runtime_error);
    }
    service::SqliteStore again(path);
    again.read([&](service::StoreTx& tx) {
        EXPECT_EQ(tx.accountById(id)->eggs, 5);
        EXPECT_TRUE(tx.accountByDevice("u2").has_value());
        EXPECT_FALSE(tx.accountByDevice("lost").has_value());
    });
}

TEST(Store, ConcurrentUpdatesLoseNoIncrementAndReadersNeverSeeOneUndone) {
    ScratchDir dir;
    service::SqliteStore store(dir.path() + "s.db");
    int64_t id = 0;
    store.write([&](service::StoreTx& tx) { id = newAccount(tx, "c").id; });
    constexpr int kWriters = 8, kReaders = 8, kEach = 200;
    std::atomic<int> done{0};
    std::atomic<bool> backwards{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kWriters; ++i)
        threads.emplace_back([&] {
            for (int n = 0; n < kEach; ++n)
                store.update([&](service::StoreTx& tx) {
                    service::Account a = *tx.accountById(id);
                    a.eggs += 1;
                    tx.saveAccount(a);
                });
            done++;
        });
    for (int i = 0; i < kReaders; ++i)
        threads.emplace_back([&] {
            int64_t last = 0;
            while (done.load() < kWriters) {
                int64_t seen = 0;
                store.update([&](service::StoreTx& tx) { seen = tx.accountById(id)->eggs; });
                if (seen < last) backwards = true;
                last = seen;
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_FALSE(backwards.load());
    store.read([&](service::StoreTx& tx) { EXPECT_EQ(tx.accountById(id)->eggs, kWriters * kEach); });
}
