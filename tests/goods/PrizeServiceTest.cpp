// The prize centre against the real service in-process on loopback, with the desktop host as the Java
// side: an exchange made from a row takes the eggs once, lowers the stock, and the refresh shows the
// new egg count and the new record.
#include <gtest/gtest.h>
#include <json/reader.h>

#include <thread>

#include "app/KVFile.h"
#include "app/Router.h"
#include "apps/game/GameWiring.h"
#include "bridge/ServiceClient.h"
#include "bridge/SystemData.h"
#include "engine/net/HttpClient.h"
#include "engine/scene/Label.h"
#include "goods/MaskMenu.h"
#include "goods/PrizeScene.h"
#include "goods/PrizeTables.h"
#include "platform/desktop/DesktopJavaSide.h"
#include "server/game/GameService.h"
#include "server/http/HttpService.h"
#include "server/store/SqliteStore.h"
#include "tests/support/Harness.h"

namespace {

class PrizeServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameWiring::install();
        port = http.bind("127.0.0.1", 0);
        ASSERT_GT(port, 0);
        game.setListenBase(service::listenBaseOf("127.0.0.1", port));
        thread = std::thread([this] { http.run(); });
        ServiceClient::setBaseUrl("http://127.0.0.1:" + std::to_string(port) + "/TestService.svc/");
        DesktopJavaSide::Options o;
        o.dataDir = h.dataDir();
        side = std::make_shared<DesktopJavaSide>(o);
        SystemData::setJavaSide(side);
    }
    void TearDown() override {
        engine::HttpClient::destroyInstance();
        http.stop();
        if (thread.joinable()) thread.join();
        KVFile::purgeKVFile();
        SystemData::purgeSystemData();
        SystemData::setJavaSide(nullptr);
        Router::reset();
    }
    // The device's account, made at first contact, given that many eggs.
    int64_t accountWithEggs(int64_t eggs) {
        Json::Value info;
        Json::Reader().parse(side->getBaseInfo(), info);
        EXPECT_EQ(game.handle("GetVersionAndNotice", side->getBaseInfo()).status, 200);
        int64_t id = 0;
        store.write([&](service::StoreTx& tx) {
            service::Account a = *tx.accountByDevice(info["info"]["device_id"].asString());
            a.eggs = eggs;
            tx.saveAccount(a);
            id = a.id;
        });
        return id;
    }
    int64_t eggsOf(int64_t id) {
        int64_t eggs = -1;
        store.read([&](service::StoreTx& tx) { eggs = tx.accountById(id)->eggs; });
        return eggs;
    }
    int64_t exchangesOf(int prizeId) {
        int64_t n = 0;
        store.read([&](service::StoreTx& tx) { n = tx.exchangesOfPrize(prizeId); });
        return n;
    }
    // Frames with a little real time between them until done() or about 5 s.
    bool until(const std::function<bool()>& done) {
        for (int i = 0; i < 2500 && !done(); ++i) {
            h.frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    PrizeLayer* centre() {
        engine::Node* wrapper = h.runningScene()->getChildren().front();
        return dynamic_cast<PrizeLayer*>(wrapper->getChildByTag(PrizeScene::kLayerTag));
    }
    std::string eggLabel() {
        return dynamic_cast<engine::Label*>(centre()->getPrizeNode()->getChildByTag(CentreTabsLayer::kEggTag))
            ->getString();
    }

    testing_support::Harness h;
    testing_support::TempDir serviceDir;
    service::ServiceConfig config = service::ServiceConfig::fromFile(KESTROVA_SERVICE_CONFIG);
    service::SqliteStore store{serviceDir.path() + "service.db"};
    service::SystemClock clock;
    service::GameService game{config, store, clock};
    service::HttpService http{game};
    std::thread thread;
    int port = 0;
    std::shared_ptr<DesktopJavaSide> side;
};

TEST_F(PrizeServiceTest, AnExchangeFromTheRowMenuPaysOnceAndTheRefreshShowsIt) {
    const int64_t account = accountWithEggs(12000);
    ASSERT_TRUE(KVFile::change("guide", [](KVFile& f) { f.setIntForKey("statement", 1); }));
    h.runScene(PrizeScene::scene());
    ASSERT_TRUE(until([&] { return centre()->getChildByTag(PrizeLayer::kPrizeTableTag) != nullptr; }));
    EXPECT_EQ(eggLabel(), "12000");
    const std::vector<_PrizeList> prizes = centre()->prizeList();
    auto cup = std::find_if(prizes.begin(), prizes.end(), [](const _PrizeList& p) { return p.id == 1002; });
    ASSERT_NE(cup, prizes.end());
    EXPECT_EQ(cup->needEgg, "5000彩蛋");
    // Its picture is served by the service itself and lands in the cache.
    EXPECT_NE(cup->imageUrl.find("127.0.0.1:" + std::to_string(port) + "/images/"), std::string::npos);

    auto* table = dynamic_cast<TableViewPrizeLayer*>(centre()->getChildByTag(PrizeLayer::kPrizeTableTag));
    engine::TableViewCell* cell = table->getTableView()->cellAtIndex(static_cast<unsigned>(cup - prizes.begin()));
    ASSERT_NE(cell, nullptr);
    const engine::Vec2 p = cell->convertToWorldSpace(engine::Vec2(140, 33));
    h.tap(p.x, p.y);
    h.advance(0.3f);
    MaskMenu* menu = nullptr;
    for (engine::Node* child : table->getChildren())
        if ((menu = dynamic_cast<MaskMenu*>(child))) break;
    ASSERT_NE(menu, nullptr);
    const engine::Size size = menu->getExchangeItem()->getContentSize();
    const engine::Vec2 button = menu->getExchangeItem()->convertToWorldSpace(engine::Vec2(size.width / 2, size.height / 2));
    h.tap(button.x, button.y);
    h.tap(button.x, button.y);  // a second press lands on the closing overlay: still one exchange

    ASSERT_TRUE(until([&] { return eggLabel() == "7000"; }));
    EXPECT_EQ(eggsOf(account), 7000);
    EXPECT_EQ(exchangesOf(1002), 1);
    EXPECT_TRUE(h.hasLog("desktop: prize exchange of 1002"));

    // The record is listed on the my-prizes tab, newest first.
    centre()->onMyPrizeClicked(nullptr);
    ASSERT_TRUE(until([&] { return centre()->getLoadingMyPrizeSuc(); }));
    ASSERT_FALSE(centre()->myPrizeList().empty());
    EXPECT_EQ(centre()->myPrizeList()[0].name, "保温杯");
    EXPECT_EQ(centre()->myPrizeList()[0].status, "待发货");
    EXPECT_NE(centre()->getChildByTag(PrizeLayer::kMyPrizeTableTag), nullptr);
}

}  // namespace
