// Draws through an SDL_Renderer: design units (origin bottom left, y up) are scaled per axis to the
// window's pixels (origin top left, y down). Quads go through SDL_RenderGeometry as two triangles, so
// rotation, scale and rotated sheet regions come out as transformed. Owns the textures it creates.
#pragma once

#include <unordered_map>
#include <vector>

#include "engine/backend/Renderer.h"

struct SDL_Renderer;
struct SDL_Texture;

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
    // On (the default): textures are filtered when scaled. Off: nearest texel, so tests can check exact
    // pixels. Applies to textures created afterwards.
    void setSmoothScaling(bool smooth) { smooth_ = smooth; }
    std::size_t textureCount() const { return textures_.size(); }
    // Draws made since the last resetStats() (for the benchmark's sanity check).
    std::size_t drawCalls() const { return drawCalls_; }
    void resetStats() { drawCalls_ = 0; }

private:
    struct PixelClip {
        int x0, y0, x1, y1;
        bool empty() const { return x1 <= x0 || y1 <= y0; }
    };
    void applyClip();
    void geometry(SDL_Texture* texture, const Quad& dst, const Vec2 uv[4], Color4B color);
    bool copyTurned(SDL_Texture* texture, const Rect& src, bool rotated, const Quad& dst, Color4B tint);

    SDL_Renderer* renderer_;
    bool software_ = false;
    bool smooth_ = true;
    Size design_{320, 480};
    Size pixels_{320, 480};
    float scaleX_ = 1;
    float scaleY_ = 1;
    std::unordered_map<TextureId, SDL_Texture*> textures_;
    TextureId nextId_ = 1;
    std::vector<PixelClip> clips_;
    std::size_t drawCalls_ = 0;
};

}  // namespace engine
