// The SDL backend on SDL's offscreen driver: what lands in the PNG, how input becomes engine events.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/backend/sdl/SdlPlatform.h"
#include "engine/base/Log.h"
#include "tests/engine/platform/PngPixels.h"
#include "tests/support/TempDir.h"

using engine::Color4B;
using engine::Quad;
using engine::Rect;
using engine::SdlPlatform;
using engine::Vec2;

namespace {

// Exercises drawing and input on a 640 x 960 offscreen window holding a 320 x 480 design. Drawing
// tests pass a callback to the fixture, which runs it inside one frame, saves a PNG and returns
// its pixels. Expected positions follow from two pixels per unit and a flipped y: pixel y = (480 -
// design y) * 2. Quads list their corners as bottom left, bottom right, top left, top right. Input
// tests go the other way, queueing SDL events and polling them into a recorder.
Quad square(float x, float y, float side) {
    return {{x, y}, {x + side, y}, {x, y + side}, {x + side, y + side}};
}

// The square of this side centred on c, turned `degrees` clockwise.
Quad turnedSquare(Vec2 c, float side, float degrees) {
    // With y up, a positive angle turns counter-clockwise, so the sign is flipped to turn
    // clockwise.
    const float r = -degrees * static_cast<float>(M_PI) / 180;
    auto at = [&](float dx, float dy) {
        return Vec2{c.x + dx * std::cos(r) - dy * std::sin(r), c.y + dx * std::sin(r) + dy * std::cos(r)};
    };
    const float h = side / 2;
    // Same corner order as square. For side 40 and 45 degrees the lower left corner (-20, -20)
    // ends up at about (-28.3, 0), the left tip of the diamond.
    return {at(-h, -h), at(h, -h), at(-h, h), at(h, h)};
}

class SdlOffscreenTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use platform
    // without checking it again.
    void SetUp() override {
        platform = SdlPlatform::create({640, 960, true, "test"});
        ASSERT_NE(platform, nullptr);
        platform->setDesignSize({320, 480});
    }
    // Draws one frame with `draw`, saves it and reads it back.
    PngPixels frame(const std::function<void(engine::Renderer&)>& draw) {
        platform->beginFrame();
        draw(platform->renderer());
        platform->endFrame();
        // Each call overwrites the same file. Earlier results stay valid because PngPixels has
        // copied its pixels by the time it returns.
        const std::string path = dir.path() + "frame.png";
        // ASSERT_TRUE would not compile here, as it needs a function that returns void. After a
        // failed save the read below still runs.
        EXPECT_TRUE(platform->saveScreenshot(path));
        return PngPixels(path);
    }
    testing_support::TempDir dir;
    std::unique_ptr<SdlPlatform> platform;
};

const Color4B kRed{255, 0, 0, 255};

}  // namespace

TEST_F(SdlOffscreenTest, DesignIsStretchedToTheWindowWithYUp) {
    EXPECT_EQ(platform->windowPixelSize(), engine::Size(640, 960));
    EXPECT_FLOAT_EQ(platform->renderer().contentScale(), 2.0f);
    const PngPixels png = frame([](engine::Renderer& r) { r.drawSolid(square(100, 100, 40), kRed); });
    ASSERT_EQ(png.width(), 640);
    ASSERT_EQ(png.height(), 960);
    // Design (100..140, 100..140) is pixels x 200..280, y 960-280..960-200.
    EXPECT_TRUE(png.isRed(240, 720));
    // This point and the next lie two pixels inside opposite corners, while the black points below
    // lie about four pixels beyond each edge.
    EXPECT_TRUE(png.isRed(202, 758));
    EXPECT_TRUE(png.isRed(278, 682));
    EXPECT_TRUE(png.isBlack(196, 720));
    EXPECT_TRUE(png.isBlack(284, 720));
    EXPECT_TRUE(png.isBlack(240, 676));
    EXPECT_TRUE(png.isBlack(240, 764));
    EXPECT_TRUE(png.isBlack(240, 240));  // the same square mirrored top/bottom stays empty
    // The exact total catches stray or missing pixels that the single points do not touch.
    EXPECT_EQ(png.countRed(), 80 * 80);
}

TEST_F(SdlOffscreenTest, TurnedSquareBecomesADiamond) {
    const PngPixels png = frame([](engine::Renderer& r) {
        r.drawSolid(turnedSquare({160, 240}, 40, 45), kRed);
    });
    const auto px = [](float x, float y) { return std::pair<int, int>(int(x * 2), int((480 - y) * 2)); };
    // Half-diagonal 28.3: the tips along the axes are red, the unturned square's corners are not.
    for (auto [x, y] :
         {px(160 + 26, 240), px(160 - 26, 240), px(160, 240 + 26), px(160, 240 - 26), px(160, 240)})
        EXPECT_TRUE(png.isRed(x, y)) << x << "," << y;
    for (auto [x, y] :
         {px(160 + 18, 240 + 18), px(160 - 18, 240 - 18), px(160 + 18, 240 - 18), px(160 + 31, 240)})
        EXPECT_TRUE(png.isBlack(x, y)) << x << "," << y;
    EXPECT_NEAR(png.countRed(), 80 * 80, 80 * 80 / 50);  // area is kept by a turn
}

TEST_F(SdlOffscreenTest, NestedClipsIntersectAndNothingLeaksOutside) {
    const PngPixels png = frame([](engine::Renderer& r) {
        r.pushClip(Rect(0, 0, 200, 200));
        r.pushClip(Rect(150, 150, 200, 200));
        r.drawSolid(square(0, 0, 480), kRed);  // covers the whole design
        r.popClip();
        r.popClip();
    });
    // Only design (150..200, 150..200) = pixels x 300..400, y 560..660.
    EXPECT_EQ(png.countRed(), 100 * 100);
    EXPECT_TRUE(png.isRed(350, 610));
    EXPECT_TRUE(png.isBlack(290, 610));
    EXPECT_TRUE(png.isBlack(350, 670));
}

TEST_F(SdlOffscreenTest, ClipsThatDoNotOverlapDrawNothingAndPopRestoresTheOuterClip) {
    const PngPixels png = frame([](engine::Renderer& r) {
        r.pushClip(Rect(0, 0, 50, 50));
        r.pushClip(Rect(100, 100, 50, 50));
        // The two clips share no area. Such an empty result has to block the drawing, not count as
        // having no clip.
        r.drawSolid(square(0, 0, 480), kRed);
        r.popClip();
        r.drawSolid(square(0, 0, 480), kRed);  // back inside the first clip only
        r.popClip();
    });
    // This is the outer clip alone, 50 units or 100 pixels a side. Any leak from the first draw
    // would raise the count.
    EXPECT_EQ(png.countRed(), 100 * 100);
    // Design 0..50 covers pixel rows 860 to 959, so this point is in the topmost row of the clip.
    EXPECT_TRUE(png.isRed(50, 860));
}

// How a two-colour image (red half first, green half second) comes out for each way of placing it.
struct Placement {
    const char* name;
    bool storedTurned;  // the sheet holds the image turned a quarter clockwise
    // The corners say where the image's own bottom left, bottom right, top left and top right go,
    // so their order alone expresses a mirror or a turn.
    Quad quad;          // in design units, inside (100..180, 100..180)
    // Design points that must show the red half and the green half.
    Vec2 red, green;
};

void PrintTo(const Placement& p, std::ostream* os) {
    *os << p.name;
}

// The fixture already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in that base a second time.
class TexturePlacementTest : public SdlOffscreenTest, public ::testing::WithParamInterface<Placement> {};

TEST_P(TexturePlacementTest, ImageLandsTheRightWayRound) {
    const Placement& c = GetParam();
    // 32 x 16: red left half, green right half. The same image stored turned clockwise is 16 x 32: red
    // top half, green bottom half.
    const int w = c.storedTurned ? 16 : 32, h = c.storedTurned ? 32 : 16;
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool first = c.storedTurned ? y < h / 2 : x < w / 2;
            pixels.insert(pixels.end(),
                          {std::uint8_t(first ? 255 : 0), std::uint8_t(first ? 0 : 255), 0, 255});
        }
    engine::Renderer& r = platform->renderer();
    const engine::TextureId id = r.createTexture(w, h, pixels.data());
    ASSERT_NE(id, 0u);
    const Rect region(0, 0, static_cast<float>(w), static_cast<float>(h));
    const PngPixels png = frame([&](engine::Renderer& renderer) {
        renderer.drawTexture(id, region, c.storedTurned, c.quad, Color4B{255, 255, 255, 255});
    });
    const auto px = [](Vec2 d) { return std::pair<int, int>(int(d.x * 2), int((480 - d.y) * 2)); };
    const auto [rx, ry] = px(c.red);
    const auto [gx, gy] = px(c.green);
    EXPECT_TRUE(png.isRed(rx, ry));
    EXPECT_EQ(png.at(gx, gy).g, 255);
    EXPECT_EQ(png.at(gx, gy).r, 0);
    r.destroyTexture(id);
}

INSTANTIATE_TEST_SUITE_P(
    Orientations, TexturePlacementTest,
    ::testing::Values(
        Placement{"Upright", false, {{100, 120}, {180, 120}, {100, 160}, {180, 160}}, {110, 140}, {170, 140}},
        Placement{
            "Mirrored", false, {{180, 120}, {100, 120}, {180, 160}, {100, 160}}, {170, 140}, {110, 140}},
        Placement{
            "UpsideDown", false, {{180, 160}, {100, 160}, {180, 120}, {100, 120}}, {170, 140}, {110, 140}},
        // Turned a quarter clockwise on screen: the image's left (red) is now on top.
        Placement{"TurnedClockwise",
                  false,
                  {{120, 180}, {120, 100}, {160, 180}, {160, 100}},
                  {140, 170},
                  {140, 110}},
        Placement{
            "StoredTurned", true, {{100, 120}, {180, 120}, {100, 160}, {180, 160}}, {110, 140}, {170, 140}},
        Placement{"StoredTurnedAndTurnedBack",
                  true,
                  {{120, 180}, {120, 100}, {160, 180}, {160, 100}},
                  {140, 170},
                  {140, 110}},
        Placement{"StoredTurnedAndTilted",
                  true,
                  {{100, 100}, {160, 130}, {90, 120}, {150, 150}},
                  {110, 115},
                  {145, 135}},
        Placement{"Tilted", false, {{100, 100}, {160, 130}, {90, 120}, {150, 150}}, {110, 115}, {145, 135}},
        Placement{"MirroredAndTilted",
                  false,
                  {{160, 130}, {100, 100}, {150, 150}, {90, 120}},
                  {145, 135},
                  {110, 115}},
        Placement{"StoredTurnedMirroredAndTilted",
                  true,
                  {{160, 130}, {100, 100}, {150, 150}, {90, 120}},
                  {145, 135},
                  {110, 115}},
        // Sheared (a parallelogram): drawn as triangles.
        Placement{
            "Sheared", false, {{100, 120}, {160, 120}, {120, 160}, {180, 160}}, {115, 130}, {160, 150}}),
    [](const ::testing::TestParamInfo<Placement>& param) { return std::string(param.param.name); });

TEST_F(SdlOffscreenTest, TintMultipliesColourAndAlpha) {
    const std::uint8_t white[] = {255, 255, 255, 255};
    engine::Renderer& r = platform->renderer();
    const engine::TextureId id = r.createTexture(1, 1, white);
    EXPECT_EQ(r.createTexture(0, 4, white), 0u);  // refused, logged
    const PngPixels png = frame([&](engine::Renderer& renderer) {
        renderer.drawTexture(id, Rect(0, 0, 1, 1), false, square(0, 0, 40), Color4B{255, 0, 0, 255});
        renderer.drawTexture(id, Rect(0, 0, 1, 1), false, square(50, 0, 40), Color4B{0, 0, 255, 128});
        renderer.drawSolid(square(100, 0, 40), Color4B{0, 255, 0, 64});
        // Turned a little: the same tint through the turned-copy path.
        const Quad turned = turnedSquare({170, 20}, 30, 10);
        renderer.drawTexture(id, Rect(0, 0, 1, 1), false, turned, Color4B{0, 0, 255, 128});
    });
    const int y = 960 - 40;
    EXPECT_TRUE(png.isRed(40, y));
    EXPECT_NEAR(png.at(140, y).b, 128, 2);
    EXPECT_EQ(png.at(140, y).r, 0);
    EXPECT_NEAR(png.at(240, y).g, 64, 2);
    EXPECT_NEAR(png.at(340, y).b, 128, 2);
    EXPECT_EQ(png.at(340, y).r, 0);
    // The untinted texture is left as it was.
    const PngPixels again = frame([&](engine::Renderer& renderer) {
        renderer.drawTexture(id, Rect(0, 0, 1, 1), false, turnedSquare({170, 20}, 30, 10),
                             Color4B{255, 255, 255, 255});
    });
    EXPECT_EQ(again.at(340, y).r, 255);
    r.destroyTexture(id);
    r.destroyTexture(id);  // twice is harmless
}

namespace {

// A 24 x 8 sheet of three 8 x 8 frames touching each other: red, a soft green disc on transparent, blue.
std::vector<std::uint8_t> threeFrameSheet() {
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 24; ++x) {
            const int cell = x / 8;
            const float dx = static_cast<float>(x % 8) - 3.5f, dy = static_cast<float>(y) - 3.5f;
            const std::uint8_t discAlpha = dx * dx + dy * dy < 9 ? 255 : dx * dx + dy * dy < 14 ? 128 : 0;
            if (cell == 0)
                rgba.insert(rgba.end(), {255, 0, 0, 255});
            else if (cell == 1)
                rgba.insert(rgba.end(), {0, 200, 0, discAlpha});
            else
                rgba.insert(rgba.end(), {0, 0, 255, 255});
        }
    return rgba;
}

}  // namespace

// A region drawn again at one size is copied from its kept scaled copy: over a striped background,
// tinted, half transparent, at a fraction of a pixel, and a sheet frame between two opaque neighbours,
// it looks as when stretched at every draw, and none of its neighbours' colour comes in. A clip cuts
// the kept copy (SDL's own clipped stretch refits the visible part instead, a pixel or two off).
TEST_F(SdlOffscreenTest, KeptScaledRegionsLookAsStretchedAtEveryDraw) {
    engine::SdlRenderer& r = platform->sdlRenderer();
    const std::vector<std::uint8_t> sheet = threeFrameSheet();
    const engine::TextureId id = r.createTexture(24, 8, sheet.data());
    ASSERT_NE(id, 0u);
    const auto scene = [&](engine::Renderer& renderer) {
        for (int i = 0; i < 8; ++i)
            renderer.drawSolid(square(40.0f * i, 0, 40), Color4B{std::uint8_t(30 * i), 90, 160, 255});
        const Rect disc(8, 0, 8, 8);
        renderer.drawTexture(id, disc, false, square(10, 10, 30), Color4B{255, 255, 255, 255});
        renderer.drawTexture(id, disc, false, square(50, 10, 30), Color4B{255, 128, 64, 255});
        renderer.drawTexture(id, disc, false, square(90, 10, 30), Color4B{255, 255, 255, 100});
        renderer.drawTexture(id, Rect(0, 0, 8, 8), false, square(130, 10, 30), Color4B{255, 255, 255, 255});
        renderer.drawTexture(id, disc, false, square(210.5f, 10.25f, 30), Color4B{255, 255, 255, 255});
    };
    r.setKeepScaledRegions(false);
    const PngPixels stretched = frame(scene);
    r.setKeepScaledRegions(true);
    frame(scene);
    const PngPixels kept = frame(scene);
    EXPECT_GE(r.scaledRegionCount(), 2u) << "the disc at 60 x 60 pixels and the red square";
    EXPECT_EQ(r.oneToOneCopies(), r.drawCalls() - 8) << "every region but the solid fills";
    int off = 0;
    for (int y = 0; y < 960; ++y)
        for (int x = 0; x < 640; ++x) {
            const PngPixels::Pixel a = kept.at(x, y), b = stretched.at(x, y);
            off += std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}) > 4 ? 1 : 0;
        }
    EXPECT_EQ(off, 0);
    // The disc's frame lies between red and blue frames: its transparent corners show the background.
    const int y = 960 - 2 * 10 - 2;
    for (int x : {22, 102, 422}) {
        EXPECT_LT(kept.at(x, y).r, 200) << x;
        EXPECT_EQ(kept.at(x, y).b, 160) << x;
    }
    EXPECT_TRUE(kept.isBlack(0, 0)) << "nothing drawn outside the scene";

    const PngPixels clipped = frame([&](engine::Renderer& renderer) {
        renderer.pushClip(Rect(15, 15, 20, 20));
        renderer.drawTexture(id, Rect(8, 0, 8, 8), false, square(10, 10, 30), Color4B{255, 255, 255, 255});
        renderer.popClip();
    });
    int inside = 0, wrong = 0;
    for (int py = 960 - 2 * 40; py < 960 - 2 * 10; ++py)
        for (int px = 20; px < 80; ++px) {
            const bool in = px >= 30 && px < 70 && py >= 960 - 70 && py < 960 - 30;
            const PngPixels::Pixel a = clipped.at(px, py), b = kept.at(px, py);
            if (!in)
                wrong += clipped.isBlack(px, py) ? 0 : 1;
            else if (b.r == 0 && b.g == 200 && b.b == 0 && ++inside)
                wrong += a.g == 200 && a.r == 0 ? 0 : 1;
        }
    EXPECT_GT(inside, 400);
    EXPECT_EQ(wrong, 0);
    r.destroyTexture(id);
    EXPECT_EQ(r.scaledRegionCount(), 0u) << "a texture's kept regions go with it";
    EXPECT_EQ(r.scaledRegionBytes(), 0u);
}

// Text is rasterised at the window's scale, a pixel wider or taller than its measured box at most: it is
// copied 1:1, so a one-pixel checkerboard (the finest detail a glyph has) comes out exactly.
TEST_F(SdlOffscreenTest, TextureMadeAtTheWindowScaleIsCopiedPixelForPixel) {
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 61; ++x) {
            const std::uint8_t v = (x + y) % 2 ? 255 : 0;
            pixels.insert(pixels.end(), {v, v, v, 255});
        }
    engine::Renderer& r = platform->renderer();
    const engine::TextureId id = r.createTexture(61, 21, pixels.data());
    // A box of 30.4 x 10.3 design units is 60.8 x 20.6 pixels.
    const Quad box{{100.25f, 100.5f}, {130.65f, 100.5f}, {100.25f, 110.8f}, {130.65f, 110.8f}};
    const PngPixels png = frame([&](engine::Renderer& renderer) {
        renderer.drawTexture(id, Rect(0, 0, 61, 21), false, box, Color4B{255, 255, 255, 255});
    });
    const int left = 200, top = 738;  // the box's top left, cut to whole pixels
    int wrong = 0;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 61; ++x) wrong += png.at(left + x, top + y).r == ((x + y) % 2 ? 255 : 0) ? 0 : 1;
    EXPECT_EQ(wrong, 0);
    r.destroyTexture(id);
}

// Kept regions stay within their budget: the least recently drawn go first.
TEST_F(SdlOffscreenTest, KeptScaledRegionsStayWithinTheirBudget) {
    engine::SdlRenderer& r = platform->sdlRenderer();
    const std::vector<std::uint8_t> sheet = threeFrameSheet();
    const engine::TextureId id = r.createTexture(24, 8, sheet.data());
    r.setScaledRegionBudget(200 * 1024);
    // Ten sizes of the red square, each drawn in two frames in a row, then the first size again.
    for (int size = 0; size < 10; ++size)
        for (int twice = 0; twice < 2; ++twice)
            frame([&](engine::Renderer& renderer) {
                renderer.drawTexture(id, Rect(0, 0, 8, 8), false, square(0, 0, 40.0f + 4 * size),
                                     Color4B{255, 255, 255, 255});
            });
    frame([](engine::Renderer&) {});
    EXPECT_LE(r.scaledRegionBytes(), 200u * 1024);
    EXPECT_GT(r.scaledRegionCount(), 0u);
    EXPECT_LT(r.scaledRegionCount(), 10u) << "the oldest sizes went";
    r.destroyTexture(id);
}

namespace {

// All kinds of event go into one list as text, so a single comparison checks their order as well
// as their content.
struct RecordedEvents : engine::PlatformEvents {
    std::vector<std::string> seen;
    void onTouchBegan(Vec2 p) override { seen.push_back("began " + xy(p)); }
    void onTouchMoved(Vec2 p) override { seen.push_back("moved " + xy(p)); }
    void onTouchEnded(Vec2 p) override { seen.push_back("ended " + xy(p)); }
    void onBackKey() override { seen.push_back("back"); }
    void onQuitRequested() override { seen.push_back("quit"); }
    void onEnterBackground() override { seen.push_back("background"); }
    void onEnterForeground() override { seen.push_back("foreground"); }
    static std::string xy(Vec2 p) {
        // Rounded to the nearest whole number, so a float error such as 239.9999 still reads as
        // 240.
        return std::to_string(static_cast<int>(std::lround(p.x))) + "," +
               std::to_string(static_cast<int>(std::lround(p.y)));
    }
};

void pushMouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    // SDL_Event is a union in which motion and button events are laid out differently, so only the
    // member that matches the type is filled in. The motion event carries no button state; a drag
    // can be told only by the button press queued before it.
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
    }
    SDL_PushEvent(&e);
}

void pushKey(SDL_Keycode key, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.repeat = repeat ? 1 : 0;
    SDL_PushEvent(&e);
}

void pushWindow(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    SDL_PushEvent(&e);
}

}  // namespace

TEST_F(SdlOffscreenTest, InputBecomesEngineEventsInDesignUnits) {
    RecordedEvents events;
    platform->pollEvents(events);  // whatever SDL queued at start-up
    events.seen.clear();

    pushMouse(SDL_MOUSEMOTION, 10, 10);  // no button held: not a touch
    pushMouse(SDL_MOUSEBUTTONDOWN, 320, 480);
    pushMouse(SDL_MOUSEMOTION, 400, 960);
    pushMouse(SDL_MOUSEBUTTONUP, 0, 0);
    pushKey(SDLK_ESCAPE);
    pushKey(SDLK_BACKSPACE);
    pushKey(SDLK_AC_BACK);
    pushKey(SDLK_ESCAPE, true);  // auto-repeat is not another press
    pushKey(SDLK_a);
    pushWindow(SDL_WINDOWEVENT_MINIMIZED);
    pushWindow(SDL_WINDOWEVENT_MINIMIZED);
    pushWindow(SDL_WINDOWEVENT_RESTORED);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    platform->pollEvents(events);

    EXPECT_EQ(events.seen, (std::vector<std::string>{"began 160,240", "moved 200,0", "ended 0,480", "back",
                                                     "back", "back", "background", "foreground", "quit"}));
}

TEST_F(SdlOffscreenTest, MessageBoxShowsABannerForAFewSeconds) {
    engine::MessageBox::show("member missing function:onEnter line:12", "Assert error");
    EXPECT_EQ(platform->bannerFramesLeft(), SdlPlatform::kBannerFrames);
    EXPECT_EQ(platform->bannerText(), "Assert error: member missing function:onEnter line:12");
    const PngPixels shown = frame([](engine::Renderer&) {});
    EXPECT_GT(shown.countWhere([](PngPixels::Pixel p) { return p.r > 100 && p.g < 40 && p.b < 40; }),
              640 * 20);
    EXPECT_GT(shown.countWhere([](PngPixels::Pixel p) { return p.r > 200 && p.g > 200 && p.b > 200; }), 50);

    for (int i = 1; i < SdlPlatform::kBannerFrames; ++i) {
        platform->beginFrame();
        platform->endFrame();
    }
    EXPECT_EQ(platform->bannerFramesLeft(), 0);
    const PngPixels gone = frame([](engine::Renderer&) {});
    EXPECT_EQ(gone.countWhere([](PngPixels::Pixel p) { return p.r + p.g + p.b > 0; }), 0);
}

TEST(SdlPlatformScreenshot, UnwritablePathIsRefused) {
    auto platform = SdlPlatform::create({64, 96, true, "test"});
    ASSERT_NE(platform, nullptr);
    // A finished frame exists before the save, so the refusal comes from the missing directory and
    // not from having nothing to save.
    platform->beginFrame();
    platform->endFrame();
    EXPECT_FALSE(platform->saveScreenshot("/nonexistent-dir/shot.png"));
}
