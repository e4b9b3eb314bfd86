// The goods centre against canned service answers on loopback: the tabs and their lists, the row
// menus, buying, using and claiming with their pop-ups and reloads, the credits a claim writes and the
// event counters a use writes, and the answers that must change nothing.
#include <gtest/gtest.h>

#include "app/VisibleRect.h"
#include "engine/scene/Sprite.h"
#include "tests/goods/GoodsFixture.h"
#include "tests/support/Boxes.h"

namespace {

// Each test names the canned answer for a service method, opens the goods centre and drives it by
// taps or by calling its handlers, then checks the requests sent, the nodes on the stage and the
// save files. Canned answers have to be set before the request they serve, and setting one again
// replaces it for later fetches, which is how a list changes between opening and reload. Tests
// that loop over cases build a new scene in each pass and clear the request log where they count
// requests. Coin files are set again as well, since a claim adds to what is already there. Holding
// a method keeps its answer back, so the state between request and answer can be examined.
class MenuItemSceneTest : public GoodsTest {};

// Opening on the shop leaves its title at rest, while opening on the claims slides the titles
// across. Both ways fetch only the list of the tab asked for.
TEST_F(MenuItemSceneTest, TheStartingTabDecidesTheFirstListAndTheSlide) {
    struct Case {
        int tab;
        const char* method;
        bool slides;
    } cases[] = {{0, "GetGoodsList", false}, {2, "GetClaimGoodsList", true}};
    answer("GetGoodsList", shopAnswer(2));
    answer("GetClaimGoodsList", claimAnswer({{31, 1, 500}}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        requests.clear();
        h.runScene(MenuItemScene::scene(c.tab));
        h.frames(1);
        ASSERT_NE(centre(), nullptr);
        // The resting places are read from the layer, so the checks compare directions of movement
        // and not fixed coordinates.
        const engine::Vec2 rest2 = centre()->getPrizePos(), rest4 = centre()->getMorePos();
        // Stops partway through the slide; the further 0.4 s below lets it finish before the final
        // state is checked.
        h.advance(0.3f);
        if (c.slides) {
            // The shop's title leaves to the left, the claims' title comes in from the right.
            EXPECT_LT(prizeNode(2)->getPositionX(), rest2.x);
            EXPECT_GT(prizeNode(4)->getPositionX(), rest4.x);
        } else {
            EXPECT_EQ(prizeNode(2)->getPosition(), rest2);
        }
        deliverAnswers();
        h.advance(0.4f);
        EXPECT_EQ(requestCount(c.method), 1);
        // The total is checked too, so starting on the claims must not fetch the shop first.
        EXPECT_EQ(static_cast<int>(requests.size()), 1);
        EXPECT_EQ(lastBody(c.method), ServiceAnswer::parse(side->getBaseInfo()));
        EXPECT_EQ(centre()->getLightIndex(), c.tab);
        EXPECT_EQ(prizeNode(4)->isVisible(), c.slides);
        EXPECT_EQ(prizeNode(7)->isVisible(), c.slides);  // the claims' lit bar
        EXPECT_EQ(mark(2)->isVisible(), !c.slides);
        EXPECT_NE(centre()->getChildByTag(101 + c.tab), nullptr);
        EXPECT_EQ(dynamic_cast<engine::Label*>(prizeNode(8))->getString(), "340");
    }
}

// The tab already lit fetches again as well. The shop is asked for at opening, by the press on its
// own tab and on the return from my goods, which makes three requests.
TEST_F(MenuItemSceneTest, EveryOpeningOfATabFetchesItsListAgain) {
    answer("GetGoodsList", shopAnswer(2));
    answer("GetMyGoodsList", mineAnswer(1));
    open(0);
    press(kShopTab);
    EXPECT_EQ(requestCount("GetGoodsList"), 2);
    press(kMineTab);
    ASSERT_NE(rows(1), nullptr);
    // Leaving a tab removes its table and empties its list, so nothing of the shop can be acted on
    // from my goods.
    EXPECT_EQ(rows(0), nullptr);
    EXPECT_EQ(centre()->goodsList().size(), 0u);
    ASSERT_EQ(centre()->myGoodsList().size(), 1u);
    EXPECT_EQ(centre()->myGoodsList()[0].prize, "2");  // the count owned
    press(kShopTab);
    EXPECT_EQ(requestCount("GetGoodsList"), 3);
    EXPECT_EQ(requestCount("GetMyGoodsList"), 1);
    ASSERT_NE(rows(0), nullptr);
    // Still two rows after three fetches of two goods: each answer replaces the list and does not
    // add to it.
    EXPECT_EQ(rows(0)->getTableViewSize(), 2);
}

// The three answers are empty in different ways: an empty array, no list at all, and an object
// where the array belongs. Each has to end in the tab's label and no table.
TEST_F(MenuItemSceneTest, EmptyListsShowTheirCentredLabels) {
    struct Case {
        int tab;
        const char* method;
        const char* answer;
        const char* text;
    } cases[] = {
        {0, "GetGoodsList", R"({"Body":{"item_list":[]}})",
         "物品商城即将开放。会有更多有趣好玩的道具哦，敬请期待！"},
        {1, "GetMyGoodsList", R"({"Body":{}})",
         "您还没有物品，您可以到【物品领取】中领取或者在【物品商城】购买物品!"},
        {2, "GetClaimGoodsList", R"({"Body":{"get_item_list":{"id":1}}})", "您无物品可以领取！"},
    };
    // The shop first opens with one row, so the first case also proves that a table gives way to
    // the label.
    answer("GetGoodsList", shopAnswer(1));
    open(0);
    const float* tabs[] = {kShopTab, kMineTab, kClaimTab};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        answer(c.method, c.answer);
        press(tabs[c.tab]);
        h.advance(0.7f);
        auto* none =
            dynamic_cast<engine::Label*>(centre()->getChildByTag(MenuItemLayer::kEmptyLabelTag + c.tab));
        ASSERT_NE(none, nullptr);
        EXPECT_EQ(none->getString(), c.text);
        EXPECT_EQ(none->getPosition(), engine::Vec2(160, 240));
        EXPECT_EQ(none->getDimensions().width, 200);
        EXPECT_EQ(none->getColor(), (engine::Color3B{0, 115, 255}));
        EXPECT_EQ(centre()->getChildByTag(101 + c.tab), nullptr);
        // Only the shown tab's label is there.
        for (int other = 0; other < 3; ++other)
            EXPECT_EQ(centre()->getChildByTag(MenuItemLayer::kEmptyLabelTag + other) != nullptr,
                      other == c.tab);
    }
}

// The action button buys in the shop and uses in my goods, and each tab places its buttons 10
// points apart from the other's.
TEST_F(MenuItemSceneTest, TheRowMenuHasItsButtonsWhereItsTabPutsThem) {
    answer("GetGoodsList", shopAnswer(2));
    answer("GetMyGoodsList", mineAnswer(2));
    struct Case {
        int tab;
        float detailX, actionX;
    } cases[] = {{0, 20, 200}, {1, 30, 210}};
    open(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        if (c.tab == 1) press(kMineTab);
        MaskMenuItem* menu = openMenu(c.tab, 1);
        ASSERT_NE(menu, nullptr);
        // The menu carries the id of the goods and not the row: row 1 is id 12 in the shop (11 +
        // 1) and 22 in my goods (21 + 1).
        EXPECT_EQ(menu->getIndex(), c.tab == 0 ? 12 : 22);
        EXPECT_EQ(menu->getDetailItem()->getPositionX(), c.detailX);
        EXPECT_EQ(menu->getActionItem()->getPositionX(), c.actionX);
        EXPECT_TRUE(menu->getActionItem()->isEnabled());
        // A touch outside the buttons closes it without an action.
        h.tap(160, 20);
        h.advance(0.3f);
        deliverAnswers();
        EXPECT_EQ(findOnStage<MaskMenuItem>(), nullptr);
        // One sum covers both tabs, as neither action may have been sent by closing the menu.
        EXPECT_EQ(requestCount("BuyGoods") + requestCount("UseStage"), 0);
    }
}

// Compares boxes in world coordinates, since the buttons and the bar's frame have different
// parents and their own positions cannot be compared directly.
TEST_F(MenuItemSceneTest, TheRowMenusButtonsStandInsideTheirBarBelowTheRow) {
    using namespace testing_support;
    answer("GetGoodsList", shopAnswer(2));
    answer("GetMyGoodsList", mineAnswer(2));
    open(0);
    for (int tab : {0, 1}) {
        SCOPED_TRACE(tab);
        if (tab == 1) press(kMineTab);
        MaskMenuItem* menu = openMenu(tab, 1);
        ASSERT_NE(menu, nullptr);
        engine::Node* bar = menu->getChildByTag(MaskMenuItem::kBarTag);
        ASSERT_NE(bar, nullptr);
        engine::Sprite* frame = findChild<engine::Sprite>(bar);
        ASSERT_NE(frame, nullptr);
        const engine::Rect barBox = worldBox(frame);
        for (engine::MenuItem* item : {menu->getDetailItem(), menu->getActionItem()}) {
            const engine::Rect box = worldBox(item);
            EXPECT_TRUE(insideOf(box, barBox, kFrameRim)) << describe(box) << " in " << describe(barBox);
            // The upper edge of a button may touch the menu's height but not pass it, otherwise it
            // would cover the row shown above the bar.
            EXPECT_LE(box.getMaxY(), menu->getPosY()) << "under the row's copy";
        }
        // Closes the menu so that the next pass can reach the tabs and open its own.
        h.tap(160, 20);
        h.advance(0.3f);
        ASSERT_EQ(findOnStage<MaskMenuItem>(), nullptr);
    }
}

// Only result 1 is a success, and its content is not shown. A refusal shows the service's content
// if there is some and a fixed text otherwise. Without a result the content is ignored, as the
// fourth case shows with its question mark, and text that is not JSON ends the same way.
TEST_F(MenuItemSceneTest, BuyingAnnouncesTheAnswerAndFetchesTheShopAgain) {
    struct Case {
        const char* answer;
        const char* popup;
    } cases[] = {
        {R"({"Body":{"result":1,"content":"ok"}})", "购买成功！"},
        {R"({"Body":{"result":0,"content":"彩蛋不足"}})", "彩蛋不足"},
        {R"({"Body":{"result":0}})", "购买失败！"},
        {R"({"Body":{"content":"?"}})", "购买失败！"},
        {"not json", "购买失败！"},
    };
    answer("GetGoodsList", shopAnswer(3));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        answer("BuyGoods", c.answer);
        requests.clear();
        open(0);
        // Row 2 holds id 13, which the body below has to carry.
        chooseAction(0, 2);
        EXPECT_EQ(requestCount("BuyGoods"), 1);
        const Json::Value body = lastBody("BuyGoods");
        EXPECT_EQ(body["id"], 13);
        EXPECT_EQ(body["info"], baseInfo());
        EXPECT_EQ(popups(), std::vector<std::string>{c.popup});
        // One fetch at opening and one after the purchase. The refused purchases reload too, so
        // the eggs and rows shown come from the service either way.
        EXPECT_EQ(requestCount("GetGoodsList"), 2);
        ASSERT_NE(rows(0), nullptr);
        // The list is locked during the purchase, so every outcome has to release it along with
        // the loading sign and the download status.
        EXPECT_FALSE(rows(0)->isLocked());
        EXPECT_FALSE(loading()->isVisible());
        EXPECT_EQ(centre()->getDownloadStatus(), DOWNLOAD_RECEIVED);
    }
}

// Goods of type 1 are paid for with money, so the charge goes to the platform side with the id of
// the goods as its package.
TEST_F(MenuItemSceneTest, MoneyGoodsGoToTheJavaSideAndNothingToTheService) {
    answer("GetGoodsList", shopAnswer(2, {12}));
    open(0);
    chooseAction(0, 1);
    h.frames(5);
    EXPECT_EQ(requestCount("BuyGoods"), 0);
    EXPECT_TRUE(h.hasLog("desktop: sandbox charge of package 12, kind 4"));
    EXPECT_TRUE(popups().empty());
    EXPECT_FALSE(loading()->isVisible());
    // Only the fetch at opening. No answer from the service will follow a charge, so the list has
    // to be usable again without a reload.
    EXPECT_EQ(requestCount("GetGoodsList"), 1);
    ASSERT_NE(rows(0), nullptr);
    EXPECT_TRUE(rows(0)->isVisible());
    EXPECT_FALSE(rows(0)->isLocked());
}

// Each action looks the id up in its own list before it sends anything. Id 31 is a grant, so the
// claims know it but the shop and my goods do not.
TEST_F(MenuItemSceneTest, AnIdNotInTheListSendsNothing) {
    answer("GetGoodsList", shopAnswer(1));
    answer("GetClaimGoodsList", claimAnswer({{31, 1, 500}}));
    open(2);
    centre()->GetItem(99);
    centre()->UseItem(31);  // a grant id is no goods of mine
    centre()->BuyItem(31);
    deliverAnswers();
    EXPECT_EQ(requestCount("EditGoodsStutas") + requestCount("UseStage") + requestCount("BuyGoods"), 0);
    // An action given up this early must not leave the centre marked as busy, because that state
    // blocks further actions.
    EXPECT_FALSE(centre()->isActionInFlight());
    EXPECT_TRUE(h.hasLog("grant 99 is not in the claim list"));
}

// What a claim of each kind credits, and where, with no play table beneath.
TEST_F(MenuItemSceneTest, AClaimCreditsItsKindOnceAndSaysWhatCame) {
    struct Case {
        Grant grant;
        // Eggs and goods stay with the service, so those two cases expect no change in any file.
        std::string file;  // "" when nothing is credited on the device
        const char* popup;
    } cases[] = {
        {{31, 1, 500}, profile("classic"), "领取成功！金币已加入您的账号!"},
        {{32, 2, 40}, "", "领取成功！彩蛋已加入您的账号!"},
        {{33, 3, 700, 12}, profile("match") + "12", "领取成功！比赛币已加入您的账号!"},
        {{34, 6, 90}, profile("pool"), "领取成功！彩劵已加入您的账号!"},
        {{35, 5, 1}, "", "领取成功，可在[我的物品]中查看或使用道具!"},
    };
    // All three files are checked in every case, so a credit written to the wrong one is noticed
    // as well as one that is absent.
    const std::string files[] = {profile("classic"), profile("match") + "12", profile("pool")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grant.id);
        for (const std::string& f : files) setFileCoins(f, 100);
        // The grant stands in the second row behind one of 5 coins. A credit taken from the first
        // row would give 105 in the classic file and not 600.
        answer("GetClaimGoodsList", claimAnswer({{30, 1, 5}, c.grant}));
        answer("EditGoodsStutas", R"({"Body":{"result":1,"content":"ok"}})");
        requests.clear();
        open(2);
        // Set after opening, so only the reload that follows the claim sees the shorter list.
        answer("GetClaimGoodsList", claimAnswer({{30, 1, 5}}));
        claim(1);
        const Json::Value body = lastBody("EditGoodsStutas");
        EXPECT_EQ(body["id"], c.grant.id);
        EXPECT_EQ(body["status"], 0);
        EXPECT_EQ(body["info"], baseInfo());
        EXPECT_EQ(popups(), std::vector<std::string>{c.popup});
        for (const std::string& f : files)
            EXPECT_EQ(fileCoins(f), f == c.file ? 100 + c.grant.coin : 100) << f;
        // Fetched again: the claimed grant is gone from the list.
        EXPECT_EQ(requestCount("GetClaimGoodsList"), 2);
        EXPECT_EQ(centre()->claimList().size(), 1u);
        // Nothing is left to credit a second time.
        centre()->setDownloadItem(1);
        centre()->getitemhandler();
        for (const std::string& f : files)
            EXPECT_EQ(fileCoins(f), f == c.file ? 100 + c.grant.coin : 100) << f;
    }
}

// The service accepts each claim, so a success is announced, but a row whose fields cannot be used
// credits 0. A coin sent as text, a negative one and an absent one all leave the file at 100. A
// type sent as text matches no kind of coin and gets the message for goods.
TEST_F(MenuItemSceneTest, ClaimRowsOfTheWrongShapeCreditNothing) {
    const std::string classic = profile("classic");
    struct Case {
        const char* row;
        const char* popup;
    } cases[] = {
        {R"({"id":31,"type":1,"coin":"500"})", "领取成功！金币已加入您的账号!"},
        {R"({"id":31,"type":"1","coin":500})", "领取成功，可在[我的物品]中查看或使用道具!"},
        {R"({"id":31,"type":1,"coin":-500})", "领取成功！金币已加入您的账号!"},
        {R"({"id":31,"type":1})", "领取成功！金币已加入您的账号!"},
    };
    answer("EditGoodsStutas", R"({"Body":{"result":1}})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        setFileCoins(classic, 100);
        answer("GetClaimGoodsList", std::string(R"({"Body":{"get_item_list":[)") + c.row + "]}}");
        open(2);
        claim(0);
        EXPECT_EQ(popups(), std::vector<std::string>{c.popup});
        EXPECT_EQ(fileCoins(classic), 100);
    }
}

// The grant is 500 coins for match 12. With that match on the table the live state goes from 1000
// to 1500 and its own save replaces the 200 in the file. With match 13 on the table the live coins
// stay at 1000 and the file of match 12 gets the grant, 200 + 500 = 700.
TEST_F(MenuItemSceneTest, ClaimedMatchCoinsGoToTheLiveTableOnlyWhenItIsThatMatch) {
    struct Case {
        int tableMatch;
        int liveAfter, fileAfter;
    } cases[] = {{12, 1500, 1500}, {13, 1000, 700}};
    const std::string file12 = profile("match") + "12";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tableMatch);
        // The file differs from the live coins on purpose, so the result tells which of the two
        // the grant was added to.
        setFileCoins(file12, 200);
        inMode(MODETYPE_MATCH, c.tableMatch);
        GameData* live = GameData::sharedGameData();
        ASSERT_NE(live, nullptr);
        live->setCoin(1000);
        answer("GetClaimGoodsList", claimAnswer({{41, 3, 500, 12}}));
        answer("EditGoodsStutas", R"({"Body":{"result":1}})");
        open(2);
        claim(0);
        // The live state writes its own coins to its file: the grant is in them once.
        EXPECT_EQ(live->getCoin(), c.liveAfter);
        EXPECT_EQ(fileCoins(file12), c.fileAfter);
        // The next pass needs a state built for its own match. The fixture's pointer is cleared
        // with it, as it would otherwise point at a purged object.
        GameData::purgeGameData();
        game = nullptr;
    }
}

// A claim counts as paid only when Body holds the number 1 as its result. The text "1" does not
// count, nor does a result under Head. The service's content is not shown here, unlike after a
// purchase, and a failed request gets the network message instead.
TEST_F(MenuItemSceneTest, ARefusedClaimShowsTheFailureCreditsNothingAndFetchesAgain) {
    const std::string classic = profile("classic");
    struct Case {
        const char* answer;
        int status;
        const char* popup;
    } cases[] = {
        {R"({"Body":{"result":0,"content":"已领取"}})", 200, "领取失败！"},
        {R"({"Body":{"content":"?"}})", 200, "领取失败！"},
        {R"({"Body":{"result":"1"}})", 200, "领取失败！"},
        {R"({"Head":{"result":1}})", 200, "领取失败！"},
        {"{}", 500, "下载失败，请检查网络！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        setFileCoins(classic, 100);
        answer("GetClaimGoodsList", claimAnswer({{31, 1, 500}}));
        answer("EditGoodsStutas", c.answer, c.status);
        requests.clear();
        open(2);
        claim(0);
        EXPECT_EQ(popups(), std::vector<std::string>{c.popup});
        EXPECT_EQ(fileCoins(classic), 100);
        // The list is fetched again after a failure too, so it shows whether the grant is still
        // open.
        EXPECT_EQ(requestCount("GetClaimGoodsList"), 2);
        ASSERT_NE(claims(), nullptr);
        EXPECT_TRUE(claims()->isVisible());
        EXPECT_FALSE(claims()->isLocked());
        // The tabs respond again.
        dismissPopups();
        press(kShopTab);
        EXPECT_EQ(centre()->getLightIndex(), 0);
    }
}

// After a server error the device cannot know whether the grant was paid, so it asks again with
// the same request id and the service can recognise the repeat. There is one repeat only: when
// that fails as well, the network message appears and nothing is credited.
TEST_F(MenuItemSceneTest, AClaimWhoseAnswerIsLostIsAskedOnceMoreUnderItsRequestId) {
    const std::string classic = profile("classic");
    struct Case {
        int lostStatus;  // the first answer's status
        bool retrySucceeds;
        int coins;  // in the classic file afterwards
        const char* popup;
    } cases[] = {
        {500, true, 600, "领取成功！金币已加入您的账号!"},
        {503, false, 100, "下载失败，请检查网络！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lostStatus);
        setFileCoins(classic, 100);
        answer("GetClaimGoodsList", claimAnswer({{31, 1, 500}}));
        // The first request gets this answer and the repeat gets the one set below it.
        answerOnce("EditGoodsStutas", "{}", c.lostStatus);
        answer("EditGoodsStutas", c.retrySucceeds ? R"({"Body":{"result":1}})" : "{}",
               c.retrySucceeds ? 200 : 500);
        {
            // The service's threads append to the request log, so it is touched under the lock.
            std::lock_guard<std::mutex> lock(mutex);
            requests.clear();
        }
        open(2);
        claim(0);
        // The repeat needs a round of its own, beyond the one claim already waits for.
        deliverAnswers();
        h.frames(2);
        // Twice with the same id, then no more: the service pays an id once.
        std::vector<std::string> ids;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Log entries are the method, a bar and the body. The prefix with its bar is 16
            // characters long, so the rest is the JSON.
            for (const std::string& r : requests)
                if (r.rfind("EditGoodsStutas|", 0) == 0)
                    ids.push_back(ServiceAnswer::parse(r.substr(16))["request_id"].asString());
        }
        ASSERT_EQ(ids.size(), 2u);
        EXPECT_EQ(ids[0], ids[1]);
        EXPECT_EQ(ids[0].size(), 32u);
        EXPECT_EQ(popups(), std::vector<std::string>{c.popup});
        EXPECT_EQ(fileCoins(classic), c.coins);
        dismissPopups();
    }
}

// The result of one claim must not survive into the next. If the earlier success were kept, the
// second grant would be credited and the file would hold 900.
TEST_F(MenuItemSceneTest, AnAnswerWithoutResultAfterASuccessIsAFailure) {
    const std::string classic = profile("classic");
    setFileCoins(classic, 100);
    answer("GetClaimGoodsList", claimAnswer({{31, 1, 500}, {32, 1, 300}}));
    answer("EditGoodsStutas", R"({"Body":{"result":1}})");
    open(2);
    claim(0);
    EXPECT_EQ(fileCoins(classic), 600);
    dismissPopups();
    // The list still offers both grants, since its canned answer has not changed, so row 1 is
    // grant 32.
    answer("EditGoodsStutas", R"({"Body":{}})");
    claim(1);
    EXPECT_EQ(fileCoins(classic), 600);
    // Pop-ups are listed oldest first, so the last one belongs to the second claim.
    EXPECT_EQ(popups().back(), "领取失败！");
}

// Between request and answer the centre has to ignore every way of starting something else, or two
// answers could be taken for each other's grant.
TEST_F(MenuItemSceneTest, WhileAClaimIsOnTheWireTheListIsHiddenAndNothingElseResponds) {
    const std::string classic = profile("classic");
    setFileCoins(classic, 100);
    answer("GetClaimGoodsList", claimAnswer({{31, 1, 500}, {32, 1, 300}}));
    answer("EditGoodsStutas", R"({"Body":{"result":1}})");
    answer("GetGoodsList", shopAnswer(1));
    open(2);
    // Held only after the list has arrived, so just the claim stays unanswered.
    hold("EditGoodsStutas");
    MenuGetItemTableViewLayer* list = claims();
    // Both pointers are fetched before the first claim, while the list is still visible and its
    // rows are built.
    engine::MenuItem* second = claimButton(1);
    tapItem(claimButton(0));
    h.frames(2);
    // The service has to have seen the claim before the counts below mean anything.
    ASSERT_TRUE(waitForRequests("EditGoodsStutas", 1));
    EXPECT_FALSE(list->isVisible());
    EXPECT_TRUE(list->isLocked());
    EXPECT_FALSE(list->getTableView()->isTouchEnabled());
    EXPECT_TRUE(loading()->isVisible());
    // A second claim, a tab press or a direct call start nothing while the first is out.
    list->menuGetCallBack(second);
    centre()->GetItem(32);
    h.tap(kShopTab[0], kShopTab[1]);
    h.tap(kClaimTab[0], kClaimTab[1]);
    h.frames(2);
    EXPECT_EQ(requestCount("EditGoodsStutas"), 1);
    EXPECT_EQ(requestCount("GetGoodsList"), 0);
    EXPECT_EQ(requestCount("GetClaimGoodsList"), 1);
    releaseAll();
    deliverAnswers();
    h.frames(3);
    // Only grant 31 was credited: 100 + 500, without the 300 of the second.
    EXPECT_EQ(fileCoins(classic), 600);
    EXPECT_EQ(requestCount("GetClaimGoodsList"), 2);
}

// Once the service has let a grant go it will not pay it again, so the credit has to reach the
// save file even if the screen that asked for it is gone.
TEST_F(MenuItemSceneTest, AClaimAnsweredAfterTheScreenWasLeftIsStillCreditedOnce) {
    const std::string classic = profile("classic");
    setFileCoins(classic, 100);
    answer("GetClaimGoodsList", claimAnswer({{31, 1, 500}}));
    answer("EditGoodsStutas", R"({"Body":{"result":1}})");
    // An empty scene lies beneath, so going back has somewhere to return to.
    h.runScene(engine::Scene::create());
    engine::Director::getInstance().pushScene(MenuItemScene::scene(2));
    h.frames(2);
    deliverAnswers();
    h.frames(3);
    hold("EditGoodsStutas");
    tapItem(claimButton(0));
    h.frames(1);
    // Leaves while the answer is still held, so the claim outlives its screen.
    h.back();
    h.frames(3);
    EXPECT_EQ(h.director().getSceneCount(), 1u);
    releaseAll();
    deliverAnswers();
    h.frames(3);
    EXPECT_EQ(fileCoins(classic), 600);
    // Only the fetch at opening: with the screen gone there is no list to reload.
    EXPECT_EQ(requestCount("GetClaimGoodsList"), 1);
}

// The charge_event value is an array of 11 counters, and event id n raises the one at index n - 1,
// so id 3 gives the third. Ids 0 and 12 fall outside and change nothing. A short array keeps its
// values and is filled up with zeros, while a value that is not an array starts again from zeros.
// Only an accepted use with type 7 counts.
TEST_F(MenuItemSceneTest, UsingAnEventItemCountsItInChargeEvent) {
    const auto counters = [](std::initializer_list<int> values) {
        Json::Value a(Json::arrayValue);
        for (int v : values) a.append(v);
        return a;
    };
    const Json::Value none;
    struct Case {
        const char* name;
        Json::Value before;  // null: no file
        const char* answer;
        Json::Value after;
    } cases[] = {
        {"id 3, no file", none, R"({"Body":{"result":1,"type":7,"bigevent":{"id":3}}})",
         counters({0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"id 12 changes nothing", counters({0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
         R"({"Body":{"result":1,"type":7,"bigevent":{"id":12}}})",
         counters({0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"id 0 changes nothing", none, R"({"Body":{"result":1,"type":7,"bigevent":{"id":0}}})", none},
        {"id 11 adds to what is pending", counters({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4}),
         R"({"Body":{"result":1,"type":7,"bigevent":{"id":11}}})",
         counters({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5})},
        {"a short array is rebuilt", counters({2, 0}),
         R"({"Body":{"result":1,"type":7,"bigevent":{"id":5}}})",
         counters({2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0})},
        {"not an array", Json::Value("x"), R"({"Body":{"result":1,"type":7,"bigevent":{"id":1}}})",
         counters({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"not an event item", none, R"({"Body":{"result":1,"type":3,"bigevent":{"id":3}}})", none},
        {"a refused use", none, R"({"Body":{"result":0,"type":7,"bigevent":{"id":3}}})", none},
    };
    answer("GetMyGoodsList", mineAnswer(2));
    answer("GetGoodsList", shopAnswer(1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file outlasts a pass, so the value is set each time. A null value stands for nothing
        // recorded yet.
        ASSERT_TRUE(KVFile::change("charge_event", [&](KVFile& f) {
            if (c.before.isNull())
                f.setValueForKey("charge_event", Json::Value());
            else
                f.setValueForKey("charge_event", c.before);
        }));
        answer("UseStage", c.answer);
        requests.clear();
        open(0);
        press(kMineTab);
        chooseAction(1, 0);
        EXPECT_EQ(lastBody("UseStage")["id"], 21);
        EXPECT_EQ(chargeEvent(), c.after);
        // The expected text follows from the canned answer itself: a use is accepted when the
        // answer holds result 1, even if it is no event item.
        const bool used = std::string(c.answer).find("\"result\":1") != std::string::npos;
        EXPECT_EQ(popups(), std::vector<std::string>{used ? "使用成功！" : "无法使用道具！"});
        // One fetch by the tab and one after the use, whether it was accepted or refused.
        EXPECT_EQ(requestCount("GetMyGoodsList"), 2);
        EXPECT_EQ(centre()->getLightIndex(), 1);
    }
}

// Follows one item from its use to the round it decides: the use raises a counter, the odds find
// it pending, and a single run spends it. After that run nothing is charged, so the following
// round is an ordinary one.
TEST_F(MenuItemSceneTest, AUsedEventItemMakesTheNextRoundThatEvent) {
    inMode(MODETYPE_CLASSIC);
    ASSERT_NE(GameData::sharedGameData(), nullptr);
    answer("GetGoodsList", shopAnswer(1));
    answer("GetMyGoodsList", mineAnswer(1));
    answer("UseStage", R"({"Body":{"result":1,"type":7,"bigevent":{"id":3},"content":"ok"}})");
    open(0);
    press(kMineTab);
    chooseAction(1, 0);
    Odds* odds = Odds::sharedOdds();
    ASSERT_TRUE(odds->isCharged());
    const RoundResult round = odds->run();
    // Counter 3 is the big four.
    EXPECT_EQ(round.first, RUNTYPE_DSX);
    EXPECT_EQ(round.second.size(), 4u);
    EXPECT_FALSE(odds->isCharged());
}

// The list is hidden and locked while the service decides, so the same goods cannot be used twice
// on one showing of the list.
TEST_F(MenuItemSceneTest, AUseHidesAndLocksTheListUntilItsAnswer) {
    answer("GetGoodsList", shopAnswer(1));
    answer("GetMyGoodsList", mineAnswer(2));
    answer("UseStage", R"({"Body":{"result":1,"type":2}})");
    open(0);
    press(kMineTab);
    hold("UseStage");
    MenuItemTableViewLayer* list = rows(1);
    MaskMenuItem* menu = openMenu(1, 0);
    ASSERT_NE(menu, nullptr);
    tapItem(menu->getActionItem());
    // Gives the menu's bar time to slide back after the choice.
    h.advance(0.3f);
    EXPECT_FALSE(list->isVisible());
    EXPECT_TRUE(list->isLocked());
    EXPECT_TRUE(loading()->isVisible());
    // A row touched on the hidden list opens no menu.
    list->tableCellTouched(list->getTableView(), list->getTableView()->cellAtIndex(1));
    EXPECT_EQ(findOnStage<MaskMenuItem>(), nullptr);
    releaseAll();
    deliverAnswers();
    h.frames(3);
    EXPECT_EQ(requestCount("UseStage"), 1);
    ASSERT_NE(rows(1), nullptr);
    EXPECT_TRUE(rows(1)->isVisible());
}

// Two lists are on their way at once here, and the answer for the tab that was left must not fill
// the tab now shown.
TEST_F(MenuItemSceneTest, AListAskedForAgainNeverTakesTheOlderAnswer) {
    answer("GetClaimGoodsList", claimAnswer({{31, 1, 500}}));
    answer("GetGoodsList", shopAnswer(2));
    hold("GetClaimGoodsList");
    hold("GetGoodsList");
    h.runScene(MenuItemScene::scene(2));
    h.frames(2);
    ASSERT_TRUE(waitForRequests("GetClaimGoodsList", 1));
    // The claims are still loading; the shop's tab is let through (the claims tab was shown).
    h.tap(kShopTab[0], kShopTab[1]);
    h.frames(1);
    EXPECT_EQ(centre()->getLightIndex(), 0);
    // Lets go of a single method, where releaseAll would free both and leave the order of the
    // answers open. The waiting threads are woken after the lock is given up, so they can take it
    // at once.
    const auto release = [&](const char* method) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            held.erase(method);
        }
        releasedCv.notify_all();
    };
    // The older answer comes first (one request is moved at a time) and is dropped; the shop's own
    // answer is the one shown.
    release("GetClaimGoodsList");
    ASSERT_TRUE(waitForRequests("GetGoodsList", 1));
    h.frames(3);
    // The dropped answer holds no shop list. Had it been read as one, the shop would now show its
    // empty label.
    EXPECT_EQ(centre()->getChildByTag(MenuItemLayer::kEmptyLabelTag), nullptr);
    // The shop's own answer is still due, so the loading sign has to stay.
    EXPECT_TRUE(loading()->isVisible());
    release("GetGoodsList");
    deliverAnswers();
    h.frames(3);
    EXPECT_EQ(centre()->getLightIndex(), 0);
    ASSERT_NE(rows(0), nullptr);
    EXPECT_EQ(claims(), nullptr);
    EXPECT_TRUE(centre()->claimList().empty());
    EXPECT_EQ(centre()->goodsList().size(), 2u);
}

// The type of the goods decides the unit: type 2 is priced in eggs and type 1 in yuan. Rows of my
// goods have no price label at all.
TEST_F(MenuItemSceneTest, ShopRowsShowTheirPriceInEggsOrYuanAndOwnedRowsNone) {
    // Makes id 12 the money goods at 6. The first price of 0 in the text therefore belongs to id
    // 11, and the replacement below changes only that one; 9 is the length of the piece it cuts
    // out.
    std::string answerText = shopAnswer(2, {12});
    // The first row's goods cost 3000 eggs.
    answerText.replace(answerText.find(R"("money":0)"), 9, R"("money":3000)");
    answer("GetGoodsList", answerText);
    answer("GetMyGoodsList", mineAnswer(1));
    open(0);
    // Gives "none" both for a row that does not exist and for one without a price label.
    const auto price = [&](int tab, unsigned row) -> std::string {
        engine::TableViewCell* cell = rows(tab)->getTableView()->cellAtIndex(row);
        auto* label =
            cell ? dynamic_cast<engine::Label*>(cell->getChildByTag(MenuItemTableViewLayer::kPriceTag))
                 : nullptr;
        return label ? label->getString() : "none";
    };
    EXPECT_EQ(price(0, 0), "3000彩蛋");
    EXPECT_EQ(price(0, 1), "6元");
    press(kMineTab);
    EXPECT_EQ(price(1, 0), "none");
}

TEST_F(MenuItemSceneTest, ClaimRowsWrapTheirTextAndOnlyTheButtonClaims) {
    answer("GetClaimGoodsList",
           claimAnswer({{31, 1, 500, 0, "这是一段很长的说明文字，说明这份奖励来自哪一场比赛以及怎样使用它。"},
                        {32, 1, 5, 0, ""}}));
    answer("EditGoodsStutas", R"({"Body":{"result":1}})");
    open(2);
    engine::TableViewCell* cell = claims()->getTableView()->cellAtIndex(0);
    auto* text = dynamic_cast<engine::Label*>(cell->getChildByTag(MenuGetItemTableViewLayer::kRepresentTag));
    ASSERT_NE(text, nullptr);
    // The anchor is the upper left corner, so a longer text grows downwards and its first line
    // stays where it is.
    EXPECT_EQ(text->getAnchorPoint(), engine::Vec2(0, 1));
    EXPECT_EQ(text->getPosition(), engine::Vec2(95, 43));
    EXPECT_LE(text->getContentSize().width, 186);
    // The text has to take more than two font heights, which it can only do by wrapping within the
    // 186 points of width.
    EXPECT_GT(text->getContentSize().height, 2 * VisibleRect::getFontSize());
    auto* empty = dynamic_cast<engine::Label*>(
        claims()->getTableView()->cellAtIndex(1)->getChildByTag(MenuGetItemTableViewLayer::kRepresentTag));
    // An empty explanation is replaced by this fixed text and the row is kept.
    EXPECT_EQ(empty->getString(), " Res NULL!!");
    // The button's tag is the id of its grant, not the row.
    EXPECT_EQ(claimButton(0)->getTag(), 31);
    // The row elsewhere takes no touch.
    const engine::Vec2 p = cell->convertToWorldSpace(engine::Vec2(40, 33));
    h.tap(p.x, p.y);
    deliverAnswers();
    h.frames(2);
    EXPECT_EQ(requestCount("EditGoodsStutas"), 0);
    EXPECT_TRUE(claims()->isVisible());
}

// The centre stays on the scene stack beneath the detail page and keeps its tab. On return it
// fetches the list of that tab, not of the one it was created with.
TEST_F(MenuItemSceneTest, TheDetailAsksForTheGoodsAndClosingItFetchesTheShownTabAgain) {
    answer("GetGoodsList", shopAnswer(1));
    answer("GetMyGoodsList", mineAnswer(2));
    answer("GetPrizeDetail", R"({"Body":{"name":"我的炸弹2","price":"30彩蛋","detail":"大四喜一次"}})");
    h.runScene(engine::Scene::create());
    engine::Director::getInstance().pushScene(MenuItemScene::scene(0));
    settledScene();
    deliverAnswers();
    h.frames(3);
    press(kMineTab);
    // Row 1 of my goods is id 22.
    chooseDetail(1, 1);
    settledScene();
    deliverAnswers();
    h.frames(3);
    auto* page = findOnStage<MenuItemDetailLayer>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(lastBody("GetPrizeDetail")["id"], 22);
    EXPECT_EQ(lastBody("GetPrizeDetail")["info"], baseInfo());
    EXPECT_TRUE(page->getDetailNode()->getChildByTag(DetailLayer::kTitleTag)->isVisible());
    EXPECT_EQ(page->item().name, "我的炸弹2");
    EXPECT_NE(page->getChildByTag(DetailLayer::kPageTag), nullptr);
    h.back();
    settledScene();
    deliverAnswers();
    h.frames(3);
    ASSERT_NE(centre(), nullptr);
    // One fetch by the press on the tab and one on coming back from the page.
    EXPECT_EQ(requestCount("GetMyGoodsList"), 2);
    EXPECT_EQ(centre()->getLightIndex(), 1);
    EXPECT_NE(rows(1), nullptr);
    // No label of the shop's tab may appear when my goods come back.
    EXPECT_EQ(centre()->getChildByTag(MenuItemLayer::kEmptyLabelTag), nullptr);
}

// Separates two failures: an error answer announces itself in a pop-up, while an answer that never
// comes ends in the timeout and shows node 9 instead.
TEST_F(MenuItemSceneTest, AListThatFailsOrNeverComes) {
    answer("GetGoodsList", "{}", 500);
    open(0);
    EXPECT_EQ(popups(), std::vector<std::string>{"下载失败，请检查网络！"});
    EXPECT_FALSE(prizeNode(9)->isVisible());
    EXPECT_FALSE(loading()->isVisible());
    EXPECT_TRUE(centre()->goodsList().empty());

    // The pop-up takes every touch, so the tab could not be pressed while it is up.
    dismissPopups();
    hold("GetGoodsList");
    answer("GetGoodsList", shopAnswer(1));
    h.tap(kShopTab[0], kShopTab[1]);
    h.frames(1);
    // The failed request from the opening is still in the log, so this one is the second.
    ASSERT_TRUE(waitForRequests("GetGoodsList", 2));
    EXPECT_TRUE(loading()->isVisible());
    // The two steps bracket the timeout: nothing has happened after 49.5 s, and it has struck one
    // second later.
    h.advance(49.5f);
    EXPECT_FALSE(prizeNode(9)->isVisible());
    h.advance(1.f);
    EXPECT_TRUE(prizeNode(9)->isVisible());
    EXPECT_FALSE(loading()->isVisible());
    EXPECT_TRUE(h.hasLog("download timeout!!"));
    // Frees the request still held in the service, so it is not left waiting when the test ends.
    releaseAll();
}

TEST_F(MenuItemSceneTest, TheRouterOpensTheGoodsCentreOnTheTabAskedFor) {
    answer("GetGoodsList", shopAnswer(1));
    answer("GetClaimGoodsList", claimAnswer({}));
    for (int tab : {0, 2}) {
        SCOPED_TRACE(tab);
        h.runScene(engine::Scene::create());
        h.frames(1);
        // Without a tab the router opens the shop, the same as asking for tab 0.
        ASSERT_TRUE(tab == 0 ? Router::pushNamedScene("goods centre")
                             : Router::pushNamedScene("goods centre", tab));
        settledScene();
        deliverAnswers();
        h.advance(0.7f);
        ASSERT_NE(centre(), nullptr);
        EXPECT_EQ(centre()->getLightIndex(), tab);
    }
    // The log is not cleared between the passes, so one request each shows that neither pass
    // fetched the other's list.
    EXPECT_EQ(requestCount("GetGoodsList"), 1);
    EXPECT_EQ(requestCount("GetClaimGoodsList"), 1);
}

// Both ways of going back are called before a frame has run, so the second finds the scene still
// on the stage. If it popped as well, the empty scene beneath would go too and the count would not
// be 1.
TEST_F(MenuItemSceneTest, BackTwiceQuicklyPopsOnce) {
    answer("GetGoodsList", shopAnswer(1));
    h.runScene(engine::Scene::create());
    engine::Director::getInstance().pushScene(MenuItemScene::scene(0));
    h.frames(2);
    deliverAnswers();
    ASSERT_NE(centre(), nullptr);
    centre()->keyBackClicked();
    centre()->onBackClicked(nullptr);
    h.frames(2);
    EXPECT_EQ(h.director().getSceneCount(), 1u);
}

}  // namespace
