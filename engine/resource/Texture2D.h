// A texture living in a renderer. The texture remembers the renderer that made it and destroys its
// pixels there when the last reference goes, so the renderer must outlive every texture it made.
#pragma once

#include <cstdint>

#include "engine/backend/Renderer.h"
#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"

namespace engine {

class Texture2D : public Ref {
public:
    // rgba: width * height * 4 bytes, rows top to bottom. Null (logged) on a bad size or when the
    // renderer refuses.
    static Texture2D* createWithPixels(Renderer& renderer, int width, int height, const std::uint8_t* rgba);
    bool init(Renderer& renderer, int width, int height, const std::uint8_t* rgba);

    TextureId getId() const { return id_; }
    int getPixelsWide() const { return width_; }
    int getPixelsHigh() const { return height_; }
    // Pixel size (textures are drawn one design unit per pixel before node scaling).
    Size getContentSize() const { return Size(static_cast<float>(width_), static_cast<float>(height_)); }
    Renderer* getRenderer() const { return renderer_; }

    Texture2D() = default;

protected:
    ~Texture2D() override;

private:
    Renderer* renderer_ = nullptr;
    TextureId id_ = 0;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace engine
