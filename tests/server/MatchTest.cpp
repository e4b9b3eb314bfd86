// Matches over their life: the list's types per account, the sync's registration, match coins
// changed by the service, the end, and rankings.
#include "tests/server/ServiceHarness.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <vector>

using namespace servicetest;

namespace {

// Match id -> type in the caller's list.
std::map<int, int> typesFor(TestService& svc, const std::string& device) {
    // The answer depends on the asking device, so the same match can have different types for two
    // callers. A match that is not listed has no entry in the map.
    const Answer a = svc.post("GetMatchList", infoOf(device));
    EXPECT_EQ(a.status, 200);
    std::map<int, int> out;
    for (const Json::Value& m : a.body()["match"]) out[m["id"].asInt()] = m["type"].asInt();
    return out;
}

}  // namespace

TEST(Match, ListTypesFollowTheMatchLife) {
    TestService svc;
    svc.clock.set(kNoon - 60);  // before match 7 opens
    EXPECT_EQ(typesFor(svc, "p1").count(7), 0u);
    EXPECT_EQ(svc.post("GetGameTaskMatch", matchReport("p1", 7, 1000, 0)).status, 409);

    svc.clock.set(kNoon + 60);
    EXPECT_EQ(typesFor(svc, "p1")[7], 2);  // joinable
    const Answer first = svc.post("GetGameTaskMatch", matchReport("p1", 7, 1000, 0));
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(first.body()["status"].asInt(), 1);
    EXPECT_FALSE(first.body()["match"]["is_change"].asBool());
    EXPECT_EQ(first.body()["odds"]["id"].asString(), "match-odds-1");
    EXPECT_EQ(typesFor(svc, "p1")[7], 1);  // joined and running
    EXPECT_EQ(typesFor(svc, "p2")[7], 2);  // another account has not joined

    svc.clock.set(kNoon + 3600);  // the end
    const Answer over = svc.post("GetGameTaskMatch", matchReport("p1", 7, 5000, 999));
    ASSERT_EQ(over.status, 200);
    EXPECT_EQ(over.body()["status"].asInt(), 2);
    EXPECT_EQ(over.body()["match"]["score"].asInt(), 0);  // frozen at the last report before the end
    EXPECT_EQ(typesFor(svc, "p1")[7], 3);                 // joined and ended
    EXPECT_EQ(typesFor(svc, "p2").count(7), 0u);          // ended and never joined: not listed
}

TEST(Match, CardsCarryTheConfiguredTextsAndTheCallersGrades) {
    TestService svc;
    // This single report makes p1 the only participant, from which the count of one, the grade 40
    // and first place in the card follow.
    svc.post("GetGameTaskMatch", matchReport("p1", 7, 1000, 40));
    const Answer a = svc.post("GetMatchList", infoOf("p1"));
    const Json::Value& card = a.body()["match"][0];
    EXPECT_EQ(card["name"].asString(), "练习赛");
    EXPECT_EQ(card["coin"].asInt(), 100);
    EXPECT_EQ(card["first_coin"].asInt(), 1000);
    EXPECT_TRUE(card["props"].asBool());
    EXPECT_EQ(card["number"].asString(), "参赛人数：1人");
    EXPECT_EQ(card["grades"].asString(), "我的成绩：40");
    EXPECT_EQ(card["pos"].asString(), "我的排名：第1名");
    EXPECT_NE(card["start"].asString().find("2030-06-01 12:00"), std::string::npos);
}

TEST(Match, DailyMatchHasItsOwnIdEachDay) {
    TestService svc;
    svc.clock.set(kNoon + 8 * 3600 + 60);  // 20:01
    std::map<int, int> today = typesFor(svc, "p1");
    int dailyId = 0;
    // The daily match's id is not fixed in the test, so it is taken as the one that is not 7; 0
    // means none was listed.
    for (auto [id, type] : today)
        if (id != 7) dailyId = id;
    ASSERT_NE(dailyId, 0);
    EXPECT_EQ(today[dailyId], 2);
    // Joining matters for the next day: an ended match is listed only for those who joined it.
    ASSERT_EQ(svc.post("GetGameTaskMatch", matchReport("p1", dailyId, 3000, 10)).body()["status"].asInt(), 1);
    svc.clock.advance(24 * 3600);  // the next day's 20:01
    std::map<int, int> tomorrow = typesFor(svc, "p1");
    EXPECT_EQ(tomorrow[dailyId], 3);  // yesterday's, joined and over
    // The new day's match has the next id, so yesterday's result and today's open match appear
    // side by side.
    EXPECT_EQ(tomorrow[dailyId + 1], 2);
}

TEST(Match, SandboxMatchCoinsReachTheDeviceAtTheNextSync) {
    TestService svc;
    // The device starts with 800 coins. After the charge it reports 750, having heard nothing of
    // the purchase, and the service answers 750 + 5000 = 5750 with is_change set. Once the device
    // reports 5750 itself, nothing is left to hand over and the flag is clear.
    ASSERT_EQ(svc.post("GetGameTaskMatch", matchReport("p1", 7, 800, 20)).status, 200);
    Json::Value charge = infoOf("p1");
    charge["id"] = "301";
    charge["kind"] = "2";
    charge["match_id"] = "7";
    charge["money"] = "6";
    ASSERT_EQ(svc.post("SandboxCharge", charge).status, 200);
    const Answer a = svc.post("GetGameTaskMatch", matchReport("p1", 7, 750, 30));
    EXPECT_TRUE(a.body()["match"]["is_change"].asBool());
    EXPECT_EQ(a.body()["match"]["match_gold"].asInt(), 5750);
    EXPECT_EQ(a.body()["match"]["score"].asInt(), 30);
    const Answer b = svc.post("GetGameTaskMatch", matchReport("p1", 7, 5750, 30));
    EXPECT_FALSE(b.body()["match"]["is_change"].asBool());
}

TEST(Match, RankingIsOrderedByScoreAndMarksTheCaller) {
    TestService svc;  // rank_limit 3
    const int scores[] = {50, 300, 10, 120, 80};
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(
            svc.post("GetGameTaskMatch", matchReport("r" + std::to_string(i), 7, 1000, scores[i])).status,
            200);
    Json::Value ask = infoOf("r2");  // the lowest score
    ask["id"] = 7;
    const Answer a = svc.post("GetMatchRank", ask);
    ASSERT_EQ(a.status, 200);
    const Json::Value& rows = a.body()["rank"];
    ASSERT_EQ(rows.size(), 4u);  // the top three and the caller's own row
    const char* fractions[] = {"300", "120", "80", "10"};
    const char* nums[] = {"1", "2", "3", "5"};
    for (Json::ArrayIndex i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i]["fraction"].asString(), fractions[i]);
        EXPECT_EQ(rows[i]["num"].asString(), nums[i]);
        EXPECT_EQ(rows[i]["myself"].asInt(), i == 3 ? 1 : 0);
        EXPECT_TRUE(rows[i]["name"].isString());
    }
}

TEST(Match, RefusalsChangeNothing) {
    TestService svc;
    // Made before counting, so that rows added by p1's first contact belong to the baseline and
    // not to the refused calls.
    svc.post("GetVersionAndNotice", infoOf("p1"));
    const int64_t before = svc.rows();
    Json::Value noMatch = matchReport("p1", 7, 1000, 0);
    noMatch.removeMember("match");
    Json::Value negative = matchReport("p1", 7, -1, 0);
    Json::Value wrongId = matchReport("p1", 7, 1000, 0);
    // The same match number as text: the type is refused, not the value.
    wrongId["match"]["id"] = "7";
    Json::Value badEvt = matchReport("p1", 7, 1000, 0);
    badEvt["match"]["evt"]["xiaomao"]["nub"] = true;
    Json::Value rankNoId = infoOf("p1");
    struct Case {
        const char* what;
        const char* method;
        Json::Value body;
        int status;
    } cases[] = {
        {"unknown match", "GetGameTaskMatch", matchReport("p1", 99, 1000, 0), 400},
        {"no match member", "GetGameTaskMatch", noMatch, 400},
        {"negative match coins", "GetGameTaskMatch", negative, 400},
        {"id as text", "GetGameTaskMatch", wrongId, 400},
        {"event count not a number", "GetGameTaskMatch", badEvt, 400},
        {"rank without id", "GetMatchRank", rankNoId, 400},
        {"rank of no match", "GetMatchRank", withMember(infoOf("p1"), "id", 99), 400},
    };
    // The bodies differ from an acceptable request in one point each, and what names the failing
    // one. The row count is compared once after them all, so it shows that some refusal wrote rows
    // but not which.
    for (const Case& c : cases) EXPECT_EQ(svc.post(c.method, c.body).status, c.status) << c.what;
    EXPECT_EQ(svc.rows(), before);
}

// ---- what a report's score may be -------------------------------------------------------------

namespace {

// A report after `staked` coins went on the bar and the score grew to `score`.
Json::Value barReport(const std::string& device, int staked, int score) {
    Json::Value b = matchReport(device, 7, 1000, score);
    for (int f = 0; f < 8; ++f) {
        b["match"]["bet_coin"][f] = f == 7 ? staked : 0;
        b["match"]["earn_coin"][f] = f == 7 ? score : 0;
    }
    return b;
}

void flag(TestService& svc, const std::string& device) {
    svc.post("GetVersionAndNotice", infoOf(device));
    svc.store->write([&](service::StoreTx& tx) {
        service::Account a = *tx.accountByDevice(device);
        a.cheat = true;
        tx.saveAccount(a);
    });
}

std::vector<std::string> rankedNames(TestService& svc, const std::string& asker) {
    const Answer a = svc.post("GetMatchRank", withMember(infoOf(asker), "id", 7));
    std::vector<std::string> names;
    for (const Json::Value& r : a.body()["rank"]) names.push_back(r["name"].asString());
    return names;
}

}  // namespace

// One round pays at most 170 coins per coin staked (the bar's two lamps, 120 + 50). Every lamp lit
// at 99 units and bet ratio 100 pays 99 × 100 × 384 = 3,801,600 (the ring's odds: apple 4 × 5 + 2,
// orange 2 × 10 + 2, lemon 2 × 15 + 2, bell 2 × 20 + 2, watermelon 20 + 2, star 30 + 2, seven 40 + 2,
// bar 120 + 50); 20 s hold at most 2 × (20 / 3 + 1) = 14 rounds: 53,222,400.
TEST(MatchBound, ScoresUpToWhatTheStakesAndTheTimeCanPayAreTaken) {
    struct Case {
        const char* what;
        int staked, score;
        bool taken;
    } cases[] = {
        {"a real big win: 990 staked on the bar, every coin at 170", 990, 168300, true},
        {"one coin more than those stakes can win", 990, 168301, false},
        {"stakes without end, the table's most in 20 s", 2000000000, 53222400, true},
        {"one coin over the table's most in 20 s", 2000000000, 53222401, false},
        {"the forged score", 2000000000, 2147483647, false},
    };
    for (const Case& c : cases) {
        TestService svc;
        svc.clock.set(kNoon + 20);  // 20 s into the match
        const Answer a = svc.post("GetGameTaskMatch", barReport("p1", c.staked, c.score));
        ASSERT_EQ(a.status, 200) << c.what;
        EXPECT_EQ(a.body()["cheat"].asBool(), !c.taken) << c.what;
        EXPECT_EQ(a.body()["match"]["score"].asInt64(), c.taken ? c.score : 0) << c.what;
        EXPECT_EQ(rankedNames(svc, "p2").size(), c.taken ? 1u : 0u) << c.what;
    }
}

TEST(MatchBound, TheTimeBoundCountsFromTheLastAcceptedReport) {
    TestService svc;
    svc.clock.set(kNoon + 600);
    ASSERT_FALSE(svc.post("GetGameTaskMatch", barReport("p1", 2000000000, 1000)).body()["cheat"].asBool());
    // 20 s later the score may grow by 53,222,400 more, whatever the first report's ten minutes allowed.
    svc.clock.advance(20);
    EXPECT_FALSE(
        svc.post("GetGameTaskMatch", barReport("p1", 2000000000, 53223400)).body()["cheat"].asBool());
    svc.clock.advance(20);
    const Answer over = svc.post("GetGameTaskMatch", barReport("p1", 2000000000, 106445801));
    EXPECT_TRUE(over.body()["cheat"].asBool());
    EXPECT_EQ(over.body()["match"]["score"].asInt64(), 53223400);  // the last one taken
}

TEST(MatchBound, StakesClearedByANewDayStillCount) {
    // A match over the service's midnight: the device clears its daily counters at the day change.
    Json::Value config = testConfigJson();
    config["matches"][0]["start"] = "2030-06-01 23:50:00";
    config["matches"][0]["end"] = "2030-06-02 00:30:00";
    TestService svc(config);
    svc.clock.set(kNoon + 11 * 3600 + 55 * 60);  // 23:55
    ASSERT_FALSE(svc.post("GetGameTaskMatch", barReport("p1", 1000, 100000)).body()["cheat"].asBool());
    svc.clock.advance(10 * 60);  // 00:05: cleared, then 1,500 staked
    // 2,500 staked in all can win 425,000; read as 500 more it would be 255,000.
    const Answer a = svc.post("GetGameTaskMatch", barReport("p1", 1500, 300000));
    EXPECT_FALSE(a.body()["cheat"].asBool());
    EXPECT_EQ(a.body()["match"]["score"].asInt(), 300000);
}

TEST(MatchBound, FlaggedAccountsAreNeitherRankedNorPaid) {
    TestService svc;
    ASSERT_EQ(svc.post("GetGameTaskMatch", matchReport("honest1", 7, 1000, 300)).status, 200);
    ASSERT_EQ(svc.post("GetGameTaskMatch", matchReport("honest2", 7, 1000, 100)).status, 200);
    // An account flagged before, with a score that would rank it first.
    flag(svc, "flagged");
    ASSERT_EQ(svc.post("GetGameTaskMatch", matchReport("flagged", 7, 1000, 500)).status, 200);
    // The forger of the largest score.
    const Answer forged = svc.post("GetGameTaskMatch", matchReport("forger", 7, 1000, 2147483647));
    ASSERT_EQ(forged.status, 200);
    EXPECT_TRUE(forged.body()["cheat"].asBool());

    std::vector<std::string> names = rankedNames(svc, "honest2");
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], accountOf(svc, "honest1").sysAccount);
    EXPECT_EQ(names[1], accountOf(svc, "honest2").sysAccount);

    svc.clock.advance(3600);  // over: settled
    ASSERT_EQ(svc.post("NoticeClaimGoods", infoOf("honest1")).status, 200);
    for (const char* device : {"flagged", "forger"})
        EXPECT_EQ(svc.post("GetClaimGoodsList", infoOf(device)).body()["get_item_list"].size(), 0u) << device;
    EXPECT_EQ(svc.post("GetClaimGoodsList", infoOf("honest1")).body()["get_item_list"][0]["name"], "冠军");
    EXPECT_EQ(svc.post("GetClaimGoodsList", infoOf("honest2")).body()["get_item_list"][0]["name"], "亚军");

    // The choice is in the audit log, with the scores it was made on.
    std::vector<service::AuditEntry> log;
    svc.inspect([&](service::StoreTx& tx) { log = tx.auditLog(10); });
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].action, "match.settle");
    EXPECT_EQ(log[0].target, "match:7");
    const Json::Value after = [&] {
        Json::Value v;
        std::istringstream(log[0].after) >> v;
        return v;
    }();
    EXPECT_EQ(after["entrants"].asInt(), 3);  // the forger's report registered nothing
    EXPECT_EQ(after["ranked"].asInt(), 2);
    ASSERT_EQ(after["winners"].size(), 2u);
    EXPECT_EQ(after["winners"][0]["account"].asString(), accountOf(svc, "honest1").sysAccount);
    EXPECT_EQ(after["winners"][0]["score"].asInt(), 300);
}

TEST(MatchBound, APrizeGrantedToAFlaggedAccountIsHeld) {
    TestService svc;
    ASSERT_EQ(svc.post("GetGameTaskMatch", matchReport("p1", 7, 1000, 300)).status, 200);
    svc.clock.advance(3600);
    ASSERT_EQ(svc.post("NoticeClaimGoods", infoOf("p1")).status, 200);  // settled: p1 has the first prize
    flag(svc, "p1");  // e.g. a prize paid before flagged accounts were left out
    EXPECT_EQ(svc.post("NoticeClaimGoods", infoOf("p1")).body()["result"], 0);  // nothing to claim now
    const Json::Value list = svc.post("GetClaimGoodsList", infoOf("p1")).body()["get_item_list"];
    ASSERT_EQ(list.size(), 1u);
    Json::Value claim = withMember(infoOf("p1"), "id", list[0]["id"]);
    claim["status"] = 0;
    const Answer held = svc.post("EditGoodsStutas", claim);
    ASSERT_EQ(held.status, 200);
    EXPECT_EQ(held.body()["result"], 0);
    EXPECT_EQ(accountOf(svc, "p1").eggs, 0);
    EXPECT_EQ(svc.post("GetClaimGoodsList", infoOf("p1")).body()["get_item_list"].size(), 1u);  // still there
}
