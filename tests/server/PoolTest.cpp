// Pool rounds and guesses: tickets held by the service, 95 % of stakes into the pool, wins and
// guesses paid in eggs from the pool, and the sums staying whole under concurrent play.
#include "tests/server/ServiceHarness.h"

#include "server/game/Rules.h"

#include <gtest/gtest.h>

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

    svc.forcedDraw = 60;  // a loss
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
                const Json::Value start = call("LotteryPool", poolStart(device, stakeOn(symbol, units), ratio, {lamp}));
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
                    const Json::Value g = call("LotteryPoolGuess", poolGuess(device, next(2), static_cast<int>(pending)));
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
