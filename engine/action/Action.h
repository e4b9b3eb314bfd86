// Actions change a node over time. Each is stepped once per frame by the ActionManager with the frame's
// dt. Time is counted in double and an action ends exactly when its duration is reached, so at 1/60 s
// frames a 0.5 s action ends on frame 30 at its end value. An action runs on one node at a time.
#pragma once

#include "engine/base/Ref.h"

namespace engine {

class Node;

inline constexpr int kActionTagInvalid = -1;

class Action : public Ref {
public:
    // Binds to the target and resets progress; called by the ActionManager (and by composite actions).
    virtual void startWithTarget(Node* target);
    // Unbinds; called when the action is done or removed.
    virtual void stop();
    virtual bool isDone() const { return done_; }
    // Advances by dt seconds.
    virtual void step(float dt) = 0;
    // Applies progress t in [0, 1].
    virtual void update(float t) {}

    Node* getTarget() const { return target_; }
    Node* getOriginalTarget() const { return originalTarget_; }
    int getTag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    Action() = default;

protected:
    Node* target_ = nullptr;
    Node* originalTarget_ = nullptr;
    bool done_ = false;

private:
    int tag_ = kActionTagInvalid;
};

// An action with a duration (0 for instants). advance() is how composites step their parts.
class FiniteTimeAction : public Action {
public:
    float getDuration() const { return duration_; }
    void step(float dt) override { advance(dt); }
    // Steps by dt; returns the part of dt left over once the action is done (0 while it goes on).
    virtual double advance(double dt) = 0;

protected:
    float duration_ = 0;
};

}  // namespace engine
