// A touch layer holding menu items. It claims a touch that begins on an enabled, visible item, shows
// that item selected while the touch stays on it (moving onto another item selects that one), and
// activates the item under the touch on release; a release off every item activates nothing.
// Default touch priority -128, swallowing. Items are positioned in the menu's node space; create()
// puts the menu's origin at the centre of the screen with the screen's size, anchor (0, 0).
#pragma once

#include <initializer_list>

#include "engine/scene/Layer.h"
#include "engine/scene/MenuItem.h"

namespace engine {

class Menu : public Layer {
public:
    static constexpr int kDefaultPriority = -128;

    static Menu* create();
    static Menu* create(std::initializer_list<MenuItem*> items);
    static Menu* createWithArray(const std::vector<MenuItem*>& items);
    bool init() override;

    // Changes the priority at once, also while the menu is registered.
    void setHandlerPriority(int priority) { setTouchPriority(priority); }
    int getHandlerPriority() const { return getTouchPriority(); }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }

    // Lays the items out in a row or a column through the menu's origin.
    void alignItemsHorizontallyWithPadding(float padding);
    void alignItemsVerticallyWithPadding(float padding);

    bool onTouchBegan(const Touch& touch) override;
    void onTouchMoved(const Touch& touch) override;
    void onTouchEnded(const Touch& touch) override;
    void onTouchCancelled(const Touch& touch) override;
    void onExit() override;

    MenuItem* getSelectedItem() const { return selected_.get(); }

    Menu() = default;

private:
    MenuItem* itemAt(const Vec2& world) const;
    RefPtr<MenuItem> selected_;
    bool enabled_ = true;
    bool tracking_ = false;
};

// True when the node and every ancestor are visible and it is on the stage.
bool isShownOnStage(const Node* node);

}  // namespace engine
