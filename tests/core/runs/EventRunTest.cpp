/*
 * Plays the event rounds (train, cat, plane and the combos of three or four winners) frame by
 * frame and checks lamps, captions, sounds, pay and counters. Train, cat and plane begin with a
 * normal run to a lamp, and only when that has stopped does the event part start; combos open with
 * their caption at once. A test sets up stakes and a start lamp with table(), starts the round
 * with play(), steps the clock, and lets finish() run it to the end before it reads the bonus.
 * Most checks of counters compare values from before and after the round. The last tests take the
 * ring or the whole scene away while a run is under way.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/RunCat.h"
#include "core/RunPlane.h"
#include "core/RunSYSX.h"
#include "core/RunTrain.h"
#include "tests/core/runs/RunTestSupport.h"

namespace runs_test {
namespace {

// A stake on all eight fruits lets any lamp that belongs to one of them score, so a case can
// choose its lamps freely.
const std::vector<std::pair<_FRUIT, int>> kOneUnitEach = {
    {FRUIT_APPLE, 1}, {FRUIT_ORANGE, 1}, {FRUIT_LEMON, 1}, {FRUIT_STAR, 1},
    {FRUIT_BELL, 1},  {FRUIT_WMELON, 1}, {FRUIT_77, 1},    {FRUIT_BAR, 1}};

class EventRunTest : public RunTest {
protected:
    // Frames until the first phase's light has stopped on its lamp and the event has begun.
    void runFirstPhase(int limit = 1000) {
        // This works only for runs built on RunNormal; for a combo the cast gives null and the
        // assertion fails. A failed ASSERT leaves this helper but not the test that called it.
        auto* normal = dynamic_cast<RunNormal*>(run_.get());
        ASSERT_NE(normal, nullptr);
        for (int n = 0; n < limit && normal->getRunStatus() != NORMALSTATUS_STOP; ++n) h.frames(1);
        ASSERT_EQ(normal->getRunStatus(), NORMALSTATUS_STOP);
        // The stop is seen on one frame and the event part begins on the next, so callers find the
        // caption or the first hop already set up.
        h.frames(1);
    }
    // Looked up anew on each call, so the result becomes null once the caption has been removed.
    engine::Sprite* caption() {
        return dynamic_cast<engine::Sprite*>(run_->getChildByTag(RunBase::kCaptionTag));
    }
    // Compares with the cached frame of that name, and a caption that has gone counts as not
    // showing it.
    bool captionShows(const char* frame) {
        engine::Sprite* c = caption();
        return c &&
               c->getSpriteFrame() == engine::SpriteFrameCache::getInstance().getSpriteFrameByName(frame);
    }
    int sumOf(const std::vector<int>& lamps) {
        int sum = 0;
        for (int lamp : lamps) sum += run_->getScoreByIndex(lamp);
        return sum;
    }
    int count(const char* key) { return GameData::sharedGameData()->getCount(key); }
    // Looks anywhere in the list, so the step sounds of the first phase around the wanted one do
    // not matter.
    bool played(int effect) {
        const std::vector<int> all = effects();
        return std::find(all.begin(), all.end(), effect) != all.end();
    }
};

TEST_F(EventRunTest, TrainRunsToItsLuckyLampThenBackwardsAndPaysEveryLampUnderIt) {
    // The backward way is two laps plus the distance down from the lucky lamp to the head: 17 to 2
    // is 48 + 15 = 63, 5 to 21 wraps for 48 + 8 = 56, and 5 to 3 is 48 + 2 = 50. Because the train
    // runs backwards, its tail lies on the higher lamps, so head 21 with length 4 covers 21, 22,
    // 23 and 0.
    const struct {
        const char* name;
        _RUNTYPE type;
        std::vector<int> lamps;  // head, length, lucky lamp
        int start;
        const char* caption;
        int backwardSteps;
        std::set<int> underTrain;
        const char* counter;
    } cases[] = {
        {"small train from 17 to head 2",
         RUNTYPE_KAIHUOCHE,
         {2, 3, 17},
         0,
         "eff_train_s.png",
         63,
         {2, 3, 4},
         "kaihuoche"},
        {"big train to head 21",
         RUNTYPE_DAHUOCHE,
         {21, 4, 5},
         10,
         "eff_train.png",
         56,
         {21, 22, 23, 0},
         "dahuoche"},
        {"big train over lucky lamp 5",
         RUNTYPE_DAHUOCHE,
         {3, 4, 5},
         7,
         "eff_train.png",
         50,
         {3, 4, 5, 6},
         "dahuoche"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameData* data = table(kOneUnitEach, 1, c.start);
        // The counters are compared as differences, so whatever earlier cases have added to them
        // does not disturb this one.
        const int nubBefore = count((std::string("evt_") + c.counter + "_nub").c_str());
        const int coinBefore = count((std::string("evt_") + c.counter + "_coin").c_str());
        const int totalBefore = data->getTotalBonus();
        const int gainsBefore = gains();
        auto* train = dynamic_cast<RunTrain*>(play(c.type, c.lamps));
        ASSERT_NE(train, nullptr);
        EXPECT_EQ(train->getTrainLen(), c.lamps[1]);

        runFirstPhase();
        EXPECT_EQ(lights_->getRunIndex(), c.lamps[2]) << "the first phase rests on the lucky lamp";
        EXPECT_EQ(litLamps(), std::set<int>{c.lamps[2]});
        EXPECT_EQ(train->getTrainStatus(), TRAINSTATUS_CAPTION);
        ASSERT_TRUE(captionShows(c.caption));
        EXPECT_TRUE(played(AUDIO_EFFECT_KAIHUOCHE));
        EXPECT_LT(caption()->getPositionX(), 0) << "the caption starts left of the screen";
        // The target index is a number of steps, not a lamp, and it is already set for the
        // backward way while the caption is still flying.
        EXPECT_EQ(train->getTargetIndex(), c.backwardSteps);

        // Nothing steps while the caption flies (2 s); then it is gone and the train runs.
        h.advance(1.9f);
        // At 1.9 s the caption is still on its way and no step may have been taken; 0.2 s later
        // the 2 s are over.
        EXPECT_EQ(train->getTickIndex(), 0);
        h.advance(0.2f);
        EXPECT_EQ(caption(), nullptr);
        EXPECT_EQ(train->getTrainStatus(), TRAINSTATUS_RUNNING);
        // Keeps the largest number of lamps lit at once over the whole way, which shows up a tail
        // that fails to go dark even on a single frame.
        int longest = 0;
        while (train->getRunStatus() != NORMALSTATUS_STOP) {
            h.frames(1);
            longest = std::max(longest, static_cast<int>(litLamps().size()));
        }
        EXPECT_EQ(train->getTickIndex(), c.backwardSteps);
        EXPECT_EQ(longest, c.lamps[1]) << "the train keeps its length";
        EXPECT_EQ(litLamps(), c.underTrain);
        EXPECT_EQ(train->getTrail().back(), c.lamps[0]) << "the newest lamp is the head";
        // Drops the sounds of the run itself so that only those of the scoring remain for the
        // check below.
        audio()->clear();
        finish();

        int total = 0;
        for (int lamp : c.underTrain) total += train->getScoreByIndex(lamp);
        EXPECT_EQ(data->getBonus(), total);
        EXPECT_EQ(data->getTotalBonus() - totalBefore, total);
        // Gains are the win less the whole stake, and the stake is taken off once however many
        // lamps pay.
        EXPECT_EQ(gains() - gainsBefore, total - data->getAllBet());
        EXPECT_EQ(count((std::string("evt_") + c.counter + "_nub").c_str()) - nubBefore, 1);
        EXPECT_EQ(count((std::string("evt_") + c.counter + "_coin").c_str()) - coinBefore, total);
        EXPECT_EQ(lights_->getRunIndex(), c.lamps[0]);
        // Only the win sound: no lamp sounds for a train.
        EXPECT_EQ(effects(), std::vector<int>{total < 10 ? 24 : total < 50 ? 25 : 26});
        // The framework calls these two only around the whole test, so they are called by hand to
        // give each case a fresh table. The last SetUp leaves something for the framework's own
        // TearDown to clear.
        TearDown();
        SetUp();
    }
}

TEST_F(EventRunTest, LuckyLampUnderTheTrainPaysNothingAndCountsNothing) {
    // Only apple staked: the big train over 3, 4, 5, 6 pays for lamp 6 (big apple) alone.
    GameData* data = table({{FRUIT_APPLE, 2}}, 1, 7);
    play(RUNTYPE_DAHUOCHE, {3, 4, 5});
    finish();
    // Two units on apple win 10 here. The other lamps under the train carry no stake, so they add
    // no coins and no wins to the task counters.
    EXPECT_EQ(data->getBonus(), 10);
    EXPECT_EQ(data->getCountTask("earn_coin", FRUIT_APPLE), 10);
    EXPECT_EQ(data->getCountTask("win_times", FRUIT_APPLE), 1);
    EXPECT_EQ(data->getCountTask("win_times", FRUIT_WMELON), 0);
}

TEST_F(EventRunTest, CatPaysTheSmallLampAsTheBigLampTimesTheCatRatio) {
    // The win grows in step with the ratio: 800 at ratio 1, and 800 x 3 = 2400 at ratio 3.
    const struct { int catRatio, win; } cases[] = {{1, 800}, {3, 2400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.catRatio);
        GameData* data = table({{FRUIT_77, 2}}, 10, 0);
        // The ratio belongs to the shared odds object and not to the run, so each case sets it
        // before starting its round.
        Odds::sharedOdds()->setCatRatio(c.catRatio);
        const int nubBefore = count("evt_cat_nub");
        const int coinBefore = count("evt_cat_coin");
        auto* cat = dynamic_cast<RunCat*>(play(RUNTYPE_CAT, {10}));
        ASSERT_NE(cat, nullptr);
        runFirstPhase();
        EXPECT_EQ(lights_->getRunIndex(), 10);
        ASSERT_TRUE(captionShows("eff_cat.png"));
        EXPECT_TRUE(played(AUDIO_EFFECT_XMBS));
        // Unlike the train's caption, which starts off screen, this one is in its place as soon as
        // the event begins.
        EXPECT_FLOAT_EQ(caption()->getPositionX(), 160);
        EXPECT_FLOAT_EQ(caption()->getPositionY(), 240);
        h.advance(2.0f);
        EXPECT_EQ(caption(), nullptr);

        // Nine patterns of eight lamps, 0.35 s apart, each one lamp on from the last.
        for (int pattern = 0; pattern < 9; ++pattern) {
            h.advance(0.35f);
            std::set<int> want;
            // Every third lamp is lit: pattern 0 gives 0, 3, ... 21, pattern 1 gives 1, 4, ... 22,
            // pattern 2 gives 2, 5, ... 23, and pattern 3 is back at 0.
            for (int k = 0; k < 8; ++k) want.insert(pattern % 3 + 3 * k);
            // By the end of the ninth wait the cat has moved on to blinking with the ring dark, so
            // that pattern can't be compared here.
            if (pattern < 8) {
                EXPECT_EQ(litLamps(), want) << "pattern " << pattern;
            }
        }
        EXPECT_EQ(cat->getCatStatus(), CATSTATUS_BLINK);
        EXPECT_TRUE(litLamps().empty());
        audio()->clear();
        // Then the lamp blinks: lit on even steps with a tick, dark on odd ones, 0.1 s apart.
        for (int blink = 0; blink <= 12; ++blink) {
            h.advance(0.1f);
            // The thirteen steps from 0 to 12 contain seven even ones, which is where the seven
            // ticks expected below come from.
            EXPECT_EQ(litLamps(), blink % 2 == 0 ? std::set<int>{10} : std::set<int>{}) << "blink " << blink;
        }
        finish();
        // Seven lit blinks with a tick, the bang, then big seven's sound and the win.
        std::vector<int> sounds(7, AUDIO_EFFECT_PRESS_BAR);
        // The order matters: the bang comes after the last blink, then the sound of the lamp, and
        // the win sound last.
        sounds.insert(sounds.end(), {AUDIO_EFFECT_ZHA, AUDIO_EFFECT_77_L, AUDIO_EFFECT_GET3});
        EXPECT_EQ(effects(), sounds);
        EXPECT_EQ(data->getBonus(), c.win);
        EXPECT_EQ(count("evt_cat_nub") - nubBefore, 1);
        EXPECT_EQ(count("evt_cat_coin") - coinBefore, c.win);
        EXPECT_EQ(data->getGameStatus(), GAMESTATUS_WIN);
        EXPECT_EQ(table_->coinFalls, std::vector<int>{c.win});
        TearDown();
        SetUp();
    }
}

// The last lamp of the list is the target and the only one that pays; the lamps before it are just
// hops. The normal run goes to lamp 17, which is not in the list at all.
TEST_F(EventRunTest, PlaneHopsOverItsLampsHalfASecondApartAndPaysTheTargetTimesItsRatio) {
    GameData* data = table({{FRUIT_BAR, 1}, {FRUIT_BELL, 1}}, 1, 2);
    Odds::sharedOdds()->setRatioPlane(2);
    auto* plane = dynamic_cast<RunPlane*>(play(RUNTYPE_PLANE, {3, 9, 5, 20, 23}));
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->getTargets(), std::vector<int>{17}) << "the first phase runs to lucky lamp 17";
    runFirstPhase();
    EXPECT_EQ(lights_->getRunIndex(), 17);
    EXPECT_TRUE(h.hasLog("run over all"));
    EXPECT_EQ(plane->getStatusPlane(), PLANESTATUS_HOPPING);
    for (int lamp : {3, 9, 5, 20, 23}) {
        // The two waits add up to exactly 0.5 s, so each round of the loop begins right at the hop
        // just seen and the error does not grow over the five lamps.
        h.advance(0.45f);
        EXPECT_FALSE(litLamps() == std::set<int>{lamp}) << "not before its half second";
        h.advance(0.05f);
        EXPECT_EQ(litLamps(), std::set<int>{lamp});
        EXPECT_TRUE(h.hasLog("show id : " + std::to_string(lamp)));
    }
    audio()->clear();
    finish();
    // The bar lamp pays 120 for the one unit staked, and the plane ratio of 2 makes it 240. The
    // task counter further down must receive the amount after the ratio, not before it.
    EXPECT_EQ(data->getBonus(), 120 * 2);
    EXPECT_EQ(litLamps(), std::set<int>{23}) << "the target stays lit";
    EXPECT_EQ(lights_->getRunIndex(), 23) << "the next round starts from the target";
    EXPECT_EQ(effects(), std::vector<int>{26});
    EXPECT_EQ(data->getCountTask("earn_coin", FRUIT_BAR), 240);
    // These are plain values and not differences, so the test needs the counters to start from
    // zero.
    EXPECT_EQ(count("evt_cat_nub") + count("evt_kaihuoche_nub") + count("evt_dahuoche_nub"), 0);
}

// The sweep goes forward from the lamp where the last round rested to the first winner and wraps
// after 23, so 20 to 2 takes seven lamps. If both are the same lamp, the sweep is that lamp alone.
TEST_F(EventRunTest, ComboSweepsFromTheRestingLampToTheFirstWinnerAndBack) {
    const struct {
        int start, first;
        std::vector<int> sweep;
    } cases[] = {{20, 2, {20, 21, 22, 23, 0, 1, 2}}, {7, 7, {7}}, {0, 4, {0, 1, 2, 3, 4}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        table(kOneUnitEach, 1, c.start);
        auto* combo = dynamic_cast<RunSYSX*>(play(RUNTYPE_DSY, {c.first, 11, 23}));
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->getTrail(), c.sweep);
        ASSERT_TRUE(captionShows("eff_three.png"));
        EXPECT_TRUE(played(AUDIO_EFFECT_DASANYUAN));
        h.advance(2.0f);
        EXPECT_EQ(caption(), nullptr);
        EXPECT_EQ(combo->getEventStatus(), PLAYTSTATUS_SWEEP_IN);
        for (std::size_t i = 0; i < c.sweep.size(); ++i) {
            h.advance(0.05f);
            // On the way in the lit lamps are the first i + 1 of the sweep, one more every 0.05 s.
            const std::set<int> lit(c.sweep.begin(), c.sweep.begin() + static_cast<long>(i) + 1);
            EXPECT_EQ(litLamps(), lit) << "sweep in " << i;
        }
        for (std::size_t i = 0; i < c.sweep.size(); ++i) {
            h.advance(0.05f);
            // On the way back lamps go dark in the order they were lit. For 20 to 2, the first
            // step leaves 21 to 2 and the seventh leaves none, after which the blinking begins.
            const std::set<int> lit(c.sweep.begin() + static_cast<long>(i) + 1, c.sweep.end());
            EXPECT_EQ(litLamps(), lit) << "sweep out " << i;
        }
        EXPECT_EQ(combo->getEventStatus(), PLAYTSTATUS_BLINK);
        TearDown();
        SetUp();
    }
}

// Each winner is finished completely, with blinks, lamp sound, win sound and bang, before the next
// one starts. The order is that of the list, not of the ring: 23, 0, 9 and 8, 2, 15, 11 are played
// as they stand.
TEST_F(EventRunTest, ComboBlinksEachWinnerSixTimesAndScoresThemInOrder) {
    const struct {
        _RUNTYPE type;
        std::vector<int> lamps;
        const char* caption;
        int sound;
        const char* counter;
    } cases[] = {
        {RUNTYPE_XSY, {7, 13, 19}, "eff_three_s.png", AUDIO_EFFECT_XIAOSANYUAN, "xiao_sanyuan"},
        {RUNTYPE_XSX, {1, 4, 10, 22}, "eff_four_s.png", AUDIO_EFFECT_XIAOSIXI, "xiao_sixi"},
        {RUNTYPE_DSY, {23, 0, 9}, "eff_three.png", AUDIO_EFFECT_DASANYUAN, "da_sanyuan"},
        {RUNTYPE_DSX, {8, 2, 15, 11}, "eff_four_l.png", AUDIO_EFFECT_DASIXI, "da_sixi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.counter);
        GameData* data = table(kOneUnitEach, 1, 5);
        const std::string nub = std::string("evt_") + c.counter + "_nub";
        const std::string coin = std::string("evt_") + c.counter + "_coin";
        const int nubBefore = count(nub.c_str());
        const int coinBefore = count(coin.c_str());
        const int gainsBefore = gains();
        play(c.type, c.lamps);
        ASSERT_TRUE(captionShows(c.caption));
        EXPECT_EQ(effects(), std::vector<int>{c.sound});
        // Removes the caption's sound, which has just been checked, so the list below starts with
        // the first blink.
        audio()->clear();
        finish();
        std::vector<int> want;
        int total = 0;
        for (int lamp : c.lamps) {
            // Every winner adds nine sounds, six ticks and three more, so three winners make 27
            // and four make 36.
            for (int blink = 0; blink < 6; ++blink) want.push_back(AUDIO_EFFECT_PRESS_BAR);
            const int win = run_->getScoreByIndex(lamp);
            total += win;
            // The kind of a lamp is also the number of its sound, so no second table is needed
            // here. The win sound after it goes by this lamp's own win, not by the total.
            want.push_back(Ring::kindOfLamp(lamp));
            want.push_back(win < 10 ? 24 : win < 50 ? 25 : 26);
            want.push_back(AUDIO_EFFECT_ZHA);
        }
        EXPECT_EQ(effects(), want);
        EXPECT_EQ(data->getBonus(), total);
        EXPECT_EQ(count(nub.c_str()) - nubBefore, 1);
        EXPECT_EQ(count(coin.c_str()) - coinBefore, total);
        EXPECT_EQ(gains() - gainsBefore, total - data->getAllBet()) << "gains counted once for the event";
        const std::set<int> lit(c.lamps.begin(), c.lamps.end());
        EXPECT_EQ(litLamps(), lit) << "every winner stays lit";
        EXPECT_EQ(lights_->getRunIndex(), c.lamps.back());
        TearDown();
        SetUp();
    }
}

// Each of the three lamps pays 2 for its single unit, so the total is 6. The log must hold three
// separate lines of 2, which shows that the winners are scored one by one and not as a sum.
TEST_F(EventRunTest, SmallThreeWithOneUnitEachPaysSix) {
    GameData* data = table({{FRUIT_ORANGE, 1}, {FRUIT_LEMON, 1}, {FRUIT_BELL, 1}}, 1, 0);
    play(RUNTYPE_XSY, {7, 13, 19});
    finish();
    EXPECT_EQ(data->getBonus(), 6);
    EXPECT_EQ(count("evt_xiao_sanyuan_coin"), 6);
    EXPECT_EQ(count("evt_xiao_sanyuan_nub"), 1);
    for (int fruit : {FRUIT_ORANGE, FRUIT_LEMON, FRUIT_BELL})
        EXPECT_EQ(data->getCountTask("earn_coin", fruit), 2);
    EXPECT_EQ(h.countLog("calc\t2"), 3);
}

// The table leaving in mid-run: the ring goes away first, then the whole scene.
TEST_F(EventRunTest, RunWhoseRingGoesAwayStopsWithoutTouchingIt) {
    // Each time is chosen to fall inside the phase named in the case. For the combo, the caption
    // ends at 2 s and the sweep over lamps 0 to 7 takes 8 x 0.05 s each way, so 2.1 s is in the
    // middle of the way in.
    const struct {
        const char* name;
        _RUNTYPE type;
        std::vector<int> lamps;
        float after;  // seconds into the run when the ring is removed
    } cases[] = {
        {"normal, mid-lap", RUNTYPE_NORMAL, {3}, 1.5f},
        {"train, caption flying", RUNTYPE_KAIHUOCHE, {2, 3, 17}, 4.5f},
        {"cat, ring flashing", RUNTYPE_CAT, {10}, 6.5f},
        {"plane, hopping", RUNTYPE_PLANE, {3, 9, 5, 20, 23}, 4.6f},
        {"combo, sweeping", RUNTYPE_XSY, {7, 13, 19}, 2.1f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameData* data = table(kOneUnitEach, 1, 0);
        ASSERT_NE(play(c.type, c.lamps), nullptr);
        h.advance(c.after);
        // Guards the case itself: had the run ended before this point, the checks below would say
        // nothing about a missing ring.
        ASSERT_NE(run_->getParent(), nullptr) << "still running when the ring goes";
        ring_->removeFromParent();
        ring_.reset();  // the test's hold on the ring goes too
        finish(1200);
        EXPECT_EQ(run_->getParent(), nullptr) << "the run stopped";
        EXPECT_TRUE(h.hasLog("lamp ring gone, run stopped"));
        // A stopped run must still hand the game back as idle, or the status would stay as it was
        // during the round, and it must not pay anything on the way out.
        EXPECT_EQ(data->getGameStatus(), GAMESTATUS_IDLE);
        EXPECT_EQ(data->getBonus(), 0) << "nothing scored";
        TearDown();
        SetUp();
    }
}

TEST_F(EventRunTest, TableLeavingTheStageMidRunFreesTheRunWithIt) {
    table(kOneUnitEach, 1, 0);
    play(RUNTYPE_DAHUOCHE, {21, 4, 5});
    h.advance(3.0f);
    // The test gives up its holds on the run, table and ring but keeps one on the dispatcher, so
    // that it can still be looked at after the scene has changed.
    run_.reset();
    engine::RefPtr<engine::Node> lights = lights_.get();
    lights_.reset();
    table_.reset();
    ring_.reset();
    // A new scene replaces the table; frames go on with nothing left of the old run.
    h.runScene(engine::Scene::create());
    h.advance(5.0f);
    EXPECT_FALSE(lights->isRunning());
    EXPECT_EQ(lights->getChildrenCount(), 1u) << "the run waits, paused, inside its dispatcher";
    // Letting go of the dispatcher releases the run inside it as well. The two frames that follow
    // would show a callback still scheduled for either of them.
    lights.reset();
    h.frames(2);
}

}  // namespace
}  // namespace runs_test
