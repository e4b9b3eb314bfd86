// Real sprite frames of given sizes put straight into the engine's frame cache, so dialog layouts and
// taps can be checked with exact numbers whatever pictures the asset generator draws.
#pragma once

#include <string>
#include <vector>

#include "engine/resource/SpriteFrame.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/resource/Texture2D.h"
#include "engine/runtime/Director.h"

inline void addTestFrame(const std::string& name, int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, 0xFF);
    auto* texture = engine::Texture2D::createWithPixels(engine::Director::getInstance().getRenderer(), width,
                                                        height, pixels.data());
    engine::SpriteFrameCache::getInstance().addSpriteFrame(
        engine::SpriteFrame::create(
            texture, engine::Rect(0, 0, static_cast<float>(width), static_cast<float>(height))),
        name);
}
