// Whole scenes drawn by the Director through the offscreen SDL backend, read back from the PNG.
#include <gtest/gtest.h>

#include <vector>

#include "engine/backend/sdl/SdlPlatform.h"
#include "engine/resource/Texture2D.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "tests/engine/platform/PngPixels.h"
#include "tests/support/Harness.h"

using namespace engine;

namespace {

// A plain coloured rectangle: its content rect filled with the node's colour and opacity.
class SolidNode : public Node {
public:
    static SolidNode* create(Size size, Color3B color) {
        auto* node = createAutoreleased<SolidNode>();
        node->setContentSize(size);
        node->setColor(color);
        return node;
    }
    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override {
        const Color3B c = getDisplayedColor();
        // The node's own transform and those of its ancestors arrive through nodeToWorld, so the
        // rect stays in local space, starting at (0, 0). The displayed opacity becomes the alpha
        // of the fill.
        renderer.drawSolid(quadForRect(nodeToWorld, Rect(Vec2{}, getContentSize())),
                           Color4B(c, getDisplayedOpacity()));
    }
};

// Builds side * side opaque pixels of four bytes each, so a side of 40 passes 6400 bytes. The
// vector is freed on return, so the texture has to be made from it inside this function.
Texture2D* redTexture(Renderer& renderer, int side) {
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < side * side; ++i) rgba.insert(rgba.end(), {255, 0, 0, 255});
    return Texture2D::createWithPixels(renderer, side, side, rgba.data());
}

class SdlSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Nearest texel, so edges land on exact pixels.
        auto platform = SdlPlatform::create({640, 960, true, "test", false});
        // A fatal failure here leaves SetUp early and gtest then skips the test body, so no test
        // runs with a null sdl or scene.
        ASSERT_NE(platform, nullptr);
        // The raw pointer must be taken before the move below, which hands ownership to the
        // director and leaves the local pointer empty.
        sdl = platform.get();
        harness.director().setPlatform(std::move(platform));
        // Half the window size in both directions, so one design unit covers 2 x 2 pixels. The
        // pixel counts in the tests rest on this factor.
        harness.director().setDesignResolutionSize(320, 480);
        scene = Scene::create();
        harness.runScene(scene);
    }
    void TearDown() override { harness.director().reset(); }  // drops the SDL platform first
    // Runs one frame and reads back what it drew, so nodes have to be in the scene before the
    // call. Each call writes to the same path, shot.png.
    PngPixels shot() {
        harness.frames(1);
        const std::string path = harness.dataDir() + "shot.png";
        EXPECT_TRUE(sdl->saveScreenshot(path));
        return PngPixels(path);
    }
    // Design point to pixel of the 640 x 960 window.
    static std::pair<int, int> px(float x, float y) { return {int(x * 2), int((480 - y) * 2)}; }
    // Probes take design coordinates with y pointing up, while image rows count down from the top:
    // (100, 300) is looked up at pixel (200, 360).
    bool redAt(const PngPixels& png, float x, float y) {
        auto [u, v] = px(x, y);
        return png.isRed(u, v);
    }
    bool blackAt(const PngPixels& png, float x, float y) {
        auto [u, v] = px(x, y);
        return png.isBlack(u, v);
    }

    testing_support::Harness harness;
    SdlPlatform* sdl = nullptr;
    Scene* scene = nullptr;
};

}  // namespace

TEST_F(SdlSceneTest, RedSpriteTurned45DegreesShowsADiamondWhereExpected) {
    Sprite* sprite = Sprite::createWithTexture(redTexture(harness.director().getRenderer(), 40));
    ASSERT_NE(sprite, nullptr);
    sprite->setPosition(100, 300);  // anchor (0.5, 0.5): centred there
    sprite->setRotation(45);
    scene->addChild(sprite);
    const PngPixels png = shot();
    // The half diagonal of a 40-unit square is about 28.3, so points 26 units from the centre
    // along the axes are inside the diamond, though they would be outside the unturned square,
    // which reaches 20.
    for (auto [x, y] :
         std::vector<std::pair<float, float>>{{100, 300}, {126, 300}, {74, 300}, {100, 326}, {100, 274}})
        EXPECT_TRUE(redAt(png, x, y)) << x << "," << y;
    // The first four points would be red without the rotation: 18 units off on both axes is inside
    // the unturned square, but 18 + 18 = 36 exceeds 28.3. The fifth, 31 units to the right, lies
    // just past the tip.
    for (auto [x, y] :
         std::vector<std::pair<float, float>>{{118, 318}, {82, 282}, {118, 282}, {82, 318}, {131, 300}})
        EXPECT_TRUE(blackAt(png, x, y)) << x << "," << y;
    // Rotation keeps the area, so 6400 red pixels are expected; the slanted edges get a tolerance
    // of 128.
    EXPECT_NEAR(png.countRed(), 80 * 80, 80 * 80 / 50);
}

TEST_F(SdlSceneTest, ScaledSpriteAndItsChildKeepTheirPlaces) {
    Sprite* sprite = Sprite::createWithTexture(redTexture(harness.director().getRenderer(), 20));
    sprite->setAnchorPoint({0, 0});
    sprite->setPosition(200, 40);
    sprite->setScaleX(3);
    sprite->setScaleY(2);  // 60 x 40 from (200, 40)
    scene->addChild(sprite);
    const PngPixels png = shot();
    // The first two probes sit one unit inside opposite corners of the sprite, and the black ones
    // two or more units beyond its right, top and left edges.
    EXPECT_TRUE(redAt(png, 201, 41));
    EXPECT_TRUE(redAt(png, 259, 79));
    EXPECT_TRUE(blackAt(png, 262, 60));
    EXPECT_TRUE(blackAt(png, 230, 82));
    EXPECT_TRUE(blackAt(png, 198, 60));
    EXPECT_EQ(png.countRed(), 120 * 80);
}

TEST_F(SdlSceneTest, ClippedNodeDrawsNothingOutsideItsClip) {
    SolidNode* window = SolidNode::create({100, 100}, Color3B::WHITE);  // white: children keep their colour
    window->setPosition(50, 50);
    window->setClipsToBounds(true);
    SolidNode* big = SolidNode::create({300, 300}, Color3B::RED);
    // In the window's space it spans -100 to 200 on both axes, so it covers the whole 0 to 100
    // clip and hides the window's white fill.
    big->setPosition(-100, -100);  // spills out of the window on every side
    window->addChild(big);
    SolidNode* outside = SolidNode::create({20, 20}, Color3B::GREEN);
    outside->setPosition(200, 200);  // in the window's space: beyond its clip
    window->addChild(outside);
    scene->addChild(window);
    const PngPixels png = shot();
    EXPECT_EQ(png.countRed(), 200 * 200);  // exactly the 100 x 100 design clip
    EXPECT_TRUE(redAt(png, 51, 51));
    EXPECT_TRUE(redAt(png, 149, 149));
    for (auto [x, y] :
         std::vector<std::pair<float, float>>{{48, 100}, {152, 100}, {100, 48}, {100, 152}, {260, 260}})
        EXPECT_TRUE(blackAt(png, x, y)) << x << "," << y;
    // The green node would land at 250 to 270 on screen. White also has a high green value, so a
    // zero count shows as well that no part of the window's own fill is visible.
    EXPECT_EQ(png.countWhere([](PngPixels::Pixel p) { return p.g > 200; }), 0);
}

TEST_F(SdlSceneTest, OpacityAndZOrderShowInThePixels) {
    SolidNode* back = SolidNode::create({100, 100}, Color3B::RED);
    back->setPosition(100, 100);
    SolidNode* front = SolidNode::create({50, 50}, Color3B::BLUE);
    front->setPosition(100, 100);
    front->setOpacity(128);
    // Added in the reverse of the drawing order: if insertion order decided, the opaque red node
    // would cover the blue one.
    scene->addChild(front, 2);
    scene->addChild(back, 1);
    const PngPixels png = shot();
    auto [x, y] = px(110, 110);
    const PngPixels::Pixel mixed = png.at(x, y);
    // Opacity 128 of 255 is about 0.502, which leaves 255 * 0.498 = 127 of the red and adds 128 of
    // blue. The tolerance of 3 absorbs rounding in the blend.
    EXPECT_NEAR(mixed.r, 127, 3);  // half blue over red
    EXPECT_NEAR(mixed.b, 128, 3);
    EXPECT_TRUE(redAt(png, 190, 190));
}

TEST_F(SdlSceneTest, LabelIsRasterisedAtWindowScale) {
    Label* label = Label::create("Kestrova", "Helvetica", 20);
    ASSERT_NE(label, nullptr);
    label->setPosition(160, 240);
    scene->addChild(label);
    const PngPixels png = shot();
    const Size size = label->getContentSize();
    // White text inside the label's box (in pixels: twice the design size), nothing far outside it.
    int inside = 0, outside = 0;
    for (int v = 0; v < png.height(); ++v)
        for (int u = 0; u < png.width(); ++u) {
            const PngPixels::Pixel p = png.at(u, v);
            if (p.r < 128) continue;
            // Inverse of px: halves the pixel position and flips y back to design space, where the
            // label is centred at (160, 240). The extra unit in the test below allows for edge
            // pixels.
            const float x = u / 2.0f, y = 480 - v / 2.0f;
            const bool in =
                std::abs(x - 160) <= size.width / 2 + 1 && std::abs(y - 240) <= size.height / 2 + 1;
            (in ? inside : outside)++;
        }
    EXPECT_GT(inside, 200);
    EXPECT_EQ(outside, 0);
}
