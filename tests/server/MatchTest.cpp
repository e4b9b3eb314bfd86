// Matches over their life: the list's types per account, the sync's registration, match coins
// changed by the service, the end, and rankings.
#include "tests/server/ServiceHarness.h"

#include <gtest/gtest.h>

#include <map>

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
    // Absence is tested with count(), because operator[] would insert the id with type 0.
    EXPECT_EQ(typesFor(svc, "p1").count(7), 0u);
    EXPECT_EQ(svc.post("GetGameTaskMatch", matchReport("p1", 7, 1000, 0)).status, 409);

    svc.clock.set(kNoon + 60);
    EXPECT_EQ(typesFor(svc, "p1")[7], 2);  // joinable
    // The first accepted report is also the registration: p1 turns from type 2 to type 1 through
    // it, with no separate call to join.
    const Answer first = svc.post("GetGameTaskMatch", matchReport("p1", 7, 1000, 0));
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(first.body()["status"].asInt(), 1);
    EXPECT_FALSE(first.body()["match"]["is_change"].asBool());
    EXPECT_EQ(first.body()["odds"]["id"].asString(), "match-odds-1");
    EXPECT_EQ(typesFor(svc, "p1")[7], 1);  // joined and running
    EXPECT_EQ(typesFor(svc, "p2")[7], 2);  // another account has not joined

    svc.clock.set(kNoon + 3600);  // the end
    // Sent exactly at the closing second, which already counts as over. The report is answered
    // with 200 and status 2, not refused, but its 999 is ignored and the 0 from the first report
    // stands.
    const Answer over = svc.post("GetGameTaskMatch", matchReport("p1", 7, 5000, 999));
    ASSERT_EQ(over.status, 200);
    EXPECT_EQ(over.body()["status"].asInt(), 2);
    EXPECT_EQ(over.body()["match"]["score"].asInt(), 0);  // frozen at the last report before the end
    EXPECT_EQ(typesFor(svc, "p1")[7], 3);  // joined and ended
    EXPECT_EQ(typesFor(svc, "p2").count(7), 0u);  // ended and never joined: not listed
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
    // In order these are 300 (r1), 120 (r3), 80 (r4), 50 (r0) and 10 (r2). With a limit of three,
    // r2 gets the top three and its own fifth place, and the row with 50 is left out; hence the
    // jump from 3 to 5 in nums.
    const int scores[] = {50, 300, 10, 120, 80};
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(svc.post("GetGameTaskMatch", matchReport("r" + std::to_string(i), 7, 1000, scores[i])).status, 200);
    Json::Value ask = infoOf("r2");  // the lowest score
    ask["id"] = 7;
    const Answer a = svc.post("GetMatchRank", ask);
    ASSERT_EQ(a.status, 200);
    const Json::Value& rows = a.body()["rank"];
    // Asserted, not just expected, because the loop below indexes four rows.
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
