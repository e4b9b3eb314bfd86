/*
 * Loads sprite sheets into one shared map from name to frame and remembers what each sheet added,
 * so a sheet can be taken out again. A load goes from the plist text through the parser to the
 * texture and then to the frames. frames_ holds the references, while sheets_ keeps bare pointers
 * that are only compared.
 */
#include "engine/resource/SpriteFrameCache.h"

#include "engine/base/Log.h"
#include "engine/resource/FileUtils.h"
#include "engine/resource/SpriteSheet.h"
#include "engine/resource/TextureCache.h"

namespace engine {

SpriteFrameCache& SpriteFrameCache::getInstance() {
    static SpriteFrameCache instance;
    return instance;
}

namespace {
std::string directoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    // The slash is kept: "ui/a.plist" gives "ui/". Without a slash the result is empty and the
    // texture name joins unchanged.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
}  // namespace

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist) {
    auto& files = FileUtils::getInstance();
    const std::string full = files.fullPathForFilename(plist);
    if (sheets_.count(full)) return true;
    const auto xml = files.getContents(full);
    RETURN_IF(!xml, false, "sprite sheet %s: cannot read", full.c_str());
    const auto sheet = parseSpriteSheet(*xml, plist);
    if (!sheet) return false;

    std::string textureFile = sheet->textureFileName;
    if (textureFile.empty()) {
        const auto dot = full.find_last_of('.');
        textureFile = (dot == std::string::npos ? full : full.substr(0, dot)) + ".png";
    } else if (textureFile[0] != '/') {
        textureFile = directoryOf(full) + textureFile;
    }
    Texture2D* texture = TextureCache::getInstance().addImage(textureFile);
    RETURN_IF(!texture, false, "sprite sheet %s: no texture %s", plist.c_str(), textureFile.c_str());

    // The sheet is recorded only once its texture is there, so a failed load can be tried again.
    auto& added = sheets_[full];
    for (const SpriteSheetFrame& f : sheet->frames) {
        // The sheet gives the upright size; a frame stores its region as it lies in the texture.
        Rect stored = f.rect;
        // An upright 30x50 frame lies in the texture as 50x30.
        if (f.rotated) stored.size = Size(f.rect.size.height, f.rect.size.width);
        SpriteFrame* frame = SpriteFrame::create(texture, stored, f.rotated, f.offset, f.originalSize);
        if (!frame) continue;
        frames_[f.name] = frame;
        added.emplace_back(f.name, frame);
    }
    return true;
}

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& plist) {
    auto it = sheets_.find(FileUtils::getInstance().fullPathForFilename(plist));
    if (it == sheets_.end()) return;
    for (const auto& [name, frame] : it->second) {
        auto f = frames_.find(name);
        // If sheet B has since replaced sheet A's "coin", the pointers differ and removing A
        // leaves B's frame.
        if (f != frames_.end() && f->second.get() == frame) frames_.erase(f);
    }
    sheets_.erase(it);
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    if (!frame) return;
    frames_[name] = frame;
}

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) {
    // The record of the sheet stays, so loading that sheet again returns early and does not bring
    // the frame back.
    frames_.erase(name);
}

void SpriteFrameCache::removeSpriteFrames() {
    frames_.clear();
    // Forgetting the sheets as well lets them be loaded again.
    sheets_.clear();
}

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
    auto it = frames_.find(name);
    RETURN_IF(it == frames_.end(), nullptr, "sprite frame '%s' not found", name.c_str());
    return it->second.get();
}

bool SpriteFrameCache::isSheetLoaded(const std::string& plist) const {
    return sheets_.count(FileUtils::getInstance().fullPathForFilename(plist)) > 0;
}

}  // namespace engine
