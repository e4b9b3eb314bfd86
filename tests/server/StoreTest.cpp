// The SQLite store on a real file: migrations, refusal of a newer schema, and group commit keeping
// one failing request's changes out while its neighbours' stay.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "server/store/PgStore.h"
#include "server/store/RedactUrl.h"
#include "tests/server/ServiceHarness.h"

using namespace servicetest;

// The first store is closed before the second opens, because a file admits one store at a time.
// The second then finds the schema already at the latest version.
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
    ASSERT_EQ(sqlite3_exec(db, "INSERT INTO schema_version (version, applied_at) VALUES (999, 0)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    EXPECT_THROW(service::SqliteStore{path}, service::StoreError);
}

// The writers run at once so that the store may commit several of them together. Every fourth one
// fails: of 32 writers, w0, w4 and so on up to w28 are refused, 8 in all, and the other 24
// accounts must exist afterwards.
TEST(Store, AFailingWriteRollsBackOnlyItselfAmongConcurrentOnes) {
    ScratchDir dir;
    service::SqliteStore store(dir.path() + "s.db");
    constexpr int kWriters = 32;
    std::vector<std::thread> writers;
    std::atomic<int> refused{0};
    for (int i = 0; i < kWriters; ++i) {
        // i is captured by value because the loop changes it while the thread is starting.
        writers.emplace_back([&, i] {
            try {
                store.write([&](service::StoreTx& tx) {
                    service::Account a;
                    a.deviceId = "w" + std::to_string(i);
                    a.keyHash = "h";
                    tx.createAccount(a);
                    // Thrown after the insert, so that there is a change to take back.
                    if (i % 4 == 0) throw std::runtime_error("refused");
                });
            } catch (const std::runtime_error&) {
                refused++;
            }
        });
    }
    for (std::thread& t : writers) t.join();
    // Each failing caller gets its own exception, and no neighbour gets one: a writer failed by
    // someone else's error would raise the count above 8.
    EXPECT_EQ(refused.load(), kWriters / 4);
    store.read([&](service::StoreTx& tx) {
        for (int i = 0; i < kWriters; ++i)
            EXPECT_EQ(tx.accountByDevice("w" + std::to_string(i)).has_value(), i % 4 != 0) << i;
    });
}

TEST(Store, AFailingWriteAloneKeepsNothingAndLeavesTheStoreUsable) {
    ScratchDir dir;
    service::SqliteStore store(dir.path() + "s.db");
    // Returns the work for one account. The inner lambda copies the device id, since it outlives
    // the argument it was made from.
    auto create = [](const std::string& device) {
        return [device](service::StoreTx& tx) {
            service::Account a;
            a.deviceId = device;
            a.keyHash = "h";
            tx.createAccount(a);
        };
    };
    // With no other write beside it, this failure is the whole of the work: the exception must
    // reach the caller and the insert must be gone.
    EXPECT_THROW(store.write([&](service::StoreTx& tx) {
        create("lost")(tx);
        throw std::runtime_error("refused");
    }),
                 std::runtime_error);
    // Shows that the failed write left no open transaction in the way of the next one.
    store.write(create("kept"));
    store.read([&](service::StoreTx& tx) {
        EXPECT_FALSE(tx.accountByDevice("lost").has_value());
        EXPECT_TRUE(tx.accountByDevice("kept").has_value());
    });
}

TEST(Store, ReadOrWriteAnswersFromAReadOnlyViewAndRunsAgainAsAWriteOnlyWhenTheWorkWrites) {
    ScratchDir dir;
    service::SqliteStore store(dir.path() + "s.db");
    // One entry for each run of the work, true for a read-only view. Its length tells how often
    // the work ran and its values tell in which mode.
    std::vector<bool> views;
    // Work given to readOrWrite may run twice, so it starts from the lookup each time and keeps no
    // result of the first run except the log in views.
    auto findOrCreate = [&](service::StoreTx& tx) {
        views.push_back(tx.readOnly());
        if (tx.accountByDevice("d")) return;
        service::Account a;
        a.deviceId = "d";
        a.keyHash = "h";
        tx.createAccount(a);
    };
    store.readOrWrite(findOrCreate);
    EXPECT_EQ(views, (std::vector<bool>{true, false}));  // the read-only run's insert was refused
    views.clear();
    store.readOrWrite(findOrCreate);
    EXPECT_EQ(views, std::vector<bool>{true});  // found: nothing to write, nothing queued
    store.read([&](service::StoreTx& tx) { EXPECT_TRUE(tx.accountByDevice("d").has_value()); });
    // Other errors of the read-only run are the answer; the work is not run again.
    views.clear();
    EXPECT_THROW(store.readOrWrite([&](service::StoreTx& tx) {
        views.push_back(tx.readOnly());
        throw std::runtime_error("refused");
    }),
                 std::runtime_error);
    EXPECT_EQ(views, std::vector<bool>{true});
}

// Two promises fix the order of events. inside reports that the insert is made but not committed,
// and release keeps the write open until the read has finished. Without them the read could come
// before the insert or after the commit, and the result would depend on timing.
TEST(Store, ReadsSeeTheLastCommitWhileAWriteIsInProgress) {
    ScratchDir dir;
    service::SqliteStore store(dir.path() + "s.db");
    auto create = [](service::StoreTx& tx, const std::string& device) {
        service::Account a;
        a.deviceId = device;
        a.keyHash = "h";
        tx.createAccount(a);
    };
    // Committed beforehand, so that the read has something to find and an empty view cannot pass
    // the test.
    store.write([&](service::StoreTx& tx) { create(tx, "old"); });
    std::promise<void> inside, release;
    std::thread writer([&] {
        store.write([&](service::StoreTx& tx) {
            create(tx, "new");
            inside.set_value();
            // Blocking inside the work keeps write() from committing.
            release.get_future().wait();
        });
    });
    inside.get_future().wait();
    // The writing connection is busy: a read goes on beside it and sees only what was committed.
    store.read([&](service::StoreTx& tx) {
        EXPECT_TRUE(tx.accountByDevice("old").has_value());
        EXPECT_FALSE(tx.accountByDevice("new").has_value());
    });
    release.set_value();
    // Joining waits for write() to return, so the commit is done before the last read looks for
    // the account.
    writer.join();
    store.read([&](service::StoreTx& tx) { EXPECT_TRUE(tx.accountByDevice("new").has_value()); });
}

namespace {

// Runs n reads at once, each holding its connection until all have one, so the store ends up with
// n reading connections, each with the snapshot of its last read.
void readOnEveryConnection(service::SqliteStore& store, int n, const std::function<void(service::StoreTx&)>& fn) {
    std::atomic<int> inside{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < n; ++i)
        readers.emplace_back([&] {
            store.read([&](service::StoreTx& tx) {
                fn(tx);
                ++inside;
                while (inside.load() < n) std::this_thread::yield();
            });
        });
    for (std::thread& t : readers) t.join();
}

}  // namespace

TEST(Store, EveryReadingConnectionSeesTheMoneyOfTheLastCommitAfterItsWriteReturned) {
    ScratchDir dir;
    service::SqliteStore store(dir.path() + "s.db");
    store.write([](service::StoreTx& tx) {
        service::Account a;
        a.deviceId = "d";
        a.keyHash = "h";
        a.eggs = 5;
        a.tickets = 7;
        a.classicCredits = 100;
        tx.createAccount(a);
    });
    constexpr int kReaders = 6;
    readOnEveryConnection(store, kReaders, [](service::StoreTx& tx) { EXPECT_EQ(tx.accountByDevice("d")->eggs, 5); });
    // Every connection now keeps a view from before the write below; none may answer from it.
    for (int round = 1; round <= 3; ++round) {
        store.write([&](service::StoreTx& tx) {
            service::Account a = *tx.accountByDevice("d");
            a.eggs = 5 + round;
            a.tickets = 7 - round;
            a.classicCredits = 100 * (round + 1);
            tx.saveAccount(a);
        });
        readOnEveryConnection(store, kReaders, [&](service::StoreTx& tx) {
            const service::Account a = *tx.accountByDevice("d");
            EXPECT_EQ(a.eggs, 5 + round);
            EXPECT_EQ(a.tickets, 7 - round);
            EXPECT_EQ(a.classicCredits, 100 * (round + 1));
        });
    }
    // A refused write changes nothing, and a read after it still sees the last commit.
    EXPECT_THROW(store.write([](service::StoreTx& tx) {
        service::Account a = *tx.accountByDevice("d");
        a.eggs = 999;
        tx.saveAccount(a);
        throw std::runtime_error("refused");
    }),
                 std::runtime_error);
    readOnEveryConnection(store, kReaders, [](service::StoreTx& tx) { EXPECT_EQ(tx.accountByDevice("d")->eggs, 8); });
}

TEST(Store, IdleReadingConnectionsDoNotHoldTheWalBackFromItsCheckpoint) {
    ScratchDir dir;
    const std::string path = dir.path() + "s.db";
    service::SqliteStore store(path);
    store.setFullSync(false);
    readOnEveryConnection(store, 4, [](service::StoreTx& tx) { tx.accountByDevice("none"); });
    // Idle from here on, each with a view from before all these commits. Were they kept, no
    // checkpoint could go past them and the WAL would hold every page written here.
    const std::string blob(2000, 'x');
    for (int i = 0; i < 3000; ++i)
        store.write([&](service::StoreTx& tx) {
            service::Account a;
            a.deviceId = "w" + std::to_string(i);
            a.keyHash = blob;
            tx.createAccount(a);
        });
    const auto walBytes = std::filesystem::file_size(path + "-wal");
    EXPECT_LT(walBytes, 8u << 20) << "the WAL grew to " << walBytes << " bytes";
    readOnEveryConnection(store, 4, [](service::StoreTx& tx) { EXPECT_TRUE(tx.accountByDevice("w2999").has_value()); });
}

TEST(Store, ASecondStoreOnTheSameFileIsRefusedWhileTheFirstIsOpen) {
    ScratchDir dir;
    const std::string path = dir.path() + "s.db";
    {
        service::SqliteStore first(path);
        try {
            service::SqliteStore second(path);
            ADD_FAILURE() << "a second store opened the file";
        } catch (const service::StoreError& e) {
            // The message is checked because a schema that is too new is refused with the same
            // exception type.
            EXPECT_NE(std::string(e.what()).find("in use by another service"), std::string::npos) << e.what();
        }
        first.read(
            [](service::StoreTx& tx) { EXPECT_EQ(tx.totalRows(), 0); });  // the refusal left it working
    }
    service::SqliteStore reopened(path);  // free again once the first has closed
    EXPECT_EQ(reopened.schemaVersion(), service::SqliteStore::latestSchemaVersion());
}

TEST(Store, APostgresqlUrlsPasswordNeverReachesAMessage) {
    // libpq quotes the URL or its password in these errors; the service prints what it throws.
    struct Case {
        const char* what;
        const char* url;
        const char* password;
    } cases[] = {
        {"unclosed [", "postgresql://kv:Hunter2pw@[::1/kestrova", "Hunter2pw"},
        {"invalid percent escape in the password", "postgresql://kv:Hun%zzter2@localhost:1/kestrova",
         "Hun%zzter2"},
        {"escaped password, server down", "postgresql://kv:Hun%74er3@127.0.0.1:1/kestrova", "Hunter3"},
        {"password parameter and a bad parameter", "postgresql://kv@[::1/k?password=Qparam9pw", "Qparam9pw"},
        {"password with an @", "postgresql://kv:pa@ss4word@[::1/kestrova", "pa@ss4word"},
    };
    for (const Case& c : cases) {
        std::string message;
        try {
            service::PgStore store(c.url, 1);
            ADD_FAILURE() << c.what << ": opened";
        } catch (const service::StoreError& e) {
            message = e.what();
        }
        EXPECT_FALSE(message.empty()) << c.what;
        EXPECT_EQ(message.find(c.password), std::string::npos) << c.what << ": " << message;
        EXPECT_EQ(message.find("ter2"), std::string::npos) << c.what << ": " << message;
    }
    EXPECT_EQ(service::redactUrlPassword("bad token \"s3cr%zz\"", "postgresql://u:s3cr%zz@h/d"),
              "bad token \"***\"");
    EXPECT_EQ(service::redactUrlPassword("nothing secret", "postgresql://u@h/d"), "nothing secret");
}
