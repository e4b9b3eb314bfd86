/*
 * Runs the frame cache, the texture cache and Sprite against a small sheet that installSheet
 * writes into the harness's data directory. The path under test goes from plist and PNG to cached
 * frames, from a frame name to a Sprite, and from there to the draw calls the harness's renderer
 * records. A Harness is made first in each test, because the data directory and the renderer
 * belong to it. The caches are reached through getInstance(), and a sheet has to be added before
 * its frame names can be looked up.
 */
#include <gtest/gtest.h>

#include "engine/resource/SpriteFrameCache.h"
#include "engine/resource/TextureCache.h"
#include "engine/scene/Sprite.h"
#include "tests/engine/widgets/WidgetTestSupport.h"

using namespace engine;
using testing_support::Harness;

TEST(SpriteFrameCache, SheetFramesLoadWithTheirRectsAndTexture) {
    Harness h;
    widget_tests::installSheet(h);
    auto& cache = SpriteFrameCache::getInstance();
    ASSERT_TRUE(cache.addSpriteFramesWithFile("sheet.plist"));

    SpriteFrame* apple = cache.getSpriteFrameByName("apple.png");
    ASSERT_NE(apple, nullptr);
    EXPECT_EQ(apple->getRect(), Rect(2, 2, 20, 10));
    EXPECT_FALSE(apple->isRotated());
    EXPECT_EQ(apple->getOffset(), Vec2(1, -1));
    EXPECT_EQ(apple->getOriginalSize(), Size(24, 16));
    ASSERT_NE(apple->getTexture(), nullptr);
    // 40 x 20 is the size installSheet gives the PNG, so the frame carries the whole sheet's
    // texture and not a cut-out of 20 x 10.
    EXPECT_EQ(apple->getTexture()->getContentSize(), Size(40, 20));

    // A rotated frame stores its region turned: 6 wide and 12 high in the texture.
    SpriteFrame* bar = cache.getSpriteFrameByName("bar.png");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isRotated());
    // The parser reports this same frame as 12 x 6 (see SpriteSheetTest), so width and height are
    // swapped on the way into the cache.
    EXPECT_EQ(bar->getRect(), Rect(24, 2, 6, 12));
    EXPECT_EQ(bar->getTexture(), apple->getTexture());
}

TEST(SpriteFrameCache, MissingFrameIsNullAndLogged) {
    Harness h;
    EXPECT_EQ(SpriteFrameCache::getInstance().getSpriteFrameByName("nope.png"), nullptr);
    EXPECT_TRUE(h.hasLog("sprite frame 'nope.png' not found"));
}

TEST(SpriteFrameCache, RemovingASheetRemovesOnlyItsFrames) {
    Harness h;
    widget_tests::installSheet(h);
    auto& cache = SpriteFrameCache::getInstance();
    ASSERT_TRUE(cache.addSpriteFramesWithFile("sheet.plist"));
    // A 1 x 1 frame on the sheet's own texture: it shares the texture with the sheet's frames but
    // did not come from the plist, so removal cannot go by texture.
    SpriteFrame* own =
        SpriteFrame::create(cache.getSpriteFrameByName("apple.png")->getTexture(), Rect(0, 0, 1, 1));
    cache.addSpriteFrame(own, "bar.png");  // replaces the sheet's bar.png
    // Removal cannot go by name alone either: the plist lists bar.png, but the frame now stored
    // under that name was added by hand and has to stay.
    cache.removeSpriteFramesFromFile("sheet.plist");
    EXPECT_FALSE(cache.hasSpriteFrame("apple.png"));
    EXPECT_EQ(cache.getSpriteFrameByName("bar.png"), own);
    EXPECT_FALSE(cache.isSheetLoaded("sheet.plist"));
}

TEST(SpriteFrameCache, UnreadableSheetOrTextureFailsWithALogLine) {
    Harness h;
    // Only the resource root is set here, without installSheet, so the directory has neither
    // sheet.plist nor sheet.png.
    FileUtils::getInstance().setResourceRoot(h.dataDir());
    auto& cache = SpriteFrameCache::getInstance();
    EXPECT_FALSE(cache.addSpriteFramesWithFile("absent.plist"));
    EXPECT_TRUE(h.hasLog("cannot read"));
    // The plist is there, its texture is not.
    widget_tests::copyFile(widget_tests::fixturePath("sheet.plist"), h.dataDir() + "lonely.plist");
    EXPECT_FALSE(cache.addSpriteFramesWithFile("lonely.plist"));
    EXPECT_TRUE(h.hasLog("no texture"));
    // The plist itself is readable and lists apple.png, so this shows that a failed load leaves
    // none of its frames behind.
    EXPECT_FALSE(cache.hasSpriteFrame("apple.png"));
}

TEST(TextureCache, LoadsOncePerPathAndRefusesNonImages) {
    Harness h;
    widget_tests::installSheet(h);
    auto& textures = TextureCache::getInstance();
    Texture2D* a = textures.addImage("sheet.png");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(textures.addImage(h.dataDir() + "sheet.png"), a);  // same full path, same texture
    EXPECT_EQ(a->getPixelsWide(), 40);
    EXPECT_EQ(a->getPixelsHigh(), 20);
    EXPECT_TRUE(h.renderer().hasTexture(a->getId()));

    // The plist exists and can be read, so the refusal comes from its content not being an image,
    // not from a missing file.
    EXPECT_EQ(textures.addImage("sheet.plist"), nullptr);
    EXPECT_TRUE(h.hasLog("texture: cannot load"));

    textures.removeTextureForKey("sheet.png");
    EXPECT_EQ(textures.getTextureForKey("sheet.png"), nullptr);
}

TEST(Sprite, DrawsTheTrimmedRegionWhereTheOffsetPutsIt) {
    Harness h;
    widget_tests::installSheet(h);
    ASSERT_TRUE(SpriteFrameCache::getInstance().addSpriteFramesWithFile("sheet.plist"));
    Sprite* sprite = Sprite::createWithSpriteFrameName("apple.png");
    sprite->setPosition(100, 100);
    sprite->setColor(Color3B{255, 0, 0});
    sprite->setOpacity(128);
    EXPECT_EQ(sprite->getContentSize(), Size(24, 16));
    widget_tests::stage(h, sprite);

    // One frame is drawn between this and the check, so a list of one call means the sprite is
    // drawn once per frame.
    h.renderer().setRecording(true);
    h.frames(1);
    ASSERT_EQ(h.renderer().recordedCalls().size(), 1u);
    const auto& call = h.renderer().recordedCalls()[0];
    EXPECT_EQ(call.src, Rect(2, 2, 20, 10));
    // Anchor in the middle: node origin at (88, 92); trimmed rect at (2 + 1, 3 - 1) inside it.
    EXPECT_EQ(call.dst.bl, Vec2(91, 94));
    // The corner is (91 + 20, 94 + 10): the quad covers the trimmed 20 x 10 region, not the 24 x
    // 16 content size.
    EXPECT_EQ(call.dst.tr, Vec2(111, 104));
    EXPECT_EQ(call.tint, Color4B(255, 0, 0, 128));

    // A frame change (what animations do) takes the new frame's size.
    sprite->setDisplayFrame("bar.png");
    // bar.png lies in the texture as 6 x 12; the sprite reports it upright, as 12 x 6, and with no
    // trim its rect starts at (0, 0).
    EXPECT_EQ(sprite->getContentSize(), Size(12, 6));
    EXPECT_EQ(sprite->getTrimmedRect(), Rect(0, 0, 12, 6));
}

TEST(Sprite, MissingFrameNameGivesAnEmptySpriteThatDrawsNothing) {
    Harness h;
    Sprite* sprite = Sprite::createWithSpriteFrameName("ghost.png");
    // A missing frame still gives a usable node, so callers can place it and add it to a scene
    // without a null check.
    ASSERT_NE(sprite, nullptr);
    widget_tests::stage(h, sprite);
    h.renderer().setRecording(true);
    h.frames(1);
    EXPECT_TRUE(h.renderer().recordedCalls().empty());
}

TEST(Sprite, FlipMirrorsTheQuadAndTheTrim) {
    Harness h;
    widget_tests::installSheet(h);
    ASSERT_TRUE(SpriteFrameCache::getInstance().addSpriteFramesWithFile("sheet.plist"));
    // The margins around the centred region are (24 - 20) / 2 = 2 and (16 - 10) / 2 = 3. The
    // offset (1, -1) moves it to (3, 2). A flip negates the offset on its axis: x becomes 2 - 1 =
    // 1, y becomes 3 + 1 = 4.
    struct Case {
        bool flipX, flipY;
        Rect trimmed;
        bool leftIsRight, bottomIsTop;
    } cases[] = {
        {false, false, Rect(3, 2, 20, 10), false, false},
        {true, false, Rect(1, 2, 20, 10), true, false},
        {false, true, Rect(3, 4, 20, 10), false, true},
    };
    for (const auto& c : cases) {
        Sprite* sprite = Sprite::createWithSpriteFrameName("apple.png");
        sprite->setAnchorPoint(Vec2());
        sprite->setFlipX(c.flipX);
        sprite->setFlipY(c.flipY);
        EXPECT_EQ(sprite->getTrimmedRect(), c.trimmed);
        widget_tests::stage(h, sprite);
        // Each pass stages a new sprite and expects exactly one call, so calls recorded in an
        // earlier pass must not carry over.
        h.renderer().setRecording(true);
        h.frames(1);
        ASSERT_EQ(h.renderer().recordedCalls().size(), 1u);
        const Quad q = h.renderer().recordedCalls()[0].dst;
        // The quad's "left" corners carry the texture's left edge: on the right when flipped.
        EXPECT_EQ(q.bl.x > q.br.x, c.leftIsRight);
        EXPECT_EQ(q.bl.y > q.tl.y, c.bottomIsTop);
    }
}
