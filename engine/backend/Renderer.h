// What nodes draw through. Every coordinate is in design units (origin bottom left, y up) after the
// node's world transform; the backend maps design units to window pixels.
#pragma once

#include <cstdint>

#include "engine/base/Geometry.h"

namespace engine {

using TextureId = std::uint32_t;  // 0 is "no texture"

// Corners of a transformed rectangle in world design units.
struct Quad {
    Vec2 bl, br, tl, tr;
};

class Renderer {
public:
    virtual ~Renderer() = default;

    // rgba: width * height * 4 bytes, rows top to bottom. The renderer owns the result; 0 on failure.
    virtual TextureId createTexture(int width, int height, const std::uint8_t* rgba) = 0;
    virtual void destroyTexture(TextureId id) = 0;

    // src: texture pixels, origin top left. rotated: the region is stored turned 90 degrees clockwise in
    // the texture (sprite-sheet packing), src then gives its rect as stored. tint multiplies colour and
    // alpha.
    virtual void drawTexture(TextureId id, const Rect& src, bool rotated, const Quad& dst, Color4B tint) = 0;
    virtual void drawSolid(const Quad& dst, Color4B color) = 0;

    // Clips later drawing to a world-space rectangle, intersected with the enclosing clip; nests.
    virtual void pushClip(const Rect& world) = 0;
    virtual void popClip() = 0;

    // Window pixels per design unit (the larger axis scale), so text can be rasterised sharp.
    virtual float contentScale() const = 0;
};

}  // namespace engine
