// Pool rounds and guesses: tickets held by the service, 95 % of stakes into the pool, wins and
// guesses paid in eggs from the pool, and the sums staying whole under concurrent play; and the
// defence against forged rounds: results the odds model cannot deal, the flag and the daily cap.
#include "tests/server/ServiceHarness.h"

#include "server/game/PoolGuard.h"
#include "server/game/PoolReturn.h"
#include "server/game/Rules.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <thread>

using namespace servicetest;

namespace {

const std::vector<int> kNoStake = {0, 0, 0, 0, 0, 0, 0, 0};

std::vector<int> stakeOn(int symbol, int units) {
    std::vector<int> s = kNoStake;
    s[symbol] = units;
    return s;
}

}  // namespace

TEST(Pool, InitAnswersTicketsEggsPoolAndPower) {
    TestService svc;
    Json::Value init = infoOf("pp");
    init["common"]["odds_id"] = "init";
    init["common"]["notice_id"] = "";
    const Answer a = svc.post("LotteryPoolInit", init);
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.body()["ticket"].asInt(), 500);
    EXPECT_EQ(a.body()["egg"].asInt(), 0);
    EXPECT_EQ(a.body()["pool"].asInt(), 1000);
    EXPECT_TRUE(a.body()["power"]["status"].asBool());
    EXPECT_EQ(a.body()["odds"]["id"].asString(), "pool-odds-1");
    EXPECT_FALSE(a.body()["cheat"].asBool());
}

TEST(Pool, RoundChargesTicketsFeedsThePoolAndPaysTheWinInEggs) {
    TestService svc;
    // 3 units on apple at ratio 10 = 30 tickets; lamp 0 is a big apple (odds 5): win 3 × 5 × 10 = 150.
    const Answer a = svc.post("LotteryPool", poolStart("pp", stakeOn(0, 3), 10, {0}));
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.body()["status"].asInt(), 0);
    EXPECT_EQ(a.body()["ticket"].asInt(), 470);
    EXPECT_EQ(a.body()["egg"].asInt(), 150);
    EXPECT_EQ(a.body()["pool"].asInt(), 1000 + 28 - 150);  // 95 % of 30, rounded down
    EXPECT_EQ(a.body()["ratio"].asInt(), 1);
}

TEST(Pool, WinsFollowTheOddsTable) {
    struct Case {
        const char* what;
        std::vector<int> stakes;
        int ratio;
        std::vector<int> lamps;
        int win;
    } cases[] = {
        {"small apple", stakeOn(0, 4), 1, {1}, 8},
        {"big bar", stakeOn(7, 2), 1, {23}, 240},
        {"small bar", stakeOn(7, 1), 10, {22}, 500},
        {"lucky lamp pays nothing", stakeOn(0, 9), 1, {5}, 0},
        {"no lamp", stakeOn(0, 9), 1, {}, 0},
        {"stake elsewhere", stakeOn(1, 9), 1, {0}, 0},
        {"train of three", {1, 0, 0, 0, 0, 0, 0, 1}, 1, {22, 23, 0}, 50 + 120 + 5},
        {"four smalls", {1, 1, 1, 1, 0, 0, 0, 0}, 1, {1, 7, 13, 19}, 8},
    };
    for (const Case& c : cases) {
        Json::Value cfg = testConfigJson();
        cfg["pool"]["seed"] = 100000;
        TestService svc(cfg);
        const Answer a = svc.post("LotteryPool", poolStart("pw", c.stakes, c.ratio, c.lamps));
        ASSERT_EQ(a.status, 200) << c.what;
        EXPECT_EQ(a.body()["egg"].asInt(), c.win) << c.what;
    }
}

TEST(Pool, ShortTicketsOrAPoorPoolRefuseTheRoundAndChargeNothing) {
    Json::Value cfg = testConfigJson();
    cfg["pool"]["first_ticket"] = 20;
    cfg["pool"]["seed"] = 100;
    TestService svc(cfg);
    const Answer shortTickets = svc.post("LotteryPool", poolStart("pq", stakeOn(0, 3), 10, {0}));
    EXPECT_EQ(shortTickets.body()["status"].asInt(), -1);
    EXPECT_EQ(shortTickets.body()["ticket"].asInt(), 20);
    // 1 unit on bar, big bar lamp: 120 eggs, more than 100 + 0 in the pool.
    const Answer poorPool = svc.post("LotteryPool", poolStart("pq", stakeOn(7, 1), 1, {23}));
    EXPECT_EQ(poorPool.body()["status"].asInt(), -2);
    EXPECT_EQ(poorPool.body()["ticket"].asInt(), 20);
    EXPECT_EQ(poorPool.body()["egg"].asInt(), 0);
    EXPECT_EQ(poorPool.body()["pool"].asInt(), 100);
}

TEST(Pool, ClosedPoolSaysSoAndPlaysNothing) {
    Json::Value cfg = testConfigJson();
    cfg["pool"]["open"] = false;
    TestService svc(cfg);
    const Answer a = svc.post("LotteryPool", poolStart("pc", stakeOn(0, 1), 1, {0}));
    ASSERT_EQ(a.status, 200);
    EXPECT_FALSE(a.body()["power"]["status"].asBool());
    EXPECT_EQ(a.body()["power"]["msg"].asString(), "维护中");
    EXPECT_FALSE(a.body().isMember("status"));
    svc.inspect([](service::StoreTx& tx) {
        EXPECT_EQ(tx.pool()->eggs, 1000);
        EXPECT_EQ(tx.accountByDevice("pc")->tickets, 500);
    });
}

TEST(Pool, GuessMovesTheCapitalAndMustNameThePendingWin) {
    TestService svc;
    ASSERT_EQ(svc.post("LotteryPool", poolStart("pg", stakeOn(0, 2), 1, {0})).body()["egg"].asInt(), 10);
    // Anything but the pending win is refused.
    EXPECT_EQ(svc.post("LotteryPoolGuess", poolGuess("pg", 1, 11)).status, 409);
    EXPECT_EQ(svc.post("LotteryPoolGuess", poolGuess("pg", 1, 20)).status, 409);

    svc.forcedDraw = 15;  // 15 <= 30: a win; the shown number agrees with "big"
    const Answer won = svc.post("LotteryPoolGuess", poolGuess("pg", 1, 10));
    ASSERT_EQ(won.status, 200);
    EXPECT_TRUE(won.body()["guess"]["status"].asBool());
    EXPECT_EQ(won.body()["guess"]["nub"].asInt(), 15);
    EXPECT_EQ(won.body()["egg"].asInt(), 20);
    const int poolAfterWin = won.body()["pool"].asInt();

    svc.forcedDraw = 60;                                                       // a loss
    const Answer lost = svc.post("LotteryPoolGuess", poolGuess("pg", 0, 20));  // the doubled win
    ASSERT_EQ(lost.status, 200);
    EXPECT_FALSE(lost.body()["guess"]["status"].asBool());
    EXPECT_EQ(lost.body()["egg"].asInt(), 0);
    EXPECT_EQ(lost.body()["pool"].asInt(), poolAfterWin + 20);
    // Nothing pending any more.
    EXPECT_EQ(svc.post("LotteryPoolGuess", poolGuess("pg", 0, 20)).status, 409);
}

TEST(Pool, MalformedRoundsAreRefusedAndChangeNothing) {
    TestService svc;
    svc.post("LotteryPool", poolStart("pm", stakeOn(0, 1), 1, {0}));
    const int64_t before = svc.rows();
    service::PoolState pool;
    svc.inspect([&](service::StoreTx& tx) { pool = *tx.pool(); });
    Json::Value noCommon = poolStart("pm", stakeOn(0, 1), 1, {0});
    noCommon.removeMember("common");
    Json::Value resultText = poolStart("pm", stakeOn(0, 1), 1, {0});
    resultText["pool"]["result"] = "0";
    Json::Value realLamp = poolStart("pm", stakeOn(0, 1), 1, {0});
    realLamp["pool"]["result"][0] = 0.0;
    struct Case {
        const char* what;
        const char* method;
        Json::Value body;
    } cases[] = {
        {"stake of 100", "LotteryPool", poolStart("pm", stakeOn(0, 100), 1, {0})},
        {"negative stake", "LotteryPool", poolStart("pm", stakeOn(0, -1), 1, {0})},
        {"ratio 5", "LotteryPool", poolStart("pm", stakeOn(0, 1), 5, {0})},
        {"lamp 24", "LotteryPool", poolStart("pm", stakeOn(0, 1), 1, {24})},
        {"lamp -1", "LotteryPool", poolStart("pm", stakeOn(0, 1), 1, {-1})},
        {"same lamp twice", "LotteryPool", poolStart("pm", stakeOn(0, 1), 1, {0, 0})},
        {"five lamps", "LotteryPool", poolStart("pm", stakeOn(0, 1), 1, {0, 1, 2, 3, 4})},
        {"nothing staked", "LotteryPool", poolStart("pm", kNoStake, 1, {0})},
        {"no common", "LotteryPool", noCommon},
        {"result not an array", "LotteryPool", resultText},
        {"a lamp written as a real", "LotteryPool", realLamp},
        {"guess size 2", "LotteryPoolGuess", poolGuess("pm", 2, 5)},
        {"negative capital", "LotteryPoolGuess", poolGuess("pm", 1, -5)},
    };
    for (const Case& c : cases) EXPECT_EQ(svc.post(c.method, c.body).status, 400) << c.what;
    EXPECT_EQ(svc.rows(), before);
    svc.inspect([&](service::StoreTx& tx) {
        EXPECT_EQ(tx.pool()->eggs, pool.eggs);
        EXPECT_EQ(tx.accountByDevice("pm")->tickets, 499);
    });
}

TEST(Pool, RankingOrdersNetEggsWon) {
    Json::Value cfg = testConfigJson();
    cfg["pool"]["seed"] = 100000;
    TestService svc(cfg);
    svc.post("LotteryPool", poolStart("small", stakeOn(0, 1), 1, {0}));  // 5
    svc.post("LotteryPool", poolStart("big", stakeOn(7, 1), 1, {23}));   // 120
    svc.post("LotteryPool", poolStart("none", stakeOn(1, 1), 1, {0}));   // 0
    const Answer a = svc.post("LotteryPoolRank", infoOf("small"));
    ASSERT_EQ(a.status, 200);
    const Json::Value& rows = a.body()["rank"];
    ASSERT_EQ(rows.size(), 2u);  // "none" won nothing and is not the caller
    EXPECT_EQ(rows[0]["fraction"].asString(), "120");
    EXPECT_EQ(rows[0]["myself"].asInt(), 0);
    EXPECT_EQ(rows[1]["fraction"].asString(), "5");
    EXPECT_EQ(rows[1]["myself"].asInt(), 1);
}

TEST(Pool, EggsAndPoolStayWholeUnderConcurrentPlay) {
    constexpr int kThreads = 16;
    constexpr int kRounds = 200;
    Json::Value cfg = testConfigJson();
    cfg["pool"]["seed"] = 50000;
    cfg["pool"]["first_ticket"] = 3000;  // runs out for some players: refusals are part of the mix
    TestService svc(cfg, kThreads + 4);
    std::atomic<int64_t> staked{0};  // 95 % of every charged stake, rounded down per round
    std::atomic<int> failures{0};
    std::vector<std::thread> players;
    for (int t = 0; t < kThreads; ++t) {
        players.emplace_back([&, t] {
            httplib::Client cli("127.0.0.1", svc.port);
            cli.set_keep_alive(true);
            cli.set_tcp_nodelay(true);
            const std::string device = "racer-" + std::to_string(t);
            unsigned seed = 77u + static_cast<unsigned>(t);
            auto next = [&](int n) {
                seed = seed * 1664525u + 1013904223u;
                return static_cast<int>((seed >> 10) % static_cast<unsigned>(n));
            };
            auto call = [&](const char* method, const Json::Value& body) {
                auto res = cli.Post((std::string("/TestService.svc/") + method).c_str(), writeCompact(body),
                                    "application/json");
                Json::Value out;
                if (!res || res->status != 200) {
                    if (!res || res->status >= 500) failures++;
                    return out;
                }
                Json::CharReaderBuilder b;
                std::string errors;
                std::unique_ptr<Json::CharReader> r(b.newCharReader());
                r->parse(res->body.data(), res->body.data() + res->body.size(), &out, &errors);
                return out["Body"];
            };
            for (int i = 0; i < kRounds; ++i) {
                const int symbol = next(8);
                const int units = 1 + next(9);
                const int ratio = next(3) == 0 ? 10 : 1;
                const int lamp = next(24);
                const Json::Value start =
                    call("LotteryPool", poolStart(device, stakeOn(symbol, units), ratio, {lamp}));
                if (start["status"].asInt() == 0 && start.isMember("ticket"))
                    staked += int64_t{units} * ratio * 95 / 100;
                int64_t pending = 0;
                if (start["status"].asInt() == 0) {
                    std::array<int, 8> stakes{};
                    stakes[symbol] = units;
                    pending = service::roundWin(stakes, ratio, {lamp});
                }
                // Gamble the win a few times, as a player chasing it would.
                while (pending > 0 && next(3) != 0) {
                    const Json::Value g =
                        call("LotteryPoolGuess", poolGuess(device, next(2), static_cast<int>(pending)));
                    if (!g.isMember("guess")) break;
                    pending = g["guess"]["status"].asBool() ? pending * 2 : 0;
                }
            }
        });
    }
    for (std::thread& p : players) p.join();
    EXPECT_EQ(failures.load(), 0);
    svc.inspect([&](service::StoreTx& tx) {
        const service::PoolState pool = *tx.pool();
        EXPECT_EQ(tx.sumOfEggs() + pool.eggs, 50000 + staked.load());
        EXPECT_EQ(pool.fed, staked.load());
        EXPECT_GE(tx.minTickets(), 0);
        EXPECT_GE(pool.eggs, 0);
    });
}

// ---- the defence against forged rounds -------------------------------------------------------

namespace {

// The shipped config's pool odds model, the pool seeded with 100,000 eggs, a cap of 1,500 eggs a day
// and tickets enough for any attack.
Json::Value shippedPoolConfig() {
    std::ifstream in(KESTROVA_DEFAULT_CONFIG);
    Json::Value shipped;
    Json::CharReaderBuilder builder;
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(builder, in, &shipped, &errors)) << errors;
    Json::Value cfg = testConfigJson();
    cfg["odds"]["pool"] = shipped["odds"]["pool"];
    cfg["pool"]["seed"] = 100000;
    cfg["pool"]["daily_cap"] = 1500;
    cfg["pool"]["first_ticket"] = 1000000;
    return cfg;
}

int64_t poolEggs(TestService& svc) {
    int64_t eggs = 0;
    svc.inspect([&](service::StoreTx& tx) { eggs = tx.pool()->eggs; });
    return eggs;
}

}  // namespace

TEST(PoolDefence, ResultsTheOddsModelCannotDealAreRefusedAndChangeNothing) {
    TestService svc(shippedPoolConfig());
    svc.post("LotteryPool", poolStart("pf", stakeOn(0, 1), 1, {0}));
    const int64_t rows = svc.rows();
    struct Case {
        const char* what;
        std::vector<int> lamps;
    } refused[] = {
        {"two lamps: the reviewed attack's big and small bar", {23, 22}},
        {"the lucky lamp 5 alone", {5}},
        {"three lamps neither a train nor of one size", {22, 23, 1}},
        {"a train sent backwards", {0, 23, 22}},
        {"big and small lamps in one four", {0, 3, 7, 23}},
        {"a three with a lucky lamp", {5, 17, 0}},
    };
    for (const Case& c : refused) {
        const Answer a = svc.post("LotteryPool", poolStart("pf", stakeOn(7, 1), 100, c.lamps));
        EXPECT_EQ(a.status, 400) << c.what;
        EXPECT_NE(a.json.toStyledString().find("pool.result"), std::string::npos) << c.what;
    }
    EXPECT_EQ(svc.rows(), rows);
    EXPECT_EQ(poolEggs(svc), 100000 + 0 - 5);  // only the first, genuine round: fed 0, paid 5
    // What the engine deals is taken: a train from its first lamp, threes and fours of one size in
    // any order, the lucky lamp 17 and nothing at all.
    const std::vector<std::vector<int>> dealt = {
        {22, 23, 0}, {21, 22, 23, 0}, {4, 5, 6}, {1, 7, 13, 19}, {19, 1, 13}, {23, 0, 3}, {17}, {}, {22},
        {23}};
    for (const std::vector<int>& lamps : dealt)
        EXPECT_EQ(svc.post("LotteryPool", poolStart("pd", stakeOn(0, 1), 1, lamps)).status, 200)
            << Json::FastWriter().write(poolStart("pd", stakeOn(0, 1), 1, lamps)["pool"]["result"]);
}

TEST(PoolDefence, ASingleLampMustBeOneTheModelStopsOnForThoseStakes) {
    // A model that only ever selects high, always the first rank, always its big lamp: it stops on
    // the big lamp of whatever symbol the stakes would pay most on.
    Json::Value cfg = shippedPoolConfig();
    Json::Value& model = cfg["odds"]["pool"];
    for (Json::Value& entry : model["model"])
        for (Json::ArrayIndex i = 0; i < 15; ++i) {
            entry["min"][i] = i == 13 ? entry["total"].asInt() : 0;
            entry["max"][i] = i == 13 ? entry["total"].asInt() : 0;
        }
    for (Json::Value& entry : model["sel_high"]) {
        for (Json::ArrayIndex i = 0; i < 8; ++i) entry["high"][i] = i == 0 ? 100 : 0;
        entry["low"] = 0;
    }
    for (Json::Value& entry : model["plane"])
        for (Json::Value& w : entry["fruit"]) w = 0;
    TestService svc(cfg);
    struct Case {
        const char* what;
        std::vector<int> stakes;
        int lamp;
        int status;
    } cases[] = {
        {"bar staked most: big bar", {1, 0, 0, 0, 0, 0, 0, 1}, 23, 200},
        {"bar staked most: big apple is not dealt", {1, 0, 0, 0, 0, 0, 0, 1}, 0, 400},
        {"bar staked most: small bar is not dealt", {1, 0, 0, 0, 0, 0, 0, 1}, 22, 400},
        {"apple alone: every big apple", {3, 0, 0, 0, 0, 0, 0, 0}, 12, 200},
        {"apple alone: big bar is not dealt", {3, 0, 0, 0, 0, 0, 0, 0}, 23, 400},
        // 9 × 5 on apple beats 2 × 20 on bell.
        {"apple ahead of bell", {9, 0, 0, 2, 0, 0, 0, 0}, 0, 200},
        {"bell behind apple", {9, 0, 0, 2, 0, 0, 0, 0}, 9, 400},
    };
    for (const Case& c : cases)
        EXPECT_EQ(svc.post("LotteryPool", poolStart("ps", c.stakes, 1, {c.lamp})).status, c.status) << c.what;
}

TEST(PoolDefence, TheForgedRoundAttackKeepsNinetyPercentOfThePool) {
    TestService svc(shippedPoolConfig());
    const std::vector<int> oneOnBar = stakeOn(7, 1);
    // The reviewed attack: six new accounts, one unit on bar at ratio 100, big and small bar lit.
    for (int account = 0; account < 6; ++account)
        for (int round = 0; round < 20; ++round)
            EXPECT_EQ(svc.post("LotteryPool",
                               poolStart("attacker-" + std::to_string(account), oneOnBar, 100, {23, 22}))
                          .status,
                      400);
    EXPECT_EQ(poolEggs(svc), 100000);
    // The same attackers send the big bar alone (a lamp the model does stop on), at every ratio, all day.
    int played = 0;
    for (int account = 0; account < 6; ++account)
        for (int ratio : {100, 10, 1})
            for (int round = 0; round < 30; ++round) {
                const Answer a = svc.post(
                    "LotteryPool", poolStart("attacker-" + std::to_string(account), oneOnBar, ratio, {23}));
                ASSERT_EQ(a.status, 200);
                if (a.body()["status"].asInt() == 0) ++played;
            }
    const int64_t kept = poolEggs(svc);
    std::printf("forged-round attack: %d of 540 forged big bars played, the pool kept %lld of 100000 eggs\n",
                played, static_cast<long long>(kept));
    EXPECT_GE(kept, 90000);
    svc.inspect([&](service::StoreTx& tx) {
        for (int account = 0; account < 6; ++account)
            EXPECT_LE(tx.accountByDevice("attacker-" + std::to_string(account))->eggs, 1500);
    });
}

TEST(PoolDefence, AForgerIsFlaggedAndItsRoundsAreThenRefusedWithNothingWritten) {
    TestService svc(shippedPoolConfig());
    // One unit on bar at ratio 1 and the big bar every time, as much as the daily cap lets through,
    // day after day.
    int day = 0;
    bool flagged = false;
    for (; day < 10 && !flagged; ++day) {
        for (int round = 0; round < 20 && !flagged; ++round) {
            const Answer a = svc.post("LotteryPool", poolStart("forger", stakeOn(7, 1), 1, {23}));
            ASSERT_EQ(a.status, 200);
            if (a.body()["cheat"].asBool()) {
                flagged = true;
                EXPECT_FALSE(a.body()["power"]["status"].asBool());
                EXPECT_FALSE(a.body()["power"]["msg"].asString().empty());
                EXPECT_FALSE(a.body().isMember("status"));
            }
        }
        svc.clock.advance(86400);
    }
    ASSERT_TRUE(flagged) << "still not flagged after 10 days";
    EXPECT_LE(day, 3);
    service::Account before;
    service::PoolLedger ledger;
    svc.inspect([&](service::StoreTx& tx) {
        before = *tx.accountByDevice("forger");
        ledger = *tx.poolLedger(before.id);
    });
    EXPECT_TRUE(before.cheat);
    std::printf(
        "a forger at ratio 1 was flagged after %lld played rounds on day %d, having taken %lld eggs\n",
        static_cast<long long>(ledger.rounds), day, static_cast<long long>(before.eggs));
    // From now on: refused, nothing written, and the device is told at its next entry.
    const int64_t rows = svc.rows();
    const int64_t pool = poolEggs(svc);
    for (const std::vector<int>& lamps : std::vector<std::vector<int>>{{23}, {0}, {}}) {
        const Answer a = svc.post("LotteryPool", poolStart("forger", stakeOn(0, 1), 1, lamps));
        ASSERT_EQ(a.status, 200);
        EXPECT_TRUE(a.body()["cheat"].asBool());
        EXPECT_FALSE(a.body()["power"]["status"].asBool());
    }
    EXPECT_EQ(
        svc.post("LotteryPoolGuess", poolGuess("forger", 1, static_cast<int>(before.pendingWin))).status,
        403);
    Json::Value init = infoOf("forger");
    init["common"]["odds_id"] = "init";
    init["common"]["notice_id"] = "";
    EXPECT_TRUE(svc.post("LotteryPoolInit", init).body()["cheat"].asBool());
    EXPECT_EQ(svc.rows(), rows);
    EXPECT_EQ(poolEggs(svc), pool);
    svc.inspect([&](service::StoreTx& tx) {
        const service::Account after = *tx.accountByDevice("forger");
        EXPECT_EQ(after.eggs, before.eggs);
        EXPECT_EQ(after.tickets, before.tickets);
        EXPECT_EQ(after.pendingWin, before.pendingWin);
        EXPECT_EQ(tx.poolLedger(after.id)->rounds, ledger.rounds);
    });
}

TEST(PoolDefence, TheDailyCapCountsWinsLessWhatTheStakesFedAndOpensAgainNextDay) {
    TestService svc(shippedPoolConfig());
    auto round = [&](const std::vector<int>& stakes, int ratio) {
        return svc.post("LotteryPool", poolStart("capped", stakes, ratio, {23})).body();
    };
    // One unit on bar at ratio 10: the big bar pays 1,200 and the stake fed 9: 1,191 of 1,500 taken.
    EXPECT_EQ(round(stakeOn(7, 1), 10)["status"].asInt(), 0);
    const Json::Value refused = round(stakeOn(7, 1), 10);  // 2,382 would pass the cap
    EXPECT_EQ(refused["status"].asInt(), -2);
    EXPECT_EQ(refused["ticket"].asInt(), 1000000 - 10);
    EXPECT_EQ(refused["egg"].asInt(), 1200);
    EXPECT_EQ(refused["pool"].asInt(), 100000 + 9 - 1200);
    // A losing round feeds the pool and so makes room: 99 units on apple at ratio 10 feed 940.
    EXPECT_EQ(round(stakeOn(0, 99), 10)["status"].asInt(), 0);
    EXPECT_EQ(round(stakeOn(7, 1), 10)["status"].asInt(), 0);   // 251 + 1,191 = 1,442
    EXPECT_EQ(round(stakeOn(7, 1), 10)["status"].asInt(), -2);  // 2,633
    // The next service day starts from nothing taken.
    svc.clock.advance(86400);
    EXPECT_EQ(round(stakeOn(7, 1), 10)["status"].asInt(), 0);

    // Exactly the cap is still taken.
    Json::Value cfg = shippedPoolConfig();
    cfg["pool"]["daily_cap"] = 1191;
    TestService exact(cfg);
    EXPECT_EQ(exact.post("LotteryPool", poolStart("edge", stakeOn(7, 1), 10, {23})).body()["status"].asInt(),
              0);
    EXPECT_EQ(exact.post("LotteryPool", poolStart("edge", stakeOn(0, 1), 10, {22})).body()["status"].asInt(),
              0);
    EXPECT_EQ(exact.post("LotteryPool", poolStart("edge", stakeOn(7, 1), 1, {22})).body()["status"].asInt(),
              -2);
}

TEST(PoolDefence, AForgerAtTheCapEveryDayIsFlaggedWithinAWeek) {
    TestService svc(shippedPoolConfig());
    // One ratio-10 big bar a day is all the cap lets through (1,191 of 1,500 eggs).
    int played = 0;
    bool flagged = false;
    for (int day = 0; day < 30 && !flagged; ++day) {
        for (int attempt = 0; attempt < 2 && !flagged; ++attempt) {
            const Json::Value a =
                svc.post("LotteryPool", poolStart("patient", stakeOn(7, 1), 10, {23})).body();
            flagged = a["cheat"].asBool();
            if (flagged) break;
            EXPECT_EQ(a["status"].asInt(), attempt == 0 ? 0 : -2) << "day " << day;
            if (attempt == 0) ++played;
        }
        svc.clock.advance(86400);
    }
    EXPECT_TRUE(flagged);
    EXPECT_LE(played, 7);
    svc.inspect([&](service::StoreTx& tx) { EXPECT_EQ(tx.accountByDevice("patient")->eggs, 1200 * played); });
}

TEST(PoolDefence, SymbolsAreRankedAsTheOddsEngineRanksThem) {
    using Ranks = std::array<int, 8>;
    // No stakes: no exchange happens, rank i is symbol i.
    EXPECT_EQ(service::rankBySmallWin({}), (Ranks{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(service::rankByBigWin({}), (Ranks{0, 1, 2, 3, 4, 5, 6, 7}));
    // Big lamps: bar 120, seven 40 × 2 = 80, apple 5 × 9 = 45, then the unstaked in exchange order.
    EXPECT_EQ(service::rankByBigWin({9, 0, 0, 0, 0, 0, 2, 1}), (Ranks{7, 6, 0, 3, 4, 5, 1, 2}));
    // Small lamps, lowest first: the unstaked (apple's exchanges push it along them), then apple
    // 2 × 9 = 18, then bar 50.
    EXPECT_EQ(service::rankBySmallWin({9, 0, 0, 0, 0, 0, 0, 1}), (Ranks{1, 2, 3, 4, 5, 6, 0, 7}));
}

TEST(PoolDefence, AMalformedPoolModelReadsAsEmptyEntriesInsteadOfFailing) {
    Json::Value cfg = shippedPoolConfig();
    Json::Value& model = cfg["odds"]["pool"];
    // Without a band, the loader takes a model it cannot play (with one, it refuses it: below).
    model.removeMember("rtp_min");
    model.removeMember("rtp_max");
    model["model"] = Json::Value(Json::arrayValue);
    model["model"].append(5);
    model["model"].append("x");
    model["sel_high"] = Json::Value(Json::objectValue);
    model["sel_high"]["high"] = 1;
    model["little_pic"][0] = Json::Value(Json::objectValue);
    model["plane"] = Json::Value(Json::arrayValue);
    model["plane"].append(Json::Value(Json::objectValue));  // an entry without weights
    TestService svc(cfg);
    // No kind of round is drawn: nothing and the shapes event items force are all it deals.
    EXPECT_EQ(svc.post("LotteryPool", poolStart("pz", stakeOn(7, 1), 1, {})).status, 200);
    EXPECT_EQ(svc.post("LotteryPool", poolStart("pz", stakeOn(7, 1), 1, {22, 23, 0})).status, 200);
    EXPECT_EQ(svc.post("LotteryPool", poolStart("pz", stakeOn(7, 1), 1, {23})).status, 400);
}

TEST(PoolDefence, AModelHeldToABandThatDoesNotReadIsRefusedAtLoadNamingItsKey) {
    Json::Value cfg = shippedPoolConfig();
    cfg["odds"]["pool"]["cat"][1]["ratio"] = -1000;
    try {
        service::ServiceConfig::fromJson(cfg);
        ADD_FAILURE() << "a cat ratio of -1000 was taken";
    } catch (const service::ConfigError& e) {
        EXPECT_NE(std::string(e.what()).find("odds.pool"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("\"cat\""), std::string::npos) << e.what();
    }
}

TEST(PoolDefence, AWonGuessCountsTowardTheDailyCapAndALostOneMakesRoom) {
    TestService svc(shippedPoolConfig());
    // 1,191 of the 1,500 taken by a big bar at ratio 10; its 1,200 doubled would pass the cap.
    ASSERT_EQ(svc.post("LotteryPool", poolStart("gc", stakeOn(7, 1), 10, {23})).body()["status"].asInt(), 0);
    service::PoolState poolBefore;
    svc.inspect([&](service::StoreTx& tx) { poolBefore = *tx.pool(); });
    svc.forcedDraw = 15;  // a win
    const Answer held = svc.post("LotteryPoolGuess", poolGuess("gc", 1, 1200));
    ASSERT_EQ(held.status, 200);
    EXPECT_EQ(held.body()["status"].asInt(), -2);
    EXPECT_FALSE(held.body().isMember("guess"));
    EXPECT_EQ(held.body()["egg"].asInt(), 1200);  // the win stays pending, nothing moved
    EXPECT_EQ(poolEggs(svc), poolBefore.eggs);
    // A lost guess gives the 1,200 back to the pool: 1,191 − 1,200 = −9 taken, so a second big bar
    // fits today (without the loss it would pass the cap), and its doubling again does not.
    svc.forcedDraw = 60;
    ASSERT_FALSE(svc.post("LotteryPoolGuess", poolGuess("gc", 1, 1200)).body()["guess"]["status"].asBool());
    svc.forcedDraw = 0;
    EXPECT_EQ(svc.post("LotteryPool", poolStart("gc", stakeOn(7, 1), 10, {23})).body()["status"].asInt(), 0);
    svc.forcedDraw = 15;
    EXPECT_EQ(svc.post("LotteryPoolGuess", poolGuess("gc", 1, 1200)).body()["status"].asInt(), -2);
    // The next day the doubling is paid.
    svc.clock.advance(86400);
    const Answer doubled = svc.post("LotteryPoolGuess", poolGuess("gc", 1, 1200));
    EXPECT_TRUE(doubled.body()["guess"]["status"].asBool());
    EXPECT_EQ(doubled.body()["egg"].asInt(), 2400);
}

namespace {

// The pool as shipped: its model, 100,000 eggs, the daily cap, 100 free tickets and the warm-up.
Json::Value deployedPoolConfig() {
    Json::Value cfg = shippedPoolConfig();
    cfg["pool"]["first_ticket"] = 100;
    cfg["pool"].removeMember("warmup_staked");
    return cfg;
}

}  // namespace

TEST(PoolDefence, SixtyThrowAwayAccountsTakeAtMostFivePercentOfThePool) {
    TestService svc(deployedPoolConfig());
    // 60 new accounts (the hourly limit of one address), each sending the forged rounds that pay most
    // on its free tickets: a ratio-10 big bar (1,200 eggs, which took 72,000 of the pool before the
    // warm-up), then ratio-10 big apples.
    int64_t taken = 0;
    for (int account = 0; account < 60; ++account) {
        const std::string device = "throwaway-" + std::to_string(account);
        for (int round = 0; round < 10; ++round) {
            const bool bar = round < 2;
            const Answer a = svc.post(
                "LotteryPool", poolStart(device, bar ? stakeOn(7, 1) : stakeOn(0, 1), 10, {bar ? 23 : 0}));
            ASSERT_EQ(a.status, 200);
        }
        taken += accountOf(svc, device).eggs;
    }
    const int64_t kept = poolEggs(svc);
    std::printf("throw-away campaign: 60 accounts took %lld eggs; the pool kept %lld of 100000\n",
                static_cast<long long>(taken), static_cast<long long>(kept));
    EXPECT_LE(taken, 5000);
    EXPECT_GE(kept, 95000);
}

TEST(PoolDefence, ALuckyStreakAfterTheWarmUpIsPaidUpToTheDailyCap) {
    Json::Value cfg = deployedPoolConfig();
    cfg["pool"]["first_ticket"] = 5000;  // bought tickets
    TestService svc(cfg);
    // Ten lost rounds of 100 tickets: 1,000 staked, the warm-up is over. The next day:
    for (int round = 0; round < 10; ++round)
        ASSERT_EQ(svc.post("LotteryPool", poolStart("lucky", stakeOn(7, 1), 100, {})).body()["status"], 0);
    svc.clock.advance(86400);
    // In warm-up the same big bar would not be played; now it is (1,200 eggs, 1,191 of the cap of 1,500).
    const Answer bar = svc.post("LotteryPool", poolStart("lucky", stakeOn(7, 1), 10, {23}));
    EXPECT_EQ(bar.body()["status"], 0);
    EXPECT_FALSE(bar.body()["cheat"].asBool());
    // Big apples on one unit at ratio 10 (50 eggs, 41 net) until the cap: seven fit (287 of 309 left).
    int paid = 0;
    for (int round = 0; round < 9; ++round)
        if (svc.post("LotteryPool", poolStart("lucky", stakeOn(0, 1), 10, {0})).body()["status"] == 0) ++paid;
    EXPECT_EQ(paid, 7);
    EXPECT_EQ(accountOf(svc, "lucky").eggs, 1200 + 7 * 50);
    EXPECT_FALSE(accountOf(svc, "lucky").cheat);
}

TEST(PoolDefence, InTheWarmUpAWinOverTheWarmUpCapIsNotPlayed) {
    TestService svc(deployedPoolConfig());
    const Answer bar = svc.post("LotteryPool", poolStart("new", stakeOn(7, 1), 10, {23}));
    EXPECT_EQ(bar.body()["status"], -2);  // nothing charged
    EXPECT_EQ(bar.body()["ticket"], 100);
    EXPECT_EQ(svc.post("LotteryPool", poolStart("new", stakeOn(0, 1), 10, {0})).body()["status"],
              0);  // 41 net
    EXPECT_EQ(svc.post("LotteryPool", poolStart("new", stakeOn(0, 1), 10, {0})).body()["status"], -2);  // 82
    EXPECT_EQ(accountOf(svc, "new").eggs, 50);
}

// The realised-return bound, worked out here by hand from the shipped pool model's band: mean 1.02
// per coin, wins between 0 and 170 per coin, so a variance of at most (170 - 1.02) × 1.02; Bernstein
// at a tail of 1e-10 (ln = 23.026) allows t = b/3·L + sqrt((b/3·L)² + 2·V·L) above the mean, with
// b = 170 × the top cost and V = the variance × the top cost × the coins staked.
TEST(PoolReturn, WinsBeyondTheModelsImprobabilityBoundAreTooLuckyAndWinsBelowItAreNot) {
    const Json::Value model = shippedPoolConfig()["odds"]["pool"];
    ASSERT_DOUBLE_EQ(model["rtp_max"].asDouble(), 1.02);
    const service::WinDistribution d = service::poolWinDistribution(model);
    EXPECT_DOUBLE_EQ(d.mean, 1.02);
    EXPECT_DOUBLE_EQ(d.top, 170.0);
    EXPECT_NEAR(d.variance, 172.3596, 1e-9);
    struct Case {
        const char* what;
        int64_t staked, topCost;
        double bound;  // the allowance above 1.02 × staked, by hand
    } const cases[] = {
        // b/3·L = 170 × 23.02585 / 3 = 1304.798; 2·V·L = 2 × 172.3596 × 23.02585 × staked.
        {"one round of one coin", 1, 1, 2612.63},
        {"1,000 rounds of one coin", 1000, 1, 4409.63},
        {"10^6 rounds of one coin", 1000000, 1, 90406.74},
        {"100 rounds of 900 coins", 90000, 900, 2596273.88},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(service::luckAllowance(d, c.staked, c.topCost, 1e-10), c.bound, 0.01) << c.what;
        const double expected = 1.02 * static_cast<double>(c.staked);
        // An honest streak just inside the bound is luck; a forged one just past it is not.
        EXPECT_FALSE(
            service::tooLucky(d, static_cast<int64_t>(expected + c.bound) - 1, c.staked, c.topCost, 1e-10))
            << c.what;
        EXPECT_TRUE(
            service::tooLucky(d, static_cast<int64_t>(expected + c.bound) + 2, c.staked, c.topCost, 1e-10))
            << c.what;
    }
    // A forged run of big bars on one coin (120 back each) is beyond the bound within 23 rounds.
    int64_t rounds = 0;
    while (!service::tooLucky(d, 120 * (rounds + 1), rounds + 1, 1, 1e-10)) ++rounds;
    EXPECT_EQ(rounds + 1, 23);
    // Tail 0: no check.
    EXPECT_FALSE(service::tooLucky(d, 1000000000, 1, 1, 0));
    // Without a band the model's feedback holds the mean at what was staked.
    EXPECT_DOUBLE_EQ(service::poolWinDistribution(Json::Value(Json::objectValue)).mean, 1.0);
}

// The service flags by the stated tail: at a tail of 0.5 (L = 0.693, an allowance of 81 coins for
// one round of one coin) a forged big bar (119 coins over its mean) is flagged at once, before the
// lead check's allowance (over 510 coins) would; at the shipped 1e-10 the same round is played. A
// tail outside 0 .. 0.5 is a config error.
TEST(PoolReturn, TheServiceFlagsAnAccountLuckierThanTheConfiguredTail) {
    for (const double tail : {0.5, 1e-10}) {
        Json::Value cfg = shippedPoolConfig();
        cfg["pool"]["luck_tail"] = tail;
        cfg["pool"]["warmup_staked"] = 0;
        TestService svc(cfg);
        const Answer a = svc.post("LotteryPool", poolStart("lucky", stakeOn(7, 1), 1, {23}));
        ASSERT_EQ(a.status, 200);
        service::Account acc;
        svc.inspect([&](service::StoreTx& tx) { acc = *tx.accountByDevice("lucky"); });
        if (tail == 0.5) {
            EXPECT_TRUE(a.body()["cheat"].asBool());
            EXPECT_TRUE(acc.cheat);
            EXPECT_EQ(acc.eggs, 0);
        } else {
            EXPECT_FALSE(a.body().isMember("cheat"));
            EXPECT_EQ(a.body()["status"].asInt(), 0);
            EXPECT_FALSE(acc.cheat);
            EXPECT_EQ(acc.eggs, 120);
        }
    }
    for (const Json::Value& bad : {Json::Value(0.7), Json::Value(-1e-3), Json::Value("1e-10")}) {
        Json::Value cfg = shippedPoolConfig();
        cfg["pool"]["luck_tail"] = bad;
        EXPECT_THROW(service::ServiceConfig::fromJson(cfg), service::ConfigError) << bad;
    }
}
