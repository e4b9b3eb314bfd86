/*
 * Changes scenes through the Director and checks, from a journal of life-cycle calls, what happens
 * on which frame. A plain change takes effect whole on the next frame; a change wrapped in a
 * TransitionFade starts on the next frame, keeps both scenes on the stage while the cover darkens
 * and clears, and ends after its duration. Further checks cover the order of work in one frame,
 * the pool drained at its end, and the default sizes and interval.
 */
#include <gtest/gtest.h>

#include "engine/runtime/Director.h"
#include "engine/runtime/TransitionFade.h"
#include "tests/engine/core/Probes.h"
#include "tests/support/Harness.h"

using namespace engine;
using probes::Journal;
using probes::SceneProbe;
using testing_support::Harness;

TEST(Director, FadesCallEnterAndExitInOrderAndShowTheNewSceneAfterHalfASecond) {
    Journal j;  // outlives the harness, whose teardown still reports exits
    Harness h;
    Director& d = h.director();
    SceneProbe* a = SceneProbe::make(&j, "A");
    h.runScene(a);
    EXPECT_EQ(j, (Journal{"A:enter", "A:enterDone"}));

    struct Step {
        const char* name;
        std::function<Scene*()> act;  // returns the scene expected afterwards
        Journal atStart;
        Journal atEnd;
    };
    // Held here because c is first used 30 frames after it was made, by when the pool would have
    // freed it.
    RefPtr<SceneProbe> b = SceneProbe::make(&j, "B");
    RefPtr<SceneProbe> c = SceneProbe::make(&j, "C");
    // Each row starts from the state the row before left. A is pushed over and stays on the stack,
    // so it gets exit without cleanup; B and C leave the stack by replace and pop, so cleanup
    // follows their exit.
    const std::vector<Step> steps = {
        {"push B",
         [&] {
             d.pushScene(TransitionFade::create(0.5f, b.get()));
             return b.get();
         },
         {"A:exitStart", "B:enter"},
         {"A:exit", "B:enterDone"}},
        {"replace B by C",
         [&] {
             d.replaceScene(TransitionFade::create(0.5f, c.get()));
             return c.get();
         },
         {"B:exitStart", "C:enter"},
         {"B:exit", "B:cleanup", "C:enterDone"}},
        {"pop back to A",
         [&] {
             d.popSceneWithFade(0.5f);
             return static_cast<Scene*>(a);
         },
         {"C:exitStart", "A:enter"},
         {"C:exit", "C:cleanup", "A:enterDone"}},
    };
    for (const Step& step : steps) {
        j.clear();
        Scene* expected = step.act();
        h.frames(1);
        EXPECT_EQ(j, step.atStart) << step.name;
        EXPECT_TRUE(d.isInTransition()) << step.name;
        j.clear();
        h.frames(28);
        EXPECT_TRUE(j.empty()) << step.name;
        // During the fade the running scene is the TransitionFade itself, so the expected scene
        // shows up with the 30th frame.
        EXPECT_NE(d.getRunningScene(), expected) << step.name << ": still fading after 29 frames";
        h.frames(1);  // 30 frames = 0.5 s
        EXPECT_EQ(j, step.atEnd) << step.name;
        EXPECT_EQ(d.getRunningScene(), expected) << step.name;
        EXPECT_FALSE(d.isInTransition()) << step.name;
    }
    EXPECT_EQ(d.getSceneCount(), 1u);
}

TEST(Director, FadeGoesThroughBlackAndBlocksTouches) {
    Journal j;  // outlives the harness, whose teardown still reports exits
    Harness h;
    Scene* a = Scene::create();
    auto* layer = probes::TouchProbe::make(&j, "a", true);
    a->addChild(layer);
    h.runScene(a);
    h.renderer().setRecording(true);
    h.director().replaceScene(TransitionFade::create(0.5f, Scene::create()));
    // 0.25 s is the middle of the fade, where the cover is opaque; the last draw call must be that
    // cover, on top of the scene.
    h.frames(15);
    auto* fade = dynamic_cast<TransitionFade*>(h.director().getRunningScene());
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->getCoverOpacity(), 255) << "black at the middle";
    ASSERT_FALSE(h.renderer().recordedCalls().empty());
    EXPECT_EQ(h.renderer().recordedCalls().back().tint, (Color4B{0, 0, 0, 255}));
    h.tap(5, 5);
    EXPECT_TRUE(j.empty());
}

TEST(Director, PlainSceneChangesHappenAtTheNextFrame) {
    Journal j;  // outlives the harness, whose teardown still reports exits
    Harness h;
    Director& d = h.director();
    h.runScene(SceneProbe::make(&j, "A"));
    j.clear();
    // The call just queues the change: the journal stays empty until a frame runs, and that one
    // frame then takes the old scene fully out before the new one enters.
    d.pushScene(SceneProbe::make(&j, "B"));
    EXPECT_TRUE(j.empty());
    h.frames(1);
    EXPECT_EQ(j, (Journal{"A:exitStart", "A:exit", "B:enter", "B:enterDone"}));
    j.clear();
    d.replaceScene(SceneProbe::make(&j, "C"));
    h.frames(1);
    EXPECT_EQ(j, (Journal{"B:exitStart", "B:exit", "B:cleanup", "C:enter", "C:enterDone"}));
    j.clear();
    d.popScene();
    h.frames(1);
    EXPECT_EQ(j, (Journal{"C:exitStart", "C:exit", "C:cleanup", "A:enter", "A:enterDone"}));
    EXPECT_FALSE(d.isEnded());
    // A is the last scene left, so this pop ends the Director at once, with no frame in between.
    d.popScene();
    EXPECT_TRUE(d.isEnded()) << "popping the last scene ends";
}

TEST(Director, FrameRunsHooksThenTimersThenDrawThenDrainsThePool) {
    Journal order;  // outlives the harness, whose teardown still reports exits
    int alive = 0;  // likewise: the harness's teardown destroys the counted child below
    Harness h;
    struct Drawn : Node {
        Journal* out = nullptr;
        void draw(Renderer&, const AffineTransform&) override { out->push_back("draw"); }
    };
    Scene* scene = Scene::create();
    auto* drawn = createAutoreleased<Drawn>();
    drawn->out = &order;
    scene->addChild(drawn);
    h.runScene(scene);
    drawn->schedule([&](float) { order.push_back("timer"); }, "t");
    h.director().addFrameStartHook([&] { order.push_back("hook"); });
    // runScene has already drawn once, so that entry is dropped before counting.
    order.clear();
    h.frames(2);
    EXPECT_EQ(order, (Journal{"hook", "timer", "draw", "hook", "timer", "draw"}));

    struct Counted : Node {
        int* alive = nullptr;
        ~Counted() override { --*alive; }
    };
    // One node without a parent and one under the scene: alive goes to 2, and the end of the frame
    // brings it to 1, as the pool's reference is the unowned node's last one.
    for (Node* parent : {static_cast<Node*>(nullptr), static_cast<Node*>(scene)}) {
        auto* node = createAutoreleased<Counted>();
        node->alive = &alive;
        ++alive;
        if (parent) parent->addChild(node);
    }
    h.frames(1);
    EXPECT_EQ(alive, 1) << "the unowned node goes at the end of the frame, the child stays";
}

TEST(Director, DesignSizeIsTheWindowSizeAndTheIntervalDefaultsToASixtieth) {
    Harness h;
    Director& d = h.director();
    EXPECT_EQ(d.getWinSize(), (Size{320, 480}));
    EXPECT_EQ(d.getVisibleSize(), (Size{320, 480}));
    EXPECT_EQ(d.getVisibleOrigin(), (Vec2{0, 0}));
    EXPECT_DOUBLE_EQ(d.getAnimationInterval(), 1.0 / 60);
    d.setAnimationInterval(-1);
    EXPECT_DOUBLE_EQ(d.getAnimationInterval(), 1.0 / 60) << "a bad interval is refused";
    EXPECT_TRUE(h.hasLog("Director: bad animation interval"));
    h.runScene(Scene::create());
    EXPECT_EQ(h.runningScene()->getContentSize(), (Size{320, 480}));
    d.onQuitRequested();
    EXPECT_TRUE(d.isEnded());
}
