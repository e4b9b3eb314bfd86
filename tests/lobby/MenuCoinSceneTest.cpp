// The coin shop: the mode decides the request, title, rows and charge; rows never outnumber the
// packages; answers of the wrong shape build nothing they should not.
#include <gtest/gtest.h>

#include "engine/scene/Label.h"
#include "lobby/MenuCoinScene.h"
#include "tests/lobby/ListScreenFixture.h"
#include "tests/support/Boxes.h"
#include "ui/LoadingSpinner.h"

namespace {

// Package i has id 101 + i and costs 6 * (i + 1), so the row index can be read back from a charge:
// row 1 is id 102 for 12, row 2 is id 103 for 18.
std::string packages(int n) {
    std::string s = R"({"Body":{"coin":[)";
    for (int i = 0; i < n; ++i)
        s += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(101 + i) + R"(,"money":)" +
             std::to_string(6 * (i + 1)) + R"(,"tit":"金币)" + std::to_string(i) + R"(","present":"送)" +
             std::to_string(i) + R"("})";
    return s + "]}}";
}

class MenuCoinTest : public ListScreenTest {
protected:
    // Looked up afresh on each call, because tests that loop over modes replace the scene and a
    // kept pointer would refer to the previous shop.
    MenuCoinLayer* shop() {
        engine::Node* wrapper = h.runningScene() ? h.runningScene()->getChildren().front() : nullptr;
        return wrapper ? dynamic_cast<MenuCoinLayer*>(wrapper->getChildByTag(MenuCoinScene::kLayerTag))
                       : nullptr;
    }
    // Null when the shop built no table, which is the expected result for answers without a usable
    // package.
    MenuCoinTableViewLayer* table() {
        return shop() ? dynamic_cast<MenuCoinTableViewLayer*>(shop()->getChildByTag(MenuCoinLayer::kTableTag))
                      : nullptr;
    }
    // Asks the layer for its row count the way the table view does, so the limit on rows is
    // included. The table must exist.
    unsigned rowCount() { return table()->numberOfCellsInTableView(table()->getTableView()); }
    // The order matters: the answer has to be ready and the mode set before the scene is created,
    // since the mode decides what the shop requests.
    void open(_MODETYPE mode, int packageCount, int matchId = 0) {
        answer("GetShopGoodsList", packages(packageCount));
        inMode(mode, matchId);
        show(MenuCoinScene::scene());
        ASSERT_NE(shop(), nullptr);
    }
    // The cell of row i, tapped in its middle (left of the buy button).
    void tapRow(int i) {
        engine::TableViewCell* cell = table()->getTableView()->cellAtIndex(static_cast<unsigned>(i));
        ASSERT_NE(cell, nullptr);
        // Converting from cell to world space keeps the tap on the row wherever the table has
        // placed it.
        const engine::Vec2 p = cell->convertToWorldSpace(engine::Vec2(40, 20));
        h.tap(p.x, p.y);
        deliverAnswers();
    }
};

TEST_F(MenuCoinTest, EachModeAsksForItsKindShowsItsTitleAndLogsItsEntry) {
    // The request type (1, 3, 6) and the title tag (1, 2, 3) are separate numberings and agree
    // only for the classic mode.
    struct Case {
        _MODETYPE mode;
        int type, titleTag;
        const char* event;
        const char* icon;
        const char* background;
    } cases[] = {
        {MODETYPE_CLASSIC, 1, 1, "金币商城", "item_gold_0.png", "UICoin_bg.png"},
        {MODETYPE_MATCH, 3, 2, "比赛币商城", "item_gold_m0.png", "UICoin_bg_2.png"},
        {MODETYPE_POOL, 6, 3, "彩券商城", "item_gold_s0.png", "UICoin_bg.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        open(c.mode, 2, 42);
        // Takes the newest matching request, so later passes do not read the body of an earlier
        // one.
        const Json::Value body = lastBody("GetShopGoodsList");
        EXPECT_EQ(body["type"], c.type);
        EXPECT_EQ(body["info"], baseInfo());
        EXPECT_EQ(shop()->getCoinType(), c.type);
        for (int tag = 1; tag <= 3; ++tag)
            EXPECT_EQ(shop()->getCoinNode()->getChildByTag(tag)->isVisible(), tag == c.titleTag) << tag;
        // The log is searched as one text. No event name here contains another, so an entry from
        // an earlier pass cannot satisfy a later one.
        EXPECT_NE(eventLog().find(c.event), std::string::npos);
        ASSERT_NE(table(), nullptr);
        // Called without arguments, it follows the mode that open() has just set.
        const CoinShopMode& mode = coinShopMode();
        EXPECT_EQ(std::string(mode.iconStem) + "0.png", c.icon);
        EXPECT_STREQ(mode.cellBackground, c.background);
    }
}

TEST_F(MenuCoinTest, EachBuyButtonStandsInsideItsFrameAndCoversNoText) {
    using namespace testing_support;
    // The shipped packages' longest texts.
    answer("GetShopGoodsList",
           R"({"Body":{"coin":[{"id":1,"money":2,"tit":"2200金币","present":"2元，多送10%"},)"
           R"({"id":2,"money":20,"tit":"28000金币","present":"20元，多送40%"}]}})");
    inMode(MODETYPE_CLASSIC);
    show(MenuCoinScene::scene());
    ASSERT_NE(table(), nullptr);
    for (unsigned r = 0; r < 2; ++r) {
        SCOPED_TRACE(r);
        engine::TableViewCell* c = table()->getTableView()->cellAtIndex(r);
        ASSERT_NE(c, nullptr);
        engine::Node* menu = c->getChildByTag(MenuCoinTableViewLayer::kBuyMenuTag);
        ASSERT_TRUE(menu && !menu->getChildren().empty());
        // Button, frame and texts hang under different parents, so their boxes are compared in
        // world space.
        const engine::Rect button = worldBox(menu->getChildren().front());
        const engine::Rect frame = worldBox(c->getChildByTag(MenuCoinTableViewLayer::kBackgroundTag));
        EXPECT_TRUE(insideOf(button, frame, kFrameRim)) << describe(button) << " in " << describe(frame);
        for (int tag : {MenuCoinTableViewLayer::kTitleTag, MenuCoinTableViewLayer::kPresentTag}) {
            const engine::Rect text = worldBox(c->getChildByTag(tag));
            EXPECT_FALSE(overlap(button, text))
                << tag << ": " << describe(text) << " under " << describe(button);
        }
    }
}

TEST_F(MenuCoinTest, RowsAreThePackagesUpToTheShopsRowCount) {
    // The row count is the smaller of the package count and the shop's limit: 9 classic packages
    // give 7 rows and 5 pool packages give 3, while 2 and 1 are shown in full.
    struct Case {
        _MODETYPE mode;
        int packages;
        unsigned rows;
    } cases[] = {
        {MODETYPE_CLASSIC, 2, 2}, {MODETYPE_CLASSIC, 9, 7}, {MODETYPE_POOL, 5, 3}, {MODETYPE_POOL, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " with " << c.packages);
        open(c.mode, c.packages);
        ASSERT_NE(table(), nullptr);
        // The limit applies to the rows alone; the layer keeps the complete list.
        EXPECT_EQ(shop()->packages().size(), static_cast<std::size_t>(c.packages));
        EXPECT_EQ(rowCount(), c.rows);
    }
}

TEST_F(MenuCoinTest, BuyingPastTheListChargesNothing) {
    open(MODETYPE_CLASSIC, 2);
    // With two packages the valid indexes are 0 and 1, so 2 and -1 are the nearest wrong ones on
    // either side. The handler is called directly because no row exists to tap for them.
    table()->onBuyClicked(2);
    table()->onBuyClicked(-1);
    deliverAnswers();
    EXPECT_EQ(requestCount("SandboxCharge"), 0);
}

TEST_F(MenuCoinTest, ChargeCarriesPackageKindMatchAndMoney) {
    struct Case {
        _MODETYPE mode;
        int matchId;
        // The charge numbers its kinds 1, 2, 3, unlike the 1, 3, 6 of the list request. All fields
        // travel as strings, and match_id is "0" outside the match mode.
        const char *kind, *match, *event;
    } cases[] = {{MODETYPE_CLASSIC, 0, "1", "0", "购买金币"},
                 {MODETYPE_MATCH, 4242, "2", "4242", "购买比赛币"},
                 {MODETYPE_POOL, 0, "3", "0", "购买彩券"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        open(c.mode, 3, c.matchId);
        tapRow(1);
        const Json::Value charge = lastBody("SandboxCharge");
        EXPECT_EQ(charge["id"], "102");
        EXPECT_EQ(charge["kind"], c.kind);
        EXPECT_EQ(charge["match_id"], c.match);
        EXPECT_EQ(charge["money"], "12");
        EXPECT_NE(eventLog().find(c.event), std::string::npos);
    }
}

TEST_F(MenuCoinTest, TheCoinShopShowsTheBalanceAndAPurchasesNewOneAtOnce) {
    // The new balance of 2200 comes from this answer and cannot be derived from the tapped
    // package, whose price is 12.
    answer("SandboxCharge", R"({"Body":{"result":1,"kind":1,"coin":2200}})");
    open(MODETYPE_CLASSIC, 3);
    // A shop without a balance line yields "none", which keeps a missing label apart from one with
    // empty text.
    auto balance = [&] {
        auto* label = dynamic_cast<engine::Label*>(shop()->getChildByTag(MenuCoinLayer::kBalanceTag));
        return label ? label->getString() : std::string("none");
    };
    EXPECT_EQ(balance(), "当前金币：0");
    // The rows' frames sit in the middle of the 320-unit screen.
    engine::Node* frame =
        table()->getTableView()->cellAtIndex(0)->getChildByTag(MenuCoinTableViewLayer::kBackgroundTag);
    ASSERT_NE(frame, nullptr);
    const engine::Size size = frame->getContentSize();
    const float left = frame->convertToWorldSpace({0, 0}).x,
                right = frame->convertToWorldSpace({size.width, 0}).x;
    // Equal margins: the gap left of the frame matches the one between its right edge and 320,
    // within half a unit.
    EXPECT_NEAR(left, 320 - right, 0.5f);
    tapRow(1);
    deliverAnswers();
    EXPECT_EQ(balance(), "当前金币：2200") << "before the table is seen again";
    // The other shops sell what the service keeps: no coin line.
    open(MODETYPE_POOL, 3);
    EXPECT_EQ(balance(), "none");
}

TEST_F(MenuCoinTest, BuyButtonAndCellTapBuyTheSamePackageOnce) {
    open(MODETYPE_CLASSIC, 3);
    tapRow(2);
    EXPECT_EQ(requestCount("SandboxCharge"), 1);
    engine::Node* menu =
        table()->getTableView()->cellAtIndex(2)->getChildByTag(MenuCoinTableViewLayer::kBuyMenuTag);
    ASSERT_NE(menu, nullptr);
    // The buy item carries its row index as its tag, hence 2 for the third row.
    tapItem(dynamic_cast<engine::MenuItem*>(menu->getChildByTag(2)));
    deliverAnswers();
    // One request more than after the row tap: a press on the button must not also count as a tap
    // on the cell beneath it.
    EXPECT_EQ(requestCount("SandboxCharge"), 2);
    EXPECT_EQ(lastBody("SandboxCharge")["id"], "103");
}

TEST_F(MenuCoinTest, WrongShapesBuildNoRowsOrPlaceholders) {
    // The first five answers hold no package list where it is expected. The last one skips the
    // three entries that are not objects and keeps the fourth, whose fields all have the wrong
    // type: the numbers become 0 and the texts become placeholders.
    struct Case {
        const char* answer;
        std::size_t packages;
    } cases[] = {
        {R"({"Body":{"coin":{"id":1}}})", 0},
        {R"({"Body":{"coin":"many"}})", 0},
        {R"({"Body":[1,2]})", 0},
        {R"({"coin":[{"id":1}]})", 0},
        {"not json", 0},
        {R"({"Body":{"coin":[1,"a",null,{"id":"7","money":2.5,"tit":5,"present":[]}]}})", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        answer("GetShopGoodsList", c.answer);
        inMode(MODETYPE_CLASSIC);
        show(MenuCoinScene::scene());
        ASSERT_NE(shop(), nullptr);
        ASSERT_EQ(shop()->packages().size(), c.packages);
        EXPECT_EQ(table() != nullptr, c.packages > 0);
        // No package means no table, so there is no cell to look into.
        if (c.packages == 0) continue;
        EXPECT_EQ(shop()->packages()[0].id, 0);
        EXPECT_EQ(shop()->packages()[0].money, 0);
        engine::TableViewCell* cell = table()->getTableView()->cellAtIndex(0);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(
            dynamic_cast<engine::Label*>(cell->getChildByTag(MenuCoinTableViewLayer::kTitleTag))->getString(),
            "Tit Name NULL!!");
        EXPECT_EQ(dynamic_cast<engine::Label*>(cell->getChildByTag(MenuCoinTableViewLayer::kPresentTag))
                      ->getString(),
                  "Present Name NULL!!");
    }
}

TEST_F(MenuCoinTest, FailedDownloadShowsTheNetworkPopupAndNoTable) {
    // The body is valid JSON, so it is the 503 status that has to trigger the popup.
    answer("GetShopGoodsList", "{}", 503);
    inMode(MODETYPE_CLASSIC);
    show(MenuCoinScene::scene());
    ASSERT_NE(shop(), nullptr);
    EXPECT_EQ(table(), nullptr);
    POPDialog* dialog = findChild<POPDialog>(shop());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getPOPPos(), ePopPosDefault);
    EXPECT_TRUE(h.hasLog("download error! error code = 503"));
    EXPECT_FALSE(shop()->getChildByTag(ServiceScreen::kLoadingTag)->isVisible());
}

TEST_F(MenuCoinTest, BackTwiceQuicklyPopsOnce) {
    answer("GetShopGoodsList", packages(1));
    inMode(MODETYPE_CLASSIC);
    // An empty scene goes underneath so that the shop is pushed as the second one and popping it
    // has somewhere to return.
    h.runScene(engine::Scene::create());
    ASSERT_TRUE(Router::pushNamedScene("coin shop"));
    settledScene();
    ASSERT_EQ(h.director().getSceneCount(), 2u);
    // Both keys arrive before another frame runs, while the first pop is still under way; the
    // second must be ignored so that the scene below stays.
    h.director().dispatchBackKey();
    h.director().dispatchBackKey();
    settledScene();
    EXPECT_EQ(h.director().getSceneCount(), 1u);
}

}  // namespace
