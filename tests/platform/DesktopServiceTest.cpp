// The desktop host against the real game service, started in-process on loopback.
#include <gtest/gtest.h>
#include <json/reader.h>

#include <fstream>
#include <memory>
#include <thread>

#include "app/KVFile.h"
#include "bridge/ServiceClient.h"
#include "bridge/SystemData.h"
#include "engine/net/HttpClient.h"
#include "engine/runtime/NotificationCenter.h"
#include "engine/scene/Node.h"
#include "platform/desktop/DesktopJavaSide.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Harness.h"
#include "tests/support/LoopbackService.h"

namespace {

class DesktopServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GT(port, 0);
        SystemData::setJavaSide(side);
    }
    void TearDown() override {
        engine::HttpClient::destroyInstance();
        svc.stop();
        SystemData::purgeSystemData();
        SystemData::setJavaSide(nullptr);
        ServiceClient::setBaseUrl("http://127.0.0.1:8460/TestService.svc/");
    }
    DesktopJavaSide::Options options() const {
        DesktopJavaSide::Options o;
        o.dataDir = harness.dataDir();
        return o;
    }
    int classicCoins() {
        const int coins =
            KVFile::sharedKVFile(SystemData::sharedSystemData()->getUserProfile("classic"))->getCoin();
        KVFile::purgeKVFile();
        return coins;
    }

    // The device's account at the service, made on first contact, holding that many eggs.
    int64_t accountWithEggs(int64_t eggs) { return svc.accountWithEggs(side->getBaseInfo(), eggs); }
    service::Account account(int64_t id) { return svc.account(id); }
    int64_t exchangesOf(int prizeId) { return svc.exchangesOf(prizeId); }
    // Counts "refresh_prize_list" while the test runs.
    struct RefreshCounter {
        RefreshCounter() {
            engine::NotificationCenter::getInstance().addObserver(
                observer, [this](engine::Ref*) { ++count; }, "refresh_prize_list");
        }
        ~RefreshCounter() { engine::NotificationCenter::getInstance().removeAllObservers(observer); }
        engine::Node* observer = engine::Node::create();
        int count = 0;
    };

    testing_support::Harness harness;
    testing_support::LoopbackService svc;
    service::SqliteStore& store = svc.store;
    service::GameService& game = svc.game;
    const int port = svc.port;
    std::shared_ptr<DesktopJavaSide> side = std::make_shared<DesktopJavaSide>(options());
};

TEST_F(DesktopServiceTest, ACoinPackageBoughtInTheSandboxLandsInTheClassicFile) {
    ASSERT_TRUE(side->networkIsOk());
    const int before = classicCoins();
    // Package 101 of the default shop: 1000 coins for 1.
    side->enterCharge("101", "1", "0", "1");
    deliverAllAnswers();
    EXPECT_EQ(classicCoins(), before + 1000);
    EXPECT_TRUE(harness.hasLog("desktop: sandbox charge done"));
}

TEST_F(DesktopServiceTest, AWrongPriceIsRefusedAndCreditsNothing) {
    const int before = classicCoins();
    side->enterCharge("101", "1", "0", "2");
    deliverAllAnswers();
    EXPECT_EQ(classicCoins(), before);
    EXPECT_TRUE(harness.hasLog("desktop: sandbox charge refused"));
}

TEST_F(DesktopServiceTest, TheServiceBindsTheKeyToTheDevice) {
    side->enterCharge("101", "1", "0", "1");
    deliverAllAnswers();
    const int afterFirst = classicCoins();
    // Same device id, another key: a copied identity file with a forged key is refused.
    Json::Value identity;
    Json::Reader reader;
    std::ifstream in(side->identityPath());
    ASSERT_TRUE(reader.parse(in, identity));
    in.close();
    identity["device_key"] = "forged-key-forged-key-0000";
    std::ofstream(side->identityPath(), std::ios::trunc) << identity.toStyledString();
    auto forger = std::make_shared<DesktopJavaSide>(options());
    SystemData::setJavaSide(forger);
    forger->enterCharge("101", "1", "0", "1");
    deliverAllAnswers();
    EXPECT_EQ(classicCoins(), afterFirst);
    EXPECT_TRUE(harness.hasLog("HTTP Status Code: 403"));
}

// Goods 2101 of the default config: an event item sold for 6 (in the sandbox).
TEST_F(DesktopServiceTest, GoodsBoughtInTheSandboxAreTheAccountsAtTheService) {
    const int64_t id = accountWithEggs(0);
    const int before = classicCoins();
    side->enterCharge("2101", "4", "0", "6");
    deliverAllAnswers();
    EXPECT_TRUE(harness.hasLog("desktop: sandbox charge done"));
    int64_t owned = 0;
    store.read([&](service::StoreTx& tx) { owned = tx.ownedGoods(id, 2101); });
    EXPECT_EQ(owned, 1);
    EXPECT_EQ(classicCoins(), before) << "goods credit no coins";
    const service::Reply mine = game.handle("GetMyGoodsList", side->getBaseInfo());
    ASSERT_EQ(mine.body["my_item_list"].size(), 1u);
    EXPECT_EQ(mine.body["my_item_list"][0]["id"], 2101);
}

// Prize 1002 of the default config: a cup for 5000 eggs.
TEST_F(DesktopServiceTest, AnExchangeTakesTheEggsAndRefreshesThePrizeList) {
    const int64_t id = accountWithEggs(7000);
    RefreshCounter refresh;
    side->entryLogin("保温杯", 1002);
    EXPECT_EQ(refresh.count, 0) << "not before the service answered";
    deliverAllAnswers();
    EXPECT_EQ(refresh.count, 1);
    EXPECT_EQ(account(id).eggs, 2000);
    EXPECT_EQ(exchangesOf(1002), 1);
    EXPECT_TRUE(harness.hasLog("desktop: prize exchange done"));
    // 2000 eggs do not cover a second cup: the player is told, nothing changes, nothing reloads.
    side->entryLogin("保温杯", 1002);
    deliverAllAnswers();
    EXPECT_EQ(refresh.count, 1);
    EXPECT_EQ(account(id).eggs, 2000);
    EXPECT_EQ(exchangesOf(1002), 1);
    ASSERT_FALSE(harness.messageBoxes().empty());
    EXPECT_NE(harness.messageBoxes().back().find("彩蛋不足"), std::string::npos);
    // The record is the account's.
    const service::Reply mine = game.handle("GetMyPrizeList", side->getBaseInfo());
    ASSERT_EQ(mine.body["my_prize_list"].size(), 1u);
    EXPECT_EQ(mine.body["my_prize_list"][0]["name"], "保温杯");
}

TEST_F(DesktopServiceTest, AnExchangeWhoseAnswerWasLostIsMadeOnce) {
    const int64_t id = accountWithEggs(12000);
    // A relay to the service that loses the first answer after the service has done the work.
    LoopbackServer relay;
    int relayed = 0;
    relay.server.Post(
        "/TestService.svc/ExchangePrize", [&](const httplib::Request& req, httplib::Response& res) {
            httplib::Client service("127.0.0.1", port);
            auto answer = service.Post("/TestService.svc/ExchangePrize", req.body, "application/json");
            if (++relayed == 1 || !answer) {
                res.status = 502;
                return;
            }
            res.status = answer->status;
            res.set_content(answer->body, "application/json");
        });
    relay.start();
    ServiceClient::setBaseUrl(relay.url("/TestService.svc/"));
    RefreshCounter refresh;
    side->entryLogin("保温杯", 1002);
    deliverAllAnswers();
    EXPECT_EQ(relayed, 2);
    EXPECT_EQ(refresh.count, 1) << "the repeat got the first answer: it went through";
    EXPECT_EQ(account(id).eggs, 7000) << "the eggs were taken once";
    EXPECT_EQ(exchangesOf(1002), 1);
}

}  // namespace
