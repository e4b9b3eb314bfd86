// A push button that reports control events to callbacks registered per event mask. It claims a
// touch that begins inside it while enabled and shown, is highlighted while the touch is inside, and
// reports: touch down on the press; drag inside / drag outside on every move (drag enter / drag exit
// when the move crosses its edge); touch up inside / outside on release; touch cancel when the touch
// is cancelled. A background node per state; a state without one shows the normal background.
// Touch priority 0 (like a layer), swallowing. Anchor (0.5, 0.5).
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/scene/Layer.h"

namespace engine {

class SpriteFrame;

// The event values are bits, so one callback may listen to several.
enum ControlEvent : int {
    kControlEventTouchDown = 1,
    kControlEventTouchDragInside = 2,
    kControlEventTouchDragOutside = 4,
    kControlEventTouchDragEnter = 8,
    kControlEventTouchDragExit = 16,
    kControlEventTouchUpInside = 32,
    kControlEventTouchUpOutside = 64,
    kControlEventTouchCancel = 128,
};

enum class ControlState { Normal, Highlighted, Disabled, Selected };

// Called with the button and the single event being reported.
using ControlCallback = std::function<void(Ref* sender, int event)>;

class ControlButton : public Layer {
public:
    static constexpr int kDefaultPriority = 0;

    static ControlButton* create();
    // The normal background; the button takes its size.
    static ControlButton* create(Node* background);
    bool init() override;

    // The callback hears every event whose bit is in `events`.
    void addTargetWithActionForControlEvents(ControlCallback callback, int events);
    // Drops every callback registered for any of these events.
    void removeAllActionsForControlEvents(int events);
    // Calls, in registration order, the callbacks registered for this event.
    void sendActionsForControlEvents(int event);

    // The button owns the node (a child). The normal background also gives the size, unless a
    // preferred size is set.
    void setBackgroundForState(Node* background, ControlState state);
    void setBackgroundSpriteFrameForState(SpriteFrame* frame, ControlState state);
    Node* getBackgroundForState(ControlState state) const;
    void setPreferredSize(const Size& size);
    const Size& getPreferredSize() const { return preferredSize_; }

    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return highlighted_; }
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    bool isPushed() const { return pushed_; }
    ControlState getState() const;

    // Inside the button's content rect, in world coordinates.
    bool isTouchInside(const Touch& touch) const;

    bool onTouchBegan(const Touch& touch) override;
    void onTouchMoved(const Touch& touch) override;
    void onTouchEnded(const Touch& touch) override;
    void onTouchCancelled(const Touch& touch) override;
    void onExit() override;

    ControlButton() = default;

private:
    void updateBackgrounds();
    void layoutBackgrounds();

    struct Registration {
        ControlCallback callback;
        int events;
    };
    std::vector<Registration> actions_;
    std::map<ControlState, Node*> backgrounds_;
    Size preferredSize_;
    bool enabled_ = true;
    bool highlighted_ = false;
    bool selected_ = false;
    bool pushed_ = false;
};

}  // namespace engine
