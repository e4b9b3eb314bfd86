/*
 * Builds small node trees and checks what the engine makes of them: child order, nested
 * transforms, inherited opacity and colour, draw order with clipping, and the enter, exit and
 * cleanup calls. Probes and a local node type write their names into a Journal, so a whole
 * sequence is compared at once. Two further tests look at lifetime: notification observers that
 * leave during a post or by being destroyed, and a renderer texture freed with its last holder.
 */
#include <gtest/gtest.h>

#include "engine/resource/Texture2D.h"
#include "engine/runtime/NotificationCenter.h"
#include "tests/engine/core/Probes.h"
#include "tests/support/Harness.h"

using namespace engine;
using probes::Journal;
using probes::NodeProbe;
using testing_support::Harness;

namespace {

// Tolerant compare, since a point that has been turned and scaled in floats can miss a round
// number by a rounding step.
void expectNear(Vec2 got, Vec2 want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-4) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4) << what;
}

std::vector<int> tags(const Node& node) {
    std::vector<int> out;
    for (const Node* child : node.getChildren()) out.push_back(child->getTag());
    return out;
}

}  // namespace

TEST(Node, ChildrenSortByZAndStayInOrderOfAdditionAmongEquals) {
    Harness h;
    Node* parent = Node::create();
    parent->addChild(Node::create(), 1, 10);
    parent->addChild(Node::create(), 0, 11);
    parent->addChild(Node::create(), 1, 12);
    parent->addChild(Node::create(), -1, 13);
    parent->addChild(Node::create(), 0, 14);
    // z -1 holds 13, z 0 holds 11 then 14, z 1 holds 10 then 12.
    EXPECT_EQ(tags(*parent), (std::vector<int>{13, 11, 14, 10, 12}));
    parent->getChildByTag(11)->setLocalZOrder(1);
    EXPECT_EQ(tags(*parent), (std::vector<int>{13, 14, 10, 12, 11}))
        << "a re-ordered child goes after its new equals";
    EXPECT_EQ(parent->getChildByTag(12)->getLocalZOrder(), 1);
    EXPECT_EQ(parent->getChildByTag(99), nullptr);
    parent->removeChildByTag(10);
    EXPECT_EQ(tags(*parent), (std::vector<int>{13, 14, 12, 11}));
}

TEST(Node, AChildWithAParentOrANullChildIsRefused) {
    Harness h;
    Node* a = Node::create();
    Node* b = Node::create();
    Node* child = Node::create();
    a->addChild(child);
    b->addChild(child);
    b->addChild(nullptr);
    EXPECT_EQ(child->getParent(), a);
    EXPECT_EQ(b->getChildrenCount(), 0u);
    EXPECT_TRUE(h.hasLog("Node::addChild: child already has a parent"));
    EXPECT_TRUE(h.hasLog("Node::addChild: null child"));
}

TEST(Node, TransformsApplyAnchorScaleClockwiseRotationAndPosition) {
    Harness h;
    Node* parent = Node::create();
    parent->setPosition(100, 50);
    parent->setScale(2);
    Node* child = Node::create();
    child->setContentSize(Size{40, 20});
    child->setAnchorPoint(Vec2{0.5f, 0.5f});
    child->setPosition(10, 0);
    child->setRotation(90);  // clockwise
    parent->addChild(child);

    // The child's centre sits at its position; its local +x points down (-y) after a clockwise quarter turn.
    expectNear(child->convertToWorldSpace(Vec2{20, 10}), Vec2{120, 50}, "centre");
    // Ten units right of the centre turn into (0, -10) in the parent, scale 2 makes that (0, -20),
    // and so 50 in y drops to 30. The centre itself is at 2 * (10, 0) + (100, 50) = (120, 50).
    expectNear(child->convertToWorldSpace(Vec2{30, 10}), Vec2{120, 30}, "right of centre");
    expectNear(child->convertToNodeSpace(Vec2{120, 30}), Vec2{30, 10}, "back to node space");
    // In the parent's space, so without the parent's scale and position: a 40 by 20 box turned by
    // 90 degrees is 20 wide and 40 high, centred on (10, 0).
    const Rect box = child->getBoundingBox();
    EXPECT_NEAR(box.getMinX(), 0, 1e-4);
    EXPECT_NEAR(box.getMaxX(), 20, 1e-4);
    EXPECT_NEAR(box.getMinY(), -20, 1e-4);
    EXPECT_NEAR(box.getMaxY(), 20, 1e-4);
}

TEST(Node, OpacityAndColourCascadeFromParents) {
    Harness h;
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    parent->setOpacity(128);
    child->setOpacity(128);
    parent->setColor(Color3B{255, 0, 255});
    child->setColor(Color3B{255, 255, 0});
    // 128 * 128 / 255 is about 64.25, stored as 64; the colour is multiplied per channel, so just
    // red, full in both, is left.
    EXPECT_EQ(child->getDisplayedOpacity(), 64);
    EXPECT_EQ(child->getDisplayedColor(), (Color3B{255, 0, 0}));
    child->setCascadeOpacityEnabled(false);
    EXPECT_EQ(child->getDisplayedOpacity(), 128);
}

TEST(Node, VisitDrawsBackChildrenThenItselfThenTheRestAndClipsWhenAsked) {
    Journal order;  // outlives the harness, whose teardown still reports exits
    Harness h;
    struct Drawn : Node {
        Journal* out = nullptr;
        std::string name;
        void draw(Renderer& r, const AffineTransform& t) override {
            out->push_back(name);
            // Draws something so that the recorder has a call whose clip can be checked.
            r.drawSolid(quadForRect(t, Rect{0, 0, 1, 1}), Color4B{});
        }
    };
    auto make = [&](const char* name) {
        auto* n = createAutoreleased<Drawn>();
        n->out = &order;
        n->name = name;
        return n;
    };
    Scene* scene = Scene::create();
    Drawn* root = make("root");
    root->setContentSize(Size{50, 60});
    root->setPosition(5, 6);
    root->setClipsToBounds(true);
    root->addChild(make("front"), 1);
    root->addChild(make("back"), -1);
    // An invisible node hides its whole subtree, so neither name may reach the journal.
    Drawn* hidden = make("hidden");
    hidden->setVisible(false);
    hidden->addChild(make("under hidden"));
    root->addChild(hidden);
    scene->addChild(root);
    // Must be on before runScene, which already draws the frame checked below.
    h.renderer().setRecording(true);
    h.runScene(scene);
    EXPECT_EQ(order, (Journal{"back", "root", "front"}));
    const auto& calls = h.renderer().recordedCalls();
    ASSERT_EQ(calls.size(), 3u);
    for (const auto& call : calls) {
        EXPECT_TRUE(call.clipped);
        EXPECT_EQ(call.clip, (Rect{5, 6, 50, 60}));
    }
    EXPECT_EQ(h.renderer().clipDepth(), 0u);
    EXPECT_EQ(h.renderer().clipErrors(), 0);
}

TEST(Node, LifecycleRecursesAndRemovalWithoutCleanupKeepsTheNodeUsable) {
    Journal j;  // outlives the harness, whose teardown still reports exits
    Harness h;
    Scene* scene = Scene::create();
    h.runScene(scene);
    NodeProbe* parent = NodeProbe::make(&j, "p");
    parent->addChild(NodeProbe::make(&j, "c"));
    scene->addChild(parent);
    // Each phase runs through the whole subtree, parent first, before the next phase begins;
    // enterDone for p waits until c has entered too.
    EXPECT_EQ(j, (Journal{"p:enter", "c:enter", "p:enterDone", "c:enterDone"}));
    EXPECT_TRUE(parent->getChildren()[0]->isRunning());
    j.clear();
    RefPtr<Node> kept = parent;
    // false leaves out the cleanup phase, and the same node can then go back on the stage and
    // enter again.
    parent->removeFromParentAndCleanup(false);
    EXPECT_EQ(j, (Journal{"p:exitStart", "c:exitStart", "p:exit", "c:exit"}));
    EXPECT_FALSE(parent->isRunning());
    j.clear();
    scene->addChild(parent);
    parent->removeFromParent();
    EXPECT_EQ(j, (Journal{"p:enter", "c:enter", "p:enterDone", "c:enterDone", "p:exitStart", "c:exitStart",
                          "p:exit", "c:exit", "p:cleanup", "c:cleanup"}));
}

TEST(Notifications, ObserversMayRemoveThemselvesAndNodesLeaveWhenDestroyed) {
    Harness h;
    NotificationCenter& nc = NotificationCenter::getInstance();
    Journal j;
    Node* quitter = Node::create();
    RefPtr<Node> stayer = Node::create();
    Ref* seen = nullptr;
    nc.addObserver(
        quitter,
        [&](Ref*) {
            j.push_back("quitter");
            // Removes itself while the post is still going through the observers; stayer, added
            // later, must be called in that same post all the same.
            nc.removeObserver(quitter, "coins");
        },
        "coins");
    nc.addObserver(
        stayer.get(),
        [&](Ref* object) {
            j.push_back("stayer");
            seen = object;
        },
        "coins");
    // Same node and same name as the observer before: refused with a log line, so its entry stays
    // out of the journal.
    nc.addObserver(
        stayer.get(), [&](Ref*) { j.push_back("twice"); }, "coins");
    nc.postNotification("coins", stayer.get());
    // Carries no object, so seen, set to stayer by the first post, goes back to null.
    nc.postNotification("coins");
    nc.postNotification("other");
    EXPECT_EQ(j, (Journal{"quitter", "stayer", "stayer"}));
    EXPECT_EQ(seen, nullptr);
    EXPECT_TRUE(h.hasLog("NotificationCenter: observer already added for 'coins'"));

    stayer.reset();
    h.frames(1);  // the pool lets go of it: destroyed, it must not be called again
    EXPECT_FALSE(nc.hasObserver(quitter, "coins"));
    j.clear();
    nc.postNotification("coins");
    EXPECT_TRUE(j.empty());
}

TEST(Texture2D, FreesItsRendererTextureWithTheLastReferenceAndRefusesBadPixels) {
    Harness h;
    const std::vector<std::uint8_t> pixels(2 * 3 * 4, 0);
    RefPtr<Texture2D> texture = Texture2D::createWithPixels(h.director().getRenderer(), 2, 3, pixels.data());
    ASSERT_TRUE(texture);
    RefPtr<SpriteFrame> frame = SpriteFrame::create(texture.get(), Rect{0, 0, 2, 3});
    // The frame drains the pool, so the two RefPtrs are from here on what keeps the objects alive,
    // and the resets below take effect at once rather than at a later drain.
    h.frames(1);
    // Copied, as the texture object is gone when the last check asks for its id.
    const TextureId id = texture->getId();
    EXPECT_TRUE(h.renderer().hasTexture(id));
    EXPECT_EQ(frame->getOriginalSize(), (Size{2, 3}));
    texture.reset();
    EXPECT_TRUE(h.renderer().hasTexture(id)) << "the frame still holds it";
    frame.reset();
    EXPECT_FALSE(h.renderer().hasTexture(id));
    EXPECT_EQ(Texture2D::createWithPixels(h.director().getRenderer(), 0, 3, pixels.data()), nullptr);
    EXPECT_EQ(SpriteFrame::create(nullptr, Rect{}), nullptr);
    EXPECT_TRUE(h.hasLog("Texture2D: bad pixels 0x3"));
}
