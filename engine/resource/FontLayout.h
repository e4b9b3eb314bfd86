// Text measurement, line breaking and rasterisation with SDL_ttf. Words break at spaces; CJK text
// (which has no spaces) may break between any two characters; a word wider than the box breaks per
// character; "\n" always breaks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Geometry.h"

typedef struct _TTF_Font TTF_Font;

namespace engine {

enum class TextHAlign { Left, Center, Right };
enum class TextVAlign { Top, Center, Bottom };

struct TextLayout {
    std::vector<std::string> lines;
    std::vector<int> widths;  // pixel width of each line at the layout's font
    int lineHeight = 0;       // the font's line skip
    int width() const;        // widest line
    int height() const { return lineHeight * static_cast<int>(lines.size()); }
};

// wrapWidth <= 0: no wrapping except at "\n". An empty text has no lines.
TextLayout layoutText(TTF_Font* font, const std::string& text, float wrapWidth);

// Width in pixels of one line of text (0 on failure).
int measureText(TTF_Font* font, const std::string& text);

// White text with coverage in alpha (rows top to bottom, RGBA8888), so a tint gives the colour.
struct TextImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// Draws the given lines with `font` into a width x height image, aligned in it; the image is widened to
// the widest line, so a caller drawing it into its measured box squeezes rather than cuts; rows that do
// not fit the height are cut. The lines are usually a layout made at another scale, so breaks match the
// measured size.
TextImage renderTextLines(TTF_Font* font, const std::vector<std::string>& lines, int width, int height,
                          TextHAlign hAlign, TextVAlign vAlign);

}  // namespace engine
