// The goods centre against the real service in-process on loopback: buying with too few eggs and using
// goods no longer owned are refused and change nothing, a grant pays once however often and however
// concurrently it is claimed, and what the device credits matches what the service let go.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <vector>

#include "engine/scene/Label.h"
#include "goods/MaskMenu.h"
#include "goods/MenuItemLayer.h"
#include "goods/MenuItemTables.h"
#include "tests/goods/CentreServiceFixture.h"
#include "ui/POPDialog.h"

namespace {

// The tests tap their way through the goods centre while a service runs in the same process, then
// compare three places that have to agree: the pop-up on the screen, the device's save files and
// the rows in the service's store. Goods and grants are put straight into the store inside write
// transactions, so the screen learns of them only when it next fetches a list. The usual order is
// to seed the store, open a tab and act on a row. A pop-up has to be dismissed before the next
// act, because act takes a visible pop-up as the sign that its answer has arrived.
class GoodsServiceTest : public CentreServiceTest {
protected:
    // Searches depth first and tests the node itself before its children, so the outermost match
    // wins. A null node gives null, which lets callers pass on the result of another search.
    template <class T>
    static T* findIn(engine::Node* node) {
        if (!node) return nullptr;
        if (auto* typed = dynamic_cast<T*>(node)) return typed;
        for (engine::Node* child : node->getChildren())
            if (T* found = findIn<T>(child)) return found;
        return nullptr;
    }
    // Null while the running scene holds no goods centre, so open checks it before asking whether
    // the tab is shown.
    MenuItemLayer* centre() { return findIn<MenuItemLayer>(h.runningScene()); }
    engine::Node* table(int tab) { return centre()->getChildByTag(MenuItemLayer::kShopTableTag + tab); }
    // Opens the centre on tab and waits for its list (or its empty label).
    void open(int tab) {
        h.runScene(MenuItemScene::scene(tab));
        ASSERT_TRUE(until([&] { return centre() && shown(tab); }));
    }
    // A tab counts as settled when no action is in flight and it has either its table or its empty
    // label. Either one will do, so a test that needs rows has to ask for the table itself.
    bool shown(int tab) {
        return !centre()->isActionInFlight() &&
               (table(tab) || centre()->getChildByTag(MenuItemLayer::kEmptyLabelTag + tab));
    }
    void tapCentreOf(engine::Node* item) {
        const engine::Size size = item->getContentSize();
        const engine::Vec2 p = item->convertToWorldSpace(engine::Vec2(size.width / 2, size.height / 2));
        h.tap(p.x, p.y);
    }
    // The row of the goods on tab's list, its menu's action button pressed, and the answer shown.
    void act(int tab, int goodsId) {
        // The position in the fetched list is also the index of the table's cell, so the goods are
        // looked up by id here and tapped by row below.
        const std::vector<_ItemList>& rows =
            tab == ITEM_SHOP ? centre()->goodsList() : centre()->myGoodsList();
        unsigned row = 0;
        while (row < rows.size() && rows[row].id != goodsId) ++row;
        // An id that is not in the list leaves row equal to the size, and the test stops here
        // before a cell is asked for.
        ASSERT_LT(row, rows.size());
        auto* list = dynamic_cast<MenuItemTableViewLayer*>(table(tab));
        ASSERT_NE(list, nullptr);
        engine::TableViewCell* cell = list->getTableView()->cellAtIndex(row);
        ASSERT_NE(cell, nullptr);
        const engine::Vec2 p = cell->convertToWorldSpace(engine::Vec2(140, 33));
        h.tap(p.x, p.y);
        h.advance(0.3f);
        MaskMenuItem* menu = findIn<MaskMenuItem>(list);
        ASSERT_NE(menu, nullptr);
        tapCentreOf(menu->getActionItem());
        h.advance(0.3f);
        // Waits for both the pop-up and the list that is fetched after the action. A pop-up left
        // over from an earlier action would satisfy the first half at once.
        ASSERT_TRUE(until([&] { return popup() != "" && shown(tab); }));
    }
    // Gives the text of the first pop-up among the centre's children, or an empty string when
    // there is none, so it can be polled.
    std::string popup() {
        for (engine::Node* child : centre()->getChildren())
            if (auto* dialog = dynamic_cast<POPDialog*>(child))
                if (auto* label = findIn<engine::Label>(dialog)) return label->getString();
        return "";
    }
    void dismiss() {
        for (engine::Node* child : centre()->getChildren())
            if (auto* dialog = dynamic_cast<POPDialog*>(child)) {
                tapCentreOf(dialog->getOkItem());
                // The tap can change the children being walked, so the loop ends after one pop-up.
                break;
            }
        h.frames(2);
    }
    void setOwned(int64_t account, int goodsId, int64_t count) {
        store.write([&](service::StoreTx& tx) { tx.saveOwnedGoods(account, goodsId, count); });
    }
    int64_t owned(int64_t account, int goodsId) {
        // Stays -1 if the read never runs, which tells that apart from owning 0.
        int64_t n = -1;
        store.read([&](service::StoreTx& tx) { n = tx.ownedGoods(account, goodsId); });
        return n;
    }
    // Adds a grant and returns the id the store gave it, found by its source among the open
    // grants. The source is made of type and amount, for example test:3:500, so two grants of one
    // account in one test need to differ in one of these. The result is 0 when no open grant
    // matches.
    int64_t grant(int64_t account, int type, int64_t amount, int64_t matchId = 0) {
        service::Grant g;
        g.accountId = account;
        g.source = "test:" + std::to_string(type) + ":" + std::to_string(amount);
        g.name = "奖励";
        g.amount = amount;
        g.type = type;
        g.matchId = matchId;
        g.represent = "测试奖励";
        int64_t id = 0;
        store.write([&](service::StoreTx& tx) {
            tx.addGrant(g);
            for (const service::Grant& open : tx.openGrants(account, 1000))
                if (open.source == g.source) id = open.id;
        });
        return id;
    }
    // Builds the body of a claim as the screen sends it, for claims that go around the screen.
    std::string claimBody(int64_t grantId) {
        Json::Value body;
        Json::Reader().parse(side->getBaseInfo(), body);
        body["id"] = static_cast<Json::Int64>(grantId);
        body["status"] = 0;
        return ServiceClient::write(body);
    }
    int fileCoins(const std::string& name) {
        KVFile* file = KVFile::sharedKVFile(name);
        const int coins = file ? file->getCoin() : -1;
        KVFile::purgeKVFile();
        return coins;
    }
    Json::Value chargeEvent() {
        Json::Value value;
        KVFile::change("charge_event", [&](KVFile& f) { value = f.getValueForKey("charge_event"); });
        return value;
    }
    std::string eggLabel() {
        return dynamic_cast<engine::Label*>(centre()->getPrizeNode()->getChildByTag(CentreTabsLayer::kEggTag))
            ->getString();
    }
};

TEST_F(GoodsServiceTest, BuyingWithTooFewEggsIsRefusedAndTakesNothing) {
    const int64_t account = accountWithEggs(2999);
    open(ITEM_SHOP);
    act(ITEM_SHOP, 2001);  // 3000 eggs
    EXPECT_EQ(popup(), "彩蛋不足，无法购买") << "the service's reason";
    EXPECT_EQ(eggsOf(account), 2999);
    EXPECT_EQ(owned(account, 2001), 0);
    dismiss();
    // Only the store changes here. The screen still shows 2999 eggs, so the purchase below
    // succeeds only if the service decides by its own balance: 3500 - 3000 leaves 500.
    store.write([&](service::StoreTx& tx) {
        service::Account a = *tx.accountById(account);
        a.eggs = 3500;
        tx.saveAccount(a);
    });
    act(ITEM_SHOP, 2001);
    EXPECT_EQ(popup(), "购买成功！");
    EXPECT_EQ(eggsOf(account), 500);
    EXPECT_EQ(owned(account, 2001), 1);
    // The shop fetched again shows what is left.
    EXPECT_EQ(eggLabel(), "500");
}

TEST_F(GoodsServiceTest, UsingGoodsNoLongerOwnedIsRefusedAndCountsNothing) {
    const int64_t account = accountWithEggs(0);
    setOwned(account, 2003, 1);
    open(ITEM_SHOP);
    centre()->onMyPrizeClicked(nullptr);
    ASSERT_TRUE(until([&] { return shown(ITEM_MINE); }));
    ASSERT_EQ(centre()->myGoodsList().size(), 1u);
    // Used up elsewhere while the list was shown.
    setOwned(account, 2003, 0);
    act(ITEM_MINE, 2003);
    EXPECT_EQ(popup(), "无法使用道具！");
    EXPECT_TRUE(chargeEvent().isNull());
    EXPECT_NE(centre()->getChildByTag(MenuItemLayer::kEmptyLabelTag + ITEM_MINE), nullptr);

    dismiss();
    setOwned(account, 2003, 1);
    centre()->onMyPrizeClicked(nullptr);
    // Waits for the table, since shown would also accept the empty label left by the refused use.
    ASSERT_TRUE(until([&] { return table(ITEM_MINE) != nullptr; }));
    act(ITEM_MINE, 2003);
    EXPECT_EQ(popup(), "使用成功！");
    EXPECT_EQ(owned(account, 2003), 0);
    // Event item 3 (the big four) is pending once.
    Json::Value counters(Json::arrayValue);
    for (int i = 0; i < 11; ++i) counters.append(i == 2 ? 1 : 0);
    EXPECT_EQ(chargeEvent(), counters);
}

TEST_F(GoodsServiceTest, AGrantClaimedTwicePaysOnce) {
    const int64_t account = accountWithEggs(0);
    const int64_t id = grant(account, 3, 500, 12);
    const std::string file = SystemData::sharedSystemData()->getUserProfile("match") + "12";
    open(ITEM_CLAIM);
    auto* list = dynamic_cast<MenuGetItemTableViewLayer*>(table(ITEM_CLAIM));
    ASSERT_NE(list, nullptr);
    engine::Node* menu =
        list->getTableView()->cellAtIndex(0)->getChildByTag(MenuGetItemTableViewLayer::kClaimTag);
    ASSERT_NE(menu, nullptr);
    tapCentreOf(menu->getChildren().front());
    ASSERT_TRUE(until([&] { return popup() != "" && shown(ITEM_CLAIM); }));
    EXPECT_EQ(popup(), "领取成功！比赛币已加入您的账号!");
    EXPECT_EQ(fileCoins(file), 500);
    // Not listed again, and a second claim of it is refused.
    EXPECT_NE(centre()->getChildByTag(MenuItemLayer::kEmptyLabelTag + ITEM_CLAIM), nullptr);
    // Asks the service directly, because the screen no longer lists the grant. A refusal is still
    // status 200, with result 0.
    const service::Reply again = game.handle("EditGoodsStutas", claimBody(id));
    ASSERT_EQ(again.status, 200);
    EXPECT_EQ(again.body["result"], 0);
    centre()->GetItem(static_cast<int>(id));  // no longer in the list: nothing is sent
    h.frames(5);
    EXPECT_EQ(fileCoins(file), 500);
}

TEST_F(GoodsServiceTest, SixteenConcurrentClaimsOfOneGrantPayOnce) {
    const int64_t account = accountWithEggs(100);
    const int64_t id = grant(account, 2, 300);
    const std::string body = claimBody(id);
    // Every thread ends in exactly one of these counters, so they add up to 16. A failed
    // connection or an unreadable answer lands in other and cannot pass for a refusal.
    std::atomic<int> paid{0}, refused{0}, other{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 16; ++i) {
        clients.emplace_back([&] {
            httplib::Client client("127.0.0.1", port);
            const auto res =
                client.Post("/TestService.svc/EditGoodsStutas", body, "application/json; charset=utf-8");
            Json::Value answer;
            if (!res || res->status != 200 || !Json::Reader().parse(res->body, answer)) {
                ++other;
                return;
            }
            const int result = answer["Body"]["result"].asInt();
            ++(result == 1 ? paid : refused);
        });
    }
    for (std::thread& t : clients) t.join();
    EXPECT_EQ(paid.load(), 1);
    EXPECT_EQ(refused.load(), 15);
    EXPECT_EQ(other.load(), 0);
    // 100 + 300 once; a second payment would make it 700.
    EXPECT_EQ(eggsOf(account), 400);
}

}  // namespace
