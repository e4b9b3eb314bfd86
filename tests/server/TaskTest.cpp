// Daily egg tasks: judged on what the day's reported counters grew by (task requests and classic
// reports), paid once per account and service day, and nothing for counters honest play cannot make.
#include "tests/server/ServiceHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace servicetest;

namespace {

// The bell's place in the eight-entry counter arrays, where each symbol has one entry.
constexpr int kBell = 3;

// Builds one config task. The rule gets a symbol or an event only when one is given; -1 stands for
// no symbol because 0 is a real one, the apple.
Json::Value task(int id, const char* type, const char* title, int egg, const char* counter, int atLeast,
                 int symbol = -1, const char* event = nullptr) {
    Json::Value t;
    t["id"] = id;
    t["type"] = type;
    t["tit"] = title;
    t["condition"] = std::string(title) + "即可领取";
    t["present"] = "每日一次";
    t["egg"] = egg;
    t["rule"]["counter"] = counter;
    t["rule"]["at_least"] = atLeast;
    if (symbol >= 0) t["rule"]["symbol"] = symbol;
    if (event) t["rule"]["event"] = event;
    return t;
}

// 1: win 3 times on the bell today (50 eggs); 2: stake 500 coins today (30); 3: see the big train (100).
Json::Value taskConfig() {
    Json::Value c = testConfigJson();
    c["tasks"].append(task(1, "bell", "铃铛三连", 50, "win_times", 3, kBell));
    c["tasks"].append(task(2, "egg", "下注500", 30, "bet_coin", 500));
    c["tasks"].append(task(3, "train", "看见大火车", 100, "event", 1, -1, "dahuoche"));
    return c;
}

// The tests fill this by position: Play{3, 0, 3} is three bell wins, no other stake and three
// starts, and Play{0, 0, 91, 6} is 91 starts with six big trains.
struct Play {
    int bellWins = 0;  // each win: 10 staked on the bell, 200 won (big bell pays 20)
    int otherBet = 0;  // staked on the apple without a win
    int start = 0;
    int bigTrains = 0;
};

void fill(const Play& p, Json::Value& daily, Json::Value& lifetime) {
    for (int f = 0; f < 8; ++f) {
        daily["earn_coin"].append(f == kBell ? 200 * p.bellWins : 0);
        daily["bet_coin"].append(f == kBell ? 10 * p.bellWins : f == 0 ? p.otherBet : 0);
        daily["win_times"].append(f == kBell ? p.bellWins : 0);
    }
    lifetime["start"] = p.start;
    for (const char* e :
         {"xiaosanyuan", "xiaosixi", "dasanyuan", "dasixi", "kaihuoche", "dahuoche", "xiaomao"}) {
        lifetime["evt"][e]["nub"] = std::string(e) == "dahuoche" ? p.bigTrains : 0;
        lifetime["evt"][e]["coin"] = 0;
    }
    lifetime["thansize"]["earn_coin"] = 0;
    lifetime["thansize"]["win_times"] = 0;
}

// The GetCaidanTask body the task screen sends.
Json::Value taskRequest(const std::string& device, const Play& p) {
    Json::Value b = infoOf(device);
    // The daily arrays go under "task" and the lifetime counters under "game"; a classic report
    // holds both in one object.
    fill(p, b["task"], b["game"]);
    b["game"]["cur_gains"] = 0;
    b["game"]["cur_run"] = 1;
    return b;
}

// A classic report with the same counters (and a coin balance the account flag's coin rule never
// doubts: these tests are about the counters).
Json::Value report(const std::string& device, const Play& p, int coin = -1000000) {
    Json::Value b = classicReport(device, coin);
    // fill appends, so it gets empty values here, and its arrays then replace whatever
    // classicReport put in their place.
    Json::Value daily, lifetime;
    fill(p, daily, lifetime);
    for (const char* k : {"earn_coin", "bet_coin", "win_times"}) b["classic"][k] = daily[k];
    b["classic"]["start"] = p.start;
    b["classic"]["evt"] = lifetime["evt"];
    return b;
}

Json::Value collect(const std::string& device, int id) {
    return withMember(infoOf(device), "index", id);
}

// The states in config order. As the tests use them, 2 is a task still open, 3 is done and ready
// to collect, and 1 is already collected today.
std::vector<int> states(const Answer& a) {
    std::vector<int> out;
    for (const Json::Value& t : a.body()["task"]) out.push_back(t["state"].asInt());
    return out;
}

// Looks in the store directly, because a request would report counters and could change what is
// being checked. A device without an account counts as not flagged, which the cases with no
// earlier request rely on.
bool flagged(TestService& svc, const std::string& device) {
    bool cheat = false;
    svc.inspect([&](service::StoreTx& tx) {
        const std::optional<service::Account> a = tx.accountByDevice(device);
        cheat = a && a->cheat;
    });
    return cheat;
}

}  // namespace

TEST(Task, ANewPlayerSendsZerosAndSeesEveryTaskOpen) {
    TestService svc(taskConfig());
    const Answer a = svc.post("GetCaidanTask", taskRequest("t1", Play{}));
    ASSERT_EQ(a.status, 200);
    ASSERT_EQ(a.body()["task"].size(), 3u);
    EXPECT_EQ(states(a), (std::vector<int>{2, 2, 2}));
    const Json::Value& first = a.body()["task"][0];
    EXPECT_EQ(first["id"], 1);
    EXPECT_EQ(first["type"], "bell");
    // In the list a task's eggs are text with the unit, while the account's total below is a plain
    // number.
    EXPECT_EQ(first["egg"], "50彩蛋");
    EXPECT_EQ(first["tit"], "铃铛三连");
    EXPECT_EQ(first["condition"], "铃铛三连即可领取");
    EXPECT_EQ(first["present"], "每日一次");
    EXPECT_EQ(a.body()["egg"], 0);
    EXPECT_EQ(svc.post("ReceiveCaidanTask", collect("t1", 1)).body()["result"], 0) << "nothing done yet";
}

TEST(Task, ATaskDoneByReportedRoundsCollectsOnceADay) {
    TestService svc(taskConfig());
    svc.post("GetGameMain", report("t1", Play{1, 0, 1}));
    svc.post("GetGameMain", report("t1", Play{3, 0, 3}));
    const Answer list = svc.post("GetCaidanTask", taskRequest("t1", Play{3, 0, 3}));
    EXPECT_EQ(states(list), (std::vector<int>{3, 2, 2}));
    const Answer got = svc.post("ReceiveCaidanTask", collect("t1", 1));
    ASSERT_EQ(got.status, 200);
    EXPECT_EQ(got.body()["result"], 1);
    EXPECT_EQ(got.body()["egg"], 50);
    const Answer again = svc.post("ReceiveCaidanTask", collect("t1", 1));
    EXPECT_EQ(again.body()["result"], 0);
    EXPECT_EQ(again.body()["egg"], 50) << "the unchanged total";
    EXPECT_EQ(states(svc.post("GetCaidanTask", taskRequest("t1", Play{4, 0, 4}))),
              (std::vector<int>{1, 2, 2}));
    // The next service day the task is open again, and yesterday's wins do not count for it.
    svc.clock.advance(86400);
    EXPECT_EQ(states(svc.post("GetCaidanTask", taskRequest("t1", Play{4, 0, 4}))),
              (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(svc.post("ReceiveCaidanTask", collect("t1", 1)).body()["result"], 0);
    // The device clears its counters on the new date and wins three more times.
    svc.post("GetGameMain", report("t1", Play{0, 0, 4}));
    EXPECT_EQ(states(svc.post("GetCaidanTask", taskRequest("t1", Play{3, 0, 7}))),
              (std::vector<int>{3, 2, 2}));
    EXPECT_EQ(svc.post("ReceiveCaidanTask", collect("t1", 1)).body()["egg"], 100);
}

TEST(Task, OnlyWhatTheCountersGrewByTodayCounts) {
    TestService svc(taskConfig());
    // 400 staked yesterday; today the device still reports them (not cleared yet), then 50 more.
    svc.post("GetGameMain", report("t1", Play{0, 400, 1}));
    svc.clock.advance(86400);
    // Only the difference counts, 450 - 400 = 50.
    svc.post("GetGameMain", report("t1", Play{0, 450, 2}));
    EXPECT_EQ(states(svc.post("GetCaidanTask", taskRequest("t1", Play{0, 450, 2})))[1], 2) << "50 today";
    // Cleared by today's date, then 400 staked: 450 today, still short of 500.
    svc.post("GetGameMain", report("t1", Play{0, 400, 3}));
    // The counter fell from 450 to 400, which is read as a clearing, so all 400 are new stakes: 50
    // + 400 = 450. Sending the same counters a second time adds nothing.
    EXPECT_EQ(states(svc.post("GetCaidanTask", taskRequest("t1", Play{0, 400, 3})))[1], 2);
    // Another 50 brings the tally to 500, exactly the limit, which is enough.
    EXPECT_EQ(states(svc.post("GetCaidanTask", taskRequest("t1", Play{0, 450, 4})))[1], 3) << "500 today";
    // Lifetime counters: the big trains seen before the first report are where the tally starts.
    TestService other(taskConfig());
    EXPECT_EQ(states(other.post("GetCaidanTask", taskRequest("t2", Play{0, 0, 90, 5})))[2], 2);
    // The sixth train is a growth of 1, all that task 3 asks for; the first five paid nothing.
    EXPECT_EQ(states(other.post("GetCaidanTask", taskRequest("t2", Play{0, 0, 91, 6})))[2], 3);
    EXPECT_EQ(other.post("ReceiveCaidanTask", collect("t2", 3)).body()["egg"], 100);
}

TEST(Task, CountersHonestPlayCannotMakePayNothingAndFlagTheAccount) {
    struct Case {
        const char* what;
        std::function<void(TestService&)> before;
        Json::Value body;
    } cases[] = {
        {"a bell win with nothing staked", [](TestService&) {},
         [] {
             Json::Value b = taskRequest("t1", Play{3, 0, 3});
             for (Json::Value& v : b["task"]["bet_coin"]) v = 0;
             return b;
         }()},
        {"a win beyond what the stake and the odds pay", [](TestService&) {},
         [] {
             Json::Value b = taskRequest("t1", Play{3, 0, 3});
             b["task"]["earn_coin"][kBell] = 100000;
             return b;
         }()},
        {"won coins without a win", [](TestService&) {},
         [] {
             Json::Value b = taskRequest("t1", Play{0, 10, 3});
             b["task"]["earn_coin"][0] = 20;
             return b;
         }()},
        {"a lifetime counter lower than reported before",
         [](TestService& svc) {
             svc.post("GetCaidanTask", taskRequest("t1", Play{0, 0, 10, 2}));
         },
         taskRequest("t1", Play{3, 0, 12, 1})},
        {"today's wins lower while the device is known to be on the same day",
         [](TestService& svc) {
             svc.post("GetGameMain", report("t1", Play{2, 0, 2}));
             svc.post("GetGameMain", report("t1", Play{1, 0, 3}));  // a clearing: the day is now known
             svc.post("GetGameMain", report("t1", Play{4, 0, 6}));
         },
         taskRequest("t1", Play{3, 0, 7})},
    };
    for (const Case& c : cases) {
        TestService svc(taskConfig());
        c.before(svc);
        EXPECT_FALSE(flagged(svc, "t1")) << c.what;
        const Answer a = svc.post("GetCaidanTask", c.body);
        ASSERT_EQ(a.status, 200) << c.what;
        EXPECT_EQ(states(a), (std::vector<int>{2, 2, 2})) << c.what;
        EXPECT_TRUE(a.body()["cheat"].asBool()) << c.what;
        EXPECT_TRUE(flagged(svc, "t1")) << c.what;
        // Flagged: even honest counters afterwards collect nothing.
        svc.post("GetCaidanTask", taskRequest("t1", Play{20, 1000, 40, 5}));
        const Answer got = svc.post("ReceiveCaidanTask", collect("t1", 1));
        EXPECT_EQ(got.body()["result"], 0) << c.what;
        EXPECT_EQ(got.body()["egg"], 0) << c.what;
    }
}

TEST(Task, SixteenConcurrentCollectsOfOneTaskPayOnce) {
    TestService svc(taskConfig());
    // Completes task 1 in one request, so all sixteen threads find it ready to collect.
    svc.post("GetCaidanTask", taskRequest("t1", Play{3, 0, 3}));
    std::atomic<int> paid{0};
    std::vector<std::thread> taps;
    for (int i = 0; i < 16; ++i)
        taps.emplace_back([&] {
            // Requests that come after the paid one get result 0.
            if (svc.post("ReceiveCaidanTask", collect("t1", 1)).body()["result"] == 1) ++paid;
        });
    for (std::thread& t : taps) t.join();
    EXPECT_EQ(paid.load(), 1);
    // Task 2 is not done, with 30 of 500 coins staked, so this collect pays nothing and just shows
    // the total: one payment of 50.
    EXPECT_EQ(svc.post("ReceiveCaidanTask", collect("t1", 2)).body()["egg"], 50);
}

TEST(Task, MalformedRequestsAndConfigsAreRefused) {
    TestService svc(taskConfig());
    Json::Value noGame = taskRequest("t1", Play{});
    noGame.removeMember("game");
    Json::Value shortArray = taskRequest("t1", Play{});
    shortArray["task"]["win_times"].resize(7);
    Json::Value negative = taskRequest("t1", Play{});
    negative["game"]["start"] = -1;
    for (const Json::Value& b : {noGame, shortArray, negative})
        EXPECT_EQ(svc.post("GetCaidanTask", b).status, 400);
    EXPECT_EQ(svc.post("ReceiveCaidanTask", collect("t1", 99)).status, 400);
    EXPECT_EQ(svc.post("ReceiveCaidanTask", infoOf("t1")).status, 400);

    for (auto change : std::vector<std::function<void(Json::Value&)>>{
             [](Json::Value& c) { c["tasks"][0]["rule"]["counter"] = "coins"; },
             [](Json::Value& c) { c["tasks"][0]["rule"]["symbol"] = 8; },
             [](Json::Value& c) { c["tasks"][2]["rule"]["event"] = "bigtrain"; },
             [](Json::Value& c) { c["tasks"][1]["id"] = 1; },
             [](Json::Value& c) { c["tasks"][1]["egg"] = 0; },
         }) {
        Json::Value c = taskConfig();
        change(c);
        EXPECT_THROW(service::ServiceConfig::fromJson(c), service::ConfigError);
    }
}

TEST(Task, AWinWithoutItsStakeAcrossTheDevicesDayChangeIsNotALie) {
    TestService svc(taskConfig());
    // A fresh account whose round was staked before its counters were cleared and scored after:
    // a win of 50 on the apple with no stake on it.
    Json::Value midnight = taskRequest("fresh", Play{});
    midnight["task"]["earn_coin"][0] = 50;
    midnight["task"]["win_times"][0] = 1;
    midnight["game"]["start"] = 1;
    const Answer a = svc.post("GetCaidanTask", midnight);
    ASSERT_EQ(a.status, 200);
    EXPECT_FALSE(a.body()["cheat"].asBool());
    EXPECT_FALSE(flagged(svc, "fresh"));
    // Two stake-less wins are more than one round across the change.
    Json::Value twice = midnight;
    twice["task"]["earn_coin"][0] = 100;
    twice["task"]["win_times"][0] = 2;
    EXPECT_TRUE(svc.post("GetCaidanTask", twice).body()["cheat"].asBool());
}

// A save lost beyond recovery: the device starts again from zeros and declares the loss on its
// classic report; the service gives back the last report's state. Until the device reports from it,
// its lower counters are its fresh save's, not a lie; once it does, the tasks count on from there.
// The same zeros without a declared loss are still a forged report.
TEST(Task, LowerCountersOfADeclaredLostSaveAreNotALie) {
    TestService svc(taskConfig());
    const Play before{2, 100, 5, 0};
    const Play more{3, 150, 7, 0};
    for (const std::string device : {"lost", "liar"}) {
        Json::Value first = report(device, before);
        first["classic"]["save_gen"] = 0;
        const Answer taken = svc.post("GetGameMain", first);
        ASSERT_EQ(taken.status, 200);
        ASSERT_GT(taken.body()["save_gen"].asInt(), 0);
        const Answer played = svc.post("GetCaidanTask", taskRequest(device, more));
        ASSERT_EQ(played.status, 200);
        EXPECT_EQ(states(played)[0], 3) << device;  // three bell wins today
        if (device == "lost") {
            Json::Value fresh = report(device, Play{});
            fresh["classic"]["save_gen"] = 0;
            fresh["classic"]["save_lost"] = 1;
            const Answer restored = svc.post("GetGameMain", fresh);
            ASSERT_EQ(restored.status, 200);
            EXPECT_EQ(restored.body()["restore"]["start"].asInt(), 5);
            EXPECT_FALSE(restored.body()["cheat"].asBool());
        }
        const Answer zeros = svc.post("GetCaidanTask", taskRequest(device, Play{}));
        ASSERT_EQ(zeros.status, 200);
        if (device == "liar") {
            EXPECT_TRUE(zeros.body()["cheat"].asBool());
            EXPECT_TRUE(flagged(svc, device));
            continue;
        }
        EXPECT_FALSE(zeros.body()["cheat"].asBool());
        EXPECT_EQ(states(zeros)[0], 3);  // the day's progress is kept
        // The restore applied: the device reports the state given back, then plays one bell win more.
        Json::Value back = report(device, before);
        back["classic"]["save_gen"] = taken.body()["save_gen"];
        const Answer again = svc.post("GetGameMain", back);
        ASSERT_EQ(again.status, 200);
        EXPECT_FALSE(again.body().isMember("restore"));
        EXPECT_FALSE(again.body()["cheat"].asBool());
        const Answer after = svc.post("GetCaidanTask", taskRequest(device, Play{3, 100, 6, 0}));
        EXPECT_FALSE(after.body()["cheat"].asBool());
        EXPECT_FALSE(flagged(svc, device));
        EXPECT_EQ(svc.post("ReceiveCaidanTask", collect(device, 1)).body()["result"].asInt(), 1);
        EXPECT_EQ(svc.post("ReceiveCaidanTask", collect(device, 1)).body()["result"].asInt(), 0);
    }
}
