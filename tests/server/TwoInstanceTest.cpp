// Two kestrova-service processes on one PostgreSQL database, as behind a load balancer: every
// player's requests alternate between them while pool rounds, guesses, ticket purchases and prize
// exchanges run at once. Afterwards nothing is lost or made: eggs + pool (+ the eggs exchanged for
// prizes) = seed + the pool's 95 % of every charged stake, no balance is negative, the prize's
// stock is not oversold, and every answered change is in the database. Then one instance is killed
// with SIGKILL under load, its players go on at the other, and the same holds.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <libpq-fe.h>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <thread>

#include "server/game/Rules.h"
#include "server/store/PgStore.h"
#include "tests/server/PgCluster.h"
#include "tests/server/ServiceHarness.h"

using namespace servicetest;

namespace {

constexpr int64_t kSeed = 50000;
constexpr int64_t kFirstTickets = 3000;
constexpr int kPrizeEggs = 40;
constexpr int kPrizeStock = 25;  // fewer than the players would take: the last ones are contested

class Instance {
public:
    Instance(const std::string& db, const std::string& config) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            execl(KESTROVA_SERVICE_BINARY, KESTROVA_SERVICE_BINARY, "--listen", "127.0.0.1:0", "--db",
                  db.c_str(), "--config", config.c_str(), "--threads", "24", "--db-pool", "6",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        FILE* out = fdopen(fds[0], "r");
        char line[256] = {};
        if (out && std::fgets(line, sizeof line, out)) {
            const char* colon = std::strrchr(line, ':');
            if (colon) port_ = std::atoi(colon + 1);
        }
        if (out) std::fclose(out);
    }
    ~Instance() { signal(SIGTERM); }
    int port() const { return port_; }
    // Sends the signal and reaps the process; the exit status, or -1 when a signal ended it.
    int signal(int sig) {
        if (pid_ <= 0) return -1;
        kill(pid_, sig);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// What one player's answers prove about its account, and what they leave open.
struct Ledger {
    int64_t staked = 0;  // 95 % of the charged stakes of answered rounds, rounded down per round
    int64_t spent = 0;   // tickets of answered rounds
    int64_t bought = 0;  // tickets of answered purchases
    int64_t purchases = 0;
    int64_t exchanges = 0;  // answered prize exchanges
    int64_t eggs = 0;       // as the last answer told
    int64_t lostStake = 0;  // 95 % of the stakes of rounds sent without an answer: may or may not be in
    bool uncertain = false;
};

struct Player {
    std::string device;
    Ledger ledger;
};

class Load {
public:
    Load(std::vector<Instance*> instances) : instances_(std::move(instances)) {}

    // Plays rounds of one player, alternating between the instances still up.
    void play(Player& p, int rounds, unsigned seed) {
        std::vector<std::unique_ptr<httplib::Client>> clients;
        for (Instance* in : instances_) {
            clients.push_back(std::make_unique<httplib::Client>("127.0.0.1", in->port()));
            clients.back()->set_keep_alive(true);
            clients.back()->set_read_timeout(20);
        }
        size_t turn = seed;
        auto next = [&](int n) {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<int>((seed >> 10) % static_cast<unsigned>(n));
        };
        // An answer, or null when no instance gave one. "sent" tells whether a request may have
        // reached an instance that then went away.
        auto call = [&](const char* method, const Json::Value& body, bool& sent) -> Json::Value {
            sent = false;
            for (size_t tries = 0; tries < clients.size(); ++tries) {
                httplib::Client& cli = *clients[turn++ % clients.size()];
                auto res = cli.Post((std::string("/TestService.svc/") + method).c_str(), writeCompact(body),
                                    "application/json");
                if (!res) {
                    // Refused connections never reached it; anything else may have.
                    if (res.error() != httplib::Error::Connection) sent = true;
                    if (sent) return Json::Value();
                    continue;
                }
                if (res->status != 200) {
                    if (res->status >= 500) serverErrors++;
                    // A database restart fails requests at their commit too: the outcome is unknown.
                    if (res->status >= 500 && outageExpected) {
                        sent = true;
                        return Json::Value();
                    }
                    return Json::Value(Json::objectValue);
                }
                Json::Value out;
                Json::CharReaderBuilder b;
                std::string errors;
                std::unique_ptr<Json::CharReader> r(b.newCharReader());
                r->parse(res->body.data(), res->body.data() + res->body.size(), &out, &errors);
                return out["Body"];
            }
            return Json::Value();
        };
        Ledger& l = p.ledger;
        bool sent = false;
        for (int i = 0; i < rounds; ++i) {
            if (l.eggs >= kPrizeEggs && next(6) == 0) {
                Json::Value ask = infoOf(p.device);
                ask["prize_id"] = 1;
                ask["request_id"] = p.device + "-" + std::to_string(seed);
                const Json::Value a = call("ExchangePrize", ask, sent);
                if (a.isMember("egg")) {
                    l.eggs = std::stoll(a["egg"].asString());
                    if (a["result"].asInt() == 1) l.exchanges++;
                } else if (a.isNull()) {
                    l.uncertain = l.uncertain || sent;
                }
                continue;
            }
            if (next(10) == 0) {
                Json::Value buy = infoOf(p.device);
                buy["id"] = "601";
                buy["kind"] = "3";
                buy["match_id"] = "0";
                buy["money"] = "10";
                const Json::Value a = call("SandboxCharge", buy, sent);
                if (a.isMember("ticket")) {
                    l.bought += a["amount"].asInt64();
                    l.purchases++;
                } else if (a.isNull()) {
                    l.uncertain = l.uncertain || sent;
                }
                continue;
            }
            const int symbol = next(8);
            const int units = 1 + next(9);
            const int ratio = next(3) == 0 ? 10 : 1;
            const int lamp = next(24);
            std::vector<int> stakes(8, 0);
            stakes[static_cast<size_t>(symbol)] = units;
            const Json::Value start = call("LotteryPool", poolStart(p.device, stakes, ratio, {lamp}), sent);
            if (start.isNull()) {
                if (sent) {
                    l.uncertain = true;
                    l.lostStake += int64_t{units} * ratio * 95 / 100;
                }
                continue;
            }
            if (start["status"].asInt() != 0 || !start.isMember("ticket")) continue;
            answeredRounds++;
            l.staked += int64_t{units} * ratio * 95 / 100;
            l.spent += int64_t{units} * ratio;
            l.eggs = start["egg"].asInt64();
            std::array<int, 8> s{};
            s[static_cast<size_t>(symbol)] = units;
            int64_t pending = service::roundWin(s, ratio, {lamp});
            while (pending > 0 && next(3) != 0) {
                const Json::Value g =
                    call("LotteryPoolGuess", poolGuess(p.device, next(2), static_cast<int>(pending)), sent);
                if (g.isNull()) {
                    l.uncertain = l.uncertain || sent;
                    break;
                }
                if (!g.isMember("guess")) break;
                l.eggs = g["egg"].asInt64();
                pending = g["guess"]["status"].asBool() ? pending * 2 : 0;
            }
        }
    }

    std::atomic<int> serverErrors{0};
    std::atomic<int> answeredRounds{0};
    bool outageExpected = false;  // set before play() starts

private:
    std::vector<Instance*> instances_;
};

void checkBooks(const std::string& db, const std::vector<Player>& players) {
    int64_t staked = 0, lost = 0;
    for (const Player& p : players) {
        staked += p.ledger.staked;
        lost += p.ledger.lostStake;
    }
    service::PgStore store(db, 1);
    store.read([&](service::StoreTx& tx) {
        const service::PoolState pool = *tx.pool();
        int64_t exchanged = 0;
        for (const Player& p : players)
            for (const service::Exchange& e : tx.exchanges(tx.accountByDevice(p.device)->id, 1000000, 0))
                exchanged += e.eggs;
        // What went in is what the pool took; it took every answered stake and at most the lost ones.
        EXPECT_EQ(tx.sumOfEggs() + pool.eggs + exchanged, kSeed + pool.fed);
        EXPECT_LE(tx.exchangesOfPrize(1), kPrizeStock);
        EXPECT_GE(pool.fed, staked);
        EXPECT_LE(pool.fed, staked + lost);
        EXPECT_GE(pool.eggs, 0);
        EXPECT_GE(tx.minTickets(), 0);
        for (const Player& p : players) {
            SCOPED_TRACE(p.device);
            const std::optional<service::Account> a = tx.accountByDevice(p.device);
            ASSERT_TRUE(a.has_value());
            EXPECT_GE(a->eggs, 0);
            const int64_t purchases = static_cast<int64_t>(tx.purchases(a->id, 1000000, 0).size());
            const int64_t exchanges = static_cast<int64_t>(tx.exchanges(a->id, 1000000, 0).size());
            if (p.ledger.uncertain) {
                EXPECT_GE(purchases, p.ledger.purchases);
                EXPECT_GE(exchanges, p.ledger.exchanges);
                continue;
            }
            EXPECT_EQ(exchanges, p.ledger.exchanges);
            EXPECT_EQ(a->tickets, kFirstTickets + p.ledger.bought - p.ledger.spent);
            EXPECT_EQ(a->eggs, p.ledger.eggs);
            EXPECT_EQ(purchases, p.ledger.purchases);
        }
    });
}

}  // namespace

TEST(TwoInstances, SharedDatabaseKeepsTheBooksWholeUnderLoadAndAfterAKill) {
    ScratchDir dir;
    TestDatabase db(dir.path());
    Json::Value cfg = testConfigJson();
    cfg["pool"]["seed"] = static_cast<Json::Int64>(kSeed);
    cfg["pool"]["first_ticket"] = static_cast<Json::Int64>(kFirstTickets);
    Json::Value prize;
    prize["id"] = 1;
    prize["name"] = "保温杯";
    prize["image"] = "cup.png";
    prize["egg"] = kPrizeEggs;
    prize["stock"] = kPrizeStock;
    prize["visible"] = true;
    prize["detail"] = "不锈钢";
    cfg["prizes"].append(prize);
    const std::string config = dir.path() + "config.json";
    std::ofstream(config) << writeCompact(cfg);

    Instance a(db.location(), config), b(db.location(), config);
    ASSERT_GT(a.port(), 0);
    ASSERT_GT(b.port(), 0);
    constexpr int kPlayers = 12;
    std::vector<Player> players(kPlayers);
    for (int i = 0; i < kPlayers; ++i) players[i].device = "shared-" + std::to_string(i);

    Load both({&a, &b});
    {
        std::vector<std::thread> threads;
        for (int i = 0; i < kPlayers; ++i)
            threads.emplace_back([&, i] { both.play(players[i], 120, 1000u + static_cast<unsigned>(i)); });
        for (std::thread& t : threads) t.join();
    }
    EXPECT_EQ(both.serverErrors.load(), 0);
    for (const Player& p : players) EXPECT_FALSE(p.ledger.uncertain) << p.device;
    checkBooks(db.location(), players);
    int64_t exchanges = 0;
    for (const Player& p : players) exchanges += p.ledger.exchanges;
    EXPECT_GT(exchanges, 0) << "no exchange was played";

    // The same again; some rounds in, instance a dies without a word.
    both.answeredRounds = 0;
    {
        std::vector<std::thread> threads;
        for (int i = 0; i < kPlayers; ++i)
            threads.emplace_back([&, i] { both.play(players[i], 120, 2000u + static_cast<unsigned>(i)); });
        for (int waited = 0; both.answeredRounds.load() < 5 * kPlayers && waited < 2000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const int before = both.answeredRounds.load();
        a.signal(SIGKILL);
        for (std::thread& t : threads) t.join();
        // Killed mid-load: rounds were played before and after it.
        EXPECT_GT(before, 0);
        EXPECT_GT(both.answeredRounds.load(), before + kPlayers * 20);
        int uncertain = 0;
        for (const Player& p : players) uncertain += p.ledger.uncertain ? 1 : 0;
        std::printf("killed %d rounds in, %d answered in all; %d players sent a request that got no answer\n",
                    before, both.answeredRounds.load(), uncertain);
    }
    EXPECT_EQ(both.serverErrors.load(), 0);
    checkBooks(db.location(), players);
}

namespace {

int64_t scalar(const std::string& db, const char* sql) {
    PGconn* c = PQconnectdb(db.c_str());
    PGresult* r = PQexec(c, sql);
    const int64_t v =
        PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 ? std::atoll(PQgetvalue(r, 0, 0)) : -1;
    PQclear(r);
    PQfinish(c);
    return v;
}

}  // namespace

// The pool kept in parts: rounds on three instances at once, one instance killed with SIGKILL and
// the database server restarted under load, a fresh instance started in the killed one's place.
// After each phase the books are whole and no part of the pool, nor the pool, is below 0.
TEST(TwoInstances, ThePoolInPartsKeepsItsBooksThroughAKillAndADatabaseRestart) {
    std::unique_ptr<PgCluster> cluster;
    try {
        cluster = PgCluster::start();
    } catch (const std::exception& e) {
        GTEST_SKIP() << e.what();
    }
    ScratchDir dir;
    const std::string db = cluster->url(cluster->createDatabase());
    Json::Value cfg = testConfigJson();
    cfg["pool"]["seed"] = static_cast<Json::Int64>(kSeed);
    cfg["pool"]["first_ticket"] = static_cast<Json::Int64>(kFirstTickets);
    const std::string config = dir.path() + "config.json";
    std::ofstream(config) << writeCompact(cfg);

    auto a = std::make_unique<Instance>(db, config);
    auto b = std::make_unique<Instance>(db, config);
    auto c = std::make_unique<Instance>(db, config);
    ASSERT_GT(a->port(), 0);
    ASSERT_GT(b->port(), 0);
    ASSERT_GT(c->port(), 0);
    constexpr int kPlayers = 18;
    std::vector<Player> players(kPlayers);
    for (int i = 0; i < kPlayers; ++i) players[i].device = "parts-" + std::to_string(i);
    auto partsInUse = [&] { return scalar(db, "SELECT COUNT(*) FROM pool_parts WHERE eggs > 0 OR fed > 0"); };

    {
        Load all({a.get(), b.get(), c.get()});
        all.outageExpected = true;
        std::vector<std::thread> threads;
        for (int i = 0; i < kPlayers; ++i)
            threads.emplace_back([&, i] { all.play(players[i], 150, 3000u + static_cast<unsigned>(i)); });
        for (int waited = 0; all.answeredRounds.load() < 5 * kPlayers && waited < 2000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const int beforeKill = all.answeredRounds.load();
        a->signal(SIGKILL);
        for (int waited = 0; all.answeredRounds.load() < beforeKill + 10 * kPlayers && waited < 2000;
             ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const int beforeRestart = all.answeredRounds.load();
        cluster->pause();
        cluster->resume();
        for (std::thread& t : threads) t.join();
        EXPECT_GT(beforeKill, 0);
        EXPECT_GT(beforeRestart, beforeKill);
        EXPECT_GT(all.answeredRounds.load(), beforeRestart + kPlayers * 10) << "no rounds after the restart";
        int uncertain = 0;
        for (const Player& p : players) uncertain += p.ledger.uncertain ? 1 : 0;
        std::printf(
            "killed %d rounds in, restarted the database %d rounds in, %d answered; %d players uncertain, "
            "%d answered 5xx\n",
            beforeKill, beforeRestart, all.answeredRounds.load(), uncertain, all.serverErrors.load());
    }
    checkBooks(db, players);
    EXPECT_GT(partsInUse(), 1) << "the rounds never spread over the pool's parts";

    a = std::make_unique<Instance>(db, config);
    ASSERT_GT(a->port(), 0);
    {
        Load all({a.get(), b.get(), c.get()});
        std::vector<std::thread> threads;
        for (int i = 0; i < kPlayers; ++i)
            threads.emplace_back([&, i] { all.play(players[i], 100, 4000u + static_cast<unsigned>(i)); });
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(all.serverErrors.load(), 0);
        EXPECT_GT(all.answeredRounds.load(), kPlayers * 30);
    }
    checkBooks(db, players);
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM pool_parts WHERE eggs < 0"), 0);
    EXPECT_GE(scalar(db, "SELECT (SELECT eggs FROM pool) + (SELECT SUM(eggs) FROM pool_parts)"), 0);
}
