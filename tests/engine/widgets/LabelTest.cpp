/*
 * Checks a label's measured size, its line wrapping and the texture it draws from. Sizes are
 * compared with values taken straight from SDL_ttf and the font cache, so they hold for whatever
 * font is loaded. The drawing tests record the renderer's calls: the label makes its texture when
 * first drawn, reuses it while nothing changes and replaces it after a new string. A renderer with
 * a content scale of 2 shows that texture pixels and design size are kept apart.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL_ttf.h>

#include "engine/resource/FontCache.h"
#include "engine/scene/Label.h"
#include "tests/engine/widgets/WidgetTestSupport.h"

using namespace engine;
using testing_support::Harness;

namespace {
const char* kLongChinese =
    "欢迎来到水果机的世界，在这里你可以押注八种水果，赢取金币和彩蛋，参加比赛并兑换实物奖品。";
const char* kShortChinese = "欢迎来到水果机";

// The height one line takes, which the label multiplies by its line count when its box has no
// fixed height.
int lineSkip(int size) {
    return TTF_FontLineSkip(FontCache::getInstance().font("Helvetica", size));
}
}  // namespace

TEST(Label, WrappedLongChineseTextGrowsInHeightAndAFittingOneStaysOneLine) {
    Harness h;
    const float single = static_cast<float>(lineSkip(14));
    ASSERT_GT(single, 0);

    // Width 200 with height 0 fixes the wrap width and lets the height follow the text.
    Label* wrapped = Label::create(kLongChinese, "Helvetica", 14, Size(200, 0), TextHAlign::Center);
    EXPECT_GT(wrapped->getLineCount(), 1u);
    EXPECT_EQ(wrapped->getContentSize().width, 200);
    EXPECT_EQ(wrapped->getContentSize().height, single * static_cast<float>(wrapped->getLineCount()));
    for (const std::string& line : wrapped->getLines()) {
        EXPECT_LE(measureText(FontCache::getInstance().font("Helvetica", 14), line), 200) << line;
    }

    Label* fitting = Label::create(kShortChinese, "Helvetica", 14, Size(200, 0), TextHAlign::Center);
    EXPECT_EQ(fitting->getLineCount(), 1u);
    // The width stays 200 although the text is narrower: a given box width is kept, not shrunk to
    // the line.
    EXPECT_EQ(fitting->getContentSize(), Size(200, single));
}

TEST(Label, ContentSizeComesFromRealMetricsOrTheBox) {
    Harness h;
    int w = 0, hgt = 0;
    TTF_SizeUTF8(FontCache::getInstance().font("Arial", 20), "Start 开始", &w, &hgt);
    Label* free = Label::create("Start 开始", "Arial", 20);
    // Without a box the width is that of the text, but the height is the font's line skip and not
    // the hgt that SDL_ttf reports for this string.
    EXPECT_EQ(free->getContentSize(), Size(static_cast<float>(w), static_cast<float>(lineSkip(20))));

    Label* boxed = Label::create("Start 开始", "Arial", 20, Size(150, 60));
    EXPECT_EQ(boxed->getContentSize(), Size(150, 60));

    // Changing the text or the size measures again.
    free->setString("Start");
    TTF_SizeUTF8(FontCache::getInstance().font("Arial", 20), "Start", &w, &hgt);
    EXPECT_EQ(free->getContentSize().width, static_cast<float>(w));
    free->setFontSize(10);
    EXPECT_EQ(free->getContentSize().height, static_cast<float>(lineSkip(10)));
    EXPECT_EQ(free->getAnchorPoint(), Vec2(0.5f, 0.5f));
}

TEST(Label, RasterisesLazilyOncePerChangeAndDrawsTintedOverItsBox) {
    Harness h;
    Label* label = Label::create("金币 100", "Helvetica", 16);
    label->setColor(Color3B{255, 255, 0});
    label->setPosition(160, 240);
    widget_tests::stage(h, label);
    // Counted before the first frame, when the label has not made its texture yet, so the limit of
    // one more at the end catches textures left behind by the change of text.
    const std::size_t texturesBefore = h.renderer().liveTextureCount();

    h.renderer().setRecording(true);
    h.frames(1);
    ASSERT_EQ(h.renderer().recordedCalls().size(), 1u);
    // A copy, because later frames are compared with the texture id of this one.
    const auto call = h.renderer().recordedCalls()[0];
    const Size size = label->getContentSize();
    EXPECT_EQ(call.src, Rect(0, 0, std::ceil(size.width), std::ceil(size.height)));
    // The anchor is the centre, so the lower left corner lies half the size below and left of
    // (160, 240). The yellow comes in as a tint on the draw call.
    EXPECT_EQ(call.dst.bl, Vec2(160 - size.width / 2, 240 - size.height / 2));
    EXPECT_EQ(call.tint, Color4B(255, 255, 0, 255));

    h.frames(2);
    EXPECT_EQ(h.renderer().recordedCalls()[0].texture, call.texture);  // not remade without a change
    label->setString("金币 200");
    h.frames(1);
    EXPECT_NE(h.renderer().recordedCalls()[0].texture, call.texture);
    EXPECT_FALSE(h.renderer().hasTexture(call.texture));  // the old texture is gone
    EXPECT_LE(h.renderer().liveTextureCount(), texturesBefore + 1);
}

TEST(Label, EmptyTextHasNoSizeAndDrawsNothing) {
    Harness h;
    Label* label = Label::create("", "Helvetica", 16);
    EXPECT_EQ(label->getContentSize(), Size(0, 0));
    widget_tests::stage(h, label);
    h.renderer().setRecording(true);
    h.frames(1);
    EXPECT_TRUE(h.renderer().recordedCalls().empty());
}

namespace {
// A renderer with two window pixels per design unit, as on a 640 x 960 screen; it keeps only sizes.
class DoubleScaleRenderer : public HeadlessRenderer {
public:
    float contentScale() const override { return 2.0f; }
    // Notes the requested size and count, then lets the base class make the texture so that the
    // label gets a usable id.
    TextureId createTexture(int width, int height, const std::uint8_t* rgba) override {
        lastWidth = width;
        lastHeight = height;
        ++created;
        return HeadlessRenderer::createTexture(width, height, rgba);
    }
    int lastWidth = 0, lastHeight = 0, created = 0;
};
}  // namespace

TEST(Label, RasterisesAtTheRendererScaleButKeepsItsDesignSize) {
    Harness h;
    DoubleScaleRenderer sharp;
    {
        RefPtr<Label> label = Label::create("Bet 押注", "Helvetica", 16, Size(120, 0));
        const Size size = label->getContentSize();
        sharp.setRecording(true);
        sharp.beginFrame();
        // Visited directly, since the harness draws its scene with its own renderer and not with
        // this one.
        label->visit(sharp, AffineTransform::identity());
        sharp.endFrame();
        // The box is 120 units wide, so the texture must be 240 pixels wide, while the quad drawn
        // below still measures 120 units.
        EXPECT_EQ(sharp.lastWidth, static_cast<int>(std::ceil(size.width * 2)));
        EXPECT_EQ(sharp.lastHeight, static_cast<int>(std::ceil(size.height * 2)));
        ASSERT_EQ(sharp.recordedCalls().size(), 1u);
        EXPECT_EQ(sharp.recordedCalls()[0].dst.tr - sharp.recordedCalls()[0].dst.bl,
                  Vec2(size.width, size.height));
        EXPECT_EQ(label->getContentSize(), size);
        sharp.beginFrame();
        label->visit(sharp, AffineTransform::identity());
        EXPECT_EQ(sharp.created, 1);  // same scale, no change: drawn from the same texture
    }
    // Leaving the block drops the RefPtr, but the autorelease pool may still hold the label.
    // Draining it here destroys the label while sharp, a local of this test, is still alive.
    AutoreleasePool::current().drain();  // the label's texture goes before its renderer
}
