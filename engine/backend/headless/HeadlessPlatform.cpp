/*
 * Does only the bookkeeping of a renderer: which texture ids are live, how many draws were made
 * and which clip applied to them. Both draw methods go through record, beginFrame clears the
 * per-frame data, and endFrame checks that the clips were balanced.
 */
#include "engine/backend/headless/HeadlessPlatform.h"

#include <algorithm>

namespace engine {

TextureId HeadlessRenderer::createTexture(int width, int height, const std::uint8_t* rgba) {
    if (width <= 0 || height <= 0 || !rgba) return 0;
    const TextureId id = nextId_++;
    textures_[id] = {width, height};
    return id;
}

void HeadlessRenderer::destroyTexture(TextureId id) {
    textures_.erase(id);
}

void HeadlessRenderer::record(TextureId id, const Rect& src, bool rotated, const Quad& dst, Color4B tint) {
    ++frameDraws_;
    ++totalDraws_;
    // The counters go up before this test, so they work with recording off. A call without a clip
    // stores a default Rect, so read the clipped flag before using it.
    if (!recording_) return;
    const bool clipped = !clips_.empty();
    calls_.push_back({id, src, rotated, dst, tint, clipped ? clips_.back() : Rect{}, clipped});
}

void HeadlessRenderer::drawTexture(TextureId id, const Rect& src, bool rotated, const Quad& dst,
                                   Color4B tint) {
    record(id, src, rotated, dst, tint);
}

void HeadlessRenderer::drawSolid(const Quad& dst, Color4B color) {
    record(0, Rect{}, false, dst, color);
}

void HeadlessRenderer::pushClip(const Rect& world) {
    Rect clip = world;
    if (!clips_.empty()) {
        // Intersection with the enclosing clip (empty when they do not overlap).
        const Rect& outer = clips_.back();
        const float x0 = std::max(outer.getMinX(), world.getMinX());
        const float y0 = std::max(outer.getMinY(), world.getMinY());
        const float x1 = std::min(outer.getMaxX(), world.getMaxX());
        const float y1 = std::min(outer.getMaxY(), world.getMaxY());
        // With an outer clip over x 0 to 100, a new one over 80 to 180 gets width 20; one starting
        // at 120 would get -20, held at 0.
        clip = Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    }
    clips_.push_back(clip);
}

void HeadlessRenderer::popClip() {
    if (clips_.empty()) {
        ++clipErrors_;
        return;
    }
    clips_.pop_back();
}

void HeadlessRenderer::beginFrame() {
    frameDraws_ = 0;
    calls_.clear();
}

void HeadlessRenderer::resetCounters() {
    frameDraws_ = 0;
    totalDraws_ = 0;
    clipErrors_ = 0;
    recording_ = false;
    clips_.clear();
    calls_.clear();
}

void HeadlessRenderer::endFrame() {
    if (!clips_.empty()) {
        // Counts one error however many clips were left open.
        ++clipErrors_;
        clips_.clear();
    }
}

}  // namespace engine
