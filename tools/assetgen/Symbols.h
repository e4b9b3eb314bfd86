// The eight bet symbols and the two lucky marks, drawn as vector art centred on a point.
#pragma once

#include <cairo.h>

#include <string>

namespace assetgen {

// Symbol order of the game: apple, orange, lemon, bell, watermelon, star, seven, bar.
constexpr int kSymbolCount = 8;
// Names used in frame and sound file names ("77" is the seven).
const char* symbolName(int symbol);

// Draws symbol 0..7 centred at (cx, cy) fitting a square of side `size`.
void drawSymbol(cairo_t* cr, int symbol, double cx, double cy, double size);
// Lucky marks: 0 the four-leaf clover, 1 the golden horseshoe.
void drawLucky(cairo_t* cr, int which, double cx, double cy, double size);

}  // namespace assetgen
