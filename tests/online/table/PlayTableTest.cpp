// The play table's buttons on the real scene files: hold-to-bet, drag exit, the hint button, the bet
// ratio switch, start refusals and the mode layers' back key.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/GameScene.h"
#include "app/KVFile.h"
#include "app/Router.h"
#include "core/CoinFallsManager.h"
#include "core/GameData.h"
#include "core/Odds.h"
#include "core/RunLights.h"
#include "engine/audio/AudioEngine.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/resource/UserDefaults.h"
#include "engine/runtime/Director.h"
#include "engine/runtime/TransitionFade.h"
#include "engine/scene/Scene.h"
#include "lobby/MenuRankScene.h"
#include "online/ModeBaseLayer.h"
#include "online/ModeClassicLayer.h"
#include "online/ModeMatchLayer.h"
#include "online/ModePoolLayer.h"
#include "tests/online/table/TableFixture.h"
#include "ui/POPDialog.h"

namespace table_test {
namespace {

// Drives the play table the way a player does, then reads the result from the shared game state
// and the scene tree. A test opens a table for one mode, forces coins, stakes, pending win and
// game status through data(), and then taps a node or calls a click handler directly. The forcing
// comes after open(), because it works on the state of the table just opened. Where a press would
// lead to another screen, a Router hook often stands in and counts the visits; such hooks capture
// locals of the test, so they are taken out again before it ends.
class PlayTable : public TableTest {};

// The stake on apple starts at 85 in each case; expected is the total after the finger has been
// down for the given seconds, not the number of units added.
struct HoldCase {
    const char* name;
    float seconds;
    int expected;
};

class HoldToBet : public TableTest, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(HoldToBet, HoldingAppleFrom85AddsTenThenOnesUntilFull) {
    ASSERT_NE(open(MODETYPE_CLASSIC), nullptr);
    GameData* state = data();
    state->setCoin(10000);
    // This writes the stake without charging for it, so the coins are still 10000 when the hold
    // begins and any drop comes from the hold itself.
    state->setBetByFruit(FRUIT_APPLE, 85);
    engine::ControlButton* apple = betButton(FRUIT_APPLE);
    ASSERT_NE(apple, nullptr);
    const engine::Vec2 at = worldCenter(apple);
    h.press(at.x, at.y);
    h.advance(GetParam().seconds);
    h.release(at.x, at.y);
    h.frames(1);
    EXPECT_EQ(state->getBetByFruit(FRUIT_APPLE), GetParam().expected);
    // At ratio 1 a unit costs one coin. A hold that ends at 96 placed 11 units, so 9989 coins are
    // left.
    EXPECT_EQ(state->getCoin(), 10000 - (GetParam().expected - 85));
    // Releasing must reset the hold counter, or the next press would start part of the way into a
    // hold.
    EXPECT_FLOAT_EQ(table->getTickIndex(), 0);
    // Nothing more arrives once the button is up.
    h.advance(1);
    EXPECT_EQ(state->getBetByFruit(FRUIT_APPLE), GetParam().expected);
}

// The one-second case goes 85, 95, 96: a second ten would pass 99, so the hold goes on with ones.
// Three seconds reach the limit, where further steps add nothing and cost nothing.
INSTANTIATE_TEST_SUITE_P(Table, HoldToBet,
                         ::testing::Values(HoldCase{"TapUnderHalfASecondAddsOne", 0.45f, 86},
                                           HoldCase{"OneSecondAddsTenThenOne", 1.0f, 96},
                                           HoldCase{"ThreeSecondsStopsAt99", 3.0f, 99}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(PlayTable, DragExitPlacesNothingAndStopsTheHold) {
    ASSERT_NE(open(MODETYPE_CLASSIC), nullptr);
    data()->setCoin(1000);
    engine::ControlButton* bell = betButton(FRUIT_BELL);
    ASSERT_NE(bell, nullptr);
    const engine::Vec2 at = worldCenter(bell);
    h.press(at.x, at.y);
    // After 0.35 seconds the counter is already running, but no unit has been placed yet. Letting
    // go on the button at this point would still count as a tap.
    h.advance(0.35f);
    EXPECT_GT(table->getTickIndex(), 0);
    // The finger leaves the button while still down, which must cancel both the running hold and
    // the single unit a normal release would add.
    h.moveTo(at.x, at.y + 200);
    h.frames(1);
    EXPECT_FLOAT_EQ(table->getTickIndex(), 0);
    // Long enough for a ten and more if the hold were still alive, as the one-second case of
    // HoldToBet shows.
    h.advance(1.5f);
    h.release(at.x, at.y + 200);
    h.frames(1);
    EXPECT_EQ(data()->getAllBet(), 0);
    EXPECT_EQ(data()->getCoin(), 1000);
}

// expected is the number of the hint: 1 for getting coins, 2 for getting match coins, 3 for the
// pending win, 0 for none. A bonus above 0 also puts the table into the win state.
struct HintCase {
    const char* name;
    _MODETYPE mode;
    int coins;
    int bonus;
    int expected;
};

class HintByCoins : public TableTest, public ::testing::WithParamInterface<HintCase> {};

TEST_P(HintByCoins, RatioPressShowsTheHintTheCoinsCallFor) {
    const HintCase& c = GetParam();
    ASSERT_NE(open(c.mode, c.mode == MODETYPE_MATCH ? 5 : 0), nullptr);
    GameData* state = data();
    state->setCoin(c.coins);
    if (c.bonus > 0) {
        // Amount, round win and status are set together, since a pending win consists of all
        // three; a bonus alone would leave the table idle.
        state->setBonus(c.bonus);
        state->setCurBonus(c.bonus);
        state->setGameStatus(GAMESTATUS_WIN);
    }
    // The table starts at ratio 1, so this is the face on show. The press makes the table choose
    // its hint again from the coins and the win set above.
    tapNode(table->getMenuBetRatio(1));
    EXPECT_EQ(hintShown(), c.expected);
    EXPECT_EQ(table->getJumpMenu()->isVisible(), c.expected != 0);
    // The bounce runs only while shown.
    EXPECT_EQ(table->getJumpMenu()->getNumberOfRunningActions(), c.expected != 0 ? 1u : 0u);
}

// The limit lies between 49 and 50 coins. Below it the coin hint goes before the win hint, so 49
// coins with a win of 30 still give 1, while 50 coins with the same win give 3. A match has no win
// hint, and a pool table shows none even with 0 coins.
INSTANTIATE_TEST_SUITE_P(
    Table, HintByCoins,
    ::testing::Values(HintCase{"Classic49ShowsGetCoins", MODETYPE_CLASSIC, 49, 0, 1},
                      HintCase{"Classic49WithWinStillGetCoins", MODETYPE_CLASSIC, 49, 30, 1},
                      HintCase{"Classic50WithWinShowsTheWinHint", MODETYPE_CLASSIC, 50, 30, 3},
                      HintCase{"Classic50NoWinShowsNothing", MODETYPE_CLASSIC, 50, 0, 0},
                      HintCase{"Match49ShowsGetMatchCoins", MODETYPE_MATCH, 49, 0, 2},
                      HintCase{"Match50ShowsNothing", MODETYPE_MATCH, 50, 30, 0},
                      HintCase{"PoolNeverShowsAHint", MODETYPE_POOL, 0, 0, 0}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(PlayTable, LowCoinHintGoesAwayOnceCoinsAreBack) {
    ASSERT_NE(open(MODETYPE_CLASSIC), nullptr);
    data()->setCoin(10);
    tapNode(table->getMenuBetRatio(1));
    ASSERT_EQ(hintShown(), 1);
    data()->setCoin(500);
    // The first press moved the ratio to 10, so the face to tap is now the one for 10.
    tapNode(table->getMenuBetRatio(10));
    EXPECT_EQ(hintShown(), 0);
    EXPECT_FALSE(table->getJumpMenu()->isVisible());
    // The bounce moves the menu, so hiding it has to stop the action and also put the menu back at
    // its origin; otherwise the next bounce would start from a shifted place.
    EXPECT_EQ(table->getJumpMenu()->getPosition(), engine::Vec2(0, 0));
    EXPECT_EQ(table->getJumpMenu()->getNumberOfRunningActions(), 0u);
}

TEST_F(PlayTable, RatioSwitchCyclesOneTenHundredAndShowsOneFace) {
    ASSERT_NE(open(MODETYPE_CLASSIC), nullptr);
    data()->setCoin(5000);
    // Each step taps order[i] and expects order[i + 1]; the closing 1 lets the third step check
    // the wrap from 100 without an index calculation.
    const int order[] = {1, 10, 100, 1};
    for (int i = 0; i < 3; ++i) {
        engine::MenuItem* face = table->getMenuBetRatio(order[i]);
        ASSERT_TRUE(face->isVisible()) << order[i];
        tapNode(face);
        EXPECT_EQ(data()->getBetRatio(), order[i + 1]);
        for (int r : {1, 10, 100}) EXPECT_EQ(table->getMenuBetRatio(r)->isVisible(), r == order[i + 1]) << r;
    }
}

// quickStart tells the two situations apart: true means a round has been played with these stakes,
// false means they are still unplayed.
struct RevertCase {
    const char* name;
    bool quickStart;
    int expectedCoins;
};

class RatioRevert : public TableTest, public ::testing::WithParamInterface<RevertCase> {};

TEST_P(RatioRevert, RatioPressRevertsStakesAndPendingWin) {
    ASSERT_NE(open(MODETYPE_CLASSIC), nullptr);
    GameData* state = data();
    state->setCoin(1000);
    state->setBetByFruit(FRUIT_APPLE, 5);
    state->setBetByFruit(FRUIT_BAR, 2);
    state->setBonus(40);
    state->setCurBonus(40);
    state->setQuickStart(GetParam().quickStart);
    state->setGameStatus(GAMESTATUS_WIN);
    tapNode(table->getMenuBetRatio(1));
    EXPECT_EQ(state->getAllBet(), 0);
    // Stakes of 5 and 2 at ratio 1 are worth 7 coins. Before a round the result is 1000 + 7 = 1007
    // and the win of 40 is left out; after one it is 1000 + 40 = 1040 and the 7 are not paid back.
    EXPECT_EQ(state->getCoin(), GetParam().expectedCoins);
    // The revert is a side effect of the switch, which still goes through from 1 to 10.
    EXPECT_EQ(state->getBetRatio(), 10);
}

// After a round (quick start) the stakes were spent and the win is collected; before one the
// unplayed stakes come back and the win stays.
INSTANTIATE_TEST_SUITE_P(Table, RatioRevert,
                         ::testing::Values(RevertCase{"AfterARoundCollectsTheWin", true, 1040},
                                           RevertCase{"BeforeARoundRefundsTheStakes", false, 1007}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(PlayTable, RatioPressWhileTheLampsRunOnlyClicks) {
    ASSERT_NE(open(MODETYPE_CLASSIC), nullptr);
    data()->setGameStatus(GAMESTATUS_PLAYING);
    tapNode(table->getMenuBetRatio(1));
    // A ratio change during a run would alter the value of stakes already in play, so the ratio
    // and its visible face both stay at 1.
    EXPECT_EQ(data()->getBetRatio(), 1);
    EXPECT_TRUE(table->getMenuBetRatio(1)->isVisible());
    const auto played = engine::AudioEngine::getInstance()->recording()->effectFiles();
    EXPECT_NE(std::find(played.begin(), played.end(), "audio/button.ogg"), played.end());
}

TEST_F(PlayTable, StartWithoutStakeShowsTheNoBetDialog) {
    ASSERT_NE(open(MODETYPE_CLASSIC), nullptr);
    table->onStartClicked(nullptr);
    POPDialog* dialog = nullptr;
    // The dialog is searched for by type among the direct children of the table, so the test does
    // not depend on its tag.
    for (engine::Node* child : table->getChildren())
        if (auto* d = dynamic_cast<POPDialog*>(child)) dialog = d;
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(data()->getGameStatus(), GAMESTATUS_IDLE);
}

TEST_F(PlayTable, MatchStartWithAChargedPropInAPropFreeMatchIsRefused) {
    ASSERT_NE(open(MODETYPE_MATCH, 5, false), nullptr);
    GameData* state = data();
    state->setCoin(1000);
    // A stake has to be on the table first, or the start would already be refused for having none
    // and the prop check would not be reached.
    state->onBetClicked(FRUIT_APPLE, 3);
    // A lamp bomb bought and charged in the goods centre.
    Json::Value pending(Json::arrayValue);
    pending.append(1);
    KVFile::sharedKVFile("charge_event")->setValueForKey("charge_event", pending);
    KVFile::purgeKVFile();
    // Guards the setup: if the charge written to the file were not seen here, the start would have
    // no prop to refuse.
    ASSERT_TRUE(Odds::sharedOdds()->isCharged());
    table->onStartClicked(nullptr);
    EXPECT_NE(table->getChildByTag(ModeBaseLayer::kTagPropRefused), nullptr);
    EXPECT_EQ(state->getGameStatus(), GAMESTATUS_IDLE);
    // Quick start still being off shows that the refused press did not mark the stakes as played.
    EXPECT_FALSE(state->getQuickStart());
}

TEST_F(PlayTable, BackKeyWaitsForTheEntryAndLeavesOnlyOnce) {
    int opened = 0;
    int mode = -1;
    Router::hooks().openMainMenu = [&](int m) {
        ++opened;
        mode = m;
    };
    ASSERT_NE(open(MODETYPE_POOL), nullptr);
    data()->setGameStatus(GAMESTATUS_PLAYING);
    // The lamps are running, so the key must be ignored; leaving now would drop a round that is
    // under way.
    h.back();
    EXPECT_EQ(opened, 0);
    data()->setGameStatus(GAMESTATUS_IDLE);
    h.director().dispatchBackKey();
    // The game state is released during the key press itself, before the next frame. The second
    // press below therefore meets a table that is already leaving and must neither touch the state
    // nor open the menu again.
    EXPECT_FALSE(GameData::isSharedGameData());
    h.director().dispatchBackKey();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(mode, MODETYPE_POOL);
    Router::hooks().openMainMenu = {};
}

}  // namespace
}  // namespace table_test

namespace table_test {
namespace {

class Arrows : public TableTest {};

// With a win of 7 pending, each arrow press moves half of it: 3, then the 4 that is left.
TEST_F(Arrows, LowerArrowMovesTheWinIntoTheCoinsInTwoHalves) {
    ASSERT_NE(open(MODETYPE_CLASSIC), nullptr);
    GameData* state = data();
    state->setCoin(100);
    state->setBonus(7);
    state->setCurBonus(7);
    state->setGameStatus(GAMESTATUS_WIN);
    engine::ControlButton* lower = arrowButton(THANARROW_DOWN);
    ASSERT_NE(lower, nullptr);
    tapNode(lower);
    EXPECT_EQ(state->getBonus(), 4);
    EXPECT_EQ(state->getCoin(), 103);
    tapNode(lower);
    EXPECT_EQ(state->getBonus(), 0);
    EXPECT_EQ(state->getCoin(), 107);
    // The win on the table is 0 by now, yet 3 comes back, so the step is half of the round's win
    // of 7, rounded down, and not half of what is left.
    tapNode(arrowButton(THANARROW_UP));
    EXPECT_EQ(state->getBonus(), 3);
    EXPECT_EQ(state->getCoin(), 104);
}

TEST_F(Arrows, PoolTableHidesTheArrowsAndIgnoresThem) {
    ASSERT_NE(open(MODETYPE_POOL), nullptr);
    EXPECT_FALSE(arrowButton(THANARROW_UP)->isVisible());
    EXPECT_FALSE(arrowButton(THANARROW_DOWN)->isVisible());
    EXPECT_TRUE(table->getNodeThanArrow()->getChildByTag(2)->isVisible());
    GameData* state = data();
    state->setBonus(7);
    state->setCurBonus(7);
    state->setGameStatus(GAMESTATUS_WIN);
    // A hidden button cannot be tapped, so the handler is called directly to show that it refuses
    // the move by itself.
    table->onThanArrowClicked(arrowButton(THANARROW_DOWN), engine::kControlEventTouchUpInside);
    EXPECT_EQ(state->getBonus(), 7);
}

TEST_F(Arrows, ClassicTableHidesThePoolFiguresAndTheRuleButton) {
    ASSERT_NE(open(MODETYPE_CLASSIC), nullptr);
    EXPECT_FALSE(table->getNodeGlobalEggPool()->isVisible());
    EXPECT_FALSE(table->getMenuBet()->getChildByTag(ModeBaseLayer::kTagRule)->isVisible());
    EXPECT_TRUE(arrowButton(THANARROW_UP)->isVisible());
    // The ticker and the run dispatcher are added once, also after a return from a pushed screen.
    h.director().pushScene(engine::Scene::create());
    h.frames(2);
    h.director().popScene();
    h.frames(2);
    int tickers = 0, dispatchers = 0;
    for (engine::Node* child : table->getChildren()) {
        // The comparison counts as 1 or 0, so the sum is the number of children with that tag; a
        // second one added on re-entry would give 2.
        tickers += child->getTag() == ModeBaseLayer::kTagNotice;
        dispatchers += child->getTag() == ModeBaseLayer::kTagRunLights;
    }
    EXPECT_EQ(tickers, 1);
    EXPECT_EQ(dispatchers, 1);
}

class ModeButtons : public TableTest {};

TEST_F(ModeButtons, EggButtonOfAFlaggedAccountShowsTheFlagInsteadOfTheTasks) {
    int tasks = 0;
    Router::hooks().scenes["egg tasks"] = [&]() -> engine::Scene* {
        ++tasks;
        return engine::Scene::create();
    };
    ASSERT_NE(open(MODETYPE_CLASSIC), nullptr);
    auto* root = dynamic_cast<ModeClassicLayer*>(table->getParent());
    ASSERT_NE(root, nullptr);
    // The flag lives on the shared game scene and not on the layer, so setting it between two
    // calls is enough to change what the same button does.
    GameScene::sharedGameScene()->setUserCheat(true);
    root->onEggAddClicked(nullptr);
    EXPECT_EQ(tasks, 0);
    EXPECT_NE(dynamic_cast<POPDialog*>(root->getChildByTag(ModeBaseLayer::kTagCheatPopup)), nullptr);
    GameScene::sharedGameScene()->setUserCheat(false);
    root->onEggAddClicked(nullptr);
    EXPECT_EQ(tasks, 1);
    Router::hooks().scenes.erase("egg tasks");
}

TEST_F(ModeButtons, ButtonsDoNothingWhileTheLampsRun) {
    int shops = 0;
    Router::hooks().scenes["coin shop"] = [&]() -> engine::Scene* {
        ++shops;
        return engine::Scene::create();
    };
    ASSERT_NE(open(MODETYPE_MATCH, 3), nullptr);
    auto* root = dynamic_cast<ModeMatchLayer*>(table->getParent());
    ASSERT_NE(root, nullptr);
    data()->setGameStatus(GAMESTATUS_PLAYING);
    root->onMatchCoinClicked(nullptr);
    table->onGetMatchCoinClicked(nullptr);
    // Clearing the log here also drops anything from the two clicks above, so the matchCoinAdd
    // entry checked at the end can only come from the click made when idle.
    h.clearLog();
    table->onMenuClicked(nullptr);
    EXPECT_FALSE(h.hasLog("click menu"));
    EXPECT_EQ(shops, 0);
    data()->setGameStatus(GAMESTATUS_IDLE);
    root->onMatchCoinClicked(nullptr);
    EXPECT_EQ(shops, 1);
    EXPECT_TRUE(h.hasLog("click matchCoinAdd"));
    Router::hooks().scenes.erase("coin shop");
}

TEST_F(ModeButtons, RankButtonsPushTheRankingOfTheirMode) {
    for (_MODETYPE mode : {MODETYPE_POOL, MODETYPE_MATCH}) {
        SCOPED_TRACE(mode);
        ASSERT_NE(open(mode, 3), nullptr);
        auto* root = dynamic_cast<ModeBaseLayer*>(table->getParent());
        ASSERT_NE(root, nullptr);
        // Counted after open(), so the check for one more scene measures the rank button alone and
        // not the scenes open() may have left on the stack.
        const std::size_t scenes = h.director().getSceneCount();
        h.clearLog();
        if (mode == MODETYPE_POOL)
            dynamic_cast<ModePoolLayer*>(root)->onRankClicked(nullptr);
        else
            dynamic_cast<ModeMatchLayer*>(root)->onRankClicked(nullptr);
        EXPECT_TRUE(h.hasLog(mode == MODETYPE_POOL ? "click poolRank" : "click rank"));
        EXPECT_FALSE(h.hasLog("ranking is not available yet"));
        ASSERT_EQ(h.director().getSceneCount(), scenes + 1);
        engine::Scene* top = h.director().getTopScene();
        ASSERT_FALSE(top->getChildren().empty());
        EXPECT_NE(dynamic_cast<MenuRankScene*>(top->getChildren().front()), nullptr);
    }
}

// A winning round ends by asking the table for the win hint; a stake afterwards collects the win.
TEST_F(ModeButtons, WinningRoundShowsTheWinHint) {
    // The loading screen preloads the coin sheet in the game.
    ASSERT_TRUE(engine::SpriteFrameCache::getInstance().addSpriteFramesWithFile("plist/coin/coin.plist"));
    ASSERT_NE(open(MODETYPE_CLASSIC), nullptr);
    GameData* state = data();
    state->setCoin(1000);
    // Ten units leave 990 coins, well above the limit of 50, so the low coin hint cannot take the
    // place of the win hint expected at the end.
    state->onBetClicked(FRUIT_APPLE, 10);
    // Lamp 6 is a big apple: a normal round that stops there wins 10 x 5.
    state->onStartClicked();
    auto* runs = dynamic_cast<RunLights*>(table->getChildByTag(ModeBaseLayer::kTagRunLights));
    ASSERT_NE(runs, nullptr);
    // The result is handed to the dispatcher directly instead of being drawn, which makes the win
    // predictable. The start above is still needed, because it puts the state into playing, and
    // the wait below watches for the end of that.
    runs->run(RoundResult{RUNTYPE_NORMAL, {6}});
    ASSERT_TRUE(pumpUntil([&] { return state->getGameStatus() != GAMESTATUS_PLAYING; }, 60));
    ASSERT_EQ(state->getGameStatus(), GAMESTATUS_WIN);
    EXPECT_EQ(state->getBonus(), 50);
    EXPECT_EQ(hintShown(), 3);
    int showers = 0;
    for (engine::Node* child : table->getChildren())
        showers += dynamic_cast<CoinFallsManager*>(child) != nullptr;
    EXPECT_EQ(showers, 1);
}

}  // namespace
}  // namespace table_test

namespace table_test {
namespace {

TEST_F(ModeButtons, StakeWithoutCoinsOpensTheCoinShop) {
    int shops = 0;
    Router::hooks().scenes["coin shop"] = [&]() -> engine::Scene* {
        ++shops;
        return engine::Scene::create();
    };
    ASSERT_NE(open(MODETYPE_CLASSIC), nullptr);
    // With nothing to pay for a unit, the tap must leave the stake at 0 and lead to the shop
    // exactly once.
    data()->setCoin(0);
    tapNode(betButton(FRUIT_STAR));
    EXPECT_EQ(shops, 1);
    EXPECT_EQ(data()->getAllBet(), 0);
    Router::hooks().scenes.erase("coin shop");
}

}  // namespace
}  // namespace table_test

namespace table_test {
namespace {

TEST_F(ModeButtons, BackDuringTheEntryFadeDoesNothing) {
    int opened = 0;
    Router::hooks().openMainMenu = [&](int) { ++opened; };
    // A fade needs a scene to come from, so an empty one runs first.
    h.runScene(engine::Scene::create());
    h.director().replaceScene(engine::TransitionFade::create(0.5f, GameScene::scene(MODETYPE_CLASSIC)));
    h.frames(10);
    h.back();
    EXPECT_EQ(opened, 0);
    // 0.6 seconds outlast the whole fade of 0.5, so the table has fully entered and the same key
    // now leaves it.
    h.advance(0.6f);
    h.back();
    EXPECT_EQ(opened, 1);
    Router::hooks().openMainMenu = {};
}

TEST_F(ModeButtons, EnteringAMatchRemembersIt) {
    // Cleared first, so that the true read below can only come from entering the match and not
    // from an earlier run.
    engine::UserDefaults::getInstance().setBoolForKey("isentermatch", false);
    ASSERT_NE(open(MODETYPE_MATCH, 4), nullptr);
    EXPECT_TRUE(engine::UserDefaults::getInstance().getBoolForKey("isentermatch", false));
    EXPECT_FALSE(table->getNodeGlobalEggPool()->isVisible());
}

}  // namespace
}  // namespace table_test
