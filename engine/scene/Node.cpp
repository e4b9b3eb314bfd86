/*
 * Implements the scene tree: parent and child links, stage lifecycle, transforms, drawing order,
 * and access to actions and timers. A parent holds one reference to each child, while the child's
 * parent_ is a plain back pointer. Adding a child to a running node enters it at once; removing it
 * runs the exit calls, then the optional cleanup, and only then unlinks it. Lifecycle calls may
 * change the tree, so those walks go over a retained copy of the child list and check parent_
 * before each call. Sorting and the local matrix are computed lazily behind dirty flags.
 */
#include "engine/scene/Node.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/action/Action.h"
#include "engine/action/ActionManager.h"
#include "engine/base/Log.h"
#include "engine/runtime/Director.h"
#include "engine/runtime/NotificationCenter.h"

namespace engine {
namespace {

// One counter serves every node, so no two arrivals are equal and siblings with the same z have a
// definite order.
unsigned long long nextArrival() {
    static unsigned long long counter = 0;
    return ++counter;
}

Scheduler& scheduler() {
    return Director::getInstance().getScheduler();
}
ActionManager& actions() {
    return Director::getInstance().getActionManager();
}

// Keeps a node alive for a scope (a lifecycle call may drop the last outside reference).
struct Hold {
    explicit Hold(Node* n) : node(n) { node->retain(); }
    ~Hold() { node->release(); }
    Node* node;
};

// Copies the child list with a reference to each entry. A callback that adds or removes children
// changes children_, which would invalidate iterators into it, and could otherwise free a node the
// loop has yet to reach.
std::vector<RefPtr<Node>> snapshot(const std::vector<Node*>& children) {
    return std::vector<RefPtr<Node>>(children.begin(), children.end());
}

}  // namespace

// Corners come in the order (min, min), (max, min), (min, max), (max, max). Each is transformed on
// its own, so a rotated rectangle stays rotated instead of growing into its bounding box.
Quad quadForRect(const AffineTransform& t, const Rect& r) {
    return {t.apply(Vec2{r.getMinX(), r.getMinY()}), t.apply(Vec2{r.getMaxX(), r.getMinY()}),
            t.apply(Vec2{r.getMinX(), r.getMaxY()}), t.apply(Vec2{r.getMaxX(), r.getMaxY()})};
}

Node::Node() : arrival_(nextArrival()) {}

Node::~Node() {
    for (Node* child : children_) {
        // A child referenced elsewhere outlives this node, and its parent_ would dangle if it were
        // not cleared first.
        child->parent_ = nullptr;
        child->release();
    }
    children_.clear();
    Director& director = Director::getInstance();
    // Actions, timers and observers are registered under this address, and the update timer's
    // lambda captures it, so they must go before the memory does.
    director.getActionManager().removeAllActionsFromTarget(this);
    director.getScheduler().unscheduleAllForTarget(this);
    NotificationCenter::getInstance().removeAllObservers(this);
}

Node* Node::create() {
    return createAutoreleased<Node>();
}

bool Node::init() {
    return true;
}

// --- hierarchy ---

void Node::setLocalZOrder(int z) {
    if (z == zOrder_) return;
    zOrder_ = z;
    // A fresh arrival places the node after siblings that already have the new z. Setting the same
    // z again returns above and keeps its place.
    arrival_ = nextArrival();
    if (parent_) parent_->childrenSorted_ = false;
}

void Node::addChild(Node* child) {
    // A null child gets filler values and is turned away by the check in the three-argument
    // overload.
    addChild(child, child ? child->zOrder_ : 0, child ? child->tag_ : -1);
}

void Node::addChild(Node* child, int z) {
    addChild(child, z, child ? child->tag_ : -1);
}

void Node::addChild(Node* child, int z, int tag) {
    RETURN_IF(!child, , "Node::addChild: null child");
    RETURN_IF(child->parent_, , "Node::addChild: child already has a parent");
    RETURN_IF(child == this, , "Node::addChild: a node cannot be its own child");
    child->tag_ = tag;
    // Linked before onEnter, so the child can already reach its parent from there.
    insertChild(child, z);
    if (running_) {
        // A child added during a transition gets only onEnter here; the second call reaches it
        // when this node's own onEnterTransitionDidFinish runs. Added later, it gets both now.
        child->onEnter();
        // The child may have been removed again inside its onEnter.
        if (child->parent_ == this && transitionFinished_) child->onEnterTransitionDidFinish();
    }
}

void Node::insertChild(Node* child, int z) {
    // Balanced by the release in detachChild or in the destructor.
    child->retain();
    child->parent_ = this;
    child->zOrder_ = z;
    child->arrival_ = nextArrival();
    children_.push_back(child);
    childrenSorted_ = false;
}

// Orders by z, then by arrival. Nodes added with z 0, 0 and -1 come out as third, first, second.
// Adding a child or changing its z just clears the flag, so many changes cost one sort at the next
// read.
void Node::sortChildren() const {
    if (childrenSorted_) return;
    std::stable_sort(children_.begin(), children_.end(), [](const Node* a, const Node* b) {
        return a->zOrder_ != b->zOrder_ ? a->zOrder_ < b->zOrder_ : a->arrival_ < b->arrival_;
    });
    childrenSorted_ = true;
}

const std::vector<Node*>& Node::getChildren() const {
    sortChildren();
    return children_;
}

Node* Node::getChildByTag(int tag) const {
    // Sorted first so that, with duplicate tags, the earliest child in drawing order is returned.
    sortChildren();
    for (Node* child : children_)
        if (child->tag_ == tag) return child;
    return nullptr;
}

void Node::removeChild(Node* child, bool cleanup) {
    if (!child || child->parent_ != this) return;
    detachChild(child, cleanup);
}

// Exit calls and cleanup run while the child is still linked, so its overrides can use the parent.
// Hold keeps the child valid to the end, even if one of those calls removes it and drops the
// list's reference.
void Node::detachChild(Node* child, bool cleanup) {
    Hold hold(child);
    if (running_ && child->running_) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (cleanup) child->cleanup();
    // onExit may have removed it already.
    auto it = std::find(children_.begin(), children_.end(), child);
    // A nested removal has already released the list's reference; going on would release it twice.
    if (it == children_.end()) return;
    children_.erase(it);
    child->parent_ = nullptr;
    child->release();
}

void Node::removeChildByTag(int tag, bool cleanup) {
    Node* child = getChildByTag(tag);
    if (!child) {
        logDetail("Node::removeChildByTag: no child with tag %d", tag);
        return;
    }
    removeChild(child, cleanup);
}

void Node::removeAllChildren() {
    removeAllChildrenWithCleanup(true);
}

void Node::removeAllChildrenWithCleanup(bool cleanup) {
    // Removing one child may take out a later sibling, which the parent_ check then skips.
    // Children added meanwhile are not in the copy and stay.
    for (const RefPtr<Node>& child : snapshot(children_))
        if (child->parent_ == this) detachChild(child.get(), cleanup);
}

void Node::removeFromParent() {
    removeFromParentAndCleanup(true);
}

void Node::removeFromParentAndCleanup(bool cleanup) {
    if (parent_) parent_->removeChild(this, cleanup);
}

// --- lifecycle ---

void Node::onEnter() {
    Hold hold(this);
    transitionFinished_ = false;
    // Set before the children enter, so that a child added from one of their onEnter calls is
    // entered by addChild.
    running_ = true;
    resumeSchedulerAndActions();
    // A child taken out and added back during this loop was already entered by addChild; the
    // running_ test stops a second onEnter.
    for (const RefPtr<Node>& child : snapshot(children_))
        if (child->parent_ == this && !child->running_) child->onEnter();
}

void Node::onEnterTransitionDidFinish() {
    Hold hold(this);
    // Set before the loop, so a child added by one of these callbacks gets its call from addChild,
    // as the copy does not contain it.
    transitionFinished_ = true;
    for (const RefPtr<Node>& child : snapshot(children_))
        if (child->parent_ == this) child->onEnterTransitionDidFinish();
}

void Node::onExitTransitionDidStart() {
    Hold hold(this);
    for (const RefPtr<Node>& child : snapshot(children_))
        if (child->parent_ == this) child->onExitTransitionDidStart();
}

void Node::onExit() {
    Hold hold(this);
    // Timers and actions are paused, not dropped, so a node removed without cleanup resumes them
    // when it enters again.
    pauseSchedulerAndActions();
    running_ = false;
    for (const RefPtr<Node>& child : snapshot(children_))
        if (child->parent_ == this && child->running_) child->onExit();
}

// Unlike onExit, this discards actions and timers for the whole subtree, so entering again does
// not bring them back.
void Node::cleanup() {
    Hold hold(this);
    stopAllActions();
    unscheduleAllSelectors();
    for (const RefPtr<Node>& child : snapshot(children_))
        if (child->parent_ == this) child->cleanup();
}

// --- geometry ---

void Node::markTransformDirty() {
    // Only this node is marked. Children cache just their matrix relative to the parent, so a
    // moved parent does not make their caches stale.
    transformDirty_ = true;
}

void Node::setPosition(const Vec2& position) {
    position_ = position;
    markTransformDirty();
}

void Node::setAnchorPoint(const Vec2& anchor) {
    anchor_ = anchor;
    markTransformDirty();
}

Vec2 Node::getAnchorPointInPoints() const {
    // The anchor is a fraction of the content size: (0.5, 0.5) of 200 by 100 is (100, 50).
    return {anchor_.x * contentSize_.width, anchor_.y * contentSize_.height};
}

void Node::setContentSize(const Size& size) {
    contentSize_ = size;
    markTransformDirty();
}

void Node::setScaleX(float s) {
    scaleX_ = s;
    markTransformDirty();
}

void Node::setScaleY(float s) {
    scaleY_ = s;
    markTransformDirty();
}

void Node::setScale(float s) {
    scaleX_ = scaleY_ = s;
    markTransformDirty();
}

void Node::setScale(float sx, float sy) {
    scaleX_ = sx;
    scaleY_ = sy;
    markTransformDirty();
}

void Node::setRotation(float degrees) {
    rotation_ = degrees;
    markTransformDirty();
}

// Multiplies opacities up the tree, stopping at the first node that does not cascade. 128 under a
// parent showing 128 gives 128 * 128 / 255 = 64, rounded down. The product is computed as int, so
// it does not overflow a byte.
std::uint8_t Node::getDisplayedOpacity() const {
    if (!cascadeOpacity_ || !parent_) return opacity_;
    return static_cast<std::uint8_t>(opacity_ * parent_->getDisplayedOpacity() / 255);
}

Color3B Node::getDisplayedColor() const {
    if (!cascadeColor_ || !parent_) return color_;
    const Color3B p = parent_->getDisplayedColor();
    return {static_cast<std::uint8_t>(color_.r * p.r / 255), static_cast<std::uint8_t>(color_.g * p.g / 255),
            static_cast<std::uint8_t>(color_.b * p.b / 255)};
}

AffineTransform Node::getNodeToParentTransform() const {
    if (!transformDirty_) return transform_;
    // Local point p goes to R * S * (p - anchor) + position; rotation is clockwise in a y-up space.
    float cosR = 1, sinR = 0;
    // Skipping the trigonometry for zero keeps the matrix exact for unrotated nodes.
    if (rotation_ != 0) {
        const double radians = rotation_ * std::numbers::pi / 180.0;
        cosR = static_cast<float>(std::cos(radians));
        sinR = static_cast<float>(std::sin(radians));
    }
    AffineTransform t;
    t.a = scaleX_ * cosR;
    t.b = -scaleX_ * sinR;
    t.c = scaleY_ * sinR;
    t.d = scaleY_ * cosR;
    const Vec2 ap = getAnchorPointInPoints();
    // Chosen so that the anchor lands exactly on position_. With scale 2, no rotation, an anchor
    // at (50, 50) and position (100, 100), tx is 100 - 2 * 50 = 0, so the local origin maps to 0.
    t.tx = position_.x - (t.a * ap.x + t.c * ap.y);
    t.ty = position_.y - (t.b * ap.x + t.d * ap.y);
    transform_ = t;
    transformDirty_ = false;
    return t;
}

AffineTransform Node::getParentToNodeTransform() const {
    return getNodeToParentTransform().inverted();
}

AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform t = getNodeToParentTransform();
    // Applies the node's own matrix first, then each ancestor's up to the root. The product is not
    // cached, so each call reflects the current state of the ancestors at the cost of a walk.
    for (const Node* p = parent_; p; p = p->parent_) t = t.then(p->getNodeToParentTransform());
    return t;
}

AffineTransform Node::getWorldToNodeTransform() const {
    return getNodeToWorldTransform().inverted();
}

Vec2 Node::convertToNodeSpace(const Vec2& world) const {
    return getWorldToNodeTransform().apply(world);
}

Vec2 Node::convertToWorldSpace(const Vec2& local) const {
    return getNodeToWorldTransform().apply(local);
}

// The result is in the parent's space and includes scale, rotation and anchor. Menu hit-tests
// items against it.
Rect Node::getBoundingBox() const {
    return getNodeToParentTransform().apply(Rect{0, 0, contentSize_.width, contentSize_.height});
}

// --- drawing ---

void Node::draw(Renderer&, const AffineTransform&) {}

void Node::visit(Renderer& renderer, const AffineTransform& parentToWorld) {
    // Returning here skips the children too, so hiding a node hides its whole subtree.
    if (!visible_) return;
    const AffineTransform world = getNodeToParentTransform().then(parentToWorld);
    // Pushed before the children behind are drawn and popped after the last one, so the clip
    // covers the whole subtree. The early return above comes before the push, which keeps the two
    // balanced.
    if (clipsToBounds_) renderer.pushClip(world.apply(Rect{0, 0, contentSize_.width, contentSize_.height}));
    sortChildren();
    // Both loops share this index. Children with z -2, 0 and 3 draw as: -2, the node itself, 0, 3.
    // The sort puts the negative ones first, which lets the first loop stop at the first z that is
    // not negative.
    std::size_t i = 0;
    // Index loop: a draw may not change the children, but a bad one must not crash the frame.
    for (; i < children_.size() && children_[i]->zOrder_ < 0; ++i) children_[i]->visit(renderer, world);
    draw(renderer, world);
    for (; i < children_.size(); ++i) children_[i]->visit(renderer, world);
    if (clipsToBounds_) renderer.popClip();
}

// --- actions ---

Action* Node::runAction(Action* action) {
    RETURN_IF(!action, nullptr, "Node::runAction: null action");
    // Off the stage the action is added as paused, and onEnter resumes it. The timer methods below
    // pass !running_ for the same reason.
    actions().addAction(action, this, !running_);
    return action;
}

void Node::stopAllActions() {
    actions().removeAllActionsFromTarget(this);
}

void Node::stopAction(Action* action) {
    // An action whose original target is another node is left alone.
    if (action && action->getOriginalTarget() == this) actions().removeAction(action);
}

void Node::stopActionByTag(int tag) {
    actions().removeActionByTag(tag, this);
}

Action* Node::getActionByTag(int tag) const {
    return actions().getActionByTag(tag, this);
}

std::size_t Node::getNumberOfRunningActions() const {
    return actions().getNumberOfRunningActionsInTarget(this);
}

// --- timers ---

void Node::scheduleUpdate() {
    scheduleUpdateWithPriority(0);
}

void Node::scheduleUpdateWithPriority(int priority) {
    // The lambda holds a plain this; the destructor unschedules everything for this target, so the
    // callback does not outlive the node.
    scheduler().scheduleUpdate(
        this, priority, [this](float dt) { update(dt); }, !running_);
}

void Node::unscheduleUpdate() {
    scheduler().unscheduleUpdate(this);
}

void Node::update(float) {}

void Node::schedule(Scheduler::Callback callback, const std::string& key, float interval, unsigned repeat,
                    float delay) {
    scheduler().schedule(std::move(callback), this, key, interval, repeat, delay, !running_);
}

void Node::scheduleOnce(Scheduler::Callback callback, const std::string& key, float delay) {
    // Passes zero for both interval and repeat, so only the delay sets the timing.
    scheduler().schedule(std::move(callback), this, key, 0, 0, delay, !running_);
}

void Node::unschedule(const std::string& key) {
    scheduler().unschedule(key, this);
}

bool Node::isScheduled(const std::string& key) const {
    return scheduler().isScheduled(key, this);
}

void Node::unscheduleAllSelectors() {
    scheduler().unscheduleAllForTarget(this);
}

void Node::pauseSchedulerAndActions() {
    // Timers and actions live in separate managers, so both must be paused and resumed together or
    // a node off the stage would keep half its activity.
    scheduler().pauseTarget(this);
    actions().pauseTarget(this);
}

void Node::resumeSchedulerAndActions() {
    scheduler().resumeTarget(this);
    actions().resumeTarget(this);
}

}  // namespace engine
