/*
 * Follows a normal round step by step and checks its length, timing, sounds and light trail, then
 * what happens when no run can be made. A recorder plays a round one frame at a time and notes the
 * frame, lit lamps and new sounds of each step; several tests compare these notes with values
 * worked out by hand. The reference round goes from lamp 20 to lamp 3, which takes 55 steps. The
 * remaining tests cover unknown run types, malformed lamp lists, and lighting on a ring that is
 * null or lacks lamps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "core/RunNormal.h"
#include "tests/core/runs/RunTestSupport.h"

namespace runs_test {
namespace {

// What a normal run did at each of its steps.
struct Step {
    int frame = 0;             // frame on which the step was taken (1 = first frame of the run)
    std::set<int> lit;         // lamps lit after the step
    std::vector<int> effects;  // effects started during that frame
};

class NormalRunTest : public RunTest {
protected:
    // Plays a normal round from `start` to `target`, recording every step until the run is gone.
    std::vector<Step> record(int start, int target) {
        table({{FRUIT_APPLE, 1}}, 1, start);
        RunBase* run = play(RUNTYPE_NORMAL, {target});
        EXPECT_NE(run, nullptr);
        std::vector<Step> steps;
        int frame = 0;
        // A run takes itself off its parent when it is done, which ends the loop; the cap of 2000
        // frames ends it if that never happens. The fixture's own reference keeps the run readable
        // afterwards.
        while (run_ && run_->getParent() && frame < 2000) {
            // Remembering how many effects had started before the frame allows the new ones to be
            // cut from the end of the list below.
            const std::size_t before = audio()->effects().size();
            const int tick = run_->getTickIndex();
            h.frames(1);
            ++frame;
            // Frames between two steps leave no record, so a sound started on such a frame would
            // not appear in the notes.
            if (run_->getTickIndex() == tick) continue;
            EXPECT_EQ(run_->getTickIndex(), tick + 1) << "one step per frame at most";
            Step s;
            s.frame = frame;
            s.lit = litLamps();
            const std::vector<int> all = effects();
            s.effects.assign(all.begin() + static_cast<long>(before), all.end());
            steps.push_back(s);
        }
        return steps;
    }
    // The frames an interval takes at 60 frames a second: the first frame end at or after it.
    static int framesFor(double seconds) { return static_cast<int>(std::ceil(seconds * 60 - 1e-6)); }
};

TEST_F(NormalRunTest, StepsAreTwoLapsPlusTheDistanceAndTheNextRoundStartsOnTheTarget) {
    // The steps are 48 for two laps plus the forward distance: 20 to 3 is 7 over the wrap, so 55;
    // 5 to 5 is 0, so 48; 0 to 23 gives 71; 23 to 0 gives 49.
    const struct { int start, target, steps; } cases[] = {{20, 3, 55}, {5, 5, 48}, {0, 23, 71}, {23, 0, 49}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " -> " << c.target);
        const std::vector<Step> steps = record(c.start, c.target);
        ASSERT_EQ(static_cast<int>(steps.size()), c.steps);
        // The target index counts steps from the start, while the dispatcher's run index below is
        // a lamp from 0 to 23.
        EXPECT_EQ(run_->getTargetIndex(), c.steps);
        EXPECT_EQ(steps.back().lit, std::set<int>{c.target});
        EXPECT_EQ(litLamps(), std::set<int>{c.target}) << "the stop lamp stays lit";
        EXPECT_EQ(lights_->getRunIndex(), c.target);
        EXPECT_EQ(lights_->getChildrenCount(), 0u) << "the run removed itself";
        TearDown();
        SetUp();
    }
}

TEST_F(NormalRunTest, SecondRoundStartsWhereTheFirstStopped) {
    table({{FRUIT_APPLE, 1}}, 1, 20);
    play(RUNTYPE_NORMAL, {3});
    finish();
    EXPECT_EQ(lights_->getRunIndex(), 3);
    // The second round uses the same table without a new set-up, so the status is put back to
    // playing by hand.
    GameData::sharedGameData()->setGameStatus(GAMESTATUS_PLAYING);
    RunBase* second = play(RUNTYPE_NORMAL, {10});
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getRunIndex(), 3);
    // The distance is counted from lamp 3, where the first round stopped: 7 steps to lamp 10, plus
    // two laps.
    EXPECT_EQ(second->getTargetIndex(), 7 + 48);
    finish();
    EXPECT_EQ(lights_->getRunIndex(), 10);
}

TEST_F(NormalRunTest, SpeedsUpThenRunsFullThenSlowsDownInMirroredIntervals) {
    const std::vector<Step> steps = record(20, 3);
    ASSERT_EQ(steps.size(), 55u);
    EXPECT_EQ(steps.front().frame, 1) << "the first step is taken at once";
    std::vector<int> gaps;
    // The 55 steps have 54 gaps between them: 4 while speeding up, 45 at full speed and 5 at the
    // end.
    for (std::size_t i = 1; i < steps.size(); ++i) gaps.push_back(steps[i].frame - steps[i - 1].frame);
    const double rising[] = {0.5, 0.25, 0.125, 0.0625};
    // Intervals are rounded up to whole frames: 0.5 s is 30, 0.25 s is 15, 0.125 s is 7.5 and so
    // 8, and 0.0625 s is 3.75 and so 4.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(gaps[i], framesFor(rising[i])) << "interval " << i + 1;
    const double falling[] = {0.03125, 0.0625, 0.125, 0.25, 0.5};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(gaps[gaps.size() - 5 + i], framesFor(falling[i])) << "last " << 5 - i;
    // Covers gaps 4 to 48, those between the two ends. Full speed is 1.875 frames rounded up to 2,
    // so a step is taken every second frame.
    for (std::size_t i = 4; i + 5 < gaps.size(); ++i)
        EXPECT_EQ(gaps[i], framesFor(0.03125)) << "full speed " << i;
}

TEST_F(NormalRunTest, TickSoundsRiseThenRunThenFall) {
    const std::vector<Step> steps = record(20, 3);
    const int target = static_cast<int>(steps.size());
    ASSERT_EQ(target, 55);
    // Steps 1 to 4 each have their own rising tick and step 5 starts the long running sound. With
    // 55 steps the falling ticks come on 52 to 55, counted back from the target so that the length
    // of the round does not matter.
    const std::map<int, int> expected = {{1, 39},          {2, 40},          {3, 41},
                                         {4, 42},          {5, 32},          {target - 3, 38},
                                         {target - 2, 37}, {target - 1, 36}, {target, 35}};
    for (int step = 1; step <= target; ++step) {
        const auto it = expected.find(step);
        // A step that is not in the table must start no sound at all, and that includes step 51,
        // where the running sound is only stopped.
        const std::vector<int> want =
            it == expected.end() ? std::vector<int>{} : std::vector<int>{it->second};
        EXPECT_EQ(steps[step - 1].effects, want) << "step " << step;
    }
    // The running sound is the one started at step 5, and it is stopped on step target - 4.
    const auto& played = audio()->effects();
    const auto round = std::find_if(played.begin(), played.end(), [](const auto& e) {
        return e.file == VisibleRect::getEffectFile(AUDIO_EFFECT_ROUND);
    });
    ASSERT_NE(round, played.end());
    EXPECT_FALSE(round->loop);
    EXPECT_TRUE(round->stopped);
    // The run keeps the id it got when the sound started, since that is what it needs to stop this
    // one sound and no other.
    EXPECT_EQ(run_->getRoundHash(), round->id);
}

// From lamp 0 to lamp 0 the round has 48 steps, so the running sound must end on step 44.
TEST_F(NormalRunTest, RunningSoundIsStoppedExactlyFourStepsBeforeTheStop) {
    table({{FRUIT_APPLE, 1}}, 1, 0);
    play(RUNTYPE_NORMAL, {0});
    bool stoppedEarly = false;
    while (run_->getTickIndex() < run_->getTargetIndex() - 4) {
        // Looks at the sounds before each frame, so the last look is made while the run is still
        // on step 43 and any earlier stop is noticed.
        for (const auto& e : audio()->effects()) stoppedEarly |= e.stopped;
        h.frames(1);
    }
    EXPECT_FALSE(stoppedEarly);
    ASSERT_EQ(run_->getTickIndex(), run_->getTargetIndex() - 4);
    const auto& played = audio()->effects();
    const long stopped = std::count_if(played.begin(), played.end(), [](const auto& e) { return e.stopped; });
    EXPECT_EQ(stopped, 1);
}

TEST_F(NormalRunTest, ThreeLampsRunUntilFourStepsRemainThenOne) {
    const std::vector<Step> steps = record(20, 3);
    const int target = static_cast<int>(steps.size());
    // After the first step only the start lamp and the next one have been reached, so the trail is
    // still one short of three.
    EXPECT_EQ(steps[0].lit, (std::set<int>{20, 21}));
    for (int step = 2; step <= target - 5; ++step) {
        // The trail's newest lamp is start + step; the two behind it follow.
        const int head = (20 + step) % 24;
        // Adding 22 and 23 before the remainder means two back and one back without going below
        // zero. At step 5 the head is 25 % 24 = 1 and the trail is 23, 0 and 1.
        EXPECT_EQ(steps[step - 1].lit, (std::set<int>{(head + 22) % 24, (head + 23) % 24, head}))
            << "step " << step;
    }
    // From step 51 on, the tail is gone and the head alone is lit: 71 % 24 = 23 first, and 75 % 24
    // = 3, the target, at step 55.
    for (int step = target - 4; step <= target; ++step) {
        EXPECT_EQ(steps[step - 1].lit.size(), 1u) << "step " << step;
        EXPECT_EQ(*steps[step - 1].lit.begin(), (20 + step) % 24) << "step " << step;
    }
}

// For these types play() gives null and nothing is added to the dispatcher. The status must still
// return to idle, and the resting lamp stays at 4 for the next round.
TEST_F(NormalRunTest, RunTypesWithoutARunLeaveTheGameIdle) {
    const struct {
        _RUNTYPE type;
        const char* line;
    } cases[] = {{RUNTYPE_NOTHING, "run nothing"},
                 {RUNTYPE_EVENT_7, "wrong run type\t7"},
                 {RUNTYPE_EVENT_6, "wrong run type\t6"},
                 {RUNTYPE_NONE_0, "wrong run type\t0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        GameData* data = table({{FRUIT_APPLE, 1}}, 1, 4);
        EXPECT_EQ(play(c.type, {}), nullptr);
        EXPECT_EQ(lights_->getChildrenCount(), 0u);
        EXPECT_EQ(data->getGameStatus(), GAMESTATUS_IDLE);
        EXPECT_TRUE(h.hasLog(c.line));
        EXPECT_EQ(lights_->getRunIndex(), 4);
        TearDown();
        SetUp();
    }
}

TEST_F(NormalRunTest, LampListsNoRunCanPlayAreRefusedAndLeaveTheGameIdle) {
    // Malformed results: no target, a lamp off the ring, a train without its length.
    const struct {
        _RUNTYPE type;
        std::vector<int> lamps;
    } cases[] = {{RUNTYPE_NORMAL, {}},     {RUNTYPE_NORMAL, {24}},        {RUNTYPE_CAT, {-1}},
                 {RUNTYPE_KAIHUOCHE, {2}}, {RUNTYPE_DAHUOCHE, {2, 7, 5}}, {RUNTYPE_PLANE, {}},
                 {RUNTYPE_XSY, {}},        {RUNTYPE_DSX, {3, 30}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        GameData* data = table({{FRUIT_APPLE, 1}}, 1, 4);
        EXPECT_EQ(play(c.type, c.lamps), nullptr);
        EXPECT_EQ(data->getGameStatus(), GAMESTATUS_IDLE);
        EXPECT_TRUE(h.hasLog("run not created\t" + std::to_string(c.type)));
        TearDown();
        SetUp();
    }
}

TEST_F(NormalRunTest, DispatcherNeedsARingAndRestsOnLampZero) {
    EXPECT_EQ(RunLights::create(nullptr), nullptr);
    EXPECT_EQ(RunNormal::create(nullptr, {3}, 0), nullptr);
    engine::RefPtr<engine::Node> ring = engine::Node::create();
    // Builds a ring by hand with the tags the runs look for: lamp n is the child with tag n + 24,
    // so 24 to 47. All start hidden, so a visible lamp 0 can only come from the dispatcher.
    for (int lamp = 0; lamp < 24; ++lamp) {
        engine::Sprite* light = engine::Sprite::create();
        light->setVisible(false);
        ring->addChild(light, 0, lamp + 24);
    }
    RunLights* lights = RunLights::create(ring.get());
    ASSERT_NE(lights, nullptr);
    EXPECT_EQ(lights->getRunIndex(), 0);
    EXPECT_TRUE(ring->getChildByTag(24)->isVisible());
    for (int lamp = 1; lamp < 24; ++lamp) EXPECT_FALSE(ring->getChildByTag(lamp + 24)->isVisible());
}

TEST_F(NormalRunTest, LightingWithoutRingOrLampChildIsANoOp) {
    RunBase::show(nullptr, 3, true);
    engine::RefPtr<engine::Node> ring = engine::Node::create();
    engine::Sprite* light = engine::Sprite::create();
    light->setVisible(false);
    ring->addChild(light, 0, 24 + 5);
    // Lamp 2 has no child here and must be passed over without keeping the next one from being
    // lit. The 29 in the list is a lamp index that wraps to 5, and the child's tag 24 + 5 only
    // happens to be the same number.
    RunBase::show(ring.get(), std::vector<int>{2, 29}, true);  // 29 is lamp 5 once round the ring
    EXPECT_TRUE(light->isVisible());
    // Switching everything off must also cope with a ring on which 23 of the 24 lamps are absent.
    RunBase::resetAllLightOff(ring.get());
    EXPECT_FALSE(light->isVisible());
}

}  // namespace
}  // namespace runs_test
