// The prize centre: loading each list once, the tabs (slides, marks, the in-flight guard), the row
// menu behind the prize statement, the more entries, the refresh after an exchange, and failures.
#include <gtest/gtest.h>

#include "engine/resource/CredentialStore.h"
#include "engine/resource/UserDefaults.h"
#include "engine/runtime/NotificationCenter.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "platform/desktop/DesktopForm.h"
#include "tests/goods/PrizeFixture.h"
#include "tests/support/Boxes.h"
#include "ui/ScrollDialog.h"
#include "ui/ScrollList.h"
#include "ui/TipsLayer.h"

namespace {

// Stage points as x, y: the tabs lie 102 apart on one line near the top of the 320 by 480 stage.
constexpr float kPrizeTab[] = {58, 402}, kMyTab[] = {160, 402}, kMoreTab[] = {262, 402};

class PrizeSceneTest : public PrizeTest {
protected:
    // Runs a tab press through to its loaded list. Tests that look at a state in between, such as
    // a slide or a pending request, call h.tap themselves.
    void press(const float* at) {
        h.tap(at[0], at[1]);
        deliverAnswers();
        h.frames(2);
    }
    // The cast is not checked, so the tag must belong to a label.
    std::string labelText(int tag) { return dynamic_cast<engine::Label*>(prizeNode(tag))->getString(); }
};

TEST_F(PrizeSceneTest, OpeningLoadsThePrizesOnceAndKeepsTheCredentialsOutOfTheLog) {
    open(3);
    EXPECT_EQ(requestCount("GetPrizeList"), 1);
    // The records wait until their own tab is pressed, although open() has already prepared their
    // answer.
    EXPECT_EQ(requestCount("GetMyPrizeList"), 0);
    EXPECT_EQ(lastBody("GetPrizeList"), ServiceAnswer::parse(side->getBaseInfo()));
    ASSERT_NE(prizes(), nullptr);
    ASSERT_EQ(centre()->prizeList().size(), 3u);
    EXPECT_EQ(centre()->prizeList()[0].imageUrl, "http://127.0.0.1:1/images/p1.png");  // backslashes gone
    // Index 2 holds id 3, the first id divisible by three, which prizeAnswer marks as not
    // exchangeable.
    EXPECT_FALSE(centre()->prizeList()[2].visible);
    EXPECT_TRUE(prizeNode(8)->isVisible());
    EXPECT_EQ(labelText(8), "120");
    // One answer feeds two stores: the account goes to the plain defaults and the password to the
    // credential store.
    EXPECT_EQ(engine::UserDefaults::getInstance().getStringForKey("account"), "kv42");
    EXPECT_EQ(engine::CredentialStore::getInstance().get("password"), "s3cret-pw");
    // The answer that carried the password has been handled by now, so a log line quoting its body
    // would show up here.
    for (const std::string& line : h.logLines()) EXPECT_EQ(line.find("s3cret-pw"), std::string::npos) << line;
    // The marks stay as the scene file sets them (the prizes' tab lit) until the first tab press.
    EXPECT_TRUE(prizeNode(5)->isVisible());
    // A mark is hidden on the lit tab and visible on the others, the reverse of the bars.
    EXPECT_FALSE(mark(0)->isVisible());
    EXPECT_TRUE(mark(1)->isVisible());
}

TEST_F(PrizeSceneTest, SwitchingTabsSlidesTheTitlesAndLightsTheShownTab) {
    open(3);
    // Taken before the tap, because the slide moves both titles and must bring them back to
    // exactly these places.
    const engine::Vec2 restOld = prizeNode(2)->getPosition(), restNew = prizeNode(4)->getPosition();
    h.tap(kMoreTab[0], kMoreTab[1]);
    // Stops in mid-slide. The 0.35 seconds added further down make 0.65 in total, by which time
    // the titles are at rest.
    h.advance(0.3f);
    // Tab 0 -> 2: the old title leaves to the left, the new one comes in from the right.
    EXPECT_LT(prizeNode(2)->getPositionX(), restOld.x);
    EXPECT_GT(prizeNode(4)->getPositionX(), restNew.x);
    h.advance(0.35f);
    EXPECT_EQ(prizeNode(2)->getPosition(), restOld);
    EXPECT_EQ(prizeNode(4)->getPosition(), restNew);
    const bool titles[] = {false, false, true}, bars[] = {false, false, true}, marks[] = {true, true, false};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(prizeNode(2 + i)->isVisible(), titles[i]) << i;
        EXPECT_EQ(prizeNode(5 + i)->isVisible(), bars[i]) << i;
        EXPECT_EQ(mark(i)->isVisible(), marks[i]) << i;
    }
    auto* more = tab<TableViewMoreLayer>(PrizeLayer::kMoreTableTag);
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->numberOfCellsInTableView(more->getTableView()), 5u);
    EXPECT_FALSE(prizes()->isVisible());
    // Hiding a table also moves it far off the 320 wide stage, so both its visibility and its
    // position are checked.
    EXPECT_EQ(prizes()->getPositionX(), 1000);
    // Back on the prizes: shown from memory, no new request.
    press(kPrizeTab);
    EXPECT_TRUE(prizes()->isVisible());
    EXPECT_FALSE(more->isVisible());
    EXPECT_EQ(requestCount("GetPrizeList"), 1);
}

TEST_F(PrizeSceneTest, WhileThePrizesLoadOnlyTheirOwnTabResponds) {
    // Holding the answer back keeps the list in its loading state until releaseAll(), so the taps
    // below meet the guard.
    hold("GetPrizeList");
    answer("GetPrizeList", prizeAnswer(3));
    h.runScene(PrizeScene::scene());
    h.frames(2);
    EXPECT_TRUE(centre()->getChildByTag(PrizeLayer::kLoadingTag)->isVisible());
    h.tap(kMyTab[0], kMyTab[1]);
    h.tap(kMoreTab[0], kMoreTab[1]);
    h.frames(2);
    // An ignored tap leaves no trace: the lit tab stays 0, no request goes out and no table is
    // built.
    EXPECT_EQ(centre()->getLightIndex(), 0);
    EXPECT_EQ(requestCount("GetMyPrizeList"), 0);
    EXPECT_EQ(centre()->getChildByTag(PrizeLayer::kMoreTableTag), nullptr);
    // Its own tab sends again.
    h.tap(kPrizeTab[0], kPrizeTab[1]);
    releaseAll();
    deliverAnswers();
    h.frames(3);
    // One request comes from opening the screen and one from the repeated tap on the loading tab.
    EXPECT_EQ(requestCount("GetPrizeList"), 2);
}

TEST_F(PrizeSceneTest, NoRecordsShowTheCentredLabelAgainWithoutANewRequest) {
    open(3);
    // Replaces the records that open() prepared. The count of 77 differs from the 120 shown so
    // far, which proves that this answer updates the egg label too.
    answer("GetMyPrizeList", R"({"Body":{"egg":"77","my_prize_list":[]}})");
    press(kMyTab);
    engine::Node* none = centre()->getChildByTag(PrizeLayer::kNoRecordTag);
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->isVisible());
    EXPECT_EQ(dynamic_cast<engine::Label*>(none)->getString(), "您尚未兑换过奖品！");
    // The middle of the 320 by 480 stage.
    EXPECT_EQ(none->getPosition(), engine::Vec2(160, 240));
    EXPECT_EQ(labelText(8), "77");
    press(kMoreTab);
    EXPECT_FALSE(none->isVisible());
    press(kMyTab);
    // This is the same node as before, hidden and shown again, so the pointer taken above must
    // stay valid across the tab changes.
    EXPECT_TRUE(none->isVisible());
    // An empty list counts as loaded. If it did not, returning to the tab would send a second
    // request.
    EXPECT_EQ(requestCount("GetMyPrizeList"), 1);
}

TEST_F(PrizeSceneTest, AFailedListShowsTheErrorLabelAndTheTabAsksAgain) {
    answer("GetPrizeList", "{}", 500);
    show(PrizeScene::scene());
    EXPECT_TRUE(prizeNode(9)->isVisible());
    EXPECT_FALSE(centre()->getChildByTag(PrizeLayer::kLoadingTag)->isVisible());
    // The flag stays false after a failure, and that is why pressing the tab that is already lit
    // sends a new request below.
    EXPECT_FALSE(centre()->getLoadingPrizeSuc());
    EXPECT_TRUE(h.hasLog("download error! error code = 500"));
    answer("GetPrizeList", prizeAnswer(2));
    press(kPrizeTab);
    EXPECT_FALSE(prizeNode(9)->isVisible());
    ASSERT_NE(prizes(), nullptr);
    EXPECT_EQ(requestCount("GetPrizeList"), 2);
}

TEST_F(PrizeSceneTest, AnswersOfTheWrongShapeLeaveEmptyListsThatCountAsLoaded) {
    // Each case pairs an answer with the number of prizes that should survive parsing. In the last
    // one the bare 7 is skipped, while the object is kept although its fields have the wrong
    // types, which gives one row.
    struct Case {
        const char* answer;
        size_t rows;
    } cases[] = {
        {"not json", 0},
        {R"({"Head":{}})", 0},
        {R"({"Body":{"prize_list":{"id":1}}})", 0},
        {R"({"Body":{"egg":5,"prize_list":[7,{"id":"x","name":3,"visible":"yes"}]}})", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        answer("GetPrizeList", c.answer);
        show(PrizeScene::scene());
        EXPECT_TRUE(centre()->getLoadingPrizeSuc());
        ASSERT_EQ(centre()->prizeList().size(), c.rows);
        // A table is built when there is at least one row, so the first three cases have none.
        EXPECT_EQ(prizes() != nullptr, c.rows > 0);
        if (c.rows) {
            // Fields of the wrong type fall back to defaults: the text id becomes 0, the numeric
            // name becomes empty and the text "yes" becomes false.
            EXPECT_EQ(centre()->prizeList()[0].id, 0);
            EXPECT_EQ(centre()->prizeList()[0].name, "");
            EXPECT_FALSE(centre()->prizeList()[0].visible);
        }
    }
}

TEST_F(PrizeSceneTest, ThreeRowsSitUnderTheTabsWithoutScrollingTenScroll) {
    // Three rows of 66 need 198 and fit. Ten would need 660, so the view stops at 252 and the rest
    // is reached by scrolling.
    struct Case {
        int rows;
        float height;
        bool scrolls;
    } cases[] = {{3, 198, false}, {10, 252, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        open(c.rows);
        engine::TableView* table = prizes()->getTableView();
        EXPECT_EQ(table->getViewSize().height, c.height);
        // The top edge stays at 336 for both heights, so a shorter table has a higher origin: 138
        // + 198 and 84 + 252.
        EXPECT_EQ(table->getPositionY() + c.height, 480 - 144);
        const engine::Vec2 before = table->getContentOffset();
        h.drag(160, 200, 160, 320, 0.5f);
        // Lets the list come to rest, so that the offset compared is the final one and not a
        // passing movement.
        h.advance(1.f);
        EXPECT_EQ(table->getContentOffset() != before, c.scrolls);
    }
}

TEST_F(PrizeSceneTest, TheStatementComesBeforeTheRowMenu) {
    open(3);
    // Nothing has been agreed in this test yet, so the tap leads to the statement and not to the
    // menu.
    tapRow(0);
    auto* dialog = findOnStage<ScrollDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(rowMenu(), nullptr);
    // Declining changes nothing: the next touch asks again.
    tapItem(dialog->getDeclineItem());
    h.frames(2);
    EXPECT_EQ(statement(), 0);
    ASSERT_NE(centre(), nullptr);
    tapRow(0);
    dialog = findOnStage<ScrollDialog>();
    ASSERT_NE(dialog, nullptr);
    tapItem(dialog->getAgreeItem());
    h.frames(2);
    EXPECT_EQ(statement(), 1);
    ASSERT_NE(centre(), nullptr);
    // Agreeing stores the answer but does not carry on to the menu. The row has to be tapped once
    // more.
    EXPECT_EQ(rowMenu(), nullptr);
    tapRow(0);
    EXPECT_NE(rowMenu(), nullptr);
}

TEST_F(PrizeSceneTest, ThePrizeThatCannotBeExchangedHasADeadButtonButItsDetailOpens) {
    agreeStatement();
    answer("ExchangePrize", R"({"Body":{"result":1}})");
    answer("GetPrizeDetail", R"({"Body":{"name":"奖品3","price":"30","detail":"说明"}})");
    open(3);
    // Row 2 is the prize with id 3, and the menu reports that 3, not the row number.
    MaskMenu* menu = openMenu(2);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getIndex(), 3);
    EXPECT_FALSE(menu->getExchangeItem()->isEnabled());
    // The dead button takes no touch: the touch lands on the overlay, which closes without an action.
    tapItem(menu->getExchangeItem());
    h.advance(0.5f);
    deliverAnswers();
    EXPECT_EQ(requestCount("ExchangePrize"), 0);
    EXPECT_EQ(rowMenu(), nullptr);
    // The first menu has left the stage, so its pointer is replaced before the detail button is
    // used.
    menu = openMenu(2);
    ASSERT_NE(menu, nullptr);
    tapItem(menu->getDetailItem());
    // The order matters: the bar slides away, the detail scene takes over, and then the answer to
    // its request is delivered.
    h.advance(0.3f);
    settledScene();
    deliverAnswers();
    EXPECT_NE(findOnStage<DetailLayer>(), nullptr);
    EXPECT_EQ(lastBody("GetPrizeDetail")["id"], 3);
}

TEST_F(PrizeSceneTest, TheRowMenusButtonsStandInsideTheirBarBelowTheRow) {
    using namespace testing_support;
    agreeStatement();
    open(3);
    for (unsigned row : {0u, 2u}) {  // an exchange button that works and a dead one
        SCOPED_TRACE(row);
        MaskMenu* menu = openMenu(row);
        ASSERT_NE(menu, nullptr);
        engine::Node* bar = menu->getChildByTag(MaskMenu::kBarTag);
        ASSERT_NE(bar, nullptr);
        // The bar's drawn frame is measured, because the buttons have to fit inside what the
        // player sees.
        engine::Sprite* frame = findChild<engine::Sprite>(bar);
        ASSERT_NE(frame, nullptr);
        const engine::Rect barBox = worldBox(frame);
        for (engine::MenuItem* item : {menu->getDetailItem(), menu->getExchangeItem()}) {
            const engine::Rect box = worldBox(item);
            EXPECT_TRUE(insideOf(box, barBox, kFrameRim)) << describe(box) << " in " << describe(barBox);
            // The stage's y axis points up, so a button whose top is at or below this height does
            // not cover the row.
            EXPECT_LE(box.getMaxY(), menu->getPosY()) << "under the row's copy";
        }
        // A tap low on the stage misses both buttons and closes the menu, so the next round starts
        // without one.
        h.tap(160, 20);
        h.advance(0.3f);
        ASSERT_EQ(rowMenu(), nullptr);
    }
}

TEST_F(PrizeSceneTest, ATouchOutsideTheButtonsClosesTheMenuWithoutAnAction) {
    agreeStatement();
    open(3);
    MaskMenu* menu = openMenu(0);
    ASSERT_NE(menu, nullptr);
    engine::Node* bar = menu->getChildByTag(MaskMenu::kBarTag);
    // The bar slides downwards to open, so its open position is lower than its hidden one. Closing
    // must therefore raise y again, which is checked in mid-slide.
    const float outY = bar->getPositionY();
    EXPECT_LT(outY, static_cast<float>(menu->getMenuHideY()));
    h.tap(160, 40);
    h.tap(160, 40);  // during the slide back: still one close
    h.advance(0.1f);
    EXPECT_GT(bar->getPositionY(), outY);
    // Together with the 0.1 seconds before, this makes 0.3, enough for the slide back to end and
    // the menu to go.
    h.advance(0.2f);
    EXPECT_EQ(rowMenu(), nullptr);
    EXPECT_NE(centre(), nullptr);
    // The scene count shows that the second tap closed nothing beyond the menu.
    EXPECT_EQ(h.director().getSceneCount(), 1u);
    EXPECT_EQ(requestCount("ExchangePrize"), 0);
}

TEST_F(PrizeSceneTest, ExchangeGoesToTheJavaSideAndItsRefreshReloadsTheShownListOnce) {
    agreeStatement();
    engine::UserDefaults::getInstance().setStringForKey("address",
                                                        "北京市海淀区1号");  // nothing to ask first
    answer("ExchangePrize", R"({"Body":{"result":1,"egg":"110"}})");
    open(3);
    // A visit to a detail page and back must not add a second observer.
    answer("GetPrizeDetail", R"({"Body":{"name":"奖品1"}})");
    tapItem(openMenu(0)->getDetailItem());
    h.advance(0.3f);
    settledScene();
    deliverAnswers();
    h.back();
    settledScene();
    ASSERT_NE(centre(), nullptr);

    // Row 1 is prize 2, priced at 10 * 2 = 20 eggs, and both numbers return in the question below.
    tapItem(openMenu(1)->getExchangeItem());
    h.advance(0.3f);
    // The price is asked about first; cancelled, nothing is sent.
    POPDialog* ask = findOnStage<POPDialog>();
    ASSERT_NE(ask, nullptr);
    std::string asked;
    // The last label among the dialog's children wins, so the question has to be the last one
    // added.
    for (engine::Node* child : ask->getChildren())
        if (auto* label = dynamic_cast<engine::Label*>(child)) asked = label->getString();
    EXPECT_EQ(asked, "确定用20彩蛋兑换“奖品2”吗？");
    ask->onCancelClicked(nullptr);
    deliverAnswers();
    EXPECT_EQ(requestCount("ExchangePrize"), 0);
    tapItem(openMenu(1)->getExchangeItem());
    h.advance(0.3f);
    ask = findOnStage<POPDialog>();
    ASSERT_NE(ask, nullptr);
    tapItem(ask->getOkItem());
    // Two rounds are needed: the first delivers the exchange answer, whose refresh asks for the
    // list again, and the second delivers that list.
    deliverAnswers();
    h.frames(3);
    deliverAnswers();
    h.frames(3);
    EXPECT_EQ(requestCount("ExchangePrize"), 1);
    // Opening the screen made the first request and the refresh the second. A reload on return
    // from the detail page would push the count higher.
    EXPECT_EQ(requestCount("GetPrizeList"), 2);
    ASSERT_NE(prizes(), nullptr);
    EXPECT_EQ(centre()->prizeList().size(), 3u);
}

TEST_F(PrizeSceneTest, ARefreshAlsoDropsTheRecordsShownAsNoneYet) {
    open(3);
    answer("GetMyPrizeList", R"({"Body":{"my_prize_list":[]}})");
    press(kMyTab);
    ASSERT_NE(centre()->getChildByTag(PrizeLayer::kNoRecordTag), nullptr);
    // Set before the notice is posted, because the refresh requests the list again straight away.
    answer("GetMyPrizeList", recordAnswer(1));
    // Posts the refresh notice directly, so the reload is tested without going through an
    // exchange.
    engine::NotificationCenter::getInstance().postNotification(PrizeLayer::kRefreshNotice);
    deliverAnswers();
    h.frames(3);
    // The shown tab is the one reloaded, and it now holds the new record.
    EXPECT_EQ(requestCount("GetMyPrizeList"), 2);
    EXPECT_EQ(centre()->getChildByTag(PrizeLayer::kNoRecordTag), nullptr);
    ASSERT_NE(tab<TableViewMyPrizeLayer>(PrizeLayer::kMyPrizeTableTag), nullptr);
    EXPECT_EQ(centre()->getLightIndex(), 1);
}

TEST_F(PrizeSceneTest, TheMoreEntriesOpenTheirPages) {
    open(3);
    press(kMoreTab);
    auto* more = tab<TableViewMoreLayer>(PrizeLayer::kMoreTableTag);
    ASSERT_NE(more, nullptr);
    // Reads more by reference, so it follows the new table that opens() looks up after each
    // return.
    const auto tapEntry = [&](unsigned row) {
        // The last entry lies below the view until the list is scrolled to its end.
        if (row == 4) more->getTableView()->setContentOffset(engine::Vec2(0, 0));
        engine::TableViewCell* cell = more->getTableView()->cellAtIndex(row);
        ASSERT_NE(cell, nullptr);
        const engine::Vec2 p = cell->convertToWorldSpace(engine::Vec2(140, 32));
        h.tap(p.x, p.y);
    };
    SystemData::sharedSystemData()->setSysAccount("tester");
    tapEntry(2);
    h.frames(2);
    EXPECT_TRUE(h.hasLog("desktop: feedback requested"));
    // Feedback opens a form over the screen and pushes no scene, unlike the other four entries.
    EXPECT_EQ(h.director().getSceneCount(), 1u);
    ASSERT_NE(DesktopForm::current(), nullptr) << "the desktop's feedback form";
    DesktopForm::current()->close();

    // Checks one entry there and back: two scenes while its page is open, then the prize screen
    // again. The page test is passed as a function because the page does not exist until the entry
    // has been tapped.
    const auto opens = [&](unsigned row, const std::function<bool()>& shown) {
        SCOPED_TRACE(row);
        tapEntry(row);
        settledScene();
        deliverAnswers();
        EXPECT_EQ(h.director().getSceneCount(), 2u);
        EXPECT_TRUE(shown());
        h.back();
        settledScene();
        ASSERT_NE(centre(), nullptr);
        more = tab<TableViewMoreLayer>(PrizeLayer::kMoreTableTag);
    };
    opens(0,
          [&] { return findOnStage<DetailLayer>() && findOnStage<DetailLayer>()->getSceneIndex() == 102; });
    // Entries 1 and 4 open the same kind of layer, so the index, 5 or 4, is what tells their pages
    // apart.
    opens(1, [&] { return findOnStage<TipsLayer>() && findOnStage<TipsLayer>()->getIndex() == 5; });
    opens(3, [&] { return findOnStage<ScrollList>() != nullptr; });
    opens(4, [&] { return findOnStage<TipsLayer>() && findOnStage<TipsLayer>()->getIndex() == 4; });
}

TEST_F(PrizeSceneTest, TheMoreEntriesStandInTheMiddleOfTheScreen) {
    using namespace testing_support;
    open(3);
    press(kMoreTab);
    auto* more = tab<TableViewMoreLayer>(PrizeLayer::kMoreTableTag);
    ASSERT_NE(more, nullptr);
    // Row 4 is left out because it lies below the view until the list is scrolled.
    for (unsigned row = 0; row < 4; ++row) {  // the ones in view
        engine::TableViewCell* cell = more->getTableView()->cellAtIndex(row);
        ASSERT_NE(cell, nullptr) << row;
        engine::Node* entry = cell->getChildByTag(TableViewMoreLayer::kSpriteTag);
        ASSERT_NE(entry, nullptr) << row;
        // Compared in world space, so offsets of the table, cell and entry all count. 160 is half
        // the stage width, with one unit allowed for rounding.
        EXPECT_NEAR(worldBox(entry).getMidX(), 160, 1) << row;
    }
}

TEST_F(PrizeSceneTest, BackTwiceQuicklyPopsOnce) {
    answer("GetPrizeList", prizeAnswer(1));
    // An empty scene goes underneath first, so that a pop has somewhere to return to.
    h.runScene(engine::Scene::create());
    engine::Director::getInstance().pushScene(PrizeScene::scene());
    h.frames(2);
    deliverAnswers();
    PrizeLayer* layer = centre();
    ASSERT_NE(layer, nullptr);
    // The key and the button both fire before a frame runs, so the second call arrives while the
    // first pop is still pending. One scene must remain of the two.
    layer->keyBackClicked();
    layer->onBackClicked(nullptr);
    h.frames(2);
    EXPECT_EQ(h.director().getSceneCount(), 1u);
}

}  // namespace
