/*
 * Checks that actions change a node by the right amount on the right frame, with Harness advancing
 * the engine in steps of about 1/60 s. A test puts a node on a running scene, hands it an action
 * through runAction, advances a counted number of frames and reads back the node's state and its
 * number of running actions. Durations therefore turn into frame counts: 0.5 s is 30 frames.
 * Actions make no progress while their node is off the stage, so the scene must be running before
 * the counting starts.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/action/ActionInstant.h"
#include "engine/action/ActionInterval.h"
#include "engine/action/ActionManager.h"
#include "engine/action/Animation.h"
#include "engine/resource/Texture2D.h"
#include "tests/engine/core/Probes.h"
#include "tests/support/Harness.h"

using namespace engine;
using testing_support::Harness;

namespace {

// A scene on the stage with one child node at the origin.
struct Stage {
    // Declared first, so the engine is up before the constructor body creates the scene and the
    // node.
    Harness h;
    // Not owned: the scene keeps the node alive. A test that takes it off the stage has to hold
    // its own RefPtr first.
    Node* node = nullptr;
    Stage() {
        Scene* scene = Scene::create();
        node = Node::create();
        scene->addChild(node);
        h.runScene(scene);
    }
};

}  // namespace

TEST(Actions, HalfSecondMoveLandsOnItsTargetOnFrame30) {
    Stage s;
    // Neither coordinate has an exact float form, so the exact comparison below also rules out an
    // end position that is merely close because of rounding.
    s.node->runAction(MoveTo::create(0.5f, Vec2{100.3f, -7.7f}));
    // 29 frames are about 0.483 s, one step short of the end, so a move that finishes early is
    // caught here.
    s.h.frames(29);
    EXPECT_NE(s.node->getPosition(), (Vec2{100.3f, -7.7f}));
    EXPECT_EQ(s.node->getNumberOfRunningActions(), 1u);
    s.h.frames(1);
    EXPECT_EQ(s.node->getPosition(), (Vec2{100.3f, -7.7f}));
    EXPECT_EQ(s.node->getNumberOfRunningActions(), 0u);
}

// A sequence must not waste a frame between its parts: the move ends on frame 30 and the instant
// call-back has to run in that same update.
TEST(Actions, SequenceCallsBackOnTheFrameTheMoveEnds) {
    Stage s;
    // No frame has this number, so a call-back that never runs also fails the check for 30.
    int calledOnFrame = -1;
    Vec2 positionWhenCalled;
    int frame = 0;
    // The lambda captures by reference, so it reads the loop's current frame number and the node's
    // position at the moment of the call. That position shows whether the move's last step was
    // applied first.
    s.node->runAction(Sequence::create(MoveBy::create(0.5f, Vec2{30, 0}), CallFunc::create([&] {
        calledOnFrame = frame;
        positionWhenCalled = s.node->getPosition();
    })));
    // Runs ten frames past the expected one, so a late call is reported with its actual frame
    // number instead of looking like no call.
    for (frame = 1; frame <= 40; ++frame) s.h.frames(1);
    EXPECT_EQ(calledOnFrame, 30);
    EXPECT_EQ(positionWhenCalled, (Vec2{30, 0}));
}

TEST(Actions, EachActionReachesItsExactEndValueAtItsDuration) {
    struct Case {
        const char* name;
        // A factory rather than a finished action, so that each action is created inside the loop,
        // while the harness of its own case exists.
        std::function<FiniteTimeAction*()> make;
        std::function<bool(const Node&)> atEnd;
    };
    // Expected values start from position (10, 20), set in the loop. Moving by (-3, 9) gives (7,
    // 29); jumping by (10, 0) gives (20, 20), with nothing left of the jump height of 40; five
    // repeats of (0, 1) give (10, 25). Every row lasts 0.25 s: the repeat as 5 x 0.05 s, the spawn
    // because its longer part decides.
    const std::vector<Case> cases = {
        {"move by", [] { return MoveBy::create(0.25f, Vec2{-3, 9}); },
         [](const Node& n) { return n.getPosition() == Vec2{7, 29}; }},
        {"scale to", [] { return ScaleTo::create(0.25f, 1.7f, 0.3f); },
         [](const Node& n) { return n.getScaleX() == 1.7f && n.getScaleY() == 0.3f; }},
        {"rotate by", [] { return RotateBy::create(0.25f, 270); },
         [](const Node& n) { return n.getRotation() == 270.0f; }},
        {"jump by comes down at the end", [] { return JumpBy::create(0.25f, Vec2{10, 0}, 40, 3); },
         [](const Node& n) { return n.getPosition() == Vec2{20, 20}; }},
        {"jump to", [] { return JumpTo::create(0.25f, Vec2{-5, 1}, 40, 2); },
         [](const Node& n) { return n.getPosition() == Vec2{-5, 1}; }},
        {"fade out", [] { return FadeOut::create(0.25f); }, [](const Node& n) { return n.getOpacity() == 0; }},
        {"fade to", [] { return FadeTo::create(0.25f, 77); }, [](const Node& n) { return n.getOpacity() == 77; }},
        {"delay changes nothing", [] { return DelayTime::create(0.25f); },
         [](const Node& n) { return n.getPosition() == Vec2{10, 20} && n.getOpacity() == 255; }},
        {"spawn ends with its longest part",
         [] { return Spawn::create(MoveBy::create(0.1f, Vec2{1, 0}), ScaleTo::create(0.25f, 2)); },
         [](const Node& n) { return n.getPosition() == Vec2{11, 20} && n.getScale() == 2; }},
        {"repeat", [] { return Repeat::create(MoveBy::create(0.05f, Vec2{0, 1}), 5); },
         [](const Node& n) { return n.getPosition() == Vec2{10, 25}; }},
    };
    for (const Case& c : cases) {
        Stage s;
        s.node->setPosition(10, 20);
        FiniteTimeAction* action = c.make();
        // Stops the whole test on a null action, because the next line dereferences it.
        ASSERT_NE(action, nullptr) << c.name;
        EXPECT_FLOAT_EQ(action->getDuration(), 0.25f) << c.name;
        s.node->runAction(action);
        // 0.25 s is 15 frames: after 14 the action must still be running, and the next one must
        // finish it.
        s.h.frames(14);
        EXPECT_EQ(s.node->getNumberOfRunningActions(), 1u) << c.name << ": ended early";
        s.h.frames(1);
        EXPECT_TRUE(c.atEnd(*s.node)) << c.name;
        EXPECT_EQ(s.node->getNumberOfRunningActions(), 0u) << c.name << ": still running";
    }
}

TEST(Actions, RepeatForeverDoesNotDriftOverManyCycles) {
    Stage s;
    int loops = 0;
    // The two moves cancel out, so x is back at 0 after each round, and the call-back at the end
    // counts the rounds. One round is 0.2 s or 12 frames, so 1200 frames make 100 rounds.
    s.node->runAction(RepeatForever::create(Sequence::create(MoveBy::create(0.1f, Vec2{5, 0}), MoveBy::create(0.1f, Vec2{-5, 0}),
                                                             CallFunc::create([&] { ++loops; }))));
    s.h.frames(12 * 100);  // 100 cycles of 0.2 s
    EXPECT_EQ(loops, 100);
    // Float frame times run a hair over 1/60 s, so the 101st round has just begun.
    EXPECT_NEAR(s.node->getPositionX(), 0, 1e-3);
    EXPECT_EQ(s.node->getNumberOfRunningActions(), 1u);
}

// Two actions run side by side on one node; stopping one by its tag must leave the other
// untouched.
TEST(Actions, TagsFindAndStopOneAction) {
    Stage s;
    Action* move = s.node->runAction(MoveBy::create(1, Vec2{60, 0}));
    // The tag is set on the returned action after it has started, and the lookup still has to find
    // it.
    move->setTag(7);
    Action* rotate = s.node->runAction(RotateBy::create(1, 90));
    rotate->setTag(8);
    EXPECT_EQ(s.node->getActionByTag(7), move);
    EXPECT_EQ(s.node->getActionByTag(9), nullptr);
    s.h.frames(30);
    s.node->stopActionByTag(7);
    EXPECT_EQ(s.node->getActionByTag(7), nullptr);
    s.h.frames(30);
    // The move covers 60 units in 1 s, so stopping it after 30 frames leaves the node at 30. It
    // neither jumps to the end nor goes back, while the rotation runs its full 60 frames.
    EXPECT_NEAR(s.node->getPositionX(), 30, 1e-3);
    EXPECT_EQ(s.node->getRotation(), 90.0f);
}

TEST(Actions, CallBackThatRemovesItsNodeStopsTheRestAndFreesTheNode) {
    Harness h;
    Scene* scene = Scene::create();
    h.runScene(scene);
    probes::Journal journal;
    // Held by the test because the removal takes away the parent's reference; the checks below
    // need the node alive.
    RefPtr<Node> watched = probes::NodeProbe::make(&journal, "n");
    scene->addChild(watched.get());
    bool after = false;
    watched->runAction(Sequence::create(DelayTime::create(0.1f), RemoveSelf::create(),
                                        CallFunc::create([&] { after = true; })));
    // The delay of 0.1 s ends on frame 6. The removal and the call-back after it take no time, so
    // both would run in that frame if the removal did not stop the sequence.
    h.frames(6);
    EXPECT_EQ(watched->getParent(), nullptr);
    EXPECT_FALSE(after) << "the call-back after the removal must not run";
    EXPECT_EQ(watched->getNumberOfRunningActions(), 0u);
    // A count of 1 shows that the scene, the running action and the autorelease pool have all let
    // go by the end of the frame.
    EXPECT_EQ(watched->referenceCount(), 1u) << "only this test still holds it";
    EXPECT_EQ(journal.back(), "n:cleanup");
}

TEST(Actions, PauseOffStageResumeOnStageAndCleanupRemoves) {
    Stage s;
    Node* parent = s.node->getParent();
    // Keeps the node alive while it has no parent.
    RefPtr<Node> hold = s.node;
    s.node->runAction(MoveBy::create(1, Vec2{60, 0}));
    s.h.frames(30);
    // Without cleanup the half-finished move stays attached but paused, so the 30 frames off the
    // stage do not count.
    s.node->removeFromParentAndCleanup(false);
    s.h.frames(30);
    EXPECT_NEAR(s.node->getPositionX(), 30, 1e-3) << "actions are paused off the stage";
    parent->addChild(s.node);
    s.h.frames(30);
    // 30 frames before the removal and 30 after the return add up to the full second, so the move
    // ends exactly on 60.
    EXPECT_EQ(s.node->getPositionX(), 60.0f);

    // If this second move survived the removal, the node would be at 120 after the last 60 frames.
    s.node->runAction(MoveBy::create(1, Vec2{60, 0}));
    s.node->removeFromParent();  // with cleanup
    EXPECT_EQ(s.node->getNumberOfRunningActions(), 0u);
    parent->addChild(s.node);
    s.h.frames(60);
    EXPECT_EQ(s.node->getPositionX(), 60.0f);
}

TEST(Actions, ActionStartedOffStageWaitsForTheStage) {
    Harness h;
    Scene* scene = Scene::create();
    h.runScene(scene);
    // Has no parent yet, so without this reference the node would be freed when the pool is
    // drained at the end of a frame.
    RefPtr<Node> node = Node::create();
    node->runAction(MoveBy::create(0.5f, Vec2{10, 0}));
    h.frames(10);
    // Had the ten frames counted, x would already be about 3.3. The move gets its full 30 frames
    // once the node is on the stage.
    EXPECT_EQ(node->getPositionX(), 0.0f);
    scene->addChild(node.get());
    h.frames(30);
    EXPECT_EQ(node->getPositionX(), 10.0f);
}

TEST(Actions, AnimateShowsEachFrameForItsDelayAndLoopsForever) {
    Harness h;
    Scene* scene = Scene::create();
    h.runScene(scene);
    // 4 x 4 pixels of 4 bytes each.
    const std::vector<std::uint8_t> pixels(4 * 4 * 4, 255);
    Texture2D* texture = Texture2D::createWithPixels(h.director().getRenderer(), 4, 4, pixels.data());
    ASSERT_NE(texture, nullptr);
    std::vector<SpriteFrame*> frames;
    // Three separate objects for the same rectangle: the checks compare pointers, so they can tell
    // the frames apart although the picture is the same.
    for (int i = 0; i < 3; ++i) frames.push_back(SpriteFrame::create(texture, Rect{0, 0, 4, 4}));
    auto* sprite = probes::FrameProbe::create();
    scene->addChild(sprite);
    sprite->runAction(RepeatForever::create(Animate::create(Animation::create(frames, 0.1f))));

    // The first picture has to appear on the first update, not after a delay of 0.1 s.
    h.frames(1);
    ASSERT_EQ(sprite->shown.size(), 1u);
    EXPECT_EQ(sprite->shown[0], frames[0]);
    h.frames(5);  // 0.1 s in: the second frame
    ASSERT_EQ(sprite->shown.size(), 2u);
    EXPECT_EQ(sprite->shown[1], frames[1]);
    h.frames(6 * 2);  // 0.3 s in: back to the first
    ASSERT_EQ(sprite->shown.size(), 4u);
    EXPECT_EQ(sprite->shown[3], frames[0]);
    // Ten more loops of three pictures at 6 frames each are 180 frames and 30 switches, which with
    // the 4 so far make 34.
    h.frames(6 * 3 * 10);
    EXPECT_EQ(sprite->shown.size(), 34u) << "one switch per 0.1 s, no drift after ten loops";
}

TEST(Actions, AnimateOnANodeThatIsNoSpriteLogsAndOnlyTakesItsTime) {
    Harness h;
    Scene* scene = Scene::create();
    h.runScene(scene);
    const std::vector<std::uint8_t> pixels(4, 255);
    Texture2D* texture = Texture2D::createWithPixels(h.director().getRenderer(), 1, 1, pixels.data());
    // One picture for 0.2 s, played twice, makes 0.4 s or 24 frames. That is why the call-back is
    // still due after 23.
    Animation* animation = Animation::create({SpriteFrame::create(texture, Rect{0, 0, 1, 1})}, 0.2f, 2);
    // A plain Node does not implement SpriteFrameTarget, so there is nothing to give the pictures
    // to, yet the sequence must still wait out the animation.
    Node* node = Node::create();
    scene->addChild(node);
    bool done = false;
    node->runAction(Sequence::create(Animate::create(animation), CallFunc::create([&] { done = true; })));
    h.frames(23);
    EXPECT_FALSE(done);
    h.frames(1);
    EXPECT_TRUE(done);
    EXPECT_TRUE(h.hasLog("Animate: the target is not a sprite"));
}

// Factories answer bad input with null instead of a half-built action: a negative duration, a list
// holding just a null, a null inner action, an animation without frames and a jump count of zero.
TEST(Actions, BadInputYieldsNullWithALogLine) {
    Harness h;
    EXPECT_EQ(MoveTo::create(-1, Vec2{}), nullptr);
    EXPECT_EQ(Sequence::create(std::vector<FiniteTimeAction*>{nullptr}), nullptr);
    EXPECT_EQ(RepeatForever::create(nullptr), nullptr);
    EXPECT_EQ(Animate::create(Animation::create()), nullptr);
    EXPECT_EQ(JumpBy::create(1, Vec2{}, 10, 0), nullptr);
    Node* node = Node::create();
    EXPECT_EQ(node->runAction(nullptr), nullptr);
    EXPECT_TRUE(h.hasLog("action: bad duration"));
    EXPECT_TRUE(h.hasLog("Sequence: no actions"));
    EXPECT_TRUE(h.hasLog("Node::runAction: null action"));
}
