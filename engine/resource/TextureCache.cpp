/*
 * Decodes image files with SDL_image into tightly packed RGBA rows, uploads them through the
 * Director's current renderer and keeps one entry per resolved path. Loading, lookup and removal
 * by name resolve the path the same way, so two names for one file share one texture. A failed
 * load leaves no entry, and a later call tries again.
 */
#include "engine/resource/TextureCache.h"

#include <cstring>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include "engine/base/Log.h"
#include "engine/resource/FileUtils.h"
#include "engine/runtime/Director.h"

namespace engine {

TextureCache& TextureCache::getInstance() {
    static TextureCache instance;
    return instance;
}

Texture2D* TextureCache::addImage(const std::string& path) {
    const std::string full = FileUtils::getInstance().fullPathForFilename(path);
    if (auto it = textures_.find(full); it != textures_.end()) return it->second.get();

    // IMG_Load needs no video subsystem, so this works without a window.
    SDL_Surface* loaded = IMG_Load(full.c_str());
    RETURN_IF(!loaded, nullptr, "texture: cannot load %s: %s", full.c_str(), IMG_GetError());
    // RGBA32 means the bytes lie in the order R, G, B, A on any endianness, which is what a byte
    // array of pixels needs.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    RETURN_IF(!rgba, nullptr, "texture: cannot convert %s: %s", full.c_str(), SDL_GetError());

    // Renderers take tightly packed rows; surfaces may pad them.
    std::string pixels(static_cast<std::size_t>(rgba->w) * rgba->h * 4, '\0');
    SDL_LockSurface(rgba);
    for (int y = 0; y < rgba->h; ++y) {
        // With a width of 3 and a pitch of 16, row 2 is read from byte 32 and written at byte 24.
        std::memcpy(pixels.data() + static_cast<std::size_t>(y) * rgba->w * 4,
                    static_cast<const char*>(rgba->pixels) + static_cast<std::size_t>(y) * rgba->pitch,
                    static_cast<std::size_t>(rgba->w) * 4);
    }
    SDL_UnlockSurface(rgba);
    // Copied out first, as the surface's fields are gone once it is freed.
    const int w = rgba->w, h = rgba->h;
    SDL_FreeSurface(rgba);

    Texture2D* texture = Texture2D::createWithPixels(Director::getInstance().getRenderer(), w, h,
                                                     reinterpret_cast<const std::uint8_t*>(pixels.data()));
    RETURN_IF(!texture, nullptr, "texture: renderer refused %s", full.c_str());
    textures_[full] = texture;
    // The map holds the reference; a caller that keeps the pointer past removal needs its own.
    return texture;
}

Texture2D* TextureCache::getTextureForKey(const std::string& path) const {
    auto it = textures_.find(FileUtils::getInstance().fullPathForFilename(path));
    return it == textures_.end() ? nullptr : it->second.get();
}

void TextureCache::removeTexture(Texture2D* texture) {
    for (auto it = textures_.begin(); it != textures_.end(); ++it) {
        if (it->second.get() == texture) {
            textures_.erase(it);
            return;
        }
    }
}

void TextureCache::removeTextureForKey(const std::string& path) {
    textures_.erase(FileUtils::getInstance().fullPathForFilename(path));
}

void TextureCache::removeAllTextures() {
    textures_.clear();
}

}  // namespace engine
