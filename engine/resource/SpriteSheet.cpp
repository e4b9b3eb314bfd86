/*
 * Parses plist text already in memory into frame descriptions, without opening files or textures.
 * The XML, the frames dictionary and the format number are checked in that order, and a failure in
 * one of them rejects the whole sheet, while a bad frame is only logged and left out. The format
 * number serves just as a gate: how a frame is read depends on the keys it has.
 */
#include "engine/resource/SpriteSheet.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include <pugixml.hpp>

#include "engine/base/Log.h"

namespace engine {

namespace {

// "{{x,y},{w,h}}" or "{x,y}": the numbers in order; false when the count differs from `want`.
bool parseNumbers(const char* text, float* out, int want) {
    int n = 0;
    const char* p = text;
    while (*p) {
        // Braces count as separators and nesting is not checked, so "{{1,2},{3,4}}" and "1 2 3 4"
        // read alike.
        if (std::strchr("{} ,\t\r\n", *p)) {
            ++p;
            continue;
        }
        char* end = nullptr;
        const float v = std::strtof(p, &end);
        if (end == p) return false;
        // Tested before the store, so a surplus number fails instead of writing past the end of
        // out.
        if (n == want) return false;
        out[n++] = v;
        p = end;
    }
    return n == want;
}

// A plist <dict>: key element followed by its value element.
pugi::xml_node dictValue(pugi::xml_node dict, const char* key) {
    for (pugi::xml_node k = dict.child("key"); k; k = k.next_sibling("key")) {
        // The first match wins when a key is repeated. A key with nothing after it yields a null
        // node, which callers treat as missing.
        if (std::strcmp(k.text().get(), key) == 0) return k.next_sibling();
    }
    return {};
}

pugi::xml_node firstOf(pugi::xml_node dict, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        // The order of keys is the order of preference.
        if (pugi::xml_node v = dictValue(dict, key)) return v;
    }
    return {};
}

bool readRect(pugi::xml_node v, Rect& r) {
    float n[4];
    if (!v || !parseNumbers(v.text().get(), n, 4)) return false;
    r = Rect(n[0], n[1], n[2], n[3]);
    return true;
}

bool readPair(pugi::xml_node v, float& a, float& b) {
    float n[2];
    if (!v || !parseNumbers(v.text().get(), n, 2)) return false;
    a = n[0];
    b = n[1];
    return true;
}

float readNumber(pugi::xml_node dict, const char* key, bool& ok) {
    pugi::xml_node v = dictValue(dict, key);
    if (!v || (std::strcmp(v.name(), "integer") != 0 && std::strcmp(v.name(), "real") != 0)) {
        // ok is only ever cleared here, so one flag can gather several reads and stays false after
        // the first bad one.
        ok = false;
        return 0;
    }
    return v.text().as_float();
}

// Format 0 writes numbers per key; the later formats write geometry strings.
bool parseFrame(pugi::xml_node d, SpriteSheetFrame& f) {
    if (dictValue(d, "x")) {
        bool ok = true;
        f.rect = Rect(readNumber(d, "x", ok), readNumber(d, "y", ok), readNumber(d, "width", ok),
                      readNumber(d, "height", ok));
        // Offsets are optional: a missing one reads as 0 and does not reject the frame.
        bool offOk = true;
        f.offset = Vec2(readNumber(d, "offsetX", offOk), readNumber(d, "offsetY", offOk));
        bool sizeOk = true;
        f.originalSize = Size(std::abs(readNumber(d, "originalWidth", sizeOk)),
                              std::abs(readNumber(d, "originalHeight", sizeOk)));
        // One missing original dimension is enough to drop both and use the rect's size.
        if (!sizeOk) f.originalSize = f.rect.size;
        return ok;
    }
    if (!readRect(firstOf(d, {"frame", "textureRect"}), f.rect)) return false;
    pugi::xml_node rot = firstOf(d, {"rotated", "textureRotated"});
    // A plist boolean is the element name itself, <true/> or <false/>, so the name is compared and
    // not the text.
    f.rotated = rot && std::strcmp(rot.name(), "true") == 0;
    float ox = 0, oy = 0;
    // An absent offset leaves 0,0, but one that is present and malformed rejects the frame.
    if (pugi::xml_node off = firstOf(d, {"offset", "spriteOffset"}); off && !readPair(off, ox, oy))
        return false;
    f.offset = Vec2(ox, oy);
    float sw = f.rect.size.width, sh = f.rect.size.height;
    if (pugi::xml_node src = firstOf(d, {"sourceSize", "spriteSourceSize"}); src && !readPair(src, sw, sh)) {
        return false;
    }
    f.originalSize = Size(sw, sh);
    return true;
}

}  // namespace

std::optional<SpriteSheet> parseSpriteSheet(const std::string& xml, const std::string& source) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
    RETURN_IF(!parsed, std::nullopt, "sprite sheet %s: not XML (%s at %d)", source.c_str(),
              parsed.description(), static_cast<int>(parsed.offset));
    pugi::xml_node root = doc.child("plist").child("dict");
    pugi::xml_node frames = dictValue(root, "frames");
    RETURN_IF(!frames || std::strcmp(frames.name(), "dict") != 0, std::nullopt,
              "sprite sheet %s: no frames dictionary", source.c_str());

    SpriteSheet sheet;
    if (pugi::xml_node meta = dictValue(root, "metadata")) {
        bool ok = true;
        // Held as double because it represents the int limits exactly. As a float, 2147483647
        // would round up to 2147483648, and that value would pass the range test and overflow the
        // cast.
        const double format = readNumber(meta, "format", ok);
        // Any number may stand there; one outside the int range is as unsupported as 99.
        const bool fits =
            format >= std::numeric_limits<int>::min() && format <= std::numeric_limits<int>::max();
        // A missing format counts as 0, a fraction is cut (2.9 gives 2), and -1 makes the range
        // check below reject the sheet.
        sheet.format = !ok ? 0 : fits ? static_cast<int>(format) : -1;
        // The real name wins: textureFileName may name a file the packer never wrote (e.g. with a
        // scale suffix).
        if (pugi::xml_node t = firstOf(meta, {"realTextureFileName", "textureFileName"})) {
            sheet.textureFileName = t.text().get();
        }
    }
    RETURN_IF(sheet.format < 0 || sheet.format > 3, std::nullopt, "sprite sheet %s: unsupported format %d",
              source.c_str(), sheet.format);

    for (pugi::xml_node k = frames.child("key"); k; k = k.next_sibling("key")) {
        pugi::xml_node d = k.next_sibling();
        SpriteSheetFrame f;
        f.name = k.text().get();
        // A key without a value has a null node with an empty name, so it is skipped here too.
        if (std::strcmp(d.name(), "dict") != 0 || !parseFrame(d, f)) {
            log("sprite sheet %s: bad frame '%s' skipped", source.c_str(), f.name.c_str());
            continue;
        }
        sheet.frames.push_back(std::move(f));
    }
    return sheet;
}

}  // namespace engine
