// What the goods-centre tests share: canned list answers, the screen and its tables found on the
// stage, the row menus, the pop-ups' texts and the save files the claims and event items write.
#pragma once

#include <string>
#include <vector>

#include "core/GameData.h"
#include "core/Odds.h"
#include "engine/scene/Label.h"
#include "goods/DetailLayer.h"
#include "goods/MaskMenu.h"
#include "goods/MenuItemDetailLayer.h"
#include "goods/MenuItemDetailScene.h"
#include "goods/MenuItemLayer.h"
#include "goods/MenuItemTables.h"
#include "tests/lobby/ListScreenFixture.h"

// n goods, ids 11.., every one bought with eggs except the ids given as money goods (type 1).
inline std::string shopAnswer(int n, std::vector<int> moneyIds = {}) {
    std::string s = R"({"Body":{"egg":"340","item_list":[)";
    for (int i = 0; i < n; ++i) {
        const int id = 11 + i;
        bool money = false;
        for (int m : moneyIds) money |= m == id;
        s += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(id) + R"(,"type":)" +
             (money ? "1" : "2") + R"(,"money":)" + std::to_string(money ? 6 : 0) +
             R"(,"image_url":"","name":"炸弹)" + std::to_string(i + 1) + R"(","prize":"大四喜一次"})";
    }
    return s + "]}}";
}

inline std::string mineAnswer(int n) {
    std::string s = R"({"Body":{"egg":"340","my_item_list":[)";
    for (int i = 0; i < n; ++i)
        s += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(21 + i) +
             R"(,"image_url":"","name":"我的炸弹)" + std::to_string(i + 1) + R"(","count":"2"})";
    return s + "]}}";
}

struct Grant {
    int id;
    int type;
    int coin;
    int matchId = 0;
    std::string represent = "比赛奖励";
};

inline std::string claimAnswer(const std::vector<Grant>& grants) {
    std::string s = R"({"Body":{"egg":"340","get_item_list":[)";
    for (std::size_t i = 0; i < grants.size(); ++i) {
        const Grant& g = grants[i];
        s += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(g.id) + R"(,"type":)" +
             std::to_string(g.type) + R"(,"coin":)" + std::to_string(g.coin) + R"(,"matchid":)" +
             std::to_string(g.matchId) + R"(,"image_url":"","name":"奖励)" + std::to_string(g.id) +
             R"(","represent":")" + g.represent + R"("})";
    }
    return s + "]}}";
}

class GoodsTest : public ListScreenTest {
protected:
    static constexpr float kShopTab[2] = {58, 402}, kMineTab[2] = {160, 402}, kClaimTab[2] = {262, 402};

    void TearDown() override {
        Odds::purgeOdds();
        GameData::purgeGameData();
        game = nullptr;
        ListScreenTest::TearDown();
    }

    MenuItemLayer* centre() { return findOnStage<MenuItemLayer>(); }
    engine::Node* prizeNode(int tag) { return centre()->getPrizeNode()->getChildByTag(tag); }
    engine::Node* mark(int tab) {
        return centre()->getPrizeNode()->getChildByTag(CentreTabsLayer::kMarksTag)->getChildByTag(11 + tab);
    }
    MenuItemTableViewLayer* rows(int tab) {
        return centre() ? dynamic_cast<MenuItemTableViewLayer*>(centre()->getChildByTag(101 + tab)) : nullptr;
    }
    MenuGetItemTableViewLayer* claims() {
        return centre() ? dynamic_cast<MenuGetItemTableViewLayer*>(
                              centre()->getChildByTag(MenuItemLayer::kClaimTableTag))
                        : nullptr;
    }
    engine::Node* loading() { return centre()->getChildByTag(MenuItemLayer::kLoadingTag); }

    void open(int tab) {
        show(MenuItemScene::scene(tab));
        ASSERT_NE(centre(), nullptr);
    }
    void press(const float* at) {
        h.tap(at[0], at[1]);
        deliverAnswers();
        h.frames(3);
    }
    // Taps the middle of a row of the shop or my goods and lets the menu's bar slide out.
    MaskMenuItem* openMenu(int tab, unsigned row) {
        engine::TableViewCell* cell = rows(tab) ? rows(tab)->getTableView()->cellAtIndex(row) : nullptr;
        if (!cell) return nullptr;
        const engine::Vec2 p = cell->convertToWorldSpace(engine::Vec2(140, 33));
        h.tap(p.x, p.y);
        h.frames(1);
        h.advance(MaskMenuItem::kSlideSeconds + 0.05f);
        return findOnStage<MaskMenuItem>();
    }
    // Presses a menu button and waits until the bar is back and the answer is in.
    void choose(engine::MenuItem* item) {
        tapItem(item);
        h.advance(MaskMenuItem::kSlideSeconds + 0.05f);
        deliverAnswers();
        h.frames(3);
    }
    void chooseAction(int tab, unsigned row) {
        MaskMenuItem* menu = openMenu(tab, row);
        ASSERT_NE(menu, nullptr);
        choose(menu->getActionItem());
    }
    void chooseDetail(int tab, unsigned row) {
        MaskMenuItem* menu = openMenu(tab, row);
        ASSERT_NE(menu, nullptr);
        choose(menu->getDetailItem());
    }
    // Frames until the service has seen n requests of method (its answer may be held).
    bool waitForRequests(const std::string& method, int n) {
        return framesUntil([&] { return requestCount(method) >= n; }, 1000);
    }
    engine::MenuItem* claimButton(unsigned row) {
        engine::TableViewCell* cell = claims() ? claims()->getTableView()->cellAtIndex(row) : nullptr;
        auto* menu = cell ? cell->getChildByTag(MenuGetItemTableViewLayer::kClaimTag) : nullptr;
        return menu && !menu->getChildren().empty()
                   ? dynamic_cast<engine::MenuItem*>(menu->getChildren().front())
                   : nullptr;
    }
    void claim(unsigned row) {
        tapItem(claimButton(row));
        deliverAnswers();
        h.frames(3);
    }
    // The texts of the pop-ups on the goods centre, oldest first.
    std::vector<std::string> popups() {
        std::vector<std::string> texts;
        if (!centre()) return texts;
        for (engine::Node* child : centre()->getChildren()) {
            auto* dialog = dynamic_cast<POPDialog*>(child);
            if (!dialog) continue;
            if (auto* label = findChild<engine::Label>(dialog)) texts.push_back(label->getString());
        }
        return texts;
    }
    // Presses OK on every pop-up of the goods centre (they take every touch while they are up).
    void dismissPopups() {
        std::vector<POPDialog*> dialogs;
        for (engine::Node* child : centre()->getChildren())
            if (auto* dialog = dynamic_cast<POPDialog*>(child)) dialogs.push_back(dialog);
        for (POPDialog* dialog : dialogs) {
            tapItem(dialog->getOkItem());
            h.frames(2);
        }
    }
    std::string profile(const char* mode) { return SystemData::sharedSystemData()->getUserProfile(mode); }
    int fileCoins(const std::string& name) {
        KVFile* file = KVFile::sharedKVFile(name);
        const int coins = file ? file->getCoin() : -1;
        KVFile::purgeKVFile();
        return coins;
    }
    void setFileCoins(const std::string& name, int coins) {
        ASSERT_TRUE(KVFile::change(name, [coins](KVFile& f) { f.setCoin(coins); }));
    }
    Json::Value chargeEvent() {
        Json::Value value;
        KVFile::change("charge_event", [&](KVFile& f) { value = f.getValueForKey("charge_event"); });
        return value;
    }
};
