// Single-touch targeted dispatch. Handlers are served by priority (lower first) and, at equal priority,
// the most recently added first. A handler claims a touch by returning true from onTouchBegan; the
// claimers then get moved/ended/cancelled. A swallowing claimer hides the touch from later handlers.
// Adding or removing handlers while a touch is being dispatched is safe: a removed handler gets nothing
// more; an added one takes part from the next touch on.
#pragma once

#include <vector>

#include "engine/base/Geometry.h"

namespace engine {

struct Touch {
    int id = 0;
    Vec2 location;          // world design units
    Vec2 previousLocation;  // location at the previous event of this touch
    Vec2 startLocation;     // location at touch-began
    Vec2 getLocation() const { return location; }
    Vec2 getPreviousLocation() const { return previousLocation; }
    Vec2 getStartLocation() const { return startLocation; }
    Vec2 getDelta() const { return location - previousLocation; }
};

class TouchHandler {
public:
    virtual ~TouchHandler() = default;
    // True claims the touch.
    virtual bool onTouchBegan(const Touch& touch) = 0;
    virtual void onTouchMoved(const Touch& touch) {}
    virtual void onTouchEnded(const Touch& touch) {}
    virtual void onTouchCancelled(const Touch& touch) {}
};

class TouchDispatcher {
public:
    // The handler is not owned; it must be removed before it is destroyed. Adding a handler that is
    // already there updates its priority and swallowing.
    void addHandler(TouchHandler* handler, int priority, bool swallows);
    void removeHandler(TouchHandler* handler);
    void removeAllHandlers();
    void setPriority(TouchHandler* handler, int priority);
    void setSwallows(TouchHandler* handler, bool swallows);
    bool hasHandler(const TouchHandler* handler) const;
    // Off: touch-began is ignored (moves and ends of claimed touches still arrive). On by default.
    void setDispatchEvents(bool on) { dispatchEvents_ = on; }
    bool isDispatchEvents() const { return dispatchEvents_; }

    void touchBegan(Touch& touch);
    void touchMoved(Touch& touch);
    void touchEnded(Touch& touch);
    void touchCancelled(Touch& touch);

    // Handlers in the order they are served.
    std::vector<TouchHandler*> handlersInOrder() const;

private:
    struct Entry {
        TouchHandler* handler;
        int priority;
        bool swallows;
        unsigned long long sequence;
        bool removed;
    };
    enum class Phase { Moved, Ended, Cancelled };
    void deliver(Touch& touch, Phase phase);
    void finishDispatch();
    void sortIfNeeded();
    Entry* find(const TouchHandler* handler);
    std::vector<Entry> entries_;
    std::vector<Entry> pending_;
    std::vector<TouchHandler*> claimers_;
    int depth_ = 0;
    bool unsorted_ = false;
    bool dispatchEvents_ = true;
    unsigned long long sequence_ = 0;
};

}  // namespace engine
