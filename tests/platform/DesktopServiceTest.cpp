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
#include "server/game/GameService.h"
#include "server/http/HttpService.h"
#include "server/store/SqliteStore.h"
#include "tests/bridge/LoopbackServer.h"
#include "tests/support/Harness.h"

namespace {

class DesktopServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        port = http.bind("127.0.0.1", 0);
        ASSERT_GT(port, 0);
        thread = std::thread([this] { http.run(); });
        ServiceClient::setBaseUrl("http://127.0.0.1:" + std::to_string(port) + "/TestService.svc/");
        SystemData::setJavaSide(side);
    }
    void TearDown() override {
        engine::HttpClient::destroyInstance();
        http.stop();
        if (thread.joinable()) thread.join();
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
    int64_t accountWithEggs(int64_t eggs) {
        Json::Value info;
        Json::Reader reader;
        reader.parse(side->getBaseInfo(), info);
        const std::string device = info["info"]["device_id"].asString();
        EXPECT_EQ(game.handle("GetVersionAndNotice", side->getBaseInfo()).status, 200);
        int64_t id = 0;
        store.write([&](service::StoreTx& tx) {
            service::Account a = *tx.accountByDevice(device);
            a.eggs = eggs;
            tx.saveAccount(a);
            id = a.id;
        });
        return id;
    }
    service::Account account(int64_t id) {
        service::Account a;
        store.read([&](service::StoreTx& tx) { a = *tx.accountById(id); });
        return a;
    }
    int64_t exchangesOf(int prizeId) {
        int64_t n = 0;
        store.read([&](service::StoreTx& tx) { n = tx.exchangesOfPrize(prizeId); });
        return n;
    }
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
    testing_support::TempDir serviceDir;
    service::ServiceConfig config = service::ServiceConfig::fromFile(KESTROVA_SERVICE_CONFIG);
    service::SqliteStore store{serviceDir.path() + "service.db"};
    service::SystemClock clock;
    service::GameService game{config, store, clock};
    service::HttpService http{game};
    std::thread thread;
    int port = 0;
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
