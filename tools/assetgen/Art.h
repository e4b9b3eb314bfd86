// The game's sprite sheets. Each builder draws every frame of one sheet.
#pragma once

#include "tools/assetgen/SpriteSheet.h"

#include <string>
#include <vector>

namespace assetgen {

// LED digit families: size and colour differ per family.
struct LedFamily {
    const char* name;
    int width, height;
    unsigned color;
};
const std::vector<LedFamily>& ledFamilies();
const LedFamily& ledFamily(const std::string& name);

// Task types that have an icon ("icon_task_" + type + ".png").
const std::vector<std::string>& taskIconTypes();

SpriteSheet buildLoadSheet();
SpriteSheet buildCoinSheet();
SpriteSheet buildEventSheet();
SpriteSheet buildNumberSheet();
SpriteSheet buildModeSheet();
SpriteSheet buildGuideSheet();

// Shared drawing used by several sheets.
// A glossy button with centred text; pressed faces are darker and sit one pixel lower.
Image textButton(int w, int h, Rgb base, const std::string& text, bool pressed, double fontSize = 0,
                 Rgb textColor = hex(0xffffff));
// A framed, rounded panel (dialogs, list rows).
Image framePanel(int w, int h, Rgb fill, Rgb rim, double radius = 10);
// Marquee bulbs along a rectangle's edge.
void marqueeBulbs(cairo_t* cr, double x, double y, double w, double h, double spacing, double radius,
                  bool alternate);
// A full 320 x 480 backdrop: a radial glow from `inner` centred at (160, cy), `rays` faint sunburst rays
// of `rayColor`, and a frame of marquee bulbs of the given radius.
Image sunburstBackdrop(double cy, double glowRadius, Rgb inner, Rgb outer, int rays, Rgb rayColor,
                       double bulbRadius);

}  // namespace assetgen
