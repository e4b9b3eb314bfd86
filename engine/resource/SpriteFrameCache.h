// Named sprite frames, mostly from TexturePacker plist sheets. A sheet's texture is the file named in
// its metadata, relative to the plist (the plist's own name with ".png" when the metadata has none).
// The cache holds each frame until it is removed; frames hold their textures.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/resource/SpriteFrame.h"

namespace engine {

class SpriteFrameCache {
public:
    static SpriteFrameCache& getInstance();

    // Loads every frame of the sheet; a sheet already loaded is not read again. False (logged) when
    // the plist or its texture cannot be read; a malformed frame is skipped and the others load.
    // A frame name that already exists is replaced.
    bool addSpriteFramesWithFile(const std::string& plist);
    // Removes the frames this sheet added (those since replaced by another sheet stay).
    void removeSpriteFramesFromFile(const std::string& plist);
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    void removeSpriteFrameByName(const std::string& name);
    void removeSpriteFrames();

    // Null, with a log line, when there is no such frame.
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;
    bool hasSpriteFrame(const std::string& name) const { return frames_.count(name) > 0; }
    bool isSheetLoaded(const std::string& plist) const;

private:
    SpriteFrameCache() = default;
    std::map<std::string, RefPtr<SpriteFrame>> frames_;
    // full plist path -> the frames it added, by name
    std::map<std::string, std::vector<std::pair<std::string, const SpriteFrame*>>> sheets_;
};

}  // namespace engine
