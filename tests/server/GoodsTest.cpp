// The goods centre against the service: the shop, buying with eggs, goods owned and used, and the
// grants an account claims (match prizes among them), each claim paid once.
#include "tests/server/ServiceHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace servicetest;

namespace {

// One catalogue entry in config form. The type decides what money means: eggs for type 2, yuan for
// type 1. prize and detail are derived from the name, so tests can work out the texts they expect.
// bigevent is left out when 0, which is how goods without an event are written.
Json::Value goods(int id, int type, const char* name, int money, int bigevent = 0) {
    Json::Value g;
    g["id"] = id;
    g["type"] = type;
    g["name"] = name;
    g["image"] = "goods-" + std::to_string(id) + ".png";
    g["money"] = money;
    g["prize"] = std::string("得到") + name;
    g["detail"] = std::string(name) + "的说明";
    if (bigevent) g["bigevent"] = bigevent;
    return g;
}

// Goods 51: an event item (big train) for 100 eggs; 52: an item without an event for 50 eggs;
// 53: sold for 6 yuan. Match 7 gives rank 3 two of goods 51 and rank 4 300 tickets.
Json::Value goodsConfig() {
    Json::Value c = testConfigJson();
    c["goods"].append(goods(51, 2, "大火车道具", 100, 10));
    c["goods"].append(goods(52, 2, "护身符", 50));
    c["goods"].append(goods(53, 1, "超值礼包", 6, 3));
    // The two prizes added here come after the two already in the test config, so the goods prize
    // is prizes[2]. The config test at the end of the file changes it by that index.
    Json::Value& prizes = c["matches"][0]["prizes"];
    Json::Value p;
    p["rank"] = 3;
    p["name"] = "道具奖";
    // For a prize of type 4 the amount is a number of goods, here two of goods 51. For type 6
    // below it is a number of tickets.
    p["amount"] = 2;
    p["type"] = 4;
    p["goods_id"] = 51;
    prizes.append(p);
    // Starts from an empty value so that goods_id from the goods prize is not carried into the
    // ticket prize.
    p = Json::Value();
    p["rank"] = 4;
    p["name"] = "彩券奖";
    p["amount"] = 300;
    p["type"] = 6;
    prizes.append(p);
    return c;
}

int64_t owned(TestService& svc, const std::string& device, int goodsId) {
    int64_t n = 0;
    // The account is dereferenced without a check, so the device must already have one, through an
    // earlier request or giveEggs.
    svc.inspect([&](service::StoreTx& tx) { n = tx.ownedGoods(tx.accountByDevice(device)->id, goodsId); });
    return n;
}

// A grant of that type and amount handed to the device's account; its id.
int64_t grant(TestService& svc, const std::string& device, int type, int64_t amount, int goodsId = 0) {
    svc.post("GetVersionAndNotice", infoOf(device));
    int64_t id = 0;
    svc.store->write([&](service::StoreTx& tx) {
        service::Grant g;
        g.accountId = tx.accountByDevice(device)->id;
        g.source =
            "gift:" + std::to_string(type) + ":" + std::to_string(amount) + ":" + std::to_string(goodsId);
        g.name = "礼物";
        g.amount = amount;
        g.type = type;
        g.goodsId = goodsId;
        g.represent = "测试礼物";
        tx.addGrant(g);
        id = tx.openGrants(g.accountId, 1).front().id;
    });
    return id;
}

Json::Value withId(const std::string& device, const Json::Value& id) {
    return withMember(infoOf(device), "id", id);
}

// The body of a claim. 0 is the status the service accepts, and the parameter exists so that a
// test can send another one.
Json::Value claim(const std::string& device, int64_t grantId, int status = 0) {
    Json::Value b = withId(device, static_cast<Json::Int64>(grantId));
    b["status"] = status;
    return b;
}

}  // namespace

// Reads the shop list and then the detail page of single goods. Both must agree with goodsConfig,
// in its order.
TEST(Goods, ShopListsTheCatalogueAndTheEggs) {
    TestService svc(goodsConfig());
    giveEggs(svc, "g1", 70);
    const Answer a = svc.post("GetGoodsList", infoOf("g1"));
    ASSERT_EQ(a.status, 200);
    // The egg balance travels as a string while the prices in the list are numbers, and the
    // comparison is strict about that.
    EXPECT_EQ(a.body()["egg"], "70");
    const Json::Value& list = a.body()["item_list"];
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["id"], 51);
    EXPECT_EQ(list[0]["type"], 2);
    EXPECT_EQ(list[0]["money"], 100);
    EXPECT_EQ(list[0]["name"], "大火车道具");
    EXPECT_EQ(list[0]["prize"], "得到大火车道具");
    EXPECT_NE(list[0]["image_url"].asString().find("/images/goods-51.png"), std::string::npos);
    EXPECT_EQ(list[2]["type"], 1);
    // The goods detail page asks GetPrizeDetail with the goods id.
    const Answer detail = svc.post("GetPrizeDetail", withId("g1", 53));
    ASSERT_EQ(detail.status, 200);
    EXPECT_EQ(detail.body()["name"], "超值礼包");
    EXPECT_EQ(detail.body()["price"], "价格：6元");
    EXPECT_EQ(detail.body()["detail"], "超值礼包的说明");
    // The unit follows the type: goods 53 of type 1 are priced in yuan, goods 51 of type 2 in
    // eggs.
    EXPECT_EQ(svc.post("GetPrizeDetail", withId("g1", 51)).body()["price"], "价格：100彩蛋");
}

TEST(Goods, BuyingTakesTheEggsAndGrantsTheGoodsTogether) {
    TestService svc(goodsConfig());
    giveEggs(svc, "g1", 250);
    const Answer bought = svc.post("BuyGoods", withId("g1", 51));
    ASSERT_EQ(bought.status, 200);
    EXPECT_EQ(bought.body()["result"], 1);
    EXPECT_TRUE(bought.body()["content"].isString());
    // The id as a string buys the same goods as the number does. 250 eggs less two purchases at
    // 100 leave 50.
    EXPECT_EQ(svc.post("BuyGoods", withId("g1", "51")).body()["result"], 1);
    EXPECT_EQ(accountOf(svc, "g1").eggs, 50);
    EXPECT_EQ(owned(svc, "g1", 51), 2);
    const Answer mine = svc.post("GetMyGoodsList", infoOf("g1"));
    // Two of the same goods make one row with a count, not two rows.
    ASSERT_EQ(mine.body()["my_item_list"].size(), 1u);
    EXPECT_EQ(mine.body()["my_item_list"][0]["id"], 51);
    EXPECT_EQ(mine.body()["my_item_list"][0]["count"], "2");
    EXPECT_EQ(mine.body()["my_item_list"][0]["name"], "大火车道具");
    EXPECT_EQ(mine.body()["egg"], "50");
}

TEST(Goods, BuyingThatCannotBeDoneChangesNothing) {
    TestService svc(goodsConfig());
    // One egg short of the price of goods 51, so an off-by-one in the balance check would show.
    giveEggs(svc, "g1", 99);
    const int64_t rows = svc.rows();
    // Two kinds of refusal: a purchase that is understood but not possible is answered 200 with
    // result 0, while an id that names no goods or is no number is a 400.
    struct Case {
        const char* what;
        Json::Value id;
        int status;
    } cases[] = {
        {"too few eggs", 51, 200},
        {"goods sold for money", 53, 200},
        {"unknown goods", 99, 400},
        {"id not a number", "x", 400},
    };
    for (const Case& c : cases) {
        const Answer a = svc.post("BuyGoods", withId("g1", c.id));
        EXPECT_EQ(a.status, c.status) << c.what;
        if (c.status == 200) {
            EXPECT_EQ(a.body()["result"], 0) << c.what;
        }
    }
    EXPECT_EQ(accountOf(svc, "g1").eggs, 99);
    // The count was taken after the eggs were given, so a refused purchase may not even leave a
    // record behind.
    EXPECT_EQ(svc.rows(), rows);
    EXPECT_TRUE(svc.post("GetMyGoodsList", infoOf("g1")).body()["my_item_list"].empty());
}

TEST(Goods, ARetriedBuyWithTheSameRequestIdBuysOnce) {
    TestService svc(goodsConfig());
    giveEggs(svc, "g1", 1000);
    Json::Value b = withId("g1", 52);
    b["request_id"] = "buy-1";
    // Sized before the threads start. Each thread writes only its own slot, so no lock is needed,
    // and the answers are read after the joins.
    std::vector<std::string> answers(8);
    std::vector<std::thread> presses;
    for (int i = 0; i < 8; ++i)
        presses.emplace_back([&, i] { answers[i] = writeCompact(svc.post("BuyGoods", b).body()); });
    for (std::thread& t : presses) t.join();
    // The seven presses that did not buy must receive the buyer's answer, not a refusal, or the
    // player would be told that a successful purchase had failed.
    for (const std::string& a : answers) EXPECT_EQ(a, answers[0]);
    // One purchase at 50 eggs. 1000 eggs would have paid for all eight, so it is the request id
    // and not the balance that stops the others.
    EXPECT_EQ(accountOf(svc, "g1").eggs, 950);
    EXPECT_EQ(owned(svc, "g1", 52), 1);
}

TEST(Goods, UsingNeedsOwnedGoodsAndTellsTheEventOfEventItemsOnly) {
    TestService svc(goodsConfig());
    // Exactly enough for goods 51 at 100 and goods 52 at 50.
    giveEggs(svc, "g1", 150);
    EXPECT_EQ(svc.post("UseStage", withId("g1", 51)).body()["result"], 0) << "not owned";
    svc.post("BuyGoods", withId("g1", 51));
    svc.post("BuyGoods", withId("g1", 52));
    EXPECT_EQ(svc.post("UseStage", withId("other", 51)).body()["result"], 0) << "owned by another account";
    const Answer event = svc.post("UseStage", withId("g1", 51));
    ASSERT_EQ(event.status, 200);
    EXPECT_EQ(event.body()["result"], 1);
    // The answer's type says whether an event follows: 7 with a bigevent for goods 51, 0 without
    // that member for goods 52. The event id 10 comes from goodsConfig.
    EXPECT_EQ(event.body()["type"], 7);
    EXPECT_EQ(event.body()["bigevent"]["id"], 10);
    const Answer plain = svc.post("UseStage", withId("g1", 52));
    EXPECT_EQ(plain.body()["result"], 1);
    EXPECT_EQ(plain.body()["type"], 0);
    EXPECT_FALSE(plain.body().isMember("bigevent"));
    // Both used up: none left to use, none listed.
    EXPECT_EQ(svc.post("UseStage", withId("g1", 51)).body()["result"], 0);
    EXPECT_EQ(owned(svc, "g1", 51), 0);
    EXPECT_TRUE(svc.post("GetMyGoodsList", infoOf("g1")).body()["my_item_list"].empty());
    // Goods missing from the catalogue are a bad request, unlike known goods that the account does
    // not own, which give result 0.
    EXPECT_EQ(svc.post("UseStage", withId("g1", 99)).status, 400);
}

TEST(Goods, AClaimCreditsWhatItGivesOnceAndIsNeverListedAgain) {
    TestService svc(goodsConfig());
    const int64_t eggs = grant(svc, "g1", 2, 40);
    const int64_t tickets = grant(svc, "g1", 6, 300);
    const int64_t items = grant(svc, "g1", 4, 2, 51);
    const int64_t coins = grant(svc, "g1", 1, 5000);
    const service::Account before = accountOf(svc, "g1");
    const Answer list = svc.post("GetClaimGoodsList", infoOf("g1"));
    ASSERT_EQ(list.body()["get_item_list"].size(), 4u);
    // Newest first: the first grant is the last row.
    EXPECT_EQ(list.body()["get_item_list"][0]["id"], static_cast<Json::Int64>(coins));
    EXPECT_EQ(list.body()["get_item_list"][3]["id"], static_cast<Json::Int64>(eggs));
    EXPECT_EQ(list.body()["get_item_list"][3]["type"], 2);
    EXPECT_EQ(list.body()["get_item_list"][3]["coin"], 40);
    EXPECT_EQ(list.body()["get_item_list"][3]["represent"], "测试礼物");

    for (int64_t id : {eggs, tickets, items, coins}) {
        const Answer a = svc.post("EditGoodsStutas", claim("g1", id));
        ASSERT_EQ(a.status, 200);
        EXPECT_EQ(a.body()["result"], 1) << id;
        EXPECT_EQ(svc.post("EditGoodsStutas", claim("g1", id)).body()["result"], 0)
            << "claimed already: " << id;
    }
    const service::Account after = accountOf(svc, "g1");
    EXPECT_EQ(after.eggs, before.eggs + 40);
    EXPECT_EQ(after.tickets, before.tickets + 300);
    EXPECT_EQ(owned(svc, "g1", 51), 2);
    // Coins are credited by the device; the service counts them as handed out for the account flag.
    EXPECT_EQ(after.classicCredits, before.classicCredits + 5000);
    EXPECT_TRUE(svc.post("GetClaimGoodsList", infoOf("g1")).body()["get_item_list"].empty());
    EXPECT_EQ(svc.post("NoticeClaimGoods", infoOf("g1")).body()["result"], 0);
}

TEST(Goods, ClaimsOfOthersOrWithAnotherStatusPayNothing) {
    TestService svc(goodsConfig());
    const int64_t id = grant(svc, "owner", 2, 40);
    // Creates the second account before the rows are counted. Otherwise its first claim would add
    // rows and hide whether the refusal itself wrote something.
    svc.post("GetVersionAndNotice", infoOf("thief"));
    const int64_t rows = svc.rows();
    EXPECT_EQ(svc.post("EditGoodsStutas", claim("thief", id)).body()["result"], 0);
    // An id that does not exist gets the same answer as another account's grant, so the reply does
    // not reveal which ids are in use.
    EXPECT_EQ(svc.post("EditGoodsStutas", claim("thief", id + 100)).body()["result"], 0);
    EXPECT_EQ(svc.post("EditGoodsStutas", claim("owner", id, 1)).status, 400);
    // A missing status is refused and not taken as 0, so a claim has to state it.
    Json::Value noStatus = withId("owner", static_cast<Json::Int64>(id));
    EXPECT_EQ(svc.post("EditGoodsStutas", noStatus).status, 400);
    EXPECT_EQ(svc.rows(), rows);
    EXPECT_EQ(accountOf(svc, "thief").eggs, 0);
    EXPECT_EQ(accountOf(svc, "owner").eggs, 0);
    // The refused attempts left the grant open, and its owner can still claim it.
    EXPECT_EQ(svc.post("EditGoodsStutas", claim("owner", id)).body()["result"], 1);
}

TEST(Goods, SixteenConcurrentClaimsOfOneGrantPayOnce) {
    TestService svc(goodsConfig());
    const int64_t id = grant(svc, "g1", 2, 40);
    // Counts successes across the threads. The balance alone would not show a second caller who
    // was told of a success that paid nothing.
    std::atomic<int> paid{0};
    std::vector<std::thread> presses;
    for (int i = 0; i < 16; ++i)
        presses.emplace_back([&] {
            // These claims carry no request_id, so the fifteen that lose are refused and not given
            // a repeat of the success.
            if (svc.post("EditGoodsStutas", claim("g1", id)).body()["result"] == 1) ++paid;
        });
    for (std::thread& t : presses) t.join();
    EXPECT_EQ(paid.load(), 1);
    EXPECT_EQ(accountOf(svc, "g1").eggs, 40);
}

TEST(Goods, AClaimAskedAgainUnderItsRequestIdGetsItsSuccessAgainAndPaysOnce) {
    TestService svc(goodsConfig());
    const int64_t id = grant(svc, "g1", 1, 500);
    // The coins are counted when the grant is claimed, not when it is made, so this is the figure
    // from before the payment.
    const int64_t before = accountOf(svc, "g1").classicCredits;
    Json::Value b = claim("g1", id);
    b["request_id"] = "claim-1";
    // The device credits the coins from the answer, so the repeat of a lost answer must be the success.
    const std::string first = writeCompact(svc.post("EditGoodsStutas", b).body());
    const std::string again = writeCompact(svc.post("EditGoodsStutas", b).body());
    EXPECT_EQ(again, first);
    // Equal answers alone would also pass if both were refusals, so the first must be a success.
    EXPECT_NE(first.find("\"result\":1"), std::string::npos);
    EXPECT_EQ(accountOf(svc, "g1").classicCredits, before + 500);
    // Without the id a second claim is a new one, and there is nothing left to claim.
    EXPECT_EQ(svc.post("EditGoodsStutas", claim("g1", id)).body()["result"], 0);
}

TEST(Goods, MatchPrizesAreGrantsClaimedInTheGoodsCentre) {
    TestService svc(goodsConfig());
    const char* players[] = {"first", "second", "third", "fourth"};
    const int scores[] = {300, 200, 100, 50};
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(svc.post("GetGameTaskMatch", matchReport(players[i], 7, 900, scores[i])).status, 200);
    svc.clock.advance(3600);  // match 7 is over
    const Answer third = svc.post("GetClaimGoodsList", infoOf("third"));
    ASSERT_EQ(third.body()["get_item_list"].size(), 1u);
    const Json::Value& row = third.body()["get_item_list"][0];
    EXPECT_EQ(row["type"], 4);
    EXPECT_EQ(row["name"], "道具奖");
    EXPECT_EQ(row["coin"], 2);
    EXPECT_EQ(row["matchid"], 7);
    EXPECT_EQ(row["represent"], "练习赛第3名奖励");
    EXPECT_NE(row["image_url"].asString().find("goods-51.png"), std::string::npos);
    EXPECT_EQ(svc.post("NoticeClaimGoods", infoOf("third")).body()["result"], 1);
    EXPECT_EQ(svc.post("EditGoodsStutas", claim("third", row["id"].asInt64())).body()["result"], 1);
    EXPECT_EQ(owned(svc, "third", 51), 2);
    EXPECT_EQ(svc.post("NoticeClaimGoods", infoOf("third")).body()["result"], 0);

    const Answer first = svc.post("GetClaimGoodsList", infoOf("first"));
    ASSERT_EQ(first.body()["get_item_list"].size(), 1u);
    EXPECT_EQ(first.body()["get_item_list"][0]["type"], 2);
    EXPECT_NE(first.body()["get_item_list"][0]["image_url"].asString().find("grant-egg.png"),
              std::string::npos);
    EXPECT_EQ(svc.post("EditGoodsStutas", claim("first", first.body()["get_item_list"][0]["id"].asInt64()))
                  .body()["egg"],
              "50");
    const Answer fourth = svc.post("GetClaimGoodsList", infoOf("fourth"));
    ASSERT_EQ(fourth.body()["get_item_list"].size(), 1u);
    const int64_t ticketsBefore = accountOf(svc, "fourth").tickets;
    svc.post("EditGoodsStutas", claim("fourth", fourth.body()["get_item_list"][0]["id"].asInt64()));
    EXPECT_EQ(accountOf(svc, "fourth").tickets, ticketsBefore + 300);
}

TEST(Goods, GoodsSoldForMoneyAreBoughtInTheSandbox) {
    TestService svc(goodsConfig());
    Json::Value b = infoOf("g1");
    // The numbers in this request are sent as strings, and the service must read them as numbers.
    b["id"] = "53";
    b["kind"] = "4";
    b["match_id"] = "0";
    b["money"] = "6";
    b["request_id"] = "goods-1";
    const Answer a = svc.post("SandboxCharge", b);
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.body()["result"], 1);
    EXPECT_EQ(a.body()["kind"], 4);
    // The body is unchanged, request_id included, so it must add neither goods nor a second
    // record.
    svc.post("SandboxCharge", b);  // a retry of the same purchase
    EXPECT_EQ(owned(svc, "g1", 53), 1);
    const Answer records = svc.post("RechargeRecord", infoOf("g1"));
    ASSERT_EQ(records.body()["record_list"].size(), 1u);
    EXPECT_EQ(records.body()["record_list"][0]["name"], "超值礼包");
    EXPECT_EQ(records.body()["record_list"][0]["price"], 6);
    // A new request id makes this a new purchase. With goods-1 it could be taken for a retry, and
    // the wrong price might go unnoticed.
    b["request_id"] = "goods-2";
    b["money"] = "5";
    EXPECT_EQ(svc.post("SandboxCharge", b).status, 400) << "not its price";
    b["id"] = "51";
    // 100 is the configured price of goods 51, so the refusal must come from their being sold for
    // eggs and not from a wrong amount.
    b["money"] = "100";
    EXPECT_EQ(svc.post("SandboxCharge", b).status, 400) << "goods for eggs are not sold for money";
}

TEST(Goods, TheConfigRefusesGoodsThatCannotWork) {
    struct Case {
        const char* what;
        std::function<void(Json::Value&)> change;
    } cases[] = {
        {"type 3", [](Json::Value& c) { c["goods"][0]["type"] = 3; }},
        {"event 12", [](Json::Value& c) { c["goods"][0]["bigevent"] = 12; }},
        {"duplicate id", [](Json::Value& c) { c["goods"][1]["id"] = 51; }},
        {"a prize's id",
         [](Json::Value& c) {
             Json::Value p;
             p["id"] = 51;
             p["name"] = "x";
             p["egg"] = 1;
             p["stock"] = 1;
             c["prizes"].append(p);
         }},
        {"a match prize of unknown goods",
         [](Json::Value& c) { c["matches"][0]["prizes"][2]["goods_id"] = 77; }},
        {"a goods prize without goods",
         [](Json::Value& c) { c["matches"][0]["prizes"][2].removeMember("goods_id"); }},
        {"a path as picture", [](Json::Value& c) { c["goods"][0]["image"] = "../x.png"; }},
    };
    EXPECT_NO_THROW(service::ServiceConfig::fromJson(goodsConfig()));
    for (const Case& c : cases) {
        Json::Value config = goodsConfig();
        c.change(config);
        EXPECT_THROW(service::ServiceConfig::fromJson(config), service::ConfigError) << c.what;
    }
}
