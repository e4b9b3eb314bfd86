// The TexturePacker plist sprite-sheet format (formats 0 to 3), read into plain data.
// Parsed with pugixml: a plist is plain XML with no DTD processing needed, and pugixml reads it in
// one call into a DOM without pulling in a validating parser.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/base/Geometry.h"

namespace engine {

struct SpriteSheetFrame {
    std::string name;
    // Region in the texture, origin top left; for a rotated frame the width and height are the
    // sprite's upright size (as TexturePacker writes them), the stored region is height x width.
    Rect rect;
    bool rotated = false;
    // Offset of the trimmed rect's centre from the original image's centre (y up).
    Vec2 offset;
    // Size of the untrimmed image.
    Size originalSize;
};

struct SpriteSheet {
    int format = 0;
    std::string textureFileName;  // as written in the metadata; empty when absent
    std::vector<SpriteSheetFrame> frames;
};

// Parses plist XML; nullopt (and a log line naming `source`) when it is not a sprite sheet.
// A frame whose entries are malformed is skipped with a log line; the others load.
std::optional<SpriteSheet> parseSpriteSheet(const std::string& xml, const std::string& source);

}  // namespace engine
