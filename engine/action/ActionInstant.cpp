/*
 * Runs an effect once, through update(), on the first advance() after a start, and gives the whole
 * dt back so that a Sequence goes on to its next part in the same frame. Effects on the node need
 * a bound target and do nothing without one, while CallFunc runs its callback either way.
 */
#include "engine/action/ActionInstant.h"

#include "engine/scene/Node.h"

namespace engine {

double ActionInstant::advance(double dt) {
    if (done_) return dt;
    // Set before the effect runs, so a nested advance() from a callback does not fire it again.
    done_ = true;
    update(1);
    return dt;
}

CallFunc* CallFunc::create(std::function<void()> callback) {
    auto* action = new CallFunc();
    action->callback_ = std::move(callback);
    action->autorelease();
    return action;
}

void CallFunc::update(float) {
    if (callback_) callback_();
}

CallFuncN* CallFuncN::create(std::function<void(Node*)> callback) {
    auto* action = new CallFuncN();
    action->callback_ = std::move(callback);
    action->autorelease();
    return action;
}

void CallFuncN::update(float) {
    if (callback_ && target_) callback_(target_);
}

Show* Show::create() {
    auto* action = new Show();
    action->autorelease();
    return action;
}

void Show::update(float) {
    if (target_) target_->setVisible(true);
}

Hide* Hide::create() {
    auto* action = new Hide();
    action->autorelease();
    return action;
}

void Hide::update(float) {
    if (target_) target_->setVisible(false);
}

RemoveSelf* RemoveSelf::create() {
    auto* action = new RemoveSelf();
    action->autorelease();
    return action;
}

void RemoveSelf::update(float) {
    if (target_) target_->removeFromParentAndCleanup(true);
}

}  // namespace engine
