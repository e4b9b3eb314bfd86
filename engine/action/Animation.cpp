/*
 * Plays a list of sprite frames as a timed action. Animate::create() takes its duration from the
 * animation, startWithTarget() looks for the sprite interface on the node, and update() turns
 * progress into a frame index, touching the sprite only when that index changes.
 */
#include "engine/action/Animation.h"

#include <cmath>

#include "engine/base/Log.h"
#include "engine/scene/Node.h"

namespace engine {

Animation* Animation::create() {
    return createAutoreleased<Animation>();
}

Animation* Animation::create(const std::vector<SpriteFrame*>& frames, float delayPerUnit, unsigned loops) {
    Animation* animation = create();
    for (SpriteFrame* frame : frames) animation->addSpriteFrame(frame);
    animation->setDelayPerUnit(delayPerUnit);
    animation->setLoops(loops);
    return animation;
}

void Animation::addSpriteFrame(SpriteFrame* frame) {
    RETURN_IF(!frame, , "Animation: null sprite frame skipped");
    frames_.emplace_back(frame);
}

float Animation::getDuration() const {
    // Four frames at 0.1 s played twice last 4 * 0.1 * 2 = 0.8 s.
    return static_cast<float>(frames_.size()) * delay_ * static_cast<float>(loops_);
}

Animate* Animate::create(Animation* animation) {
    RETURN_IF(!animation || animation->getFrames().empty(), nullptr, "Animate: no animation or no frames");
    auto* action = new Animate();
    action->animation_ = animation;
    if (!action->initWithDuration(animation->getDuration())) {
        action->release();
        return nullptr;
    }
    action->autorelease();
    return action;
}

void Animate::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Forgets the last index so that a rerun sets its first frame even if the previous run ended
    // on it.
    lastIndex_ = -1;
    sprite_ = dynamic_cast<SpriteFrameTarget*>(target);
    if (!sprite_) log("Animate: the target is not a sprite; the animation only takes its time");
}

void Animate::update(float t) {
    if (!target_) return;
    const auto& frames = animation_->getFrames();
    const double total = static_cast<double>(frames.size()) * animation_->getLoops();
    // Frame k shows from k * delay on; the epsilon keeps float frame times from landing just short.
    long slot = static_cast<long>(std::floor(t * total + 1e-4));
    // At t = 1, four frames and two loops give slot 8, one past the end; it becomes 7, so the last
    // frame (7 % 4 = 3) stays up.
    if (slot >= static_cast<long>(total)) slot = static_cast<long>(total) - 1;
    if (slot < 0) slot = 0;
    const int index = static_cast<int>(slot % static_cast<long>(frames.size()));
    if (index == lastIndex_) return;
    lastIndex_ = index;
    if (sprite_) sprite_->setSpriteFrame(frames[static_cast<std::size_t>(index)].get());
}

}  // namespace engine
