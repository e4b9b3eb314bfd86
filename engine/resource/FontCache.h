// Font faces and opened SDL_ttf fonts. A face name ("Helvetica", "Arial", "") maps to a font file; every
// face without a mapping of its own falls back to the CJK-capable default, so Chinese texts always
// render. Fonts are opened once per (file, pixel size) and kept until clear().
#pragma once

#include <map>
#include <string>
#include <utility>

typedef struct _TTF_Font TTF_Font;

namespace engine {

class FontCache {
public:
    static FontCache& getInstance();

    // The file every unmapped face uses.
    static constexpr const char* kDefaultFontFile = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

    // Maps a face name to a font file (a resource name or an absolute path).
    void setFontFile(const std::string& face, const std::string& file);
    // The font file for a face: its mapping, else the face itself when it names an existing font file
    // (".ttf", ".ttc", ".otf"), else the default.
    std::string fontFileForFace(const std::string& face) const;

    // The opened font; when the face's file cannot be opened, the default font (logged); null (logged)
    // when neither opens or pixelSize < 1.
    // The cache owns the font; it stays valid until clear().
    TTF_Font* font(const std::string& face, int pixelSize);

    // Closes every opened font (mappings stay).
    void clear();

private:
    FontCache();
    ~FontCache();

    std::map<std::string, std::string> faces_;
    std::map<std::pair<std::string, int>, TTF_Font*> fonts_;
    bool ttfReady_ = false;
};

}  // namespace engine
