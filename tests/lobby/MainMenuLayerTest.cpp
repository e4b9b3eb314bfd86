// The main-menu carousel: arrows, dragging within the three pages, snapping, tap against swipe, and
// the back key's choice between the exit prompt and the new-player hint.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/GameScene.h"
#include "engine/resource/FileUtils.h"
#include "engine/resource/UserDefaults.h"
#include "engine/scene/Menu.h"
#include "lobby/MainMenuLayer.h"
#include "lobby/MatchMenuLayer.h"
#include "tests/support/ScreenFixture.h"

namespace {

// Design coordinates of the scene file's buttons.
constexpr float kLeftX = 22, kRightX = 298, kArrowY = 210;

// Fixture for one menu at a time. Calling open() again reassigns menu, so nodes taken from the
// earlier layer must be fetched anew through it.
class MainMenuTest : public ScreenTest {
protected:
    MainMenuLayer* menu = nullptr;

    // Runs the real way in and waits for the scene to settle, then checks the two things the other
    // helpers dereference. It returns void because the fatal ASSERT macros need that; a failure
    // leaves this helper, not the test that called it.
    void open(int page) {
        MainMenuLayer::gotoMainmenu(page);
        settledScene();
        menu = findOnStage<MainMenuLayer>();
        ASSERT_NE(menu, nullptr);
        ASSERT_NE(menu->getNodeMode(), nullptr);
    }
    // At rest on page p the strip stands at -320 * p: 0, -320 or -640. Other values mean it is
    // being dragged, is sliding or was left between pages.
    float stripX() const { return menu->getNodeMode()->getPositionX(); }
    // Gives a started slide time to finish; without it the strip's x would be read somewhere on
    // the way.
    void settle() { h.advance(0.3f); }
    bool bgVisible(int tag) { return menu->getNodeBg()->getChildByTag(tag)->isVisible(); }
    // The arrows are told apart by their x, compared exactly, which works because 22 and 298 are
    // whole numbers a float holds exactly. When none matches, the failure is recorded and the
    // parent menu is returned, so the caller's next call does not go through null.
    engine::Node* arrowAt(float x) {
        for (engine::Node* item : menu->getMenuArrow()->getChildren())
            if (item->getPositionX() == x) return item;
        ADD_FAILURE() << "no arrow at x " << x;
        return menu->getMenuArrow();
    }
};

TEST_F(MainMenuTest, ArrowsStepOnePageAndDoNothingAtTheEnds) {
    open(0);
    // Page 0 has nothing to its left, so the strip must still stand at 0 after the time a slide
    // would take.
    h.tap(kLeftX, kArrowY);
    settle();
    EXPECT_EQ(stripX(), 0);
    h.tap(kRightX, kArrowY);
    settle();
    EXPECT_EQ(stripX(), -320);
    EXPECT_TRUE(bgVisible(1));
    EXPECT_FALSE(bgVisible(0));
    h.tap(kRightX, kArrowY);
    settle();
    EXPECT_EQ(stripX(), -640);
    // A further step would put the strip at -960, past the third page; it must stay at -640 with
    // background 2 still shown.
    h.tap(kRightX, kArrowY);
    settle();
    EXPECT_EQ(stripX(), -640);
    EXPECT_TRUE(bgVisible(2));
    h.tap(kLeftX, kArrowY);
    settle();
    EXPECT_EQ(stripX(), -320);
}

TEST_F(MainMenuTest, ArrowWhileMovingOrBetweenPagesDoesNothing) {
    open(0);
    h.tap(kRightX, kArrowY);
    // The slide has begun and the flag is down, which is what makes the menu drop the next tap.
    // Had that tap been queued or added on, the strip would end at -640 instead of -320.
    EXPECT_FALSE(menu->getActionOver());
    h.tap(kRightX, kArrowY);  // still moving
    settle();
    EXPECT_EQ(stripX(), -320);
    // -100 is no multiple of 320, so there is no current page to step from. The handlers are
    // called directly so that neither arrow visibility nor touch handling can be what stops the
    // step, and the flag staying up shows that no slide was started.
    menu->getNodeMode()->setPositionX(-100);  // resting between pages
    menu->onArrowRightClicked(nullptr);
    menu->onArrowLeftClicked(nullptr);
    EXPECT_TRUE(menu->getActionOver());
    EXPECT_EQ(stripX(), -100);
}

TEST_F(MainMenuTest, EachPageShowsItsOwnBackgroundAndOnlyTheArrowsThatCanStep) {
    struct Case {
        int page;
        bool left, right;
    } cases[] = {{0, false, true}, {1, true, true}, {2, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        open(c.page);  // as a table's way back does, on that table's page
        EXPECT_EQ(stripX(), -320 * c.page);
        // One background at a time: for page 1, tag 1 must be visible and tags 0 and 2 hidden.
        for (int tag = 0; tag < 3; ++tag) EXPECT_EQ(bgVisible(tag), tag == c.page) << tag;
        EXPECT_EQ(arrowAt(kLeftX)->isVisible(), c.left);
        EXPECT_EQ(arrowAt(kRightX)->isVisible(), c.right);
    }
    // Stepping onto the last page hides the forward arrow; stepping back shows it again.
    open(1);
    h.tap(kRightX, kArrowY);
    settle();
    EXPECT_FALSE(arrowAt(kRightX)->isVisible());
    EXPECT_TRUE(bgVisible(2));
    h.tap(kLeftX, kArrowY);
    settle();
    EXPECT_TRUE(arrowAt(kRightX)->isVisible());
    EXPECT_TRUE(bgVisible(1));
}

TEST_F(MainMenuTest, DragStopsAtBothEnds) {
    open(0);
    h.press(300, 100);
    // The finger goes 20 to the right in total, which would put the strip at 20. The check comes
    // before the release, so it is the limit during the drag that is tested and not the snap
    // afterwards.
    h.moveTo(310, 140);
    h.moveTo(320, 180);
    EXPECT_EQ(stripX(), 0);
    h.release(320, 180);
    settle();
    open(2);
    // The same at the other end: 20 to the left from -640 would give -660.
    h.press(20, 100);
    h.moveTo(10, 140);
    h.moveTo(0, 180);
    EXPECT_EQ(stripX(), -640);
    h.release(0, 180);
}

TEST_F(MainMenuTest, ReleaseSnapsToTheNearerPageAndAnExactHalfToTheHigherIndex) {
    // The distance dragged from page 0 and where the strip comes to rest. Pages are 320 apart, so
    // half is 160: -159 returns to 0, -160 and -161 go on to -320, and -250 is 70 from the second
    // page but 250 from the first.
    struct Case {
        float dx;
        float expected;
    } cases[] = {{-160, -320}, {-159, 0}, {-161, -320}, {-100, 0}, {-250, -320}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx);
        open(0);
        // Diagonal enough in both axes not to count as a tap.
        h.press(300, 60);
        h.moveTo(300 + c.dx, 160);
        h.release(300 + c.dx, 160);
        // Right after the release the strip still stands where the finger left it, so the rest
        // position checked below comes from the snap alone.
        EXPECT_EQ(stripX(), c.dx);
        settle();
        EXPECT_EQ(stripX(), c.expected);
        EXPECT_TRUE(menu->getActionOver());
    }
}

TEST_F(MainMenuTest, TapOnThePictureOpensTheMode) {
    open(2);
    // This point is the middle of the 320 wide page. Press and release coincide, so the touch
    // counts as a tap, and page 2 must lead to the pool mode.
    h.tap(160, 210);
    engine::Scene* scene = settledScene();
    ASSERT_NE(findChild<GameScene>(scene), nullptr);
    EXPECT_EQ(findChild<GameScene>(scene)->getModeType(), MODETYPE_POOL);
}

// Press, the moves, release at the last point; every release lands on the classic picture as it
// stands after the moves, so only the tap test decides.
TEST_F(MainMenuTest, OnlyATouchThatStaysWithinFourPointsOnBothAxesOpensTheMode) {
    // Four points is still a tap: the jitter row reaches +4 in x and -4 in y. Being steady on one
    // axis is not enough, as the wobble rows show. The last row ends where it began, so comparing
    // press with release would call it a tap; the 20 points travelled in between must count.
    struct Case {
        const char* name;
        engine::Vec2 press;
        std::vector<engine::Vec2> path;
        bool opens;
        float stripAfter;
    } cases[] = {
        {"still", {160, 210}, {{160, 210}}, true, 0},
        {"jitter of 4 on both axes", {160, 210}, {{163, 213}, {164, 206}}, true, 0},
        {"page-long swipe, vertical wobble 2", {250, 210}, {{200, 211}, {120, 212}, {60, 212}}, false, -320},
        {"short swipe, vertical wobble 1", {160, 210}, {{140, 210}, {100, 211}}, false, 0},
        {"vertical swipe, horizontal wobble 1", {160, 210}, {{161, 240}, {161, 300}}, false, 0},
        {"out and back to the press point", {160, 210}, {{180, 210}, {160, 210}}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(0);
        h.press(c.press.x, c.press.y);
        for (const engine::Vec2& at : c.path) h.moveTo(at.x, at.y);
        h.release(c.path.back().x, c.path.back().y);
        if (c.opens) {
            auto* table = findChild<GameScene>(settledScene());
            ASSERT_NE(table, nullptr);
            EXPECT_EQ(table->getModeType(), MODETYPE_CLASSIC);
            // The menu has given way to the table here, so there is no strip left to measure.
            continue;
        }
        settle();
        EXPECT_EQ(findOnStage<GameScene>(), nullptr);
        EXPECT_EQ(stripX(), c.stripAfter);
    }
}

TEST_F(MainMenuTest, TapBetweenThePicturesSnapsInsteadOfOpening) {
    open(0);
    // The touch does not move, so it passes the tap test, but at y 380 it misses the picture. It
    // then ends like a drag, with a snap to the page it is already on.
    h.tap(160, 380);
    settle();
    EXPECT_EQ(findOnStage<GameScene>(), nullptr);
    EXPECT_EQ(stripX(), 0);
}

TEST_F(MainMenuTest, TapOnTheMatchPictureOpensTheMatchList) {
    // The answer is registered before the tap, because entering the list is what sends the
    // request.
    answer("GetMatchList", R"({"Body":{"match":[]}})");
    open(1);
    h.tap(160, 210);
    EXPECT_NE(findChild<MatchMenuLayer>(settledScene()), nullptr);
    deliverAnswers();
}

TEST_F(MainMenuTest, BackKeyOffersExitOrTheDailyMatchHintByCoinsAndMatchEntry) {
    // The hint needs both conditions: at most 100 coins and no match entered yet. 100 still gets
    // it and 101 does not; once a match was entered, even 0 coins lead to the exit prompt.
    struct Case {
        int coins;
        bool enteredMatch;
        int position;
    } cases[] = {
        {100, false, ePopPosNotice},    {0, false, ePopPosNotice},        {101, false, ePopPosExitMainMenu},
        {0, true, ePopPosExitMainMenu}, {100, true, ePopPosExitMainMenu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.coins << " coins, entered match " << c.enteredMatch);
        // Both values are stored before the menu opens, so they hold whenever it reads them.
        setClassicCoins(c.coins);
        engine::UserDefaults::getInstance().setBoolForKey("isentermatch", c.enteredMatch);
        open(0);
        h.back();
        auto* dialog = dynamic_cast<POPDialog*>(menu->getChildByTag(MainMenuLayer::kDialogTag));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->getPOPPos(), c.position);
        EXPECT_EQ(dialog->getLocalZOrder(), 1);
    }
}

TEST_F(MainMenuTest, BackKeyWhileADialogIsOpenIsIgnoredAndCancelOfTheExitPromptCloses) {
    // 500 is above the 100 coin limit, so this is the exit prompt whatever the match flag says.
    setClassicCoins(500);
    open(0);
    h.back();
    h.back();
    int dialogs = 0;
    // Counts the dialogs among the children instead of looking one up by tag, since a lookup would
    // return a single dialog even with two stacked. Each comparison adds 0 or 1.
    for (engine::Node* child : menu->getChildren()) dialogs += dynamic_cast<POPDialog*>(child) != nullptr;
    EXPECT_EQ(dialogs, 1);
    auto* dialog = dynamic_cast<POPDialog*>(menu->getChildByTag(MainMenuLayer::kDialogTag));
    // Emptied first, so an exit line found below could have come only from the cancel.
    h.clearLog();
    tapItem(dialog->getCancelItem());
    EXPECT_EQ(menu->getChildByTag(MainMenuLayer::kDialogTag), nullptr);
    EXPECT_FALSE(h.director().isEnded());
    EXPECT_FALSE(h.hasLog("exit game")) << "only a confirmed exit logs it";
}

TEST_F(MainMenuTest, HintOkOpensTheMatchList) {
    answer("GetMatchList", R"({"Body":{"match":[]}})");
    setClassicCoins(10);
    open(0);
    h.back();
    auto* dialog = dynamic_cast<POPDialog*>(menu->getChildByTag(MainMenuLayer::kDialogTag));
    ASSERT_NE(dialog, nullptr);
    tapItem(dialog->getOkItem());
    EXPECT_NE(findChild<MatchMenuLayer>(settledScene()), nullptr);
    deliverAnswers();
}

// In the hint, cancel means leaving the game, whereas in the exit prompt it merely closes the
// dialog.
TEST_F(MainMenuTest, HintCancelEndsTheGame) {
    setClassicCoins(10);
    open(0);
    h.back();
    auto* dialog = dynamic_cast<POPDialog*>(menu->getChildByTag(MainMenuLayer::kDialogTag));
    ASSERT_NE(dialog, nullptr);
    tapItem(dialog->getCancelItem());
    EXPECT_TRUE(h.director().isEnded());
    EXPECT_TRUE(h.hasLog("exit game"));
}

TEST_F(MainMenuTest, FifteenFramesAreHeldAndEachPictureAnimates) {
    open(0);
    EXPECT_EQ(menu->frameCount(), 15u);
    // The running action is looked up by its tag 0 on each of the three pictures, whose own tags
    // are 0 to 2.
    for (int m = 0; m < 3; ++m) EXPECT_NE(menu->getNodeMode()->getChildByTag(m)->getActionByTag(0), nullptr);
}

}  // namespace

namespace {

// A scene file without the carousel's members: each is reported and the screen still works.
TEST_F(MainMenuTest, MissingMembersRaiseTheAssertBoxAndTheScreenCarriesOn) {
    const std::string root = h.dataDir() + "bare/";
    std::filesystem::create_directories(root + "ccb");
    std::ofstream(root + "ccb/MainMenu.ccbi") << R"({"version":1,"root":{"class":"MainMenuLayer"}})";
    // The root must be switched before the menu is opened, or the complete scene file would be
    // loaded. This one has a root node with no children.
    engine::FileUtils::getInstance().setResourceRoot(root);
    MainMenuLayer::gotoMainmenu(1);
    settledScene();
    // open() cannot be used here, because it asserts the strip that this scene file leaves out.
    auto* bare = findOnStage<MainMenuLayer>();
    ASSERT_NE(bare, nullptr);
    int boxes = 0;
    // Searching backwards from position 0 can match at the very start only, so this is a prefix
    // test; boxes with other texts add 0.
    for (const std::string& box : h.messageBoxes())
        boxes += box.rfind("Assert error|MainMenuLayer function:", 0) == 0;
    EXPECT_EQ(boxes, 3);
    // An arrow tap, a drag and some frames run the handlers that would normally use the absent
    // nodes. Finding the same layer on stage afterwards shows they coped without them.
    h.tap(kRightX, kArrowY);
    h.drag(200, 100, 100, 200, 0.2f);
    h.frames(20);
    EXPECT_EQ(findOnStage<MainMenuLayer>(), bare);
}

}  // namespace

namespace {

TEST_F(MainMenuTest, GoodsButtonLogsItsUsageEventAndAsksForTheGoodsCentre) {
    int opened = 0;
    // Puts a counting factory in place of the goods centre and hands back an empty scene. It
    // captures the local counter by reference, so it may be called only while this test runs.
    Router::hooks().scenes["goods centre"] = [&]() -> engine::Scene* {
        ++opened;
        return engine::Scene::create();
    };
    open(0);
    menu->MyGoodsClick(nullptr);
    EXPECT_EQ(opened, 1);
    // Reads the whole event log into one string, which is also printed if the event is not found.
    std::ifstream in(side->eventLogPath());
    const std::string events((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(events.find("物品商城"), std::string::npos) << events;
}

}  // namespace
