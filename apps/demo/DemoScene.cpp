/*
 * Builds one layer of endlessly repeating actions and then reacts to input. init() creates all
 * nodes before it enables touch and keypad, because the handlers use follower_ and backLabel_
 * without a null check. Touches steer the follower, and each back press updates the counter and
 * its label.
 */
#include "apps/demo/DemoScene.h"

#include <string>

#include "engine/action/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/scene/Label.h"

using namespace engine;

namespace {

struct Mover {
    Color3B color;
    Vec2 start;
    // Offset from start, not a target: the first square goes from 40,80 to 280,80.
    Vec2 travel;
    float seconds;
    float spin;  // degrees per trip
};

const Mover kMovers[] = {
    {{230, 60, 60}, {40, 80}, {240, 0}, 2.0f, 180},
    {{60, 200, 90}, {280, 160}, {-240, 40}, 2.5f, -90},
    {{70, 110, 240}, {60, 300}, {200, 80}, 3.0f, 360},
    {{240, 200, 40}, {160, 400}, {0, -60}, 1.5f, 45},
};

LayerColor* square(Color3B color, float side) {
    // The centred anchor makes positions refer to the middle of the square, which also spins about
    // that point.
    LayerColor* node = LayerColor::create(Color4B(color, 255), side, side);
    node->setAnchorPoint({0.5f, 0.5f});
    return node;
}

}  // namespace

Scene* DemoLayer::scene() {
    Scene* scene = Scene::create();
    scene->addChild(DemoLayer::create());
    return scene;
}

DemoLayer* DemoLayer::create() {
    return createAutoreleased<DemoLayer>();
}

bool DemoLayer::init() {
    if (!Layer::init()) return false;
    setContentSize({320, 480});
    addChild(LayerColor::create(Color4B{24, 28, 40, 255}, 320, 480), -1);

    for (const Mover& m : kMovers) {
        LayerColor* node = square(m.color, 36);
        node->setPosition(m.start);
        auto* there = Spawn::create(MoveBy::create(m.seconds, m.travel), RotateBy::create(m.seconds, m.spin));
        // The negated travel brings the square back to its start, so repeating never drifts. The
        // spin keeps its sign, so the turn continues: 180 per trip makes a full 360 per
        // four-second cycle of the first square.
        auto* back = Spawn::create(MoveBy::create(m.seconds, -m.travel), RotateBy::create(m.seconds, m.spin));
        node->runAction(RepeatForever::create(Sequence::create(there, back)));
        addChild(node);
    }

    Label* title = Label::create("Kestrova engine demo", "Helvetica", 22);
    title->setPosition(160, 450);
    title->setColor({255, 230, 160});
    addChild(title);
    title->runAction(
        RepeatForever::create(Sequence::create(ScaleTo::create(1.0f, 1.1f), ScaleTo::create(1.0f, 1.0f))));

    Label* hint = Label::create("tap or drag: the white square follows", "Helvetica", 13);
    hint->setPosition(160, 24);
    addChild(hint);

    Label* backs = Label::create("back: 0", "Helvetica", 14);
    backs->setPosition(270, 420);
    addChild(backs);
    backLabel_ = backs;

    follower_ = square(Color3B::WHITE, 24);
    follower_->setPosition(160, 240);
    addChild(follower_, 5);

    setTouchEnabled(true);
    setKeypadEnabled(true);
    return true;
}

bool DemoLayer::onTouchBegan(const Touch& touch) {
    // Ends any glide still running, so that two moves do not pull at the square together.
    follower_->stopAllActions();
    follower_->runAction(MoveTo::create(0.2f, touch.getLocation()));
    return true;
}

void DemoLayer::onTouchMoved(const Touch& touch) {
    // A glide left running from the first touch would overwrite the position set here on its next
    // step.
    follower_->stopAllActions();
    follower_->setPosition(touch.getLocation());
}

void DemoLayer::keyBackClicked() {
    ++backPresses_;
    // The cast is unchecked and holds because init() stores a Label in this Node pointer.
    static_cast<Label*>(backLabel_)->setString("back: " + std::to_string(backPresses_));
    log("demo: back key %d", backPresses_);
}
