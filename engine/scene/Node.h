// The scene-graph node: transform, children, lifecycle, and the node-bound timers and actions.
// A node owns its children (retains them); the parent pointer is not a reference. Timers and actions of
// a node run only while the node is on the stage (between onEnter and onExit); cleanup() removes them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/backend/Renderer.h"
#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"
#include "engine/runtime/Scheduler.h"

namespace engine {

class Action;

// Corners of `local` (a rect in node space) mapped through `nodeToWorld`.
Quad quadForRect(const AffineTransform& nodeToWorld, const Rect& local);

class Node : public Ref {
public:
    // Constructors are public only so that create() factories (createAutoreleased) can reach them;
    // always make nodes through create(), never on the stack.
    static Node* create();
    virtual bool init();

    // --- identity and hierarchy ---
    int getTag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    int getLocalZOrder() const { return zOrder_; }
    // Re-sorts among the parent's children; the node goes after the siblings that already have this z.
    void setLocalZOrder(int z);
    // Alias of setLocalZOrder.
    void setZOrder(int z) { setLocalZOrder(z); }
    int getZOrder() const { return zOrder_; }

    // The child is retained; a child that already has a parent is refused (logged).
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int z);
    virtual void addChild(Node* child, int z, int tag);
    // First child with the tag, in drawing order; null when none.
    Node* getChildByTag(int tag) const;
    // Sorted by z, then by order of addition.
    const std::vector<Node*>& getChildren() const;
    std::size_t getChildrenCount() const { return children_.size(); }
    Node* getParent() const { return parent_; }
    // With cleanup the child's actions and timers are removed; without, they are paused and resume when
    // the child is added somewhere on the stage again.
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    virtual void removeAllChildren();
    void removeAllChildrenWithCleanup(bool cleanup);
    void removeFromParent();
    void removeFromParentAndCleanup(bool cleanup);

    // --- lifecycle (each recurses into the children; overrides must call the base) ---
    bool isRunning() const { return running_; }
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExitTransitionDidStart();
    virtual void onExit();
    // Stops actions and timers of this node and of all its descendants.
    virtual void cleanup();

    // --- geometry ---
    bool isVisible() const { return visible_; }
    virtual void setVisible(bool visible) { visible_ = visible; }
    const Vec2& getPosition() const { return position_; }
    virtual void setPosition(const Vec2& position);
    void setPosition(float x, float y) { setPosition(Vec2{x, y}); }
    float getPositionX() const { return position_.x; }
    float getPositionY() const { return position_.y; }
    void setPositionX(float x) { setPosition(Vec2{x, position_.y}); }
    void setPositionY(float y) { setPosition(Vec2{position_.x, y}); }
    // Normalised (0..1) in the content size; (0, 0) by default.
    const Vec2& getAnchorPoint() const { return anchor_; }
    virtual void setAnchorPoint(const Vec2& anchor);
    Vec2 getAnchorPointInPoints() const;
    const Size& getContentSize() const { return contentSize_; }
    virtual void setContentSize(const Size& size);
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }
    // Same as getScaleX (the usual case of a uniform scale).
    float getScale() const { return scaleX_; }
    virtual void setScaleX(float s);
    virtual void setScaleY(float s);
    virtual void setScale(float s);
    void setScale(float sx, float sy);
    // Degrees, clockwise positive.
    float getRotation() const { return rotation_; }
    virtual void setRotation(float degrees);

    // --- colour and opacity (cascading: displayed = own * parent's displayed / 255) ---
    const Color3B& getColor() const { return color_; }
    virtual void setColor(const Color3B& color) { color_ = color; }
    std::uint8_t getOpacity() const { return opacity_; }
    virtual void setOpacity(std::uint8_t opacity) { opacity_ = opacity; }
    std::uint8_t getDisplayedOpacity() const;
    Color3B getDisplayedColor() const;
    // Off: this node's own colour/opacity is used without its parent's. On by default.
    void setCascadeOpacityEnabled(bool on) { cascadeOpacity_ = on; }
    void setCascadeColorEnabled(bool on) { cascadeColor_ = on; }
    bool isCascadeOpacityEnabled() const { return cascadeOpacity_; }
    bool isCascadeColorEnabled() const { return cascadeColor_; }

    // --- transforms and spaces ---
    AffineTransform getNodeToParentTransform() const;
    AffineTransform getParentToNodeTransform() const;
    AffineTransform getNodeToWorldTransform() const;
    AffineTransform getWorldToNodeTransform() const;
    Vec2 convertToNodeSpace(const Vec2& world) const;
    Vec2 convertToWorldSpace(const Vec2& local) const;
    // The content rect (0, 0, content size) in the parent's space.
    Rect getBoundingBox() const;

    // --- drawing ---
    // Draws this node only (children are drawn by visit). Default: nothing.
    virtual void draw(Renderer& renderer, const AffineTransform& nodeToWorld);
    // Skips invisible nodes; children with z < 0, then draw(), then the other children.
    virtual void visit(Renderer& renderer, const AffineTransform& parentToWorld);
    // On: this node's drawing and its children are clipped to its content rect (in world space).
    void setClipsToBounds(bool clips) { clipsToBounds_ = clips; }
    bool getClipsToBounds() const { return clipsToBounds_; }

    // --- actions (run by the Director's ActionManager) ---
    // Starts the action on this node; returns it. Paused until the node is on the stage.
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    Action* getActionByTag(int tag) const;
    std::size_t getNumberOfRunningActions() const;

    // --- timers (run by the Director's Scheduler) ---
    // Calls update(dt) every frame, lower priority first.
    void scheduleUpdate();
    void scheduleUpdateWithPriority(int priority);
    void unscheduleUpdate();
    virtual void update(float dt);
    // A keyed callback: every `interval` seconds (0 = every frame), repeat + 1 times in all (kRepeatForever:
    // until unscheduled), the first call `delay` seconds after scheduling (interval when delay is 0).
    // Scheduling an existing key updates it and keeps its elapsed time.
    void schedule(Scheduler::Callback callback, const std::string& key, float interval = 0,
                  unsigned repeat = kRepeatForever, float delay = 0);
    // Called once after `delay` seconds (next frame when 0).
    void scheduleOnce(Scheduler::Callback callback, const std::string& key, float delay = 0);
    void unschedule(const std::string& key);
    bool isScheduled(const std::string& key) const;
    // Removes every keyed timer and the per-frame update.
    void unscheduleAllSelectors();
    void pauseSchedulerAndActions();
    void resumeSchedulerAndActions();

    // Free-form pointer for callers; the node does not own it.
    void* getUserData() const { return userData_; }
    void setUserData(void* data) { userData_ = data; }
    // Any Ref the node retains for a caller (released with the node).
    Ref* getUserObject() const { return userObject_.get(); }
    void setUserObject(Ref* object) { userObject_ = object; }

    Node();

protected:
    ~Node() override;
    bool isTransitionFinished() const { return transitionFinished_; }

private:
    void insertChild(Node* child, int z);
    void detachChild(Node* child, bool cleanup);
    void sortChildren() const;
    void markTransformDirty();

    int tag_ = -1;
    int zOrder_ = 0;
    unsigned long long arrival_ = 0;
    bool visible_ = true;
    bool running_ = false;
    bool transitionFinished_ = false;
    bool clipsToBounds_ = false;
    bool cascadeOpacity_ = true;
    bool cascadeColor_ = true;
    Vec2 position_;
    Vec2 anchor_;
    Size contentSize_;
    float scaleX_ = 1;
    float scaleY_ = 1;
    float rotation_ = 0;
    Color3B color_;
    std::uint8_t opacity_ = 255;
    Node* parent_ = nullptr;
    mutable std::vector<Node*> children_;
    mutable bool childrenSorted_ = true;
    mutable bool transformDirty_ = true;
    mutable AffineTransform transform_;
    void* userData_ = nullptr;
    RefPtr<Ref> userObject_;
};

}  // namespace engine
