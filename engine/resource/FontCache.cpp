/*
 * Turns a face name and a pixel size into an open SDL_ttf font. The face resolves to a file path,
 * and that path with the size is the cache key, so faces mapped to one file share one font. When a
 * file cannot be opened, the request goes round again through the empty face, and the result is
 * stored under the failing key as well. Fonts are closed in clear(), which the destructor also
 * runs.
 */
#include "engine/resource/FontCache.h"

#include <set>

#include <SDL2/SDL_ttf.h>

#include "engine/base/Log.h"
#include "engine/resource/FileUtils.h"

namespace engine {

namespace {
bool looksLikeFontFile(const std::string& name) {
    for (const char* ext : {".ttf", ".ttc", ".otf", ".TTF", ".TTC", ".OTF"}) {
        const std::string e(ext);
        // The strict > rejects a bare ".ttf". Case is compared exactly, so "a.TTF" matches and
        // "a.Ttf" does not.
        if (name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0) return true;
    }
    return false;
}
}  // namespace

FontCache& FontCache::getInstance() {
    static FontCache instance;
    return instance;
}

FontCache::FontCache() {
    // TTF_Init needs no video subsystem, so the headless backend measures with the same fonts.
    ttfReady_ = TTF_WasInit() > 0 || TTF_Init() == 0;
    if (!ttfReady_) log("font: TTF_Init failed: %s", TTF_GetError());
    for (const char* face : {"", "Helvetica", "Arial"}) faces_[face] = kDefaultFontFile;
}

FontCache::~FontCache() {
    clear();
}

void FontCache::setFontFile(const std::string& face, const std::string& file) {
    // Open fonts are keyed by file, not by face, so a new mapping shows at the next font() call
    // and fonts from the old file stay open until clear().
    faces_[face] = file;
}

std::string FontCache::fontFileForFace(const std::string& face) const {
    if (auto it = faces_.find(face); it != faces_.end()) {
        return FileUtils::getInstance().fullPathForFilename(it->second);
    }
    if (looksLikeFontFile(face)) {
        const std::string path = FileUtils::getInstance().fullPathForFilename(face);
        if (FileUtils::getInstance().isFileExist(path)) return path;
    }
    return kDefaultFontFile;
}

TTF_Font* FontCache::font(const std::string& face, int pixelSize) {
    RETURN_IF(!ttfReady_, nullptr, "font: SDL_ttf is not available");
    RETURN_IF(pixelSize < 1, nullptr, "font: bad size %d for face '%s'", pixelSize, face.c_str());
    const std::string file = fontFileForFace(face);
    const auto key = std::make_pair(file, pixelSize);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    TTF_Font* opened = TTF_OpenFont(file.c_str(), pixelSize);
    if (!opened) {
        log("font: cannot open %s: %s", file.c_str(), TTF_GetError());
        // A broken mapping still gets readable text from the default font.
        if (file != kDefaultFontFile) opened = font("", pixelSize);
        // A failure is not stored, so a later call tries the file again.
        if (!opened) return nullptr;
    }
    fonts_[key] = opened;
    return opened;
}

void FontCache::clear() {
    // A fallback font is cached under its own key and the broken face's key: close it once.
    std::set<TTF_Font*> open;
    for (auto& [key, f] : fonts_) open.insert(f);
    for (TTF_Font* f : open) TTF_CloseFont(f);
    fonts_.clear();
}

}  // namespace engine
