// Draws through an SDL_Renderer: design units (origin bottom left, y up) are scaled per axis to the
// window's pixels (origin top left, y down). Quads go through SDL_RenderGeometry as two triangles, so
// rotation, scale and rotated sheet regions come out as transformed. Owns the textures it creates.
//
// On the software renderer a sprite is a turned or upright copy, and a stretched copy is the slow part
// of a frame (art is made at design size and shown at two or more pixels a unit). So a region of a
// texture that is drawn at one pixel size again and again is scaled once, with the texture's filter and
// within its own rect (a sheet's neighbours never bleed in), kept, and from then on copied 1:1. A region
// seen at a size only once (a node scaling in) is stretched as before and not kept. A texture already
// at the window's scale (text) is copied 1:1 when its size is within a pixel of the quad's.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/backend/Renderer.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Rect;
struct SDL_Surface;

namespace engine {

class SdlRenderer : public Renderer {
public:
    // The SDL renderer stays owned by the caller and must outlive this object.
    explicit SdlRenderer(SDL_Renderer* renderer);
    ~SdlRenderer() override;
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    TextureId createTexture(int width, int height, const std::uint8_t* rgba) override;
    void destroyTexture(TextureId id) override;
    void drawTexture(TextureId id, const Rect& src, bool rotated, const Quad& dst, Color4B tint) override;
    void drawSolid(const Quad& dst, Color4B color) override;
    void pushClip(const Rect& world) override;
    void popClip() override;
    float contentScale() const override;

    // How design units map to pixels; set by the platform when either size changes.
    void setViewport(Size design, Size pixels);
    Size designSize() const { return design_; }
    Vec2 toPixels(Vec2 design) const;
    Vec2 toDesign(Vec2 pixels) const;
    // Drops every clip (start of a frame).
    void resetClip();
    // Starts a frame: drops the least recently used scaled regions while they hold more than the budget.
    void beginFrame();
    // The surface this renderer draws into, when it is a software renderer made for one: upright copies
    // of kept regions are then blended into it here, several times faster than SDL's per-pixel blitter.
    // The surface must outlive this object; null: every copy goes through SDL.
    void setFrameSurface(SDL_Surface* surface) { frameSurface_ = surface; }
    // Off: every region is stretched at each draw (the plain path, to compare against). On by default.
    void setKeepScaledRegions(bool keep) { keepScaled_ = keep; }
    // Bytes that kept scaled regions may hold before the least recently used go (default 128 MiB).
    void setScaledRegionBudget(std::size_t bytes) { scaledBudget_ = bytes; }
    std::size_t scaledRegionBytes() const { return scaledBytes_; }
    std::size_t scaledRegionCount() const;
    // On (the default): textures are filtered when scaled. Off: nearest texel, so tests can check exact
    // pixels. Applies to textures created afterwards.
    void setSmoothScaling(bool smooth) { smooth_ = smooth; }
    std::size_t textureCount() const { return textures_.size(); }
    // Draws made since the last resetStats() (for the benchmark's sanity check), and how many of them were
    // copies from a kept scaled region or of a texture already at the window's scale.
    std::size_t drawCalls() const { return drawCalls_; }
    std::size_t oneToOneCopies() const { return oneToOne_; }
    void resetStats() { drawCalls_ = oneToOne_ = 0; }

private:
    struct PixelClip {
        int x0, y0, x1, y1;
        bool empty() const { return x1 <= x0 || y1 <= y0; }
    };
    // A source rect in texture pixels and the pixel size it is shown at.
    struct RegionKey {
        int x, y, w, h, shownW, shownH;
        bool operator==(const RegionKey&) const = default;
    };
    struct RegionHash {
        std::size_t operator()(const RegionKey& k) const;
    };
    struct ScaledRegion {
        SDL_Texture* texture = nullptr;  // null while it has been asked for only once
        std::uint64_t lastFrame = 0;
        bool opaque = false;                // every pixel: an untinted upright copy needs no blending
        std::vector<std::uint32_t> pixels;  // ARGB, rows top to bottom; kept when there is a frame surface
    };
    struct TextureEntry {
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;
        bool smooth = true;
        std::unordered_map<RegionKey, ScaledRegion, RegionHash> scaled;
    };
    void applyClip();
    void geometry(SDL_Texture* texture, const Quad& dst, const Vec2 uv[4], Color4B color);
    bool copyTurned(TextureEntry& entry, const Rect& src, bool rotated, const Quad& dst, Color4B tint);
    // The region kept at this size, made on its second request; null while it is not (yet) kept.
    ScaledRegion* scaledRegion(TextureEntry& entry, const SDL_Rect& from, int shownW, int shownH);
    void dropScaled(TextureEntry& entry);
    // Blends (or copies, when opaque and untinted) the region's pixels with their top left at (x, y),
    // inside the clip.
    void blendInto(const ScaledRegion& region, int w, int h, int x, int y, Color4B tint);

    SDL_Renderer* renderer_;
    bool software_ = false;
    bool smooth_ = true;
    Size design_{320, 480};
    Size pixels_{320, 480};
    float scaleX_ = 1;
    float scaleY_ = 1;
    std::unordered_map<TextureId, TextureEntry> textures_;
    TextureId nextId_ = 1;
    std::vector<PixelClip> clips_;
    std::size_t drawCalls_ = 0;
    std::size_t oneToOne_ = 0;
    bool keepScaled_ = true;
    std::size_t scaledBudget_ = std::size_t{128} << 20;
    std::size_t scaledBytes_ = 0;
    std::size_t scaledEntries_ = 0;
    std::uint64_t frame_ = 0;
    SDL_Surface* frameSurface_ = nullptr;
};

}  // namespace engine
