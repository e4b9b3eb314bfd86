// Clip rectangles on the SDL backend at window sizes other than 2:3: an image larger than the clip, drawn
// the way a label is (a texture rasterised at the content scale, stretched per axis), changes pixels only
// inside the clip's window rectangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/backend/sdl/SdlPlatform.h"
#include "tests/engine/platform/PngPixels.h"
#include "tests/support/TempDir.h"

using engine::Color4B;
using engine::Quad;
using engine::Rect;
using engine::SdlPlatform;

namespace {

struct ClipCase {
    const char* name;
    int windowWidth, windowHeight;
    bool smooth;
    Rect quad;  // design units; always reaches beyond the clip
    // The clip (design 62,459 size 196x18, the ticker's strip) in window pixels, written out from the
    // scale: x by width/320, y flipped and by height/480, each edge rounded.
    int x0, y0, x1, y1;
};

void PrintTo(const ClipCase& c, std::ostream* os) {
    *os << c.name;
}

const Rect kClip(62, 459, 196, 18);

class SdlClipTest : public ::testing::TestWithParam<ClipCase> {
protected:
    testing_support::TempDir dir;
};

TEST_P(SdlClipTest, ImageLargerThanTheClipChangesOnlyPixelsInsideIt) {
    const ClipCase& c = GetParam();
    auto platform = SdlPlatform::create({c.windowWidth, c.windowHeight, true, "test", c.smooth});
    ASSERT_NE(platform, nullptr);
    platform->setDesignSize({320, 480});
    engine::Renderer& r = platform->renderer();
    // Rasterised at the content scale, as a label is: stretched on one axis whenever the window is not 2:3.
    const float scale = r.contentScale();
    const int w = static_cast<int>(c.quad.size.width * scale),
              h = static_cast<int>(c.quad.size.height * scale);
    const std::vector<std::uint8_t> red = [&] {
        std::vector<std::uint8_t> v;
        for (int i = 0; i < w * h; ++i) v.insert(v.end(), {255, 0, 0, 255});
        return v;
    }();
    const engine::TextureId id = r.createTexture(w, h, red.data());
    ASSERT_NE(id, 0u);
    const float qx0 = c.quad.getMinX(), qx1 = c.quad.getMaxX(), qy0 = c.quad.getMinY(),
                qy1 = c.quad.getMaxY();
    const Quad quad{{qx0, qy0}, {qx1, qy0}, {qx0, qy1}, {qx1, qy1}};

    platform->beginFrame();
    r.pushClip(kClip);
    r.drawTexture(id, Rect(0, 0, static_cast<float>(w), static_cast<float>(h)), false, quad,
                  {255, 255, 255, 255});
    r.popClip();
    platform->endFrame();
    const std::string path = dir.path() + "clip.png";
    ASSERT_TRUE(platform->saveScreenshot(path));
    r.destroyTexture(id);
    const PngPixels png(path);
    ASSERT_EQ(png.width(), c.windowWidth);
    ASSERT_EQ(png.height(), c.windowHeight);

    // Where the image overlaps the clip, one pixel in from each edge (the image's own edges may be filtered).
    const float sx = c.windowWidth / 320.0f, sy = c.windowHeight / 480.0f;
    const int cover0x = std::max(c.x0, static_cast<int>(qx0 * sx)) + 1;
    const int cover1x = std::min(c.x1, static_cast<int>(qx1 * sx)) - 1;
    const int cover0y = std::max(c.y0, static_cast<int>((480 - qy1) * sy)) + 1;
    const int cover1y = std::min(c.y1, static_cast<int>((480 - qy0) * sy)) - 1;
    ASSERT_LT(cover0x, cover1x);
    ASSERT_LT(cover0y, cover1y);
    int outside = 0, notRed = 0;
    std::string firstOutside, firstNotRed;
    for (int y = 0; y < png.height(); ++y)
        for (int x = 0; x < png.width(); ++x) {
            const auto at = [&] { return std::to_string(x) + "," + std::to_string(y); };
            const bool inClip = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
            const bool covered = x >= cover0x && x < cover1x && y >= cover0y && y < cover1y;
            if (!inClip && !png.isBlack(x, y) && outside++ == 0) firstOutside = at();
            if (covered && !png.isRed(x, y) && notRed++ == 0) firstNotRed = at();
        }
    EXPECT_EQ(outside, 0) << "first changed pixel outside the clip at " << firstOutside;
    EXPECT_EQ(notRed, 0) << "first unchanged pixel inside the clip at " << firstNotRed;
}

// Quads: the label sliding up into the strip from below (its first frames), half in, covering it, and
// leaving at the top; a wide one runs past both sides.
INSTANTIATE_TEST_SUITE_P(
    WindowSizes, SdlClipTest,
    ::testing::Values(
        ClipCase{"TallWindowSlidingIn", 720, 1280, true, Rect(62, 443, 300, 18), 140, 8, 581, 56},
        ClipCase{"TallWindowHalfIn", 720, 1280, true, Rect(62, 450, 300, 18), 140, 8, 581, 56},
        ClipCase{"TallWindowCovering", 720, 1280, true, Rect(40, 440, 300, 60), 140, 8, 581, 56},
        ClipCase{"TallWindowLeaving", 720, 1280, true, Rect(62, 470, 300, 18), 140, 8, 581, 56},
        ClipCase{"TallWindowNearest", 720, 1280, false, Rect(62, 443, 300, 18), 140, 8, 581, 56},
        ClipCase{"TwoByThreeSlidingIn", 640, 960, true, Rect(62, 443, 300, 18), 124, 6, 516, 42},
        ClipCase{"TwoByThreeCovering", 640, 960, true, Rect(40, 440, 300, 60), 124, 6, 516, 42},
        ClipCase{"SmallTwoByThreeSlidingIn", 480, 720, true, Rect(62, 443, 300, 18), 93, 5, 387, 32},
        ClipCase{"WideWindowSlidingIn", 800, 960, true, Rect(62, 443, 300, 18), 155, 6, 645, 42}),
    [](const ::testing::TestParamInfo<ClipCase>& param) { return std::string(param.param.name); });

}  // namespace
