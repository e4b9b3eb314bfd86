/*
 * Plays single rounds on the fixture's table and checks what they score. table() sets stakes and
 * ratio and puts the lamp ring on the stage, play() hands the round to the dispatcher, and
 * finish() steps frames until the run has removed itself; only then are the game state, the gains,
 * the sounds and the play table's recorded requests read. A test for another mode calls
 * enterMode() before table(), because table() is what first uses the game state.
 */
#include <gtest/gtest.h>

#include "tests/core/runs/RunTestSupport.h"

namespace runs_test {
namespace {

class ScoringTest : public RunTest {};

TEST_F(ScoringTest, NormalRoundPaysStakeTimesOddsTimesRatioWithItsSounds) {
    // A win is units x odds x ratio: the big bell gives 3 x 20 x 10 = 600, the small one 3 x 2 x
    // 10 = 60. The win sound follows the amount: 24 for 4, 25 for 10, 26 from 50 up, and none
    // without a win.
    const struct {
        const char* name;
        std::vector<std::pair<_FRUIT, int>> bets;
        int ratio, lamp, win;
        std::vector<int> sounds;  // at the stop: the lamp's sound, then the win sound
    } cases[] = {
        {"big bell", {{FRUIT_BELL, 3}}, 10, 9, 600, {6, 26}},
        {"small bell", {{FRUIT_BELL, 3}}, 10, 19, 60, {7, 26}},
        {"small bar pays 50, not below 50", {{FRUIT_BAR, 1}}, 1, 22, 50, {15, 26}},
        {"small apple below 10", {{FRUIT_APPLE, 2}}, 1, 1, 4, {1, 24}},
        {"big apple 10 to 49", {{FRUIT_APPLE, 2}}, 1, 0, 10, {0, 25}},
        {"no stake on the symbol", {{FRUIT_APPLE, 2}}, 1, 9, 0, {6}},
        {"lucky lamp", {{FRUIT_BELL, 3}}, 10, 17, 0, {29}},
        {"other lucky lamp", {{FRUIT_BELL, 3}}, 10, 5, 0, {29}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameData* data = table(c.bets, c.ratio, 0);
        // The gains move by win less stake: the big bell gives 600 - 30 = 570, the apple stake
        // that misses gives 0 - 2 = -2.
        int stake = 0;
        for (const auto& bet : c.bets) stake += bet.second * c.ratio;
        const int gainsBefore = gains();
        // The big and small kinds of a symbol are neighbours, so half the kind is the symbol. For
        // a lucky lamp the result may be no symbol, hence the test against FRUIT_COUNT before the
        // counters are compared.
        const int fruit = Ring::kindOfLamp(c.lamp) / 2;
        // The cases share one save file: its counters are compared with what they were.
        const int totalBefore = data->getTotalBonus();
        const int earnBefore = data->getCountTask("earn_coin", fruit);
        const int timesBefore = data->getCountTask("win_times", fruit);
        play(RUNTYPE_NORMAL, {c.lamp});
        while (run_->getTickIndex() < run_->getTargetIndex()) h.frames(1);
        // Cleared once the light has reached its target, so the sounds of the running light are
        // dropped and those of the stop remain.
        audio()->clear();
        finish();
        EXPECT_EQ(effects(), c.sounds);
        EXPECT_EQ(data->getBonus(), c.win);
        EXPECT_EQ(data->getCurBonus(), c.win);
        EXPECT_EQ(data->getTotalBonus() - totalBefore, c.win);
        EXPECT_EQ(gains() - gainsBefore, c.win - stake);
        EXPECT_TRUE(h.hasLog("calc\t" + std::to_string(c.win)));
        EXPECT_EQ(data->getGameStatus(), c.win ? GAMESTATUS_WIN : GAMESTATUS_IDLE);
        if (fruit < FRUIT_COUNT) {
            EXPECT_EQ(data->getCountTask("earn_coin", fruit) - earnBefore, c.win);
            EXPECT_EQ(data->getCountTask("win_times", fruit) - timesBefore, c.win > 0 ? 1 : 0);
        }
        if (c.win) {
            EXPECT_EQ(table_->jumpMenus, std::vector<int>{3});
            EXPECT_EQ(table_->coinFalls, std::vector<int>{c.win});
        } else {
            EXPECT_TRUE(table_->jumpMenus.empty()) << "no win, no win flash";
            EXPECT_TRUE(table_->coinFalls.empty());
        }
        // gtest sets the fixture up once per test, not per case, so each case renews it by hand;
        // otherwise the next would start with this one's bonus and recorded requests.
        TearDown();
        SetUp();
    }
}

TEST_F(ScoringTest, ScoresAreWrittenToTheSaveFileAtOnce) {
    GameData* data = table({{FRUIT_BELL, 3}}, 10, 0);
    play(RUNTYPE_NORMAL, {9});
    finish();
    // The name is copied before the purge, after which `data` is no longer used.
    const std::string file = data->getFileName();
    Odds::purgeOdds();
    GameData::purgeGameData();
    // A fresh state on the same file sees what the round scored.
    GameData* again = GameData::sharedGameData();
    ASSERT_EQ(again->getFileName(), file);
    // Exact values and not differences, so this relies on a save file without earlier scores.
    EXPECT_EQ(again->getTotalBonus(), 600);
    EXPECT_EQ(again->getCountTask("earn_coin", FRUIT_BELL), 600);
    EXPECT_EQ(again->getCountTask("win_times", FRUIT_BELL), 1);
}

TEST_F(ScoringTest, PoolRatioMultipliesTheBonusButNotTheTotalBonus) {
    enterMode(MODETYPE_POOL);
    GameData* data = table({{FRUIT_APPLE, 4}}, 1, 0);
    // Set after table(), on the state the round will use: 20 x 3 = 60 goes to the bonus, while the
    // total bonus grows by the plain 20.
    data->setPoolRatio(3);
    data->setTmpPool(77);
    play(RUNTYPE_NORMAL, {6});  // big apple: 4 x 5 = 20
    finish();
    EXPECT_EQ(data->getBonus(), 60);
    EXPECT_EQ(data->getCurBonus(), 60);
    EXPECT_EQ(data->getTotalBonus(), 20);
    EXPECT_EQ(data->getPool(), 77) << "pool mode shows the pool value kept for the round's end";
    EXPECT_EQ(table_->coinFalls, std::vector<int>{60});
}

TEST_F(ScoringTest, MatchModeShowsTheTotalBonusAsEggs) {
    enterMode(MODETYPE_MATCH);
    GameData* data = table({{FRUIT_ORANGE, 1}}, 10, 0);
    // A total already there shows that the eggs follow the whole sum, 500 + 100, and not just this
    // round's win.
    data->setTotalBonus(500);
    play(RUNTYPE_NORMAL, {8});  // big orange: 1 x 10 x 10
    finish();
    EXPECT_EQ(data->getTotalBonus(), 600);
    EXPECT_EQ(data->getEgg(), 600);
}

TEST_F(ScoringTest, WinFlashNeedsAPlayTable) {
    // A dispatcher made without a play table, even one sitting on it: the round is still scored,
    // nothing else is asked for.
    GameData* data = table({{FRUIT_BELL, 1}}, 1, 0);
    // The new dispatcher is still a child of the play table, so it keeps running on the stage, but
    // it was not given the table to report to.
    lights_->removeFromParent();
    lights_ = RunLights::create(ring_.get());
    table_->addChild(lights_.get());
    play(RUNTYPE_NORMAL, {9});
    finish();
    EXPECT_EQ(data->getBonus(), 20);
    EXPECT_EQ(data->getGameStatus(), GAMESTATUS_WIN);
    EXPECT_TRUE(table_->coinFalls.empty());
    EXPECT_TRUE(h.hasLog("no play table to show the win"));
}

TEST_F(ScoringTest, ScoreByFruitUsesBigAndSmallOddsAndPaysNothingForLuckyKinds) {
    table({{FRUIT_BAR, 2}, {FRUIT_STAR, 1}}, 100, 0);
    // No round is played here: the scores come from the stakes and ratio alone.
    engine::RefPtr<RunBase> run = RunLights::create(ring_.get());
    EXPECT_EQ(run->getScoreByFruit(FRUITSIZE_BAR_B), 2 * 120 * 100);
    EXPECT_EQ(run->getScoreByFruit(FRUITSIZE_BAR_S), 2 * 50 * 100);
    EXPECT_EQ(run->getScoreByFruit(FRUITSIZE_STAR_B), 30 * 100);
    EXPECT_EQ(run->getScoreByFruit(FRUITSIZE_STAR_S), 2 * 100);
    EXPECT_EQ(run->getScoreByFruit(FRUITSIZE_LUCKY_A), 0);
    EXPECT_EQ(run->getScoreByFruit(FRUITSIZE_LUCKY_B), 0);
    EXPECT_EQ(run->getScoreByIndex(23), 2 * 120 * 100);
    // 47 is taken modulo the 24 lamps, which gives lamp 23 again, the big bar.
    EXPECT_EQ(run->getScoreByIndex(23 + 24), 2 * 120 * 100) << "lamps wrap round the ring";
}

}  // namespace
}  // namespace runs_test
