/*
 * Turns frame time into changes of a node. A simple action captures the node's values in
 * startWithTarget, then advance() adds up time and passes progress from 0 to 1 to update(), which
 * sets the property. The composites override advance() to step their parts and pass on the time a
 * finished part didn't use, so the next one starts within the same frame. Stopping clears target_,
 * and composites check it after each part's step because a part may have stopped them. An action
 * must be started before it is advanced, and starting it again resets it.
 */
#include "engine/action/ActionInterval.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/scene/Node.h"

namespace engine {
namespace {

// Frame times are floats; this absorbs their rounding so that 30 frames of 1/60 s make 0.5 s.
constexpr double kTimeEpsilon = 1e-6;

// The usual create() ending: an action whose init failed is deleted and none returned; otherwise it
// is autoreleased.
template <class T>
T* keepIf(T* action, bool initialised) {
    if (!initialised) {
        action->release();
        return nullptr;
    }
    action->autorelease();
    return action;
}

template <class T>
T* adopt(T* action, float duration) {
    return keepIf(action, action->initWithDuration(duration));
}

float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

}  // namespace

// --- ActionInterval ---

bool ActionInterval::initWithDuration(float duration) {
    // Written as a negated >= so that NaN is refused too: every ordered comparison with NaN is
    // false, and a plain < 0 would let it through.
    RETURN_IF(!(duration >= 0), false, "action: bad duration %f", static_cast<double>(duration));
    duration_ = duration;
    return true;
}

void ActionInterval::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    elapsed_ = 0;
}

// Returns the time left over after the end. With a duration of 0.5 s and steps of 0.2 s, t is 0.4,
// then 0.8, both returning 0; the third step reaches 0.6 s, applies t = 1 and returns about 0.1.
double ActionInterval::advance(double dt) {
    if (done_) return dt;
    elapsed_ += dt;
    float t = 1;
    // Testing for the end before dividing also covers a duration of 0: it finishes on its first
    // step and never reaches the division.
    if (elapsed_ + kTimeEpsilon >= duration_) {
        done_ = true;
    } else {
        t = static_cast<float>(std::clamp(elapsed_ / duration_, 0.0, 1.0));
    }
    update(t);
    // The tolerance can end the action slightly early, for instance at 0.4999995 of 0.5 s; max
    // keeps the leftover from going negative.
    return done_ ? std::max(0.0, elapsed_ - duration_) : 0.0;
}

// --- moves ---

MoveBy* MoveBy::create(float duration, const Vec2& delta) {
    auto* action = new MoveBy();
    action->delta_ = delta;
    return adopt(action, duration);
}

void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = previous_ = target->getPosition();
}

// Relative to wherever the node is now, so other moves on the same node add up.
void MoveBy::update(float t) {
    if (!target_) return;
    const Vec2 current = target_->getPosition();
    // Whatever moved the node since the last step is added to the start. With a delta of 100 from
    // 0, t = 0.5 puts the node at 50; if another action shifts it to 60, the start becomes 10 and
    // t = 0.6 gives 70.
    start_ += current - previous_;
    const Vec2 next = t >= 1 ? start_ + delta_ : start_ + delta_ * t;
    target_->setPosition(next);
    previous_ = next;
}

MoveTo* MoveTo::create(float duration, const Vec2& position) {
    auto* action = new MoveTo();
    action->end_ = position;
    return adopt(action, duration);
}

void MoveTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getPosition();
}

// Sets an absolute position, so a shift made by another action is overwritten on the next step,
// unlike in MoveBy. The end point is assigned directly because the interpolation could miss it by
// a rounding error.
void MoveTo::update(float t) {
    if (!target_) return;
    target_->setPosition(t >= 1 ? end_ : Vec2{lerp(start_.x, end_.x, t), lerp(start_.y, end_.y, t)});
}

// --- scales ---

ScaleTo* ScaleTo::create(float duration, float scale) {
    return create(duration, scale, scale);
}

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY) {
    auto* action = new ScaleTo();
    action->endX_ = scaleX;
    action->endY_ = scaleY;
    return adopt(action, duration);
}

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    startX_ = target->getScaleX();
    startY_ = target->getScaleY();
}

void ScaleTo::update(float t) {
    if (!target_) return;
    if (t >= 1)
        target_->setScale(endX_, endY_);
    else
        target_->setScale(lerp(startX_, endX_, t), lerp(startY_, endY_, t));
}

ScaleBy* ScaleBy::create(float duration, float scale) {
    return create(duration, scale, scale);
}

ScaleBy* ScaleBy::create(float duration, float scaleX, float scaleY) {
    auto* action = new ScaleBy();
    action->byX_ = scaleX;
    action->byY_ = scaleY;
    return adopt(action, duration);
}

// The base call must come first, as it reads the start scale that the end is computed from. The
// end is worked out anew on each start, so repeats compound: scaling by 1.5 from 2 gives 3, then
// 4.5.
void ScaleBy::startWithTarget(Node* target) {
    ScaleTo::startWithTarget(target);
    endX_ = startX_ * byX_;
    endY_ = startY_ * byY_;
}

// --- jumps ---

JumpBy* JumpBy::create(float duration, const Vec2& delta, float height, int jumps) {
    RETURN_IF(jumps < 1, nullptr, "JumpBy: jumps must be at least 1, got %d", jumps);
    auto* action = new JumpBy();
    action->delta_ = delta;
    action->height_ = height;
    action->jumps_ = jumps;
    return adopt(action, duration);
}

void JumpBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = previous_ = target->getPosition();
}

void JumpBy::update(float t) {
    if (!target_) return;
    const Vec2 current = target_->getPosition();
    start_ += current - previous_;
    // The final position has no hop term, so the node lands exactly on start plus delta.
    Vec2 next = start_ + delta_;
    if (t < 1) {
        // Each hop is a parabola that is 0 at its ends and `height` in the middle.
        const float frac = std::fmod(t * static_cast<float>(jumps_), 1.0f);
        // With height 40 and 2 jumps, t = 0.125 gives frac 0.25 and y = 30, t = 0.25 gives frac
        // 0.5 and the full 40, and t = 0.5 is back at 0 between the hops.
        const float y = height_ * 4 * frac * (1 - frac);
        next = start_ + Vec2{delta_.x * t, delta_.y * t + y};
    }
    target_->setPosition(next);
    previous_ = next;
}

JumpTo* JumpTo::create(float duration, const Vec2& position, float height, int jumps) {
    RETURN_IF(jumps < 1, nullptr, "JumpTo: jumps must be at least 1, got %d", jumps);
    auto* action = new JumpTo();
    action->end_ = position;
    action->height_ = height;
    action->jumps_ = jumps;
    return adopt(action, duration);
}

// The distance is known only once the base call has stored the start position. When repeated, the
// second round starts at the end point, so its delta is 0 and the node hops on the spot.
void JumpTo::startWithTarget(Node* target) {
    JumpBy::startWithTarget(target);
    delta_ = end_ - start_;
}

// The last step assigns end_ itself, which drops rounding errors and any outside shift that JumpBy
// has added to start_.
void JumpTo::update(float t) {
    if (t >= 1 && target_) {
        target_->setPosition(end_);
        previous_ = end_;
        return;
    }
    JumpBy::update(t);
}

// --- rotations ---

RotateBy* RotateBy::create(float duration, float degrees) {
    auto* action = new RotateBy();
    action->delta_ = degrees;
    return adopt(action, duration);
}

// The start angle is read afresh each time, so repeats add up: 90 degrees three times from 0 ends
// at 270.
void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getRotation();
}

void RotateBy::update(float t) {
    if (target_) target_->setRotation(t >= 1 ? start_ + delta_ : start_ + delta_ * t);
}

RotateTo* RotateTo::create(float duration, float degrees) {
    auto* action = new RotateTo();
    action->end_ = degrees;
    return adopt(action, duration);
}

void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getRotation();
}

// Interpolates the plain numbers and doesn't look for the shorter way round: from 350 to 10 the
// node turns back through 180, not forward by 20 degrees.
void RotateTo::update(float t) {
    if (target_) target_->setRotation(t >= 1 ? end_ : lerp(start_, end_, t));
}

DelayTime* DelayTime::create(float duration) {
    return adopt(new DelayTime(), duration);
}

// --- fades ---

FadeTo* FadeTo::create(float duration, std::uint8_t opacity) {
    auto* action = new FadeTo();
    action->to_ = opacity;
    return adopt(action, duration);
}

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    from_ = target->getOpacity();
}

void FadeTo::update(float t) {
    if (!target_) return;
    const float value = t >= 1 ? to_ : lerp(from_, to_, t);
    // Clamping comes before the cast, as a value outside 0..255 wouldn't fit the byte. Rounding
    // matters too: halfway from 255 to 0 is 127.5, stored as 128 where a bare cast would give 127.
    target_->setOpacity(static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 255.0f))));
}

FadeIn* FadeIn::create(float duration) {
    auto* action = new FadeIn();
    action->to_ = 255;
    return adopt(action, duration);
}

// The base call stores the node's current opacity in from_, so the fixed range must be set after
// it. A node at 128 therefore fades in from 0.
void FadeIn::startWithTarget(Node* target) {
    FadeTo::startWithTarget(target);
    from_ = 0;
    to_ = 255;
}

FadeOut* FadeOut::create(float duration) {
    auto* action = new FadeOut();
    action->to_ = 0;
    return adopt(action, duration);
}

// Set after the base call for the same reason as in FadeIn: a node at opacity 100 starts its fade
// from 255.
void FadeOut::startWithTarget(Node* target) {
    FadeTo::startWithTarget(target);
    from_ = 255;
    to_ = 0;
}

// --- Sequence ---

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) {
    auto* action = new Sequence();
    return keepIf(action, action->initWithActions(actions));
}

// Null entries are skipped, so a list may hold optional parts; a list with nothing else fails, and
// create returns null.
bool Sequence::initWithActions(const std::vector<FiniteTimeAction*>& actions) {
    double total = 0;
    for (FiniteTimeAction* a : actions) {
        if (!a) continue;
        actions_.emplace_back(a);
        total += a->getDuration();
    }
    RETURN_IF(actions_.empty(), false, "Sequence: no actions");
    duration_ = static_cast<float>(total);
    return true;
}

void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    current_ = 0;
    currentStarted_ = false;
}

// Only the current part can be bound to the node: earlier ones were stopped when they ended and
// later ones haven't started.
void Sequence::stop() {
    if (currentStarted_ && current_ < actions_.size()) actions_[current_]->stop();
    currentStarted_ = false;
    ActionInterval::stop();
}

// Each part is started only when its turn comes, so it captures the values the previous part left.
// With parts of 0.3 and 0.5 s and steps of 0.2 s, the second step ends the first part with about
// 0.1 s over, which goes straight into the second.
double Sequence::advance(double dt) {
    if (done_) return dt;
    elapsed_ += dt;
    double left = dt;
    while (current_ < actions_.size()) {
        FiniteTimeAction* part = actions_[current_].get();
        if (!currentStarted_) {
            part->startWithTarget(target_);
            currentStarted_ = true;
        }
        left = part->advance(left);
        // A part (a call-back) may have stopped the whole action or its node.
        if (!target_) return 0;
        if (!part->isDone()) return 0;
        part->stop();
        currentStarted_ = false;
        ++current_;
    }
    done_ = true;
    return left;
}

// --- Spawn ---

Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions) {
    auto* action = new Spawn();
    return keepIf(action, action->initWithActions(actions));
}

bool Spawn::initWithActions(const std::vector<FiniteTimeAction*>& actions) {
    float longest = 0;
    for (FiniteTimeAction* a : actions) {
        if (!a) continue;
        actions_.emplace_back(a);
        longest = std::max(longest, a->getDuration());
    }
    RETURN_IF(actions_.empty(), false, "Spawn: no actions");
    duration_ = longest;
    return true;
}

// All parts capture their start values here, before any of them has changed the node.
void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    for (auto& a : actions_) a->startWithTarget(target);
}

// Parts that ended earlier were already stopped and have no target, so the check keeps them from
// being stopped twice.
void Spawn::stop() {
    for (auto& a : actions_)
        if (a->getTarget()) a->stop();
    ActionInterval::stop();
}

double Spawn::advance(double dt) {
    if (done_) return dt;
    double left = dt;
    bool all = true;
    for (auto& a : actions_) {
        if (a->isDone()) continue;
        // The smallest leftover belongs to the part that ended last. For parts of 0.2 and 0.5 s
        // and a single step of 0.6 s, they leave 0.4 and 0.1, so 0.1 is passed on.
        left = std::min(left, a->advance(dt));
        if (!target_) return 0;
        if (a->isDone())
            a->stop();
        else
            all = false;
    }
    if (!all) return 0;
    done_ = true;
    return left;
}

// --- Repeat ---

Repeat* Repeat::create(FiniteTimeAction* inner, unsigned times) {
    RETURN_IF(!inner, nullptr, "Repeat: null action");
    auto* action = new Repeat();
    action->inner_ = inner;
    // A count of 0 is raised to 1, so the inner action runs at least once.
    action->times_ = times < 1 ? 1 : times;
    return adopt(action, inner->getDuration() * static_cast<float>(action->times_));
}

void Repeat::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    count_ = 0;
    innerStarted_ = false;
}

void Repeat::stop() {
    if (innerStarted_) inner_->stop();
    innerStarted_ = false;
    ActionInterval::stop();
}

// Restarts the inner action for each round and feeds it the time the last one left. An inner 0.2 s
// action given 0.5 s completes two rounds and is about 0.1 s into the third.
double Repeat::advance(double dt) {
    if (done_) return dt;
    double left = dt;
    while (count_ < times_) {
        if (!innerStarted_) {
            inner_->startWithTarget(target_);
            innerStarted_ = true;
        }
        left = inner_->advance(left);
        if (!target_) return 0;
        if (!inner_->isDone()) return 0;
        inner_->stop();
        innerStarted_ = false;
        ++count_;
    }
    done_ = true;
    return left;
}

// --- RepeatForever ---

RepeatForever* RepeatForever::create(FiniteTimeAction* inner) {
    RETURN_IF(!inner, nullptr, "RepeatForever: null action");
    auto* action = new RepeatForever();
    action->inner_ = inner;
    // The duration is that of one round. Since advance() never sets done_ and returns 0, the
    // repetition goes on until it is stopped from outside.
    return adopt(action, inner->getDuration());
}

void RepeatForever::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    innerStarted_ = false;
}

void RepeatForever::stop() {
    if (innerStarted_) inner_->stop();
    innerStarted_ = false;
    ActionInterval::stop();
}

double RepeatForever::advance(double dt) {
    double left = dt;
    // An inner action without duration would finish forever within one frame: once per frame then.
    const int maxRounds = inner_->getDuration() > 0 ? 1000 : 1;
    // The limit also bounds a long frame: an inner action of 0.001 s given 2 s runs 1000 rounds,
    // and the remaining time, about 1 s, is dropped.
    for (int round = 0; round < maxRounds; ++round) {
        if (!innerStarted_) {
            inner_->startWithTarget(target_);
            innerStarted_ = true;
        }
        left = inner_->advance(left);
        if (!target_) return 0;
        if (!inner_->isDone()) return 0;
        // Restart at once, even with no time left, so the next round begins on this frame boundary.
        inner_->stop();
        innerStarted_ = false;
    }
    return 0;
}

}  // namespace engine
