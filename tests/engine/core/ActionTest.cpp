/*
 * Runs timed actions on nodes frame by frame and checks the value they leave, the frame they end
 * on and when call-backs fire. A typical test puts a node on a running scene, starts an action and
 * advances the harness by about 1/60 s a frame, so 0.5 s is 30 frames and checks sit just before
 * and on the last one. The last two tests go straight to an ActionManager, with recorders that
 * journal the step order. A node taken off the stage must be held by its test, as the pool is
 * drained each frame.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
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
    Harness h;
    // Not counted: the scene's child list keeps the node alive. A test that removes it from its
    // parent and goes on using it needs a RefPtr of its own.
    Node* node = nullptr;
    Stage() {
        Scene* scene = Scene::create();
        node = Node::create();
        scene->addChild(node);
        h.runScene(scene);
    }
};

}  // namespace

// At 60 frames a second 0.5 s is 30 frames. After 29 of them (about 0.483 s) the action must still
// be running and short of the target; frame 30 must both set the end position and take the action
// off the node.
TEST(Actions, HalfSecondMoveLandsOnItsTargetOnFrame30) {
    Stage s;
    // Neither coordinate has an exact binary value, so a position worked out as start plus
    // fraction times distance could miss the target by a rounding step and fail the equality
    // below.
    s.node->runAction(MoveTo::create(0.5f, Vec2{100.3f, -7.7f}));
    s.h.frames(29);
    EXPECT_NE(s.node->getPosition(), (Vec2{100.3f, -7.7f}));
    EXPECT_EQ(s.node->getNumberOfRunningActions(), 1u);
    s.h.frames(1);
    EXPECT_EQ(s.node->getPosition(), (Vec2{100.3f, -7.7f}));
    EXPECT_EQ(s.node->getNumberOfRunningActions(), 0u);
}

TEST(Actions, SequenceCallsBackOnTheFrameTheMoveEnds) {
    Stage s;
    int calledOnFrame = -1;
    Vec2 positionWhenCalled;
    int frame = 0;
    s.node->runAction(Sequence::create(MoveBy::create(0.5f, Vec2{30, 0}), CallFunc::create([&] {
                                           calledOnFrame = frame;
                                           positionWhenCalled = s.node->getPosition();
                                       })));
    // frame is raised before the harness runs it, so the call-back sees the 1-based number of the
    // frame in progress. Ten frames past the expected 30 are run as well: a late or a second call
    // would leave a number above 30 in calledOnFrame.
    for (frame = 1; frame <= 40; ++frame) s.h.frames(1);
    EXPECT_EQ(calledOnFrame, 30);
    EXPECT_EQ(positionWhenCalled, (Vec2{30, 0}));
}

TEST(Actions, EachActionReachesItsExactEndValueAtItsDuration) {
    // make is a function, not a ready action, so the object is created inside the loop, after that
    // row's own Stage exists; atEnd looks at the node once the duration is over.
    struct Case {
        const char* name;
        std::function<FiniteTimeAction*()> make;
        std::function<bool(const Node&)> atEnd;
    };
    const std::vector<Case> cases = {
        {"move by",
         [] {
             return MoveBy::create(0.25f, Vec2{-3, 9});
         },
         [](const Node& n) {
             return n.getPosition() == Vec2{7, 29};
         }},
        {"scale to", [] { return ScaleTo::create(0.25f, 1.7f, 0.3f); },
         [](const Node& n) { return n.getScaleX() == 1.7f && n.getScaleY() == 0.3f; }},
        {"rotate by", [] { return RotateBy::create(0.25f, 270); },
         [](const Node& n) { return n.getRotation() == 270.0f; }},
        {"jump by comes down at the end",
         [] {
             // The end is start plus offset, (10 + 10, 20 + 0); the 40 must leave no trace in y
             // once the last jump has landed.
             return JumpBy::create(0.25f, Vec2{10, 0}, 40, 3);
         },
         [](const Node& n) {
             return n.getPosition() == Vec2{20, 20};
         }},
        {"jump to",
         [] {
             return JumpTo::create(0.25f, Vec2{-5, 1}, 40, 2);
         },
         [](const Node& n) {
             return n.getPosition() == Vec2{-5, 1};
         }},
        {"fade out", [] { return FadeOut::create(0.25f); },
         [](const Node& n) { return n.getOpacity() == 0; }},
        {"fade to", [] { return FadeTo::create(0.25f, 77); },
         [](const Node& n) { return n.getOpacity() == 77; }},
        {"delay changes nothing", [] { return DelayTime::create(0.25f); },
         [](const Node& n) {
             return n.getPosition() == Vec2{10, 20} && n.getOpacity() == 255;
         }},
        {"spawn ends with its longest part",
         [] {
             // The move is over after 0.1 s and must hold x at 11 while the scaling goes on; the
             // whole takes the longer 0.25 s.
             return Spawn::create(MoveBy::create(0.1f, Vec2{1, 0}), ScaleTo::create(0.25f, 2));
         },
         [](const Node& n) {
             return n.getPosition() == Vec2{11, 20} && n.getScale() == 2;
         }},
        {"repeat",
         [] {
             return Repeat::create(MoveBy::create(0.05f, Vec2{0, 1}), 5);
         },
         [](const Node& n) {
             return n.getPosition() == Vec2{10, 25};
         }},
    };
    for (const Case& c : cases) {
        Stage s;
        s.node->setPosition(10, 20);
        FiniteTimeAction* action = c.make();
        ASSERT_NE(action, nullptr) << c.name;
        // Compared with a tolerance of a few float steps, since a duration put together from
        // parts, such as 5 times 0.05, can be rounded.
        EXPECT_FLOAT_EQ(action->getDuration(), 0.25f) << c.name;
        s.node->runAction(action);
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
    s.node->runAction(RepeatForever::create(Sequence::create(MoveBy::create(0.1f, Vec2{5, 0}),
                                                             MoveBy::create(0.1f, Vec2{-5, 0}),
                                                             CallFunc::create([&] { ++loops; }))));
    s.h.frames(12 * 100);  // 100 cycles of 0.2 s
    // The call-back is the last part of a round, so loops counts finished rounds. The moves run at
    // 50 units a second, so the 1e-3 allowed below is about 0.00002 s of drift over 1200 frames.
    EXPECT_EQ(loops, 100);
    // Float frame times run a hair over 1/60 s, so the 101st round has just begun.
    EXPECT_NEAR(s.node->getPositionX(), 0, 1e-3);
    EXPECT_EQ(s.node->getNumberOfRunningActions(), 1u);
}

TEST(Actions, TagsFindAndStopOneAction) {
    Stage s;
    Action* move = s.node->runAction(MoveBy::create(1, Vec2{60, 0}));
    move->setTag(7);
    Action* rotate = s.node->runAction(RotateBy::create(1, 90));
    rotate->setTag(8);
    EXPECT_EQ(s.node->getActionByTag(7), move);
    EXPECT_EQ(s.node->getActionByTag(9), nullptr);
    s.h.frames(30);
    // Half way through, the move has covered 30 of its 60 units. Stopping it must freeze x there,
    // while the rotation runs on to its full 90 degrees at frame 60.
    s.node->stopActionByTag(7);
    EXPECT_EQ(s.node->getActionByTag(7), nullptr);
    s.h.frames(30);
    EXPECT_NEAR(s.node->getPositionX(), 30, 1e-3);
    EXPECT_EQ(s.node->getRotation(), 90.0f);
}

TEST(Actions, CallBackThatRemovesItsNodeStopsTheRestAndFreesTheNode) {
    Harness h;
    Scene* scene = Scene::create();
    h.runScene(scene);
    probes::Journal journal;
    // Holds the node for the test: otherwise the removal and the pool would free it at the end of
    // that frame, before the checks below.
    RefPtr<Node> watched = probes::NodeProbe::make(&journal, "n");
    scene->addChild(watched.get());
    bool after = false;
    // The delay ends on frame 6 (0.1 s), and RemoveSelf takes the node off its parent while the
    // sequence is still being stepped. The cleanup stops that very sequence, so its third part
    // must not start.
    watched->runAction(Sequence::create(DelayTime::create(0.1f), RemoveSelf::create(),
                                        CallFunc::create([&] { after = true; })));
    h.frames(6);
    EXPECT_EQ(watched->getParent(), nullptr);
    EXPECT_FALSE(after) << "the call-back after the removal must not run";
    EXPECT_EQ(watched->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(watched->referenceCount(), 1u) << "only this test still holds it";
    EXPECT_EQ(journal.back(), "n:cleanup");
}

TEST(Actions, PauseOffStageResumeOnStageAndCleanupRemoves) {
    Stage s;
    Node* parent = s.node->getParent();
    RefPtr<Node> hold = s.node;
    s.node->runAction(MoveBy::create(1, Vec2{60, 0}));
    s.h.frames(30);
    // false leaves the action on the node. Its clock stands still off the stage, so of 30 frames
    // before, 30 away and 30 after, 60 count: x stays at 30, then goes on to exactly 60.
    s.node->removeFromParentAndCleanup(false);
    s.h.frames(30);
    EXPECT_NEAR(s.node->getPositionX(), 30, 1e-3) << "actions are paused off the stage";
    parent->addChild(s.node);
    s.h.frames(30);
    EXPECT_EQ(s.node->getPositionX(), 60.0f);

    // Same move, this time removed with cleanup: the action is dropped for good, so x stays at 60
    // after the node is back; a surviving move would have taken it to 120.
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
    RefPtr<Node> node = Node::create();
    node->runAction(MoveBy::create(0.5f, Vec2{10, 0}));
    h.frames(10);
    EXPECT_EQ(node->getPositionX(), 0.0f);
    scene->addChild(node.get());
    h.frames(30);
    EXPECT_EQ(node->getPositionX(), 10.0f);
}

TEST(Actions, AnimateShowsEachFrameForItsDelayAndLoopsForever) {
    Harness h;
    Scene* scene = Scene::create();
    h.runScene(scene);
    const std::vector<std::uint8_t> pixels(4 * 4 * 4, 255);
    Texture2D* texture = Texture2D::createWithPixels(h.director().getRenderer(), 4, 4, pixels.data());
    ASSERT_NE(texture, nullptr);
    std::vector<SpriteFrame*> frames;
    // Three separate frames over the same rectangle: the checks compare pointers, so equal
    // contents do not matter.
    for (int i = 0; i < 3; ++i) frames.push_back(SpriteFrame::create(texture, Rect{0, 0, 4, 4}));
    auto* sprite = probes::FrameProbe::create();
    scene->addChild(sprite);
    sprite->runAction(RepeatForever::create(Animate::create(Animation::create(frames, 0.1f))));

    h.frames(1);
    ASSERT_EQ(sprite->shown.size(), 1u);
    EXPECT_EQ(sprite->shown[0], frames[0]);
    h.frames(5);  // 0.1 s in: the second frame
    ASSERT_EQ(sprite->shown.size(), 2u);
    EXPECT_EQ(sprite->shown[1], frames[1]);
    h.frames(6 * 2);  // 0.3 s in: back to the first
    ASSERT_EQ(sprite->shown.size(), 4u);
    EXPECT_EQ(sprite->shown[3], frames[0]);
    // 180 more frames are 3 s; at one switch per 6 frames that is 30 more entries, 4 + 30 = 34.
    h.frames(6 * 3 * 10);
    EXPECT_EQ(sprite->shown.size(), 34u) << "one switch per 0.1 s, no drift after ten loops";
}

TEST(Actions, AnimateOnANodeThatIsNoSpriteLogsAndOnlyTakesItsTime) {
    Harness h;
    Scene* scene = Scene::create();
    h.runScene(scene);
    const std::vector<std::uint8_t> pixels(4, 255);
    Texture2D* texture = Texture2D::createWithPixels(h.director().getRenderer(), 1, 1, pixels.data());
    // One picture for 0.2 s, played twice, lasts 0.4 s or 24 frames, so the call-back must wait
    // through 23 frames and come on the 24th, although a plain Node shows nothing.
    Animation* animation = Animation::create({SpriteFrame::create(texture, Rect{0, 0, 1, 1})}, 0.2f, 2);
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

namespace {

// Writes its name into the journal each time it steps; never ends unless told to.
class StepRecorder : public Action {
public:
    static StepRecorder* make(std::vector<std::string>* journal, std::string name) {
        return createAutoreleased<StepRecorder>(journal, std::move(name));
    }
    bool init(std::vector<std::string>* journal, std::string name) {
        journal_ = journal;
        name_ = std::move(name);
        return true;
    }
    // The name goes in before onStep runs, so whatever the hook removes, this step is already on
    // record. Elapsed time is ignored.
    void step(float) override {
        journal_->push_back(name_);
        if (onStep) onStep();
    }
    std::function<void()> onStep;

private:
    std::vector<std::string>* journal_ = nullptr;
    std::string name_;
};

// Frees what the test made once everything holding it has gone (no Director frame drains the pool here).
struct DrainPoolAtEnd {
    ~DrainPoolAtEnd() { AutoreleasePool::current().drain(); }
};

}  // namespace

// Targets step in order of their first action, actions in the order they were added; a target whose
// actions all went and that gets a new one steps last. Removal by action, by tag and by target, outside
// and inside an update, many at once, must keep that order for everyone left.
TEST(Actions, RemovalsKeepTheStepOrderOfWhatIsLeft) {
    // Declared first and so destroyed last, after the manager and the node and action lists have
    // dropped their references; the drain then releases the last ones.
    DrainPoolAtEnd drain;
    ActionManager manager;
    std::vector<RefPtr<Node>> nodes;
    for (int i = 0; i < 8; ++i) nodes.push_back(Node::create());
    std::vector<std::string> steps;
    std::vector<RefPtr<StepRecorder>> first, second;
    for (int i = 0; i < 8; ++i) {
        first.push_back(StepRecorder::make(&steps, std::to_string(i) + "a"));
        second.push_back(StepRecorder::make(&steps, std::to_string(i) + "b"));
        second.back()->setTag(20);
        manager.addAction(first.back().get(), nodes[i].get(), false);
        manager.addAction(second.back().get(), nodes[i].get(), false);
    }
    // After these five calls the lists are 0: a b, 2: b, 3: a, 5 to 7: a b, with nodes 1 and 4
    // empty. 4c comes before 1c because it is added first; 2c joins 2b in node 2's old place.
    manager.removeAllActionsFromTarget(nodes[1].get());
    manager.removeAction(first[2].get());
    manager.removeActionByTag(20, nodes[3].get());
    manager.removeAction(first[4].get());
    manager.removeAction(second[4].get());  // node 4 has none left: a new action puts it at the end
    manager.addAction(StepRecorder::make(&steps, "4c"), nodes[4].get(), false);
    manager.addAction(StepRecorder::make(&steps, "1c"), nodes[1].get(), false);
    manager.addAction(StepRecorder::make(&steps, "2c"), nodes[2].get(), false);  // node 2 still has 2b
    manager.update(1.0f / 60);
    EXPECT_EQ(steps, (std::vector<std::string>{"0a", "0b", "2b", "2c", "3a", "5a", "5b", "6a", "6b", "7a",
                                               "7b", "4c", "1c"}));
    EXPECT_FALSE(first[1]->getTarget()) << "a removed action is stopped";

    // From inside a step: 5a removes 6's actions and 0b; 7b removes its own sibling 7a, already stepped.
    steps.clear();
    // 6a and 6b come after 5a and must be skipped in this same update. 0b has stepped already, so
    // it is still in this round's record and is missing from the next one on.
    first[5]->onStep = [&] {
        manager.removeAllActionsFromTarget(nodes[6].get());
        manager.removeAction(second[0].get());
    };
    second[7]->onStep = [&] { manager.removeAction(first[7].get()); };
    manager.update(1.0f / 60);
    EXPECT_EQ(steps,
              (std::vector<std::string>{"0a", "0b", "2b", "2c", "3a", "5a", "5b", "7a", "7b", "4c", "1c"}));
    // Cleared before the next update, as 5a would otherwise empty node 6 again and take the new 6c
    // with it.
    first[5]->onStep = nullptr;
    second[7]->onStep = nullptr;
    steps.clear();
    manager.addAction(StepRecorder::make(&steps, "6c"), nodes[6].get(), false);
    manager.update(1.0f / 60);
    EXPECT_EQ(steps, (std::vector<std::string>{"0a", "2b", "2c", "3a", "5a", "5b", "7b", "4c", "1c", "6c"}));
    EXPECT_EQ(manager.getNumberOfRunningActions(), 10u);
    EXPECT_EQ(manager.getNumberOfRunningActionsInTarget(nodes[2].get()), 2u);
}

// A thousand targets dropped one at a time outside any update (a coin shower's nodes freed by the pool),
// most of them: the survivors keep their order, a survivor's new action steps right after its old one,
// and a dropped target that gets a new action steps after everyone.
TEST(Actions, TargetsDroppedOneByOneLeaveTheOthersInOrder) {
    DrainPoolAtEnd drain;
    ActionManager manager;
    std::vector<RefPtr<Node>> nodes;
    std::vector<std::string> steps;
    for (int i = 0; i < 1000; ++i) {
        nodes.push_back(Node::create());
        manager.addAction(StepRecorder::make(&steps, std::to_string(i)), nodes.back().get(), false);
    }
    // Keeps 3, 10, 17 and so on up to 997, 143 targets in all, and drops the other 857.
    const auto kept = [](int i) { return i % 7 == 3; };  // 500 is kept, 0..900 in hundreds otherwise not
    for (int i = 0; i < 1000; ++i)
        if (!kept(i)) manager.removeAllActionsFromTarget(nodes[i].get());
    // Ten new actions: 500 still has its old one, so new500 follows it directly; the other nine
    // targets come back as new ones at the end, in the order added.
    for (int i = 0; i < 1000; i += 100)
        manager.addAction(StepRecorder::make(&steps, "new" + std::to_string(i)), nodes[i].get(), false);
    std::vector<std::string> expected;
    for (int i = 0; i < 1000; ++i) {
        if (!kept(i)) continue;
        expected.push_back(std::to_string(i));
        if (i == 500) expected.push_back("new500");
    }
    for (int i : {0, 100, 200, 300, 400, 600, 700, 800, 900}) expected.push_back("new" + std::to_string(i));
    manager.update(1.0f / 60);
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(manager.getNumberOfRunningActions(), expected.size());
}
