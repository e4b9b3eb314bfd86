// Shop lists, sandbox purchases and the purchase history.
#include "tests/server/ServiceHarness.h"

#include <gtest/gtest.h>

using namespace servicetest;

namespace {

// Json values rather than ints, so a test can send a field as a string, as a number or malformed.
Json::Value charge(const std::string& device, const Json::Value& id, const Json::Value& kind,
                   const Json::Value& money, const Json::Value& matchId = "0") {
    Json::Value b = infoOf(device);
    b["id"] = id;
    b["kind"] = kind;
    b["money"] = money;
    b["match_id"] = matchId;
    return b;
}

}  // namespace

TEST(Shop, ListsThePackagesOfEachKind) {
    TestService svc;
    // The ids are compared by position, so the answer must keep the order of the config.
    struct Case {
        int type;
        std::vector<int> ids;
    } cases[] = {{1, {101, 102}}, {3, {301}}, {6, {601}}};
    for (const Case& c : cases) {
        const Answer a = svc.post("GetShopGoodsList", withMember(infoOf("buyer"), "type", c.type));
        ASSERT_EQ(a.status, 200) << c.type;
        const Json::Value& rows = a.body()["coin"];
        ASSERT_EQ(rows.size(), c.ids.size()) << c.type;
        for (Json::ArrayIndex i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i]["id"].asInt(), c.ids[i]);
            EXPECT_TRUE(rows[i]["money"].isInt());
            EXPECT_TRUE(rows[i]["tit"].isString());
            EXPECT_TRUE(rows[i]["present"].isString());
        }
    }
    // Types 2 and 0 have no list in the config. The string "1" is refused too: type must be a
    // number here, although SandboxCharge takes its fields in either form.
    for (const Json::Value& bad : {Json::Value(2), Json::Value(0), Json::Value("1")})
        EXPECT_EQ(svc.post("GetShopGoodsList", withMember(infoOf("buyer"), "type", bad)).status, 400);
}

TEST(Shop, SandboxChargeCreditsEachKindWhereItLives) {
    TestService svc;
    // Classic coins: the device credits the amount itself.
    const Answer coins = svc.post("SandboxCharge", charge("buyer", "101", "1", "6"));
    ASSERT_EQ(coins.status, 200);
    EXPECT_EQ(coins.body()["result"].asInt(), 1);
    EXPECT_EQ(coins.body()["coin"].asInt(), 6000);
    // Tickets: held by the service, seen by the next pool answer.
    const Answer tickets = svc.post("SandboxCharge", charge("buyer", 601, 3, 10));
    ASSERT_EQ(tickets.status, 200);
    // The 500 first tickets plus the 1000 of package 601.
    EXPECT_EQ(tickets.body()["ticket"].asInt(), 1500);
    Json::Value init = infoOf("buyer");
    init["common"]["odds_id"] = "";
    init["common"]["notice_id"] = "";
    EXPECT_EQ(svc.post("LotteryPoolInit", init).body()["ticket"].asInt(), 1500);
    // The bought coins count as coins the device may hold.
    svc.post("GetVersionAndNotice", infoOf("buyer"));
    // 7000 is the first 1000 coins plus the 6000 bought, reported with no winnings. If the
    // purchase were not counted, the report would claim coins with no source.
    EXPECT_FALSE(svc.post("GetGameMain", classicReport("buyer", 7000)).body()["cheat"].asBool());
}

TEST(Shop, SandboxChargeRefusalsRecordNothing) {
    TestService svc;
    // First contact creates the account, so it must come before the count or its rows would look
    // like something a refusal recorded.
    svc.post("GetVersionAndNotice", infoOf("buyer"));
    const int64_t before = svc.rows();
    // A request wrong in itself gets 400. The two match cases name a valid package, kind and price
    // and fail on the state of the match, hence 409: match 99 is not in the config, and match 7 is
    // running but was not joined.
    struct Case {
        const char* what;
        Json::Value body;
        int status;
    } cases[] = {
        {"unknown package", charge("buyer", "999", "1", "6"), 400},
        {"package of another kind", charge("buyer", "601", "1", "10"), 400},
        {"wrong price", charge("buyer", "101", "1", "1"), 400},
        {"kind 4", charge("buyer", "101", "4", "6"), 400},
        {"id not a number", charge("buyer", "10a", "1", "6"), 400},
        {"negative money", charge("buyer", "101", "1", -6), 400},
        {"match coins for no running match", charge("buyer", "301", "2", "6", "99"), 409},
        {"match coins for a match not joined", charge("buyer", "301", "2", "6", "7"), 409},
    };
    for (const Case& c : cases) EXPECT_EQ(svc.post("SandboxCharge", c.body).status, c.status) << c.what;
    // Counted once after all the cases, so a row left by any of them shows.
    EXPECT_EQ(svc.rows(), before);
}

TEST(Shop, RechargeRecordListsTheAccountsPurchasesNewestFirst) {
    TestService svc;
    EXPECT_EQ(svc.post("RechargeRecord", infoOf("buyer")).body()["record_list"].size(), 0u);
    svc.post("SandboxCharge", charge("buyer", "101", "1", "6"));
    // Sets the two purchases apart, so newest first can be told; the second falls at 12:01:30, the
    // time checked below.
    svc.clock.advance(90);
    svc.post("SandboxCharge", charge("buyer", "102", "1", "30"));
    // Another account's purchase, which must not appear among the two listed.
    svc.post("SandboxCharge", charge("someone-else", "101", "1", "6"));
    const Answer a = svc.post("RechargeRecord", infoOf("buyer"));
    ASSERT_EQ(a.status, 200);
    const Json::Value& list = a.body()["record_list"];
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["name"].asString(), "33000金币");
    EXPECT_EQ(list[0]["price"].asInt(), 30);
    EXPECT_EQ(list[0]["time"].asString(), "2030-06-01 12:01:30");
    EXPECT_EQ(list[1]["price"].asInt(), 6);
    EXPECT_EQ(list[1]["pay_medth"].asString(), "sandbox");
}

TEST(Shop, SandboxChargeIsAConfigSwitchAndRateLimitedPerAccountWhenOn) {
    {
        Json::Value config = testConfigJson();
        config["sandbox_charge"]["enabled"] = false;
        TestService off(config);
        off.post("GetVersionAndNotice", infoOf("buyer"));
        const int64_t before = off.rows();
        const Answer a = off.post("SandboxCharge", charge("buyer", 601, 3, 10));
        EXPECT_EQ(a.status, 403);
        EXPECT_EQ(off.rows(), before);
        // Still the 500 first tickets, so the refused purchase paid nothing.
        EXPECT_EQ(accountOf(off, "buyer").tickets, 500);
    }
    Json::Value config = testConfigJson();
    config["sandbox_charge"]["per_hour"] = 3;
    TestService svc(config);
    for (int i = 0; i < 3; ++i) {
        Json::Value c = charge("buyer", 601, 3, 10);
        // A different request_id each time makes these three purchases and not one with two
        // retries.
        c["request_id"] = "buy-" + std::to_string(i);
        ASSERT_EQ(svc.post("SandboxCharge", c).status, 200) << i;
    }
    const int64_t before = svc.rows();
    // The fourth within the hour, since the clock has not moved. It is refused without leaving a
    // row.
    EXPECT_EQ(svc.post("SandboxCharge", charge("buyer", 601, 3, 10)).status, 429);
    EXPECT_EQ(svc.rows(), before);
    EXPECT_EQ(svc.post("SandboxCharge", charge("other", 601, 3, 10)).status, 200);  // per account
    // A retry of a purchase already made is still answered, and pays nothing more.
    Json::Value retry = charge("buyer", 601, 3, 10);
    retry["request_id"] = "buy-2";
    // Repeats the id of the third purchase, so it is recognised before the limit can refuse it.
    // The balance stays at 500 + 3 * 1000 = 3500.
    EXPECT_EQ(svc.post("SandboxCharge", retry).body()["ticket"].asInt(), 3500);
    EXPECT_EQ(accountOf(svc, "buyer").tickets, 3500);
    // One second more than an hour, so all three purchases have left the limit's window.
    svc.clock.advance(3601);  // an hour after them
    EXPECT_EQ(svc.post("SandboxCharge", charge("buyer", 601, 3, 10)).status, 200);
}

TEST(Shop, TheShippedConfigHasSandboxPurchasesOnAndTheProductionSampleOff) {
    const std::string shipped = KESTROVA_DEFAULT_CONFIG;
    // Cuts the path at its last /config/ to reach the directory above, so /a/config/x.json leads
    // to /a/deploy/service.json. The shipped path must contain that part.
    const std::string sample = shipped.substr(0, shipped.rfind("/config/")) + "/deploy/service.json";
    EXPECT_TRUE(service::ServiceConfig::fromFile(shipped).sandboxCharge);
    EXPECT_FALSE(service::ServiceConfig::fromFile(sample).sandboxCharge);
}
