/*
 * Builds a coin and gives it its motion. init looks up every frame before the coin is used and
 * fails at the first gap, so a created coin has a full frames_ array. startAction turns that array
 * into the spin and runs it beside a separate move, whose closing callback takes the coin off the
 * stage.
 */
#include "core/CoinFalls.h"

#include <string>
#include <vector>

#include "engine/action/ActionInstant.h"
#include "engine/action/ActionInterval.h"
#include "engine/action/Animation.h"
#include "engine/base/Log.h"
#include "engine/resource/SpriteFrameCache.h"

CoinFalls* CoinFalls::create(const engine::Vec2& point) {
    return engine::createAutoreleased<CoinFalls>(point);
}

bool CoinFalls::init(const engine::Vec2& point) {
    if (!engine::Sprite::init()) return false;
    const engine::SpriteFrameCache& cache = engine::SpriteFrameCache::getInstance();
    for (int n = 0; n < kFrameCount; ++n) {
        engine::SpriteFrame* frame = cache.getSpriteFrameByName("coin_" + std::to_string(n + 1) + ".png");
        if (!frame) {
            engine::log("coin frames missing");
            return false;
        }
        frames_[n] = frame;
    }
    setSpriteFrame(frames_[0].get());
    setPosition(point);
    return true;
}

void CoinFalls::startAction(const engine::Vec2& target, float duration) {
    using namespace engine;
    std::vector<SpriteFrame*> frames;
    frames.reserve(kFrameCount);
    for (const auto& frame : frames_) frames.push_back(frame.get());
    Action* spin = RepeatForever::create(Animate::create(Animation::create(frames, 0.1f)));
    spin->setTag(kSpinTag);
    runAction(spin);
    // Capturing this is sound because the coin itself runs the sequence, and removal with cleanup
    // stops its actions.
    runAction(Sequence::create(MoveTo::create(duration, target),
                               CallFunc::create([this] { actionFinishCallback(); })));
}

void CoinFalls::actionFinishCallback() {
    removeFromParentAndCleanup(true);
}
