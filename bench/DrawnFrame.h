// What the frame benchmarks share: the platform `kestrova --headless` draws on (SDL's offscreen driver and
// software renderer, through DesktopSession), and a look at the last frame, so a benchmark that claims to
// draw can show that pixels were drawn.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "engine/backend/sdl/DesktopSession.h"
#include "engine/backend/sdl/SdlPlatform.h"
#include "engine/runtime/Director.h"

namespace bench {

// The offscreen SDL platform of a headless game at this window size, installed on the Director; null
// when SDL cannot give one.
inline engine::SdlPlatform* installHeadlessPlatform(engine::Director& director, int width, int height) {
    engine::DesktopOptions options;
    options.headless = true;
    options.width = width;
    options.height = height;
    if (!engine::DesktopSession::installPlatform(director, options)) return nullptr;
    return dynamic_cast<engine::SdlPlatform*>(&director.getPlatform());
}

struct FrameLook {
    double drawnFraction = 0;  // pixels that are not the black the frame is cleared to
    std::size_t colours = 0;   // distinct colours on a 4-pixel grid
};

inline FrameLook lookAtLastFrame(engine::SdlPlatform& platform) {
    FrameLook look;
    const std::vector<std::uint8_t> rgba = platform.readFrame();
    if (rgba.empty()) return look;
    std::size_t drawn = 0;
    std::set<std::uint32_t> colours;
    const std::size_t pixels = rgba.size() / 4;
    const int width = static_cast<int>(platform.windowPixelSize().width);
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* p = &rgba[i * 4];
        drawn += (p[0] | p[1] | p[2]) != 0 ? 1 : 0;
        if (i % 4 == 0 && (i / width) % 4 == 0) colours.insert(p[0] << 16 | p[1] << 8 | p[2]);
    }
    look.drawnFraction = static_cast<double>(drawn) / static_cast<double>(pixels);
    look.colours = colours.size();
    return look;
}

}  // namespace bench
