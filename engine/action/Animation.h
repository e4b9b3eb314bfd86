// Frame animation: an Animation is a list of sprite frames shown for `delay` seconds each; Animate
// plays it on a node that is a SpriteFrameTarget (a Sprite). On any other node Animate logs once and
// only takes its time.
#pragma once

#include <vector>

#include "engine/action/ActionInterval.h"
#include "engine/resource/SpriteFrame.h"

namespace engine {

class Animation : public Ref {
public:
    // `loops`: how many times one Animate plays the frames (at least 1).
    static Animation* create(const std::vector<SpriteFrame*>& frames, float delayPerUnit, unsigned loops = 1);
    static Animation* create();
    bool init() { return true; }
    void addSpriteFrame(SpriteFrame* frame);
    const std::vector<RefPtr<SpriteFrame>>& getFrames() const { return frames_; }
    float getDelayPerUnit() const { return delay_; }
    void setDelayPerUnit(float delay) { delay_ = delay; }
    unsigned getLoops() const { return loops_; }
    void setLoops(unsigned loops) { loops_ = loops < 1 ? 1 : loops; }
    // frames * delay * loops.
    float getDuration() const;

private:
    std::vector<RefPtr<SpriteFrame>> frames_;
    float delay_ = 0.1f;
    unsigned loops_ = 1;
};

class Animate : public ActionInterval {
public:
    // Null when the animation is null or has no frames (logged).
    static Animate* create(Animation* animation);
    Animation* getAnimation() const { return animation_.get(); }
    void startWithTarget(Node* target) override;
    void update(float t) override;
    // Index of the frame shown last (-1 before the first).
    int getCurrentFrameIndex() const { return lastIndex_; }

private:
    RefPtr<Animation> animation_;
    SpriteFrameTarget* sprite_ = nullptr;
    int lastIndex_ = -1;
};

}  // namespace engine
