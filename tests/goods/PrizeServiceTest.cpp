// The prize centre against the real service in-process on loopback, with the desktop host as the Java
// side: an exchange made from a row takes the eggs once, lowers the stock, and the refresh shows the
// new egg count and the new record.
#include <gtest/gtest.h>

#include "engine/resource/UserDefaults.h"
#include "engine/scene/Label.h"
#include "goods/MaskMenu.h"
#include "goods/PrizeScene.h"
#include "goods/PrizeTables.h"
#include "tests/goods/CentreServiceFixture.h"
#include "ui/POPDialog.h"

namespace {

class PrizeServiceTest : public CentreServiceTest {
protected:
    PrizeLayer* centre() {
        engine::Node* wrapper = h.runningScene()->getChildren().front();
        return dynamic_cast<PrizeLayer*>(wrapper->getChildByTag(PrizeScene::kLayerTag));
    }
    std::string eggLabel() {
        return dynamic_cast<engine::Label*>(centre()->getPrizeNode()->getChildByTag(CentreTabsLayer::kEggTag))
            ->getString();
    }
};

TEST_F(PrizeServiceTest, AnExchangeFromTheRowMenuPaysOnceAndTheRefreshShowsIt) {
    const int64_t account = accountWithEggs(12000);
    engine::UserDefaults::getInstance().setStringForKey("address", "北京市海淀区1号");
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
    engine::TableViewCell* cell =
        table->getTableView()->cellAtIndex(static_cast<unsigned>(cup - prizes.begin()));
    ASSERT_NE(cell, nullptr);
    const engine::Vec2 p = cell->convertToWorldSpace(engine::Vec2(140, 33));
    h.tap(p.x, p.y);
    h.advance(0.3f);
    MaskMenu* menu = nullptr;
    for (engine::Node* child : table->getChildren())
        if ((menu = dynamic_cast<MaskMenu*>(child))) break;
    ASSERT_NE(menu, nullptr);
    const engine::Size size = menu->getExchangeItem()->getContentSize();
    const engine::Vec2 button =
        menu->getExchangeItem()->convertToWorldSpace(engine::Vec2(size.width / 2, size.height / 2));
    h.tap(button.x, button.y);
    h.tap(button.x, button.y);  // a second press lands on the closing overlay: still one exchange
    h.advance(0.3f);
    // The price is asked about before any egg moves.
    POPDialog* ask = nullptr;
    for (engine::Node* child : table->getChildren())
        if (!ask) ask = dynamic_cast<POPDialog*>(child);
    ASSERT_NE(ask, nullptr);
    std::string asked;
    for (engine::Node* child : ask->getChildren())
        if (auto* label = dynamic_cast<engine::Label*>(child)) asked = label->getString();
    EXPECT_EQ(asked, "确定用5000彩蛋兑换“保温杯”吗？");
    EXPECT_EQ(eggsOf(account), 12000);
    const engine::Size okSize = ask->getOkItem()->getContentSize();
    const engine::Vec2 ok =
        ask->getOkItem()->convertToWorldSpace(engine::Vec2(okSize.width / 2, okSize.height / 2));
    h.tap(ok.x, ok.y);
    h.tap(ok.x, ok.y);  // the dialog is gone: the second press exchanges nothing more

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
