// The SQLite store on a real file: migrations, refusal of a newer schema, and group commit keeping
// one failing request's changes out while its neighbours' stay.
#include "tests/server/ServiceHarness.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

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
