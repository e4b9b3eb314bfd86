/*
 * Scrolls content by moving a container child beneath a clipping view. Touches, timed animation
 * steps and the glide after a drag each work out a new offset and pass it to applyOffset, which
 * moves the container and then notifies the subclass hook and the delegate. A drag ends in a glide
 * or straight in relocate, which eases an overshoot back into range. Node::setContentSize sizes
 * the view, while the overriding setContentSize sizes the container.
 */
#include "engine/scene/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/Menu.h"

namespace engine {

namespace {
constexpr const char* kAnimateKey = "scrollview.animate";
constexpr const char* kDecelerateKey = "scrollview.decelerate";
constexpr float kAnimatedDuration = 0.15f;
constexpr float kBounceDuration = 0.2f;
// This factor and the stop speed apply to a velocity in points per frame, not per second: 10
// becomes 9.5, then 9.025, and drops below 0.5 after 59 steps.
constexpr float kDecelerationRate = 0.95f;
constexpr float kStopSpeed = 0.5f;
}  // namespace

ScrollView* ScrollView::create() {
    return createAutoreleased<ScrollView>();
}

ScrollView* ScrollView::create(const Size& viewSize, Node* container) {
    auto* view = new ScrollView();
    if (!view->initWithViewSize(viewSize, container)) {
        view->release();
        return nullptr;
    }
    view->autorelease();
    return view;
}

bool ScrollView::init() {
    return initWithViewSize(Size(200, 200), nullptr);
}

bool ScrollView::initWithViewSize(const Size& viewSize, Node* container) {
    if (!Layer::init()) return false;
    setAnchorPoint(Vec2());
    // The qualified call is needed: the override would pass the size to the container, which is
    // not set yet, and the view would get no size.
    Node::setContentSize(viewSize);
    setContainer(container ? container : Node::create());
    setClipsToBounds(true);
    setTouchPriority(0);
    setSwallowsTouches(false);
    setTouchEnabled(true);
    return true;
}

void ScrollView::setViewSize(const Size& size) {
    Node::setContentSize(size);
}

void ScrollView::setContentSize(const Size& size) {
    if (container_) container_->setContentSize(size);
}

// Hides the non-virtual base getter, so a call through a Node pointer still reads the view size.
// The static backs the returned reference when there is no container.
const Size& ScrollView::getContentSize() const {
    static const Size none;
    return container_ ? container_->getContentSize() : none;
}

void ScrollView::setContainer(Node* container) {
    if (!container || container == container_) return;
    if (container_) Layer::removeChild(container_, true);
    container_ = container;
    // With the anchor at the origin, the position is that of the content's corner, which the
    // offset limits rely on.
    container_->setAnchorPoint(Vec2());
    container_->setPosition(Vec2());
    Layer::addChild(container_);
}

void ScrollView::addChild(Node* child) {
    addChild(child, child ? child->getLocalZOrder() : 0);
}

void ScrollView::addChild(Node* child, int z) {
    // The container itself must go to the Layer, or it would be added to itself.
    if (!container_ || child == container_)
        Layer::addChild(child, z);
    else
        container_->addChild(child, z);
}

void ScrollView::addChild(Node* child, int z, int tag) {
    if (!container_ || child == container_)
        Layer::addChild(child, z, tag);
    else
        container_->addChild(child, z, tag);
}

Vec2 ScrollView::getContentOffset() const {
    return container_ ? container_->getPosition() : Vec2();
}

Vec2 ScrollView::getMinContainerOffset() const {
    const Size view = getViewSize();
    const Size content = getContentSize();
    const float sx = container_ ? container_->getScaleX() : 1;
    const float sy = container_ ? container_->getScaleY() : 1;
    // A view 200 high with content 500 high gives -300 at scale 1 and -800 at scale 2.
    return Vec2(view.width - content.width * sx, view.height - content.height * sy);
}

Vec2 ScrollView::clampOffset(const Vec2& offset) const {
    // Content smaller than the view has min > max: it stays pinned at min (its top or right in view).
    const Vec2 lo = getMinContainerOffset(), hi = getMaxContainerOffset();
    // The lower limit is applied last so that it wins when the limits cross: view 200 and content
    // 120 give lo = 80 and hi = 0, and any offset becomes 80.
    return Vec2(std::max(lo.x, std::min(hi.x, offset.x)), std::max(lo.y, std::min(hi.y, offset.y)));
}

void ScrollView::applyOffset(const Vec2& offset) {
    if (!container_) return;
    container_->setPosition(offset);
    onScrolled();
    if (delegate_) delegate_->scrollViewDidScroll(this);
}

void ScrollView::stopMotion() {
    unschedule(kAnimateKey);
    unschedule(kDecelerateKey);
}

bool ScrollView::isAnimating() const {
    return isScheduled(kAnimateKey);
}
bool ScrollView::isDecelerating() const {
    return isScheduled(kDecelerateKey);
}

void ScrollView::setContentOffset(const Vec2& offset, bool animated) {
    if (animated) {
        setContentOffsetInDuration(offset, kAnimatedDuration);
        return;
    }
    stopMotion();
    applyOffset(bounceable_ ? offset : clampOffset(offset));
}

void ScrollView::setContentOffsetInDuration(const Vec2& offset, float duration) {
    stopMotion();
    const Vec2 target = bounceable_ ? offset : clampOffset(offset);
    if (duration <= 0) {
        applyOffset(target);
        return;
    }
    animFrom_ = getContentOffset();
    animTo_ = target;
    animDuration_ = duration;
    animElapsed_ = 0;
    schedule(
        [this](float dt) {
            animElapsed_ += dt;
            // Frame times add up with rounding error; a step within a microsecond of the end is the end.
            const float t = animElapsed_ + 1e-6f >= animDuration_ ? 1 : animElapsed_ / animDuration_;
            // Unschedule before applyOffset runs the callbacks: an animation started by one of
            // them uses the same key and would otherwise be removed here.
            if (t >= 1) unschedule(kAnimateKey);
            applyOffset(animFrom_ + (animTo_ - animFrom_) * t);
        },
        kAnimateKey, 0);
}

bool ScrollView::isNodeVisible(const Node* node) const {
    if (!node || !container_) return false;
    const Vec2 off = getContentOffset();
    // The visible area in container space: offset (0, -300) with a 200 by 200 view covers y from
    // 300 to 500. Bounding boxes are in the parent's space, so the node must be a direct child of
    // the container.
    const Rect view(-off.x, -off.y, getViewSize().width, getViewSize().height);
    return view.intersectsRect(node->getBoundingBox());
}

bool ScrollView::onTouchBegan(const Touch& touch) {
    if (dragging_ || !isShownOnStage(this)) return false;
    const Vec2 local = convertToNodeSpace(touch.getLocation());
    if (!Rect(0, 0, getViewSize().width, getViewSize().height).containsPoint(local)) return false;
    stopMotion();
    dragging_ = true;
    touchMoved_ = false;
    touchStart_ = lastPoint_ = touch.getLocation();
    velocity_ = Vec2();
    return true;
}

void ScrollView::onTouchMoved(const Touch& touch) {
    if (!dragging_) return;
    const Vec2 p = touch.getLocation();
    if (!touchMoved_) {
        // Exactly 7 points is not yet a scroll. lastPoint_ still holds the start, so the step that
        // passes the threshold carries the whole distance, such as 10 points for a touch now 10
        // away.
        if (p.distance(touchStart_) <= kTouchMoveThreshold) return;
        touchMoved_ = true;
    }
    Vec2 delta = p - lastPoint_;
    lastPoint_ = p;
    switch (direction_) {
        case ScrollDirection::None:
            return;
        case ScrollDirection::Horizontal:
            delta.y = 0;
            break;
        case ScrollDirection::Vertical:
            delta.x = 0;
            break;
        case ScrollDirection::Both:
            break;
    }
    velocity_ = delta;
    const Vec2 next = getContentOffset() + delta;
    applyOffset(bounceable_ ? next : clampOffset(next));
}

void ScrollView::onTouchEnded(const Touch& touch) {
    if (!dragging_) return;
    dragging_ = false;
    if (touchMoved_ && decelerate_ && velocity_.length() > kStopSpeed) {
        schedule([this](float) { decelerateStep(); }, kDecelerateKey, 0);
    } else {
        // Even an unmoved touch needs this, since onTouchBegan may have stopped an ease back while
        // the content was still out of range.
        relocate();
    }
}

void ScrollView::onTouchCancelled(const Touch& touch) {
    if (!dragging_) return;
    dragging_ = false;
    relocate();
}

void ScrollView::onExit() {
    dragging_ = false;
    // A node removed without cleanup has its timers paused and later resumed, so an old glide
    // would continue on re-entry if they were kept.
    stopMotion();
    Layer::onExit();
}

void ScrollView::decelerateStep() {
    velocity_ = velocity_ * kDecelerationRate;
    const Vec2 next = getContentOffset() + velocity_;
    const Vec2 clamped = clampOffset(next);
    // Compares the unclamped offset: with bounce off the applied one is back in range and would
    // hide that the limit was hit.
    const bool outside = !(clamped == next);
    applyOffset(bounceable_ ? next : clamped);
    if (velocity_.length() <= kStopSpeed || outside) {
        unschedule(kDecelerateKey);
        relocate();
    }
}

void ScrollView::relocate() {
    const Vec2 off = getContentOffset();
    const Vec2 target = clampOffset(off);
    if (target == off) return;
    setContentOffsetInDuration(target, kBounceDuration);
}

}  // namespace engine
