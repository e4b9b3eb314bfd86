// The PostgreSQL store on a real server: migrations by instances starting together, no lost update
// when two instances write the same rows, lost connections retried only while nothing has run,
// and no failure ever committed or answered as success.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include <libpq-fe.h>

#include <optional>

#include "server/store/PgStore.h"
#include "tests/server/ServiceHarness.h"

using namespace servicetest;

namespace {

// Ends every session on the store's database but the caller's own, waiting until they are gone.
void endSessions(const std::string& url) {
    pgScalar(
        url,
        "SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity WHERE datname = current_database() "
        "AND pid <> pg_backend_pid()");
}

service::Account fresh(const std::string& device) {
    service::Account a;
    a.deviceId = device;
    a.keyHash = "h";
    return a;
}

bool exists(service::PgStore& store, const std::string& device) {
    bool found = false;
    store.read([&](service::StoreTx& tx) { found = tx.accountByDevice(device).has_value(); });
    return found;
}

}  // namespace

TEST(PgStore, InstancesStartingTogetherMigrateOnceAndANewerSchemaIsRefused) {
    ScratchDir dir;
    TestDatabase db(dir.path());
    std::vector<std::future<int>> starts;
    for (int i = 0; i < 4; ++i)
        starts.push_back(std::async(std::launch::async,
                                    [&] { return service::PgStore(db.location(), 1).schemaVersion(); }));
    for (auto& s : starts) EXPECT_EQ(s.get(), service::PgStore::latestSchemaVersion());
    EXPECT_EQ(pgScalar(db.location(), "SELECT COUNT(*) FROM schema_version"),
              std::to_string(service::PgStore::latestSchemaVersion()));
    pgScalar(db.location(), "INSERT INTO schema_version (version, applied_at) VALUES (999, 0)");
    EXPECT_THROW(service::PgStore(db.location(), 1), service::StoreError);
}

TEST(PgStore, AnUnreachableServerIsAnErrorThatKeepsThePasswordOut) {
    try {
        service::PgStore store("postgresql://kestrova:s3cret-word@127.0.0.1:1/nothing", 1);
        FAIL() << "connected to nothing";
    } catch (const service::StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("cannot connect"), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find("s3cret-word"), std::string::npos) << e.what();
        // libpq's message has a line per address tried and a hint: the log gets them as one line.
        EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("\\x0a"), std::string::npos) << e.what();
    }
}

// A server that accepts the connection and never speaks: the store gives up at its connect timeout
// instead of holding the caller for good.
TEST(PgStore, AServerThatNeverAnswersFailsAtTheConnectTimeout) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    const std::string url = "postgresql://k@127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/x";
    auto opening = std::async(std::launch::async, [&] {
        try {
            service::PgStore store(url, 1, service::PgLimits{1, 1000});
            return std::string("connected");
        } catch (const service::StoreError& e) {
            return std::string(e.what());
        }
    });
    const bool gaveUp = opening.wait_for(std::chrono::seconds(6)) == std::future_status::ready;
    ::close(listener);  // also ends a connection attempt still waiting, so the test never hangs
    EXPECT_TRUE(gaveUp) << "still waiting after 6 s";
    EXPECT_NE(opening.get().find("cannot connect"), std::string::npos);
}

// A statement past the statement timeout (here: waiting on a row another instance holds) fails the
// request with a 500 and keeps nothing; its retry, once the row is free, pays once.
TEST(PgStore, ARequestWhoseStatementTimesOutFailsCleanlyAndItsRetryPaysOnce) {
    ScratchDir dir;
    TestDatabase db(dir.path());
    const service::ServiceConfig config = service::ServiceConfig::fromJson(testConfigJson());
    service::ManualClock clock{kNoon};
    service::PgStore store(db.location(), 2, service::PgLimits{5, 300});
    service::GameService game(config, store, clock);
    ASSERT_EQ(game.handle("GetVersionAndNotice", writeCompact(infoOf("t1"))).status, 200);
    Json::Value charge = infoOf("t1");
    charge["id"] = 601;
    charge["kind"] = 3;
    charge["money"] = 10;
    charge["request_id"] = "buy-1";
    const std::string body = writeCompact(charge);

    service::PgStore other(db.location(), 1);
    std::promise<void> holding, release;
    std::thread holder([&] {
        other.write([&](service::StoreTx& tx) {
            tx.accountByDevice("t1");  // locks the row
            holding.set_value();
            release.get_future().wait_for(std::chrono::seconds(20));
        });
    });
    holding.get_future().wait();
    testing::internal::CaptureStderr();
    auto charged = std::async(std::launch::async, [&] { return game.handle("SandboxCharge", body); });
    const bool ended = charged.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    release.set_value();
    holder.join();
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended) << "the request waited on the row for good";
    const service::Reply failed = charged.get();
    EXPECT_EQ(failed.status, 500);
    EXPECT_NE(log.find("statement timeout"), std::string::npos) << log;
    int64_t tickets = 0;
    store.read([&](service::StoreTx& tx) { tickets = tx.accountByDevice("t1")->tickets; });
    EXPECT_EQ(tickets, 500) << "nothing kept";
    const service::Reply paid = game.handle("SandboxCharge", body);
    ASSERT_EQ(paid.status, 200);
    EXPECT_EQ(paid.body["ticket"], 1500);
    EXPECT_EQ(game.handle("SandboxCharge", body).body["ticket"], 1500) << "the retry is answered as before";
    store.read([&](service::StoreTx& tx) { tickets = tx.accountByDevice("t1")->tickets; });
    EXPECT_EQ(tickets, 1500);
}

// The binary with a database URL it cannot reach stops at start-up naming the fault, not the
// password.
TEST(PgStore, TheServiceRefusesToStartOnAnUnreachableDatabase) {
    ScratchDir dir;
    const std::string err = dir.path() + "err.txt";
    const std::string command =
        std::string(KESTROVA_SERVICE_BINARY) +
        " --listen 127.0.0.1:0 --db postgresql://kestrova:s3cret-word@127.0.0.1:1/x --config " +
        KESTROVA_DEFAULT_CONFIG + " >/dev/null 2>" + err;
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::ifstream in(err);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("postgresql: cannot connect"), std::string::npos) << text;
    EXPECT_EQ(text.find("s3cret-word"), std::string::npos) << text;
}

// Row locks: two instances move eggs between one pool row and eight accounts, each reading, then
// (after a pause that invites a lost update) writing back. Nothing may be lost or made.
TEST(PgStore, TwoInstancesWritingTheSameRowsLoseNoUpdate) {
    ScratchDir dir;
    TestDatabase db(dir.path());
    service::PgStore a(db.location(), 4), b(db.location(), 4);
    constexpr int kAccounts = 8, kThreads = 16, kWrites = 120;
    a.write([&](service::StoreTx& tx) {
        tx.savePool(service::PoolState{10000, 10000, 0, 0});
        for (int i = 0; i < kAccounts; ++i) tx.createAccount(fresh("row-" + std::to_string(i)));
    });
    std::atomic<int> acknowledged{0}, failed{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            service::PgStore& store = t % 2 ? a : b;
            for (int i = 0; i < kWrites; ++i) {
                try {
                    store.write([&](service::StoreTx& tx) {
                        service::Account acc =
                            *tx.accountByDevice("row-" + std::to_string((t + i) % kAccounts));
                        service::PoolState p = *tx.pool();
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                        const int64_t move = (i % 3 == 0 && acc.eggs > 0) ? -1 : 2;
                        acc.eggs += move;
                        p.eggs -= move;
                        p.fed += 1;
                        tx.saveAccount(acc);
                        tx.savePool(p);
                    });
                    acknowledged++;
                } catch (const service::StoreError& e) {
                    failed++;
                    ADD_FAILURE() << e.what();
                }
            }
        });
    }
    for (std::thread& w : writers) w.join();
    EXPECT_EQ(failed.load(), 0);
    a.read([&](service::StoreTx& tx) {
        const service::PoolState p = *tx.pool();
        EXPECT_EQ(p.fed, acknowledged.load());
        EXPECT_EQ(tx.sumOfEggs() + p.eggs, 10000);
    });
}

// A prize's stock has no row to lock: two instances counting it at once must still not both take
// the last item.
TEST(PgStore, TwoInstancesTakeAPrizesLastItemsOnce) {
    ScratchDir dir;
    TestDatabase db(dir.path());
    service::PgStore a(db.location(), 4), b(db.location(), 4);
    constexpr int kBuyers = 16, kStock = 5;
    a.write([&](service::StoreTx& tx) {
        for (int i = 0; i < kBuyers; ++i) tx.createAccount(fresh("buyer-" + std::to_string(i)));
    });
    std::atomic<int> taken{0};
    std::vector<std::thread> buyers;
    for (int i = 0; i < kBuyers; ++i) {
        buyers.emplace_back([&, i] {
            (i % 2 ? a : b).write([&](service::StoreTx& tx) {
                const service::Account acc = *tx.accountByDevice("buyer-" + std::to_string(i));
                if (tx.exchangesOfPrize(7) >= kStock) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                service::Exchange e;
                e.accountId = acc.id;
                e.prizeId = 7;
                e.orderNo = "order-" + std::to_string(i);
                e.status = "waiting";
                tx.addExchange(e);
                taken++;
            });
        });
    }
    for (std::thread& t : buyers) t.join();
    EXPECT_EQ(taken.load(), kStock);
    a.read([&](service::StoreTx& tx) { EXPECT_EQ(tx.exchangesOfPrize(7), kStock); });
}

// Two operators refund one exchange on two instances at once: the eggs go back once. A record
// read by id waits for the other refund and finds it done; a record read from the status list is
// not locked, so that refund is stopped when it writes the status.
TEST(PgStore, AnExchangeRefundedOnTwoInstancesAtOnceIsRefundedOnce) {
    for (const bool listed : {false, true}) {
        SCOPED_TRACE(listed ? "read from the status list" : "read by id");
        ScratchDir dir;
        TestDatabase db(dir.path());
        service::PgStore a(db.location(), 1), b(db.location(), 1);
        int64_t exchangeId = 0, accountId = 0;
        a.write([&](service::StoreTx& tx) {
            accountId = tx.createAccount(fresh("refunded")).id;
            service::Exchange e;
            e.accountId = accountId;
            e.prizeId = 1;
            e.orderNo = "order-1";
            e.eggs = 100;
            e.status = "waiting";
            exchangeId = tx.addExchange(e);
        });
        auto refund = [&](service::StoreTx& tx, bool fromList, const std::function<void()>& between) {
            service::Exchange e =
                fromList ? tx.exchangesWithStatus("waiting", 10).at(0) : *tx.exchangeById(exchangeId);
            if (e.status != "waiting") return false;
            between();
            service::Account acc = *tx.accountById(accountId);
            acc.eggs += e.eggs;
            tx.saveAccount(acc);
            e.status = "refunded";
            tx.saveExchangeState(e);
            return true;
        };
        std::promise<void> read, done;
        std::atomic<int> refunds{0}, stopped{0};
        std::thread first([&] {
            try {
                a.write([&](service::StoreTx& tx) {
                    if (refund(tx, listed, [&] {
                            read.set_value();
                            // By id the other refund waits on this one's lock; from the list it
                            // goes through first.
                            if (listed)
                                done.get_future().wait();
                            else
                                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                        }))
                        refunds++;
                });
            } catch (const service::StoreError&) {
                stopped++;
            }
        });
        read.get_future().wait();
        b.write([&](service::StoreTx& tx) {
            if (refund(tx, false, [] {})) refunds++;
        });
        if (listed) done.set_value();
        first.join();
        EXPECT_EQ(refunds.load(), 1);
        EXPECT_EQ(stopped.load(), listed ? 1 : 0);
        a.read([&](service::StoreTx& tx) {
            EXPECT_EQ(tx.accountById(accountId)->eggs, 100);
            EXPECT_EQ(tx.exchangeById(exchangeId)->status, "refunded");
        });
    }
}

// A pool found missing and seeded must not overwrite one another instance seeded and played
// meanwhile: that instance's rounds would be lost.
TEST(PgStore, ALateSeedKeepsThePoolAnotherInstanceSeededAndPlayed) {
    ScratchDir dir;
    TestDatabase db(dir.path());
    service::PgStore late(db.location(), 1), early(db.location(), 1);
    std::promise<void> foundNone, otherDone;
    std::thread seeder([&] {
        late.write([&](service::StoreTx& tx) {
            if (tx.pool()) return;
            foundNone.set_value();
            otherDone.get_future().wait();
            tx.savePool(service::PoolState{1000, 1000, 0, 0});
        });
    });
    foundNone.get_future().wait();
    early.write([](service::StoreTx& tx) {
        if (!tx.pool()) tx.savePool(service::PoolState{1000, 1000, 0, 0});
    });
    early.write([](service::StoreTx& tx) {
        service::PoolState p = *tx.pool();
        p.eggs += 95;
        p.fed += 95;
        p.house += 5;
        tx.savePool(p);
    });
    otherDone.set_value();
    seeder.join();
    early.read([](service::StoreTx& tx) {
        const service::PoolState p = *tx.pool();
        EXPECT_EQ(p.eggs, 1095);
        EXPECT_EQ(p.fed, 95);
    });
}

// Where the server ends the store's session decides what a request may do: before it runs, it
// is retried on a new connection; once it has run, it fails and keeps nothing.
TEST(PgStore, ALostConnectionIsRetriedOnlyBeforeTheRequestRuns) {
    struct Case {
        const char* when;
        bool answered;  // the write returns instead of throwing
    };
    for (const Case c : {Case{"idle", true}, Case{"midway", false}, Case{"before commit", false}}) {
        SCOPED_TRACE(c.when);
        ScratchDir dir;
        TestDatabase db(dir.path());
        service::PgStore store(db.location(), 1);
        store.write([](service::StoreTx& tx) { tx.createAccount(fresh("warm-up")); });
        const std::string when = c.when;
        if (when == "idle") endSessions(db.location());
        int runs = 0;
        testing::internal::CaptureStderr();
        bool answered = false;
        try {
            store.write([&](service::StoreTx& tx) {
                ++runs;
                tx.createAccount(fresh("victim"));
                if (when == "midway") {
                    endSessions(db.location());
                    tx.accountByDevice("warm-up");
                }
                if (when == "before commit") endSessions(db.location());
            });
            answered = true;
        } catch (const service::StoreError& e) {
            EXPECT_NE(std::string(e.what()).find("connection lost"), std::string::npos) << e.what();
        }
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(answered, c.answered);
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(exists(store, "victim"), c.answered);
        EXPECT_NE(log.find("connection lost"), std::string::npos) << log;
        EXPECT_EQ(store.connectionLosses(), 1);
        // The store carries on with a new connection.
        store.write([](service::StoreTx& tx) { tx.createAccount(fresh("after")); });
        EXPECT_TRUE(exists(store, "after"));
    }
}

// A restarted server leaves the pool's connections dead: the next request reconnects and goes
// through. While the server is down a request fails, without running, and never looks done.
TEST(PgStore, AServerRestartIsRiddenOutAndAnOutageIsAFailure) {
    const std::unique_ptr<PgCluster> cluster = PgCluster::start();
    service::PgStore store(cluster->url(cluster->createDatabase()), 2);
    store.write([](service::StoreTx& tx) { tx.createAccount(fresh("before")); });
    cluster->pause();
    cluster->resume();
    testing::internal::CaptureStderr();
    store.write([](service::StoreTx& tx) { tx.createAccount(fresh("after restart")); });
    cluster->pause();
    int runs = 0;
    EXPECT_THROW(store.write([&](service::StoreTx& tx) {
        ++runs;
        tx.createAccount(fresh("during outage"));
    }),
                 service::StoreError);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(runs, 0);
    EXPECT_NE(log.find("connection lost"), std::string::npos) << log;
    EXPECT_NE(log.find("cannot connect"), std::string::npos) << log;
    cluster->resume();
    store.write([](service::StoreTx& tx) { tx.createAccount(fresh("after outage")); });
    for (const char* device : {"before", "after restart", "after outage"})
        EXPECT_TRUE(exists(store, device)) << device;
    EXPECT_FALSE(exists(store, "during outage"));
}

// A round takes a part no other transaction holds instead of queueing behind one: with every part
// but one held elsewhere, a move pays from the free one at once (a wait would pass the statement
// timeout).
TEST(PgStore, APoolMoveTakesAFreePartInsteadOfWaiting) {
    ScratchDir dir;
    TestDatabase db(dir.path());
    service::PgStore store(db.location(), 2, service::PgLimits{5, 2000});
    store.write([](service::StoreTx& tx) {
        if (!tx.pool()) tx.savePool(service::PoolState{6400, 6400, 0, 0});
    });
    store.write([](service::StoreTx& tx) { tx.savePool(*tx.pool()); });  // 100 eggs in each part
    PGconn* holder = PQconnectdb(db.location().c_str());
    ASSERT_EQ(PQstatus(holder), CONNECTION_OK) << PQerrorMessage(holder);
    for (const char* sql : {"BEGIN", "SELECT id FROM pool_parts WHERE id <> 17 FOR UPDATE"}) {
        PGresult* r = PQexec(holder, sql);
        EXPECT_NE(PQresultStatus(r), PGRES_FATAL_ERROR) << PQerrorMessage(holder);
        PQclear(r);
    }
    std::optional<int64_t> after;
    EXPECT_NO_THROW(store.write([&](service::StoreTx& tx) { after = tx.movePool(0, 30, 0, 0); }));
    EXPECT_EQ(after, 6370);
    PQclear(PQexec(holder, "ROLLBACK"));
    PQfinish(holder);
    EXPECT_EQ(pgScalar(db.location(), "SELECT eggs FROM pool_parts WHERE id = 17"), "70");
}

// A read changed nothing, so one whose connection is ended midway runs again on a new one and
// answers from the database as it stands.
TEST(PgStore, AReadThatLosesItsConnectionRunsAgain) {
    ScratchDir dir;
    TestDatabase db(dir.path());
    service::PgStore store(db.location(), 1);
    store.write([](service::StoreTx& tx) { tx.createAccount(fresh("reader")); });
    int runs = 0;
    bool found = false;
    testing::internal::CaptureStderr();
    store.readOrWrite([&](service::StoreTx& tx) {
        if (++runs == 1) endSessions(db.location());
        found = tx.accountByDevice("reader").has_value();
    });
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(found);
    EXPECT_EQ(store.connectionLosses(), 1);
    EXPECT_NE(log.find("connection lost"), std::string::npos) << log;
}

// A write whose result is not read travels with the next statement: its failure fails that
// statement (or the COMMIT), the transaction keeps nothing, and the connection serves the next
// request.
TEST(PgStore, AWriteThatFailsLaterInItsRoundTripKeepsNothing) {
    ScratchDir dir;
    TestDatabase db(dir.path());
    service::PgStore store(db.location(), 1);
    for (const bool readAfter : {true, false}) {
        SCOPED_TRACE(readAfter ? "a read after it" : "the commit after it");
        const std::string device = readAfter ? "read after" : "commit after";
        bool readFailed = false;
        EXPECT_THROW(store.write([&](service::StoreTx& tx) {
            service::Account a = tx.createAccount(fresh(device));
            a.tickets = -5;  // refused by the schema
            tx.saveAccount(a);
            if (readAfter) {
                try {
                    tx.accountByDevice(device);
                } catch (const service::StoreError&) {
                    readFailed = true;
                    throw;
                }
            }
        }),
                     service::StoreError);
        EXPECT_EQ(readFailed, readAfter);
        EXPECT_FALSE(exists(store, device));
        store.write([&](service::StoreTx& tx) {
            service::Account a = tx.createAccount(fresh(device + " again"));
            a.tickets = 7;
            tx.saveAccount(a);
        });
        store.read(
            [&](service::StoreTx& tx) { EXPECT_EQ(tx.accountByDevice(device + " again")->tickets, 7); });
    }
    EXPECT_EQ(store.connectionLosses(), 0);
}

// PostgreSQL answers COMMIT of a transaction a failed statement aborted with ROLLBACK; a function
// that swallowed that failure must not make the write look done.
TEST(PgStore, AFailureTheFunctionSwallowedIsNotCommittedAsSuccess) {
    ScratchDir dir;
    TestDatabase db(dir.path());
    service::PgStore store(db.location(), 1);
    EXPECT_THROW(store.write([](service::StoreTx& tx) {
        service::Account a = tx.createAccount(fresh("swallowed"));
        a.eggs = -1;  // refused by the schema
        try {
            tx.saveAccount(a);
        } catch (const service::StoreError&) {
        }
    }),
                 service::StoreError);
    EXPECT_FALSE(exists(store, "swallowed"));
}

// A read view takes the account's task tally in the same statement as the account: it must be the
// caller's own row as it stands, not another account's nor one from an earlier request.
TEST(PgStore, AReadViewSeesTheCallersTallyAsItStands) {
    ScratchDir dir;
    TestDatabase db(dir.path());
    service::PgStore store(db.location(), 1);
    int64_t keeper = 0, other = 0;
    store.write([&](service::StoreTx& tx) {
        keeper = tx.createAccount(fresh("keeper")).id;
        other = tx.createAccount(fresh("other")).id;
        tx.saveTaskTally(service::TaskTally{keeper, 7, "1,2", "3,4"});
    });
    const auto tallyOf = [&](const std::string& device, int64_t id) {
        std::optional<service::TaskTally> seen;
        store.readOrWrite([&](service::StoreTx& tx) {
            ASSERT_TRUE(tx.accountByDevice(device));
            seen = tx.taskTally(id);
        });
        return seen;
    };
    std::optional<service::TaskTally> t = tallyOf("keeper", keeper);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->accountId, keeper);
    EXPECT_EQ(t->day, 7);
    EXPECT_EQ(t->last, "1,2");
    EXPECT_EQ(t->progress, "3,4");
    EXPECT_FALSE(tallyOf("other", other));   // no row
    EXPECT_FALSE(tallyOf("keeper", other));  // another account's, read on its own

    store.write([&](service::StoreTx& tx) { tx.saveTaskTally(service::TaskTally{other, 8, "5", "6"}); });
    t = tallyOf("keeper", other);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->accountId, other);
    EXPECT_EQ(t->last, "5");

    // A read that writes runs again as a write, which reads back what it saved.
    int runs = 0;
    store.readOrWrite([&](service::StoreTx& tx) {
        ++runs;
        ASSERT_TRUE(tx.accountByDevice("keeper"));
        tx.saveTaskTally(service::TaskTally{keeper, 9, "10,20", "0,0"});
        t = tx.taskTally(keeper);
    });
    EXPECT_EQ(runs, 2);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->day, 9);
    EXPECT_EQ(t->last, "10,20");
    EXPECT_EQ(tallyOf("keeper", keeper)->progress, "0,0");
}
