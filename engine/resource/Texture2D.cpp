/*
 * Uploads RGBA pixels to a renderer and keeps the returned id, so that the destructor can hand it
 * back to that same renderer.
 */
#include "engine/resource/Texture2D.h"

#include "engine/base/Log.h"

namespace engine {

Texture2D* Texture2D::createWithPixels(Renderer& renderer, int width, int height, const std::uint8_t* rgba) {
    return createAutoreleased<Texture2D>(renderer, width, height, rgba);
}

bool Texture2D::init(Renderer& renderer, int width, int height, const std::uint8_t* rgba) {
    RETURN_IF(width <= 0 || height <= 0 || !rgba, false, "Texture2D: bad pixels %dx%d", width, height);
    const TextureId id = renderer.createTexture(width, height, rgba);
    RETURN_IF(id == 0, false, "Texture2D: the renderer refused a %dx%d texture", width, height);
    // The members are filled only after the upload succeeded, so an object whose init failed has
    // nothing to destroy.
    renderer_ = &renderer;
    id_ = id;
    width_ = width;
    height_ = height;
    return true;
}

Texture2D::~Texture2D() {
    if (renderer_ && id_) renderer_->destroyTexture(id_);
}

}  // namespace engine
