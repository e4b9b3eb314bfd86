/*
 * Turns touches into control events and shows the background that fits the button's state.
 * onTouchBegan() sets pushed_, without which the later touch methods do nothing; they update
 * highlighted_ and report through sendActionsForControlEvents(). The state is derived from
 * enabled_, highlighted_ and selected_, so their setters end with updateBackgrounds(), which picks
 * the visible node. backgrounds_ holds plain pointers to nodes added as children.
 */
#include "engine/scene/ControlButton.h"

#include "engine/scene/Menu.h"
#include "engine/scene/Sprite.h"

namespace engine {

ControlButton* ControlButton::create() {
    return createAutoreleased<ControlButton>();
}

ControlButton* ControlButton::create(Node* background) {
    ControlButton* button = create();
    if (button) button->setBackgroundForState(background, ControlState::Normal);
    return button;
}

bool ControlButton::init() {
    if (!Layer::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(Size());
    setTouchPriority(kDefaultPriority);
    setSwallowsTouches(true);
    setTouchEnabled(true);
    return true;
}

void ControlButton::addTargetWithActionForControlEvents(ControlCallback callback, int events) {
    if (!callback || events == 0) return;
    actions_.push_back({std::move(callback), events});
}

// One shared bit removes the whole registration: a callback registered for 1 | 32 goes when 32 is
// passed and no longer hears 1 either.
void ControlButton::removeAllActionsForControlEvents(int events) {
    std::erase_if(actions_, [&](const Registration& r) { return (r.events & events) != 0; });
}

void ControlButton::sendActionsForControlEvents(int event) {
    // A callback may remove this button or register more callbacks; work on a copy and keep it alive.
    RefPtr<ControlButton> keep(this);
    // Because of the copy, callbacks added or removed during the loop count from the next event
    // on.
    const std::vector<Registration> actions = actions_;
    for (const Registration& r : actions) {
        if (r.events & event) r.callback(this, event);
    }
}

// A null background only removes the node of that state; the state then falls back to the normal
// background.
void ControlButton::setBackgroundForState(Node* background, ControlState state) {
    auto it = backgrounds_.find(state);
    if (it != backgrounds_.end()) {
        // Must come before the removal, which could destroy the very node being passed in.
        if (it->second == background) return;
        removeChild(it->second, true);
        backgrounds_.erase(it);
    }
    if (background) {
        backgrounds_[state] = background;
        addChild(background, -1);
    }
    layoutBackgrounds();
    updateBackgrounds();
}

void ControlButton::setBackgroundSpriteFrameForState(SpriteFrame* frame, ControlState state) {
    setBackgroundForState(frame ? Sprite::createWithSpriteFrame(frame) : nullptr, state);
}

Node* ControlButton::getBackgroundForState(ControlState state) const {
    auto it = backgrounds_.find(state);
    return it == backgrounds_.end() ? nullptr : it->second;
}

void ControlButton::setPreferredSize(const Size& size) {
    preferredSize_ = size;
    layoutBackgrounds();
}

// The preferred size counts only when both sides are positive; otherwise the normal background
// gives the size. If neither yields a positive size, the content size stays as it was.
void ControlButton::layoutBackgrounds() {
    Size size = preferredSize_;
    if (size.width <= 0 || size.height <= 0) {
        if (Node* normal = getBackgroundForState(ControlState::Normal)) size = normal->getContentSize();
    }
    if (size.width > 0 && size.height > 0) setContentSize(size);
    // Backgrounds sit centred in the button, whatever their own anchor.
    for (auto& [state, node] : backgrounds_) {
        const Size bs = node->getContentSize();
        const Vec2 anchor = node->getAnchorPoint();
        // In a button 100 wide, an unscaled background 40 wide with anchor x 0 goes to 50 - 0.5 *
        // 40 = 30 and so spans 30 to 70.
        node->setPosition(
            Vec2(getContentSize().width / 2 + (anchor.x - 0.5f) * bs.width * node->getScaleX(),
                 getContentSize().height / 2 + (anchor.y - 0.5f) * bs.height * node->getScaleY()));
    }
}

// The order of the tests is the precedence: a selected button shows as highlighted while pressed,
// and a disabled one shows as disabled whatever else is set.
ControlState ControlButton::getState() const {
    if (!enabled_) return ControlState::Disabled;
    if (highlighted_) return ControlState::Highlighted;
    if (selected_) return ControlState::Selected;
    return ControlState::Normal;
}

void ControlButton::updateBackgrounds() {
    Node* shown = getBackgroundForState(getState());
    if (!shown) shown = getBackgroundForState(ControlState::Normal);
    // With neither a background for the state nor a normal one, shown is null and the other
    // backgrounds are all hidden.
    for (auto& [state, node] : backgrounds_) node->setVisible(node == shown);
}

void ControlButton::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled) {
        highlighted_ = false;
        // Drops a touch in progress: its later moves, end or cancel are ignored and send no event.
        pushed_ = false;
    }
    updateBackgrounds();
}

void ControlButton::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    updateBackgrounds();
}

void ControlButton::setSelected(bool selected) {
    selected_ = selected;
    updateBackgrounds();
}

bool ControlButton::isTouchInside(const Touch& touch) const {
    // In the button's own space the rect starts at 0, 0, so its position needs no handling here.
    const Vec2 local = convertToNodeSpace(touch.getLocation());
    const Size size = getContentSize();
    return Rect(0, 0, size.width, size.height).containsPoint(local);
}

bool ControlButton::onTouchBegan(const Touch& touch) {
    // Testing pushed_ keeps a second touch from claiming the button while the first is still down.
    if (pushed_ || !enabled_ || !isShownOnStage(this) || !isTouchInside(touch)) return false;
    pushed_ = true;
    setHighlighted(true);
    sendActionsForControlEvents(kControlEventTouchDown);
    return true;
}

void ControlButton::onTouchMoved(const Touch& touch) {
    if (!pushed_) return;
    if (!enabled_) {  // disabled mid-touch: the touch no longer belongs to the button
        pushed_ = false;
        return;
    }
    // highlighted_ serves as the memory of the previous position. Each move sends exactly one
    // event, so a move that crosses the edge inwards sends drag enter and not drag inside as well.
    const bool inside = isTouchInside(touch);
    if (inside && !highlighted_) {
        setHighlighted(true);
        sendActionsForControlEvents(kControlEventTouchDragEnter);
    } else if (inside) {
        sendActionsForControlEvents(kControlEventTouchDragInside);
    } else if (highlighted_) {
        setHighlighted(false);
        sendActionsForControlEvents(kControlEventTouchDragExit);
    } else {
        sendActionsForControlEvents(kControlEventTouchDragOutside);
    }
}

void ControlButton::onTouchEnded(const Touch& touch) {
    if (!pushed_) return;
    // Both flags are reset before the event goes out, so callbacks see a button that is already
    // released.
    pushed_ = false;
    setHighlighted(false);
    if (!enabled_) return;
    sendActionsForControlEvents(isTouchInside(touch) ? kControlEventTouchUpInside
                                                     : kControlEventTouchUpOutside);
}

void ControlButton::onTouchCancelled(const Touch& touch) {
    if (!pushed_) return;
    pushed_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(kControlEventTouchCancel);
}

// Forgets the touch without sending an event. The highlight is cleared as well, so the button does
// not come back looking pressed.
void ControlButton::onExit() {
    pushed_ = false;
    if (highlighted_) setHighlighted(false);
    Layer::onExit();
}

}  // namespace engine
