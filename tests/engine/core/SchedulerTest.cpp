/*
 * Drives a real scene through a test harness one frame at a time and checks on which frames the
 * scheduler's timers and updates run. The Stage helper puts one node on a running scene; its run()
 * counts frames, and the callback from record() logs the current count, so expected times are
 * written as frame numbers at 60 frames per second. Each test schedules first, then runs frames,
 * then compares the log. The later tests change the conditions between runs: they remove nodes,
 * push scenes, reschedule or pause the director.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/runtime/Scheduler.h"
#include "tests/engine/core/Probes.h"
#include "tests/support/Harness.h"

using namespace engine;
using testing_support::Harness;

namespace {

struct Stage {
    Harness h;
    Scene* scene = nullptr;
    Node* node = nullptr;
    int frame = 0;
    std::vector<int> fired;
    Stage() {
        scene = Scene::create();
        node = Node::create();
        scene->addChild(node);
        h.runScene(scene);
    }
    // The counter goes up before the frame runs, so a callback logs the number of the frame it is
    // in, starting at 1.
    void run(int n) {
        for (int i = 0; i < n; ++i) {
            ++frame;
            h.frames(1);
        }
    }
    // The callback keeps a pointer to this Stage, so the Stage must stay in place as long as the
    // timer can fire.
    Scheduler::Callback record() {
        return [this](float) { fired.push_back(frame); };
    }
};

}  // namespace

TEST(Scheduler, TimersFireOnTheExactFramesOfTheirIntervalRepeatAndDelay) {
    struct Case {
        const char* name;
        float interval;
        unsigned repeat;
        float delay;
        std::vector<int> frames;
    };
    // Seconds become frames at 60 per second: 0.2 s is 12 frames, giving 12, 24, 36. A delay takes
    // the place of the first interval rather than adding to it: with 1.0 s and 0.3 s the calls
    // come at 60, then 60 + 18 = 78.
    const std::vector<Case> cases = {
        {"half-second interval", 0.5f, kRepeatForever, 0, {30, 60, 90}},
        {"every frame", 0, kRepeatForever, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},  // (first ten)
        {"repeat 2 means three calls", 0.2f, 2, 0, {12, 24, 36}},
        {"delay then interval", 0.3f, kRepeatForever, 1.0f, {60, 78, 96}},
        {"0.3 s for a minute keeps step", 0.3f, kRepeatForever, 0, {18, 36, 54}},
    };
    for (const Case& c : cases) {
        Stage s;
        s.node->schedule(s.record(), "t", c.interval, c.repeat, c.delay);
        s.run(100);
        // The shorter length is taken, so a timer that fired too seldom fails the comparison
        // instead of reading past the end of the log.
        std::vector<int> firstFew(s.fired.begin(),
                                  s.fired.begin() + std::min(s.fired.size(), c.frames.size()));
        EXPECT_EQ(firstFew, c.frames) << c.name;
        // The repeat count excludes the first call, so 2 means three calls, and the rest of the
        // 100 frames must add none.
        if (c.repeat != kRepeatForever) {
            EXPECT_EQ(s.fired.size(), c.repeat + 1) << c.name;
        }
    }
    // A long run exposes rounding drift: 3600 frames / 18 is exactly 200 calls, the last on frame
    // 3600. An error building up with each tick would lose that call or shift it.
    Stage s;
    s.node->schedule(s.record(), "t", 0.3f);
    s.run(3600);
    EXPECT_EQ(s.fired.size(), 200u) << "a minute of 0.3 s ticks";
    EXPECT_EQ(s.fired.back(), 3600);
}

TEST(Scheduler, ScheduleOnceFiresOnceAfterItsDelay) {
    Stage s;
    s.node->scheduleOnce(s.record(), "once", 0.25f);
    s.node->scheduleOnce(s.record(), "next", 0);
    s.run(60);
    // A zero delay means the next frame, and 0.25 s is frame 15, so the log follows due time and
    // not the order of scheduling.
    EXPECT_EQ(s.fired, (std::vector<int>{1, 15}));
    EXPECT_FALSE(s.node->isScheduled("once"));
}

TEST(Scheduler, UnschedulingFromInsideACallbackIsSafe) {
    Stage s;
    int selfCalls = 0, otherCalls = 0, laterCalls = 0;
    Node* other = Node::create();
    s.scene->addChild(other);
    s.node->schedule(
        [&](float) {
            ++selfCalls;
            s.node->unschedule("self");  // itself, while running
            other->unschedule("other");  // a timer that would run later this frame
            s.node->schedule([&](float) { ++laterCalls; }, "added");  // added mid-update
        },
        "self");
    other->schedule([&](float) { ++otherCalls; }, "other");
    s.run(1);
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(otherCalls, 0);
    EXPECT_EQ(laterCalls, 0) << "a timer added during the update starts next frame";
    // Frames 2, 3 and 4 give the added timer three calls, while both unscheduled timers stay at
    // their old counts.
    s.run(3);
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(otherCalls, 0);
    EXPECT_EQ(laterCalls, 3);
}

TEST(Scheduler, CallbackThatDestroysItsOwnNodeIsSafe) {
    Stage s;
    int calls = 0;
    Node* doomed = Node::create();
    s.scene->addChild(doomed);
    doomed->schedule(
        [&](float) {
            ++calls;
            doomed->removeFromParent();  // last reference: freed once the callback returns
        },
        "die", 0.1f);
    // 0.1 s is 6 frames, so a timer that outlived its node would fire again at 12 and 18 within
    // these 20 frames.
    s.run(20);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(s.scene->getChildrenCount(), 1u);
}

TEST(Scheduler, NodeTimerStopsWhenTheNodeLeavesTheStage) {
    Stage s;
    // This extra reference keeps the node alive while it is out of the scene; without it the
    // removal below could free the node that s.node still points to.
    RefPtr<Node> kept = s.node;
    s.node->schedule(s.record(), "tick", 0.5f);
    s.run(30);
    ASSERT_EQ(s.fired, (std::vector<int>{30}));
    s.node->removeFromParentAndCleanup(false);
    s.run(60);
    EXPECT_EQ(s.fired, (std::vector<int>{30})) << "off the stage: no calls";
    EXPECT_TRUE(s.node->isScheduled("tick")) << "paused, not removed, without cleanup";
    s.scene->addChild(s.node);
    s.run(30);
    // Time off the stage doesn't count: the timer fired at 30, sat out frames 31 to 90, then
    // needed its full 30 frames, which makes 120.
    EXPECT_EQ(s.fired, (std::vector<int>{30, 120}));
    s.node->removeFromParent();
    EXPECT_FALSE(s.node->isScheduled("tick")) << "cleanup removes the timer";
    s.scene->addChild(s.node);
    s.run(60);
    EXPECT_EQ(s.fired, (std::vector<int>{30, 120}));
}

TEST(Scheduler, TimersOfAPushedOverSceneWaitUntilItComesBack) {
    Stage s;
    s.node->schedule(s.record(), "tick", 0.5f);
    s.h.director().pushScene(Scene::create());
    s.run(60);
    EXPECT_TRUE(s.fired.empty());
    s.h.director().popScene();
    s.run(30);
    // The 60 frames under the other scene add nothing to the timer, so its first call comes at 60
    // + 30 = 90.
    EXPECT_EQ(s.fired, (std::vector<int>{90}));
}

TEST(Scheduler, UpdatesRunInPriorityOrderThenByScheduling) {
    struct Ticker : Node {
        std::vector<std::string>* out = nullptr;
        std::string name;
        void update(float) override { out->push_back(name); }
    };
    Stage s;
    std::vector<std::string> order;
    auto add = [&](const char* name, int priority) {
        auto* t = createAutoreleased<Ticker>();
        t->out = &order;
        t->name = name;
        s.scene->addChild(t);
        t->scheduleUpdateWithPriority(priority);
    };
    add("b0", 0);
    add("a-5", -5);
    add("c0", 0);
    add("d3", 3);
    s.run(1);
    // Lower priorities run first, negative ones included; b0 and c0 share priority 0 and keep the
    // order in which they were scheduled.
    EXPECT_EQ(order, (std::vector<std::string>{"a-5", "b0", "c0", "d3"}));
}

TEST(Scheduler, RescheduleKeepsElapsedTimeAndDirectorPauseStopsTime) {
    Stage s;
    s.node->schedule(s.record(), "t", 1.0f);
    s.run(30);
    // Scheduling the same key again keeps the 30 frames already elapsed, so the call comes at 60;
    // a restarted timer would fire at 90.
    s.node->schedule(s.record(), "t", 1.0f);  // again: not postponed
    s.run(30);
    EXPECT_EQ(s.fired, (std::vector<int>{60}));
    s.h.director().pause();
    const unsigned long long before = s.h.director().getTotalFrames();
    s.run(120);
    EXPECT_EQ(s.fired, (std::vector<int>{60}));
    EXPECT_EQ(s.h.director().getTotalFrames(), before + 120) << "frames still run while paused";
    s.h.director().resume();
    s.run(60);
    // The Stage counter runs on through the pause, so the next call is logged at 60 + 120 + 60 =
    // 240.
    EXPECT_EQ(s.fired, (std::vector<int>{60, 240}));
}
