// A clipped view onto a larger container node that the user drags (or code sets) to scroll.
// The container is a child of the view; its position is the content offset. The view's own node size
// is the view size, and the container's size is the content size. Offsets run from
// getMinContainerOffset() (content's far end in view) to getMaxContainerOffset() = (0, 0); with bounce
// off every offset is clamped into that range, with bounce on a drag may overshoot and the view eases
// back when the touch ends. A touch only scrolls once it has moved more than kTouchMoveThreshold from
// where it began. Touch priority 0, not swallowing, so buttons in the content keep working.
#pragma once

#include "engine/base/Ref.h"
#include "engine/scene/Layer.h"

namespace engine {

class ScrollView;

enum class ScrollDirection { None, Horizontal, Vertical, Both };

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    // After every change of the content offset (drag, animation step, deceleration, code).
    virtual void scrollViewDidScroll(ScrollView* view) {}
    virtual void scrollViewDidZoom(ScrollView* view) {}
};

class ScrollView : public Layer {
public:
    static constexpr float kTouchMoveThreshold = 7;

    static ScrollView* create();
    // A null container gets a plain node.
    static ScrollView* create(const Size& viewSize, Node* container = nullptr);
    bool init() override;
    bool initWithViewSize(const Size& viewSize, Node* container);

    void setViewSize(const Size& size);
    const Size& getViewSize() const { return Node::getContentSize(); }
    // The content size is the container's size.
    void setContentSize(const Size& size) override;
    const Size& getContentSize() const;
    Node* getContainer() const { return container_; }
    // Replaces the container (the old one and its children go).
    void setContainer(Node* container);

    void setDirection(ScrollDirection direction) { direction_ = direction; }
    ScrollDirection getDirection() const { return direction_; }
    void setBounceable(bool bounce) { bounceable_ = bounce; }
    bool isBounceable() const { return bounceable_; }
    // Off: a released drag stops where it is (no gliding on).
    void setDecelerationEnabled(bool on) { decelerate_ = on; }

    // animated: over 0.15 s.
    void setContentOffset(const Vec2& offset, bool animated = false);
    // Moves the content to the offset in equal steps over `duration` seconds of frames, reporting
    // each step; exact at the end. A later offset change or a touch stops the animation.
    void setContentOffsetInDuration(const Vec2& offset, float duration);
    Vec2 getContentOffset() const;
    Vec2 getMinContainerOffset() const;
    Vec2 getMaxContainerOffset() const { return Vec2(); }
    bool isAnimating() const;
    bool isDecelerating() const;
    // Stops an offset animation, the glide after a drag and the ease back from an overshoot.
    void stopMotion();
    // Offset limits follow the container size on every use; nothing to recompute. Kept for callers
    // that refresh them after resizing the content.
    void updateInset() {}

    void setDelegate(ScrollViewDelegate* delegate) { delegate_ = delegate; }
    ScrollViewDelegate* getDelegate() const { return delegate_; }

    bool isDragging() const { return dragging_; }
    // The current (or last) touch went past the move threshold.
    bool isTouchMoved() const { return touchMoved_; }
    // 1 while a touch is being tracked.
    int getTouchCount() const { return dragging_ ? 1 : 0; }
    // Whether a node in the container overlaps the visible area.
    bool isNodeVisible(const Node* node) const;

    // Children go into the container.
    void addChild(Node* child) override;
    void addChild(Node* child, int z) override;
    void addChild(Node* child, int z, int tag) override;

    bool onTouchBegan(const Touch& touch) override;
    void onTouchMoved(const Touch& touch) override;
    void onTouchEnded(const Touch& touch) override;
    void onTouchCancelled(const Touch& touch) override;
    void onExit() override;

    ScrollView() = default;

protected:
    // After every offset change, before the delegate hears of it.
    virtual void onScrolled() {}
    // The offset clamped into the scroll range.
    Vec2 clampOffset(const Vec2& offset) const;

private:
    void applyOffset(const Vec2& offset);
    void relocate();
    void decelerateStep();

    Node* container_ = nullptr;
    ScrollViewDelegate* delegate_ = nullptr;
    ScrollDirection direction_ = ScrollDirection::Both;
    bool bounceable_ = true;
    bool decelerate_ = true;
    bool dragging_ = false;
    bool touchMoved_ = false;
    Vec2 touchStart_;
    Vec2 lastPoint_;
    Vec2 velocity_;
    Vec2 animFrom_;
    Vec2 animTo_;
    float animDuration_ = 0;
    float animElapsed_ = 0;
};

}  // namespace engine
