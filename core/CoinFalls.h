// One coin of the coin shower: a sprite that spins through the nine frames "coin_1.png" to
// "coin_9.png" while it falls, and removes itself when it lands.
// The frames are the sprite-frame cache's own objects, held (not copied) until the coin goes.
#pragma once

#include <array>

#include "engine/base/Ref.h"
#include "engine/resource/SpriteFrame.h"
#include "engine/scene/Sprite.h"

class CoinFalls : public engine::Sprite {
public:
    static constexpr int kFrameCount = 9;
    // Tag of the endless spin, so it can be found on a coin.
    static constexpr int kSpinTag = 1;

    // A coin at the point showing frame 1; null (logged) when the coin frames are not in the cache.
    static CoinFalls* create(const engine::Vec2& point);
    using engine::Sprite::init;
    bool init(const engine::Vec2& point);

    // The spin (0.1 s a frame, forever) and, alongside, a straight move to the target lasting
    // `duration` seconds, then actionFinishCallback.
    void startAction(const engine::Vec2& target, float duration);
    // The coin removes itself from its parent, stopping its actions.
    void actionFinishCallback();

    engine::SpriteFrame* getFrame(int index) const { return frames_[index].get(); }

private:
    std::array<engine::RefPtr<engine::SpriteFrame>, kFrameCount> frames_;
};
