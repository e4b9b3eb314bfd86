/*
 * Feeds property lists to parseSpriteSheet and checks the frames it returns for formats 0, 2 and
 * 3, and the log line for input it refuses. The text comes from fixture files or is written
 * inline, and no texture is loaded. Tests that look at the log install a capture that writes into
 * a local string, and take it out again before that string goes away.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/base/Log.h"
#include "engine/resource/FileUtils.h"
#include "engine/resource/SpriteSheet.h"

using namespace engine;

namespace {
std::string fixture(const char* name) {
    return *FileUtils::getInstance().getContents(std::string(WIDGET_FIXTURES) + "/" + name);
}
// Returns a pointer into the sheet's own frame list, valid as long as that sheet lives and is not
// changed, or null if the name is not there.
const SpriteSheetFrame* find(const SpriteSheet& s, const std::string& name) {
    for (const auto& f : s.frames)
        if (f.name == name) return &f;
    return nullptr;
}
}  // namespace

TEST(SpriteSheet, Format2FramesHaveRectOffsetRotationAndSourceSize) {
    const auto sheet = parseSpriteSheet(fixture("sheet.plist"), "sheet.plist");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->format, 2);
    EXPECT_EQ(sheet->textureFileName, "sheet.png");  // the real name wins over textureFileName
    const auto* apple = find(*sheet, "apple.png");
    ASSERT_NE(apple, nullptr);
    EXPECT_EQ(apple->rect, Rect(2, 2, 20, 10));
    EXPECT_EQ(apple->offset, Vec2(1, -1));
    EXPECT_FALSE(apple->rotated);
    EXPECT_EQ(apple->originalSize, Size(24, 16));
    const auto* bar = find(*sheet, "bar.png");
    ASSERT_NE(bar, nullptr);
    // The parser keeps the upright size, 12 x 6, next to the rotated flag; the turned 6 x 12
    // region appears only in the cached frame.
    EXPECT_EQ(bar->rect, Rect(24, 2, 12, 6));
    EXPECT_TRUE(bar->rotated);
}

TEST(SpriteSheet, MalformedFrameIsSkippedAndLoggedOthersLoad) {
    std::string lines;
    Log::setCapture([&](const std::string& l) { lines += l + "\n"; });
    const auto sheet = parseSpriteSheet(fixture("sheet.plist"), "sheet.plist");
    // The capture holds a reference to lines, so it is removed before the checks: a failing ASSERT
    // returns from the test at once and would leave it installed.
    Log::setCapture({});
    ASSERT_TRUE(sheet);
    // apple.png and bar.png remain; one bad entry does not make the whole sheet fail.
    EXPECT_EQ(sheet->frames.size(), 2u);
    EXPECT_EQ(find(*sheet, "broken.png"), nullptr);
    EXPECT_NE(lines.find("bad frame 'broken.png'"), std::string::npos) << lines;
}

TEST(SpriteSheet, Format3KeysAreRead) {
    const auto sheet = parseSpriteSheet(fixture("sheet3.plist"), "sheet3.plist");
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->frames.size(), 1u);
    const auto& star = sheet->frames[0];
    // The region is square, so its size cannot show the rotation and the flag has to be checked by
    // itself.
    EXPECT_EQ(star.rect, Rect(30, 10, 8, 8));
    EXPECT_TRUE(star.rotated);
    EXPECT_EQ(star.offset, Vec2(0, 2));
    // 8 of 12 rows are kept: the margin is (12 - 8) / 2 = 2 and the offset adds 2, so the region
    // spans 4 to 12 and touches the top edge.
    EXPECT_EQ(star.originalSize, Size(8, 12));
}

TEST(SpriteSheet, Format0NumbersPerKey) {
    // There is no metadata and so no format number; the frame is read from one key per number
    // instead of from strings for whole rects.
    const std::string xml = R"(<plist><dict><key>frames</key><dict>
        <key>a.png</key><dict><key>x</key><integer>4</integer><key>y</key><integer>5</integer>
        <key>width</key><integer>6</integer><key>height</key><integer>7</integer>
        <key>offsetX</key><real>0.5</real><key>offsetY</key><real>-1</real>
        <key>originalWidth</key><integer>-8</integer><key>originalHeight</key><integer>9</integer></dict>
        </dict></dict></plist>)";
    const auto sheet = parseSpriteSheet(xml, "inline");
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->frames.size(), 1u);
    EXPECT_EQ(sheet->frames[0].rect, Rect(4, 5, 6, 7));
    EXPECT_EQ(sheet->frames[0].offset, Vec2(0.5f, -1));
    // The document says -8 for the width: the sign is dropped and 8 is kept.
    EXPECT_EQ(sheet->frames[0].originalSize, Size(8, 9));
}

TEST(SpriteSheet, InputThatIsNotASheetYieldsNothingAndALogLine) {
    // The rows with a bad format number have an empty but valid frames dictionary, so the number
    // is the one thing that can be refused. The last row leaves the number out of the expected
    // text and asks only for the refusal.
    struct Case {
        const char* what;
        const char* xml;
        const char* logged;
    } cases[] = {
        {"not xml", "<plist><dict>", "not XML"},
        {"no frames", "<plist><dict><key>metadata</key><dict/></dict></plist>", "no frames dictionary"},
        {"frames not a dict", "<plist><dict><key>frames</key><array/></dict></plist>",
         "no frames dictionary"},
        {"future format",
         "<plist><dict><key>frames</key><dict/><key>metadata</key><dict><key>format</key><integer>9</integer>"
         "</dict></dict></plist>",
         "unsupported format 9"},
        // Found by fuzzing: a number beyond int once made the conversion undefined.
        {"format beyond int",
         "<plist><dict><key>frames</key><dict/><key>metadata</key><dict><key>format</key>"
         "<integer>66666666666666664</integer></dict></dict></plist>",
         "unsupported format"},
    };
    for (const auto& c : cases) {
        std::string lines;
        Log::setCapture([&](const std::string& l) { lines += l + "\n"; });
        EXPECT_FALSE(parseSpriteSheet(c.xml, "bad.plist")) << c.what;
        // Removed in every pass, because lines is a new string each time and the capture would
        // otherwise refer to a dead one.
        Log::setCapture({});
        EXPECT_NE(lines.find(c.logged), std::string::npos) << c.what << ": " << lines;
    }
}
