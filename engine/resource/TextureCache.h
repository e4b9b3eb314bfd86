// Textures loaded from image files (PNG and what else SDL_image reads), one per full path.
// Pixels go through the Director's renderer; the headless renderer only remembers sizes, so images
// load the same way in tests. The cache holds a reference to each texture until it is removed.
#pragma once

#include <map>
#include <string>

#include "engine/base/Ref.h"
#include "engine/resource/Texture2D.h"

namespace engine {

class TextureCache {
public:
    static TextureCache& getInstance();

    // The texture of an image file (a resource name or an absolute path), loaded on first use.
    // Null (logged) when the file is missing or not an image.
    Texture2D* addImage(const std::string& path);
    // The cached texture, or null; never loads.
    Texture2D* getTextureForKey(const std::string& path) const;
    void removeTexture(Texture2D* texture);
    void removeTextureForKey(const std::string& path);
    // Textures still used elsewhere (a sprite, a frame) live on until those let go.
    void removeAllTextures();
    std::size_t textureCount() const { return textures_.size(); }

private:
    TextureCache() = default;
    std::map<std::string, RefPtr<Texture2D>> textures_;
};

}  // namespace engine
