/*
 * Turns one touch at a time into a press, a possible slide between items and a release that fires
 * a callback. tracking_ says that a touch is claimed, and selected_ holds the item under it, or
 * null while the touch is off the items. Hit testing happens on begin and on move; the release
 * uses the last result. The align methods place children around the menu's origin from their
 * scaled sizes.
 */
#include "engine/scene/Menu.h"

#include "engine/runtime/Director.h"

namespace engine {

bool isShownOnStage(const Node* node) {
    if (!node || !node->isRunning()) return false;
    // A hidden ancestor hides the whole branch, so the check climbs to the root.
    for (const Node* n = node; n; n = n->getParent()) {
        if (!n->isVisible()) return false;
    }
    return true;
}

Menu* Menu::create() {
    return createAutoreleased<Menu>();
}

Menu* Menu::create(std::initializer_list<MenuItem*> items) {
    return createWithArray(std::vector<MenuItem*>(items));
}

Menu* Menu::createWithArray(const std::vector<MenuItem*>& items) {
    Menu* menu = create();
    if (!menu) return nullptr;
    int z = 0;
    for (MenuItem* item : items) {
        // Rising z values keep the array order as the drawing order; a null entry is skipped
        // without using up a number.
        if (item) menu->addChild(item, z++);
    }
    return menu;
}

bool Menu::init() {
    if (!Layer::init()) return false;
    const Size win = Director::getInstance().getWinSize();
    setAnchorPoint(Vec2());
    setContentSize(win);
    // With anchor (0, 0) the node's origin lands on this position, so an item at (0, 0) sits at
    // the centre: a 960 by 640 window gives (480, 320).
    setPosition(Vec2(win.width / 2, win.height / 2));
    setTouchPriority(kDefaultPriority);
    setSwallowsTouches(true);
    setTouchEnabled(true);
    return true;
}

MenuItem* Menu::itemAt(const Vec2& world) const {
    const Vec2 local = convertToNodeSpace(world);
    // Topmost first: the last child in drawing order is drawn over the others.
    const auto& children = getChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        // Children that are not menu items are passed over, so decorations neither take a touch
        // nor block the items under them.
        auto* item = dynamic_cast<MenuItem*>(*it);
        if (item && item->isVisible() && item->isEnabled() && item->rect().containsPoint(local)) return item;
    }
    return nullptr;
}

bool Menu::onTouchBegan(const Touch& touch) {
    // A second touch is refused while one is tracked, since there is just one selected_ to follow
    // it.
    if (tracking_ || !enabled_ || !isShownOnStage(this)) return false;
    MenuItem* item = itemAt(touch.getLocation());
    if (!item) return false;
    tracking_ = true;
    selected_ = item;
    item->selected();
    return true;
}

void Menu::onTouchMoved(const Touch& touch) {
    if (!tracking_) return;
    MenuItem* item = itemAt(touch.getLocation());
    // Also covers a touch that stays off the items, where both sides are null.
    if (item == selected_.get()) return;
    if (selected_) selected_->unselected();
    selected_ = item;
    if (item) item->selected();
}

void Menu::onTouchEnded(const Touch& touch) {
    if (!tracking_) return;
    // State is cleared before activate because the callback may take the menu off the stage and so
    // run onExit. The local RefPtr keeps the item alive meanwhile.
    tracking_ = false;
    RefPtr<MenuItem> item = std::move(selected_);
    selected_ = nullptr;
    if (!item) return;
    item->unselected();
    item->activate();
}

void Menu::onTouchCancelled(const Touch& touch) {
    if (!tracking_) return;
    tracking_ = false;
    if (selected_) selected_->unselected();
    selected_ = nullptr;
}

void Menu::onExit() {
    // A menu leaving the stage mid-touch must not keep an item pressed.
    if (tracking_) {
        tracking_ = false;
        if (selected_) selected_->unselected();
        selected_ = nullptr;
    }
    Layer::onExit();
}

void Menu::alignItemsVerticallyWithPadding(float padding) {
    // Starting at -padding leaves gaps only between items. Heights 40 and 60 with padding 10 give
    // 110, so y starts at 55 and the centres land at 35 and -25, the first child on top. The
    // positions are centres because MenuItem::init sets a middle anchor.
    float height = -padding;
    for (Node* child : getChildren()) height += child->getContentSize().height * child->getScaleY() + padding;
    float y = height / 2;
    for (Node* child : getChildren()) {
        const float h = child->getContentSize().height * child->getScaleY();
        child->setPosition(Vec2(0, y - h / 2));
        y -= h + padding;
    }
}

void Menu::alignItemsHorizontallyWithPadding(float padding) {
    // The same sum from left to right: widths 100 and 50 with padding 20 give 170, x starts at
    // -85, and the centres are -35 and 60.
    float width = -padding;
    for (Node* child : getChildren()) width += child->getContentSize().width * child->getScaleX() + padding;
    float x = -width / 2;
    for (Node* child : getChildren()) {
        const float w = child->getContentSize().width * child->getScaleX();
        child->setPosition(Vec2(x + w / 2, 0));
        x += w + padding;
    }
}

}  // namespace engine
