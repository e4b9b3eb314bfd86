/*
 * Checks the order in which touches reach their handlers, which handlers get the later phases of a
 * touch, and which layers hear the back key. Some tests put bare handlers straight on a
 * dispatcher; the others place layers in a scene and drive them with taps, drags and key presses
 * from the harness. Claims and probes write name:event entries into a journal that is compared as
 * a whole, so an extra, missing or reordered call fails the test. Tests with several steps clear
 * the journal in between.
 */
#include <gtest/gtest.h>

#include "engine/runtime/TouchDispatcher.h"
#include "tests/engine/core/Probes.h"
#include "tests/support/Harness.h"

using namespace engine;
using probes::Journal;
using probes::TouchProbe;
using testing_support::Harness;

namespace {

// Handlers straight on a dispatcher, no Director involved.
struct Claim : TouchHandler {
    // Borrowed, so the journal has to live at least as long as the dispatcher may call this
    // handler.
    Journal* journal;
    std::string name;
    bool claims;
    Claim(Journal* j, std::string n, bool c) : journal(j), name(std::move(n)), claims(c) {}
    // Logs before answering, so a handler that declines still leaves a began entry; the answer
    // decides whether moved and ended follow.
    bool onTouchBegan(const Touch&) override {
        journal->push_back(name + ":began");
        return claims;
    }
    void onTouchMoved(const Touch&) override { journal->push_back(name + ":moved"); }
    void onTouchEnded(const Touch&) override { journal->push_back(name + ":ended"); }
};

}  // namespace

TEST(TouchDispatch, EqualPriorityServesTheLaterFirstAndASwallowingClaimerHidesTheTouch) {
    Journal j;
    TouchDispatcher d;
    Claim first(&j, "first", true), later(&j, "later", true), low(&j, "low", true);
    d.addHandler(&low, 10, false);
    d.addHandler(&first, 0, false);
    // Same priority as first but added after it, so it is asked before it. It claims and swallows,
    // so first and low, which would both claim, do not even see the began.
    d.addHandler(&later, 0, true);
    Touch t;
    d.touchBegan(t);
    d.touchMoved(t);
    d.touchEnded(t);
    EXPECT_EQ(j, (Journal{"later:began", "later:moved", "later:ended"}));
}

TEST(TouchDispatch, NonSwallowingClaimersShareTheTouchAndOnlyClaimersGetTheRest) {
    Journal j;
    TouchDispatcher d;
    Claim a(&j, "a", true), b(&j, "b", false), c(&j, "c", true);
    d.addHandler(&a, -128, false);
    d.addHandler(&b, 0, true);  // swallows, but does not claim: the touch goes on
    d.addHandler(&c, 5, false);
    Touch t;
    d.touchBegan(t);
    d.touchEnded(t);
    EXPECT_EQ(j, (Journal{"a:began", "b:began", "c:began", "a:ended", "c:ended"}));
    j.clear();
    // Lower numbers are served first: going from 5 to -200 lifts c from last place to ahead of a
    // at -128.
    d.setPriority(&c, -200);
    d.touchBegan(t);
    EXPECT_EQ(j, (Journal{"c:began", "a:began", "b:began"}));
}

TEST(TouchDispatch, HandlersChangedDuringADispatchAreSafe) {
    Journal j;
    TouchDispatcher d;
    Claim victim(&j, "victim", true), late(&j, "late", true);
    // Changes the handler list from inside its own call: it takes out itself and a handler still
    // waiting its turn, and adds one whose priority would put it in front.
    struct Remover : TouchHandler {
        TouchDispatcher* d;
        TouchHandler* victim;
        TouchHandler* late;
        bool onTouchBegan(const Touch&) override {
            d->removeHandler(this);
            d->removeHandler(victim);
            d->addHandler(late, -1000, false);
            return true;
        }
    } remover;
    remover.d = &d;
    remover.victim = &victim;
    remover.late = &late;
    // Priority 1 comes after the remover's 0, so victim has not been served yet when it is
    // removed.
    d.addHandler(&victim, 1, false);
    d.addHandler(&remover, 0, false);
    Touch t;
    d.touchBegan(t);
    // The remover claimed this touch but is no longer registered, and late never saw its began, so
    // the end reaches nobody.
    d.touchEnded(t);
    EXPECT_TRUE(j.empty()) << "removed handlers get nothing, the new one waits for the next touch";
    d.touchBegan(t);
    EXPECT_EQ(j, (Journal{"late:began"}));
    EXPECT_EQ(d.handlersInOrder(), (std::vector<TouchHandler*>{&late}));
}

TEST(TouchDispatch, LayersRegisterOnTheStageAndAChildLayerComesFirst) {
    Journal j;  // outlives the harness, whose teardown still reports exits
    Harness h;
    RefPtr<Scene> scene = Scene::create();  // held: frames pass before it runs
    TouchProbe* parent = TouchProbe::make(&j, "parent", false);
    // The one probe here that claims, hence the single ended entry. It does not swallow yet, so
    // parent is still asked after it.
    TouchProbe* child = TouchProbe::make(&j, "child", true);
    TouchProbe* menu = TouchProbe::make(&j, "menu", false);
    menu->setTouchPriority(-128);
    parent->addChild(child);
    scene->addChild(parent);
    scene->addChild(menu);
    h.tap(10, 10);
    EXPECT_TRUE(j.empty()) << "not on the stage yet";
    h.runScene(scene.get());
    h.tap(10, 10);
    EXPECT_EQ(j, (Journal{"menu:began", "child:began", "parent:began", "child:ended"}));
    j.clear();
    // This hides the touch from parent only; menu is asked earlier and keeps its began.
    child->setSwallowsTouches(true);
    h.tap(10, 10);
    EXPECT_EQ(j, (Journal{"menu:began", "child:began", "child:ended"}));
    j.clear();
    // The child leaves the stage along with its parent, so both fall silent at once.
    parent->removeFromParent();
    h.tap(10, 10);
    EXPECT_EQ(j, (Journal{"menu:began"}));
}

TEST(TouchDispatch, TouchCarriesStartPreviousAndCurrentLocation) {
    Harness h;
    // Keeps a copy from the latest phase, so after the drag last holds what the release carried.
    struct Track : Layer {
        Touch last;
        bool onTouchBegan(const Touch& t) override {
            last = t;
            return true;
        }
        void onTouchMoved(const Touch& t) override { last = t; }
        void onTouchEnded(const Touch& t) override { last = t; }
    };
    auto* layer = createAutoreleased<Track>();
    layer->setTouchEnabled(true);
    Scene* scene = Scene::create();
    scene->addChild(layer);
    h.runScene(scene);
    h.drag(10, 20, 110, 20, 0.5f);
    EXPECT_EQ(layer->last.startLocation, (Vec2{10, 20}));
    EXPECT_EQ(layer->last.location, (Vec2{110, 20}));
    EXPECT_NEAR(layer->last.previousLocation.x, 110, 1e-3) << "the release is at the last move's spot";
}

TEST(BackKey, GoesToTheKeyEnabledLayersOfTheRunningSceneNewestFirst) {
    Journal j;  // outlives the harness, whose teardown still reports exits
    Harness h;
    Scene* under = Scene::create();
    TouchProbe* underLayer = TouchProbe::make(&j, "under", false);
    underLayer->setKeypadEnabled(true);
    under->addChild(underLayer);
    h.runScene(under);
    h.back();
    EXPECT_EQ(j, (Journal{"under:back"}));
    j.clear();

    Scene* top = Scene::create();
    TouchProbe* older = TouchProbe::make(&j, "older", false);
    TouchProbe* newer = TouchProbe::make(&j, "newer", false);
    TouchProbe* deaf = TouchProbe::make(&j, "deaf", false);
    top->addChild(older);
    top->addChild(newer);
    top->addChild(deaf);
    older->setKeypadEnabled(true);
    newer->setKeypadEnabled(true);
    h.director().pushScene(top);
    // One frame lets the pushed scene take over before the key is pressed. The layer of the
    // covered scene keeps its keypad enabled but must not hear it.
    h.frames(1);
    h.back();
    EXPECT_EQ(j, (Journal{"newer:back", "older:back"}));
    j.clear();
    h.director().popScene();
    h.frames(1);
    h.back();
    EXPECT_EQ(j, (Journal{"under:back"}));
}
