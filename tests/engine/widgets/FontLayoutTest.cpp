/*
 * Checks how font faces resolve to open fonts, how text is split into lines, and where rendered
 * text lands in its box. The layout table measures its wrap widths with the same font it lays out
 * with, so the expected breaks do not depend on particular glyph widths. FontCache is a single
 * instance shared by the tests, and clearing it closes its fonts, so each test fetches the font
 * pointers it needs afresh.
 */
#include <gtest/gtest.h>

#include "engine/resource/FontCache.h"
#include "engine/resource/FontLayout.h"

using namespace engine;

TEST(FontCache, UnmappedAndCommonFacesUseTheCjkFont) {
    auto& fc = FontCache::getInstance();
    for (const char* face : {"", "Helvetica", "Arial", "Marker Felt"}) {
        EXPECT_EQ(fc.fontFileForFace(face), FontCache::kDefaultFontFile) << face;
    }
    EXPECT_NE(fc.font("Helvetica", 14), nullptr);
    EXPECT_EQ(fc.font("Helvetica", 14), fc.font("Arial", 14));  // one open font per file and size
    // Size 0 yields null instead of a font, so callers with a computed size have to check the
    // result.
    EXPECT_EQ(fc.font("Helvetica", 0), nullptr);
}

TEST(FontLayout, BreaksTable) {
    TTF_Font* f = FontCache::getInstance().font("Helvetica", 16);
    ASSERT_NE(f, nullptr);
    const int wordW = measureText(f, "apple");
    // Exactly two words and a space wide: used as the wrap width, it also checks that a line as
    // wide as the limit still fits.
    const int spaced = measureText(f, "apple apple");
    struct Case {
        const char* what;
        std::string text;
        float wrap;
        std::vector<std::string> lines;
    } cases[] = {
        {"no wrap keeps one line", "apple apple apple", 0, {"apple apple apple"}},
        {"newline always breaks", "apple\napple", 0, {"apple", "apple"}},
        {"words break at spaces", "apple apple apple", static_cast<float>(spaced), {"apple apple", "apple"}},
        {"blank at the break is dropped", "apple   apple", static_cast<float>(wordW + 1), {"apple", "apple"}},
        {"long word breaks per character",
         "mmmmmmmmmm",
         static_cast<float>(measureText(f, "mmmm")),
         {"mmmm", "mmmm", "mm"}},
        {"cjk breaks between characters",
         "水果机水果机",
         static_cast<float>(measureText(f, "水果机")),
         {"水果机", "水果机"}},
        {"empty text has no lines", "", 100, {}},
        // One character and its mark would still stand alone: the line above gives one more.
        {"a closing mark takes the character before it down",
         "水果机水果机！",
         static_cast<float>(measureText(f, "水果机水果机")),
         {"水果机水", "果机！"}},
        {"a closing mark mid-paragraph",
         "水果机水果机。水果机水果机",
         static_cast<float>(measureText(f, "水果机水果机")),
         {"水果机水果", "机。水果机水", "果机"}},
        {"one character alone on the last line gets a partner",
         "水果机水果机水",
         static_cast<float>(measureText(f, "水果机水果机")),
         {"水果机水果", "机水"}},
        {"an opening mark goes down with what it opens",
         "水果机水果“机”",
         static_cast<float>(measureText(f, "水果机水果“")),
         {"水果机水果", "“机”"}},
        {"a mark that fits stays", "水果机！", static_cast<float>(measureText(f, "水果机！")), {"水果机！"}},
        {"a two-character last line is left alone",
         "水果机水果机水果",
         static_cast<float>(measureText(f, "水果机水果机")),
         {"水果机水果机", "水果"}},
    };
    // A wrap of 0 means no limit, so only newlines break there. In the mid-paragraph case six
    // characters fill the first line and the full stop would open the second, so the sixth
    // character moves down with it and the later breaks shift too.
    for (const auto& c : cases) {
        const TextLayout l = layoutText(f, c.text, c.wrap);
        EXPECT_EQ(l.lines, c.lines) << c.what;
        for (std::size_t i = 0; i < l.lines.size(); ++i) {
            if (c.wrap > 0) {
                EXPECT_LE(l.widths[i], c.wrap) << c.what << " line " << i;
            }
            // rfind with position 0 can match only at the start, so this is a prefix test: no line
            // may begin with a closing mark, whatever the case is about.
            for (const char* mark : {"！", "。", "、", "）", "，"})
                EXPECT_NE(l.lines[i].rfind(mark, 0), 0u)
                    << c.what << " line " << i << " starts with " << mark;
        }
    }
}

TEST(FontLayout, RenderedTextHasCoverageInsideTheAlignedBox) {
    TTF_Font* f = FontCache::getInstance().font("Helvetica", 16);
    ASSERT_NE(f, nullptr);
    const int w = measureText(f, "I");
    const TextImage img = renderTextLines(f, {"I"}, 100, 40, TextHAlign::Right, TextVAlign::Top);
    ASSERT_EQ(img.rgba.size(), 100u * 40 * 4);
    // Sums the alpha byte, the fourth of each RGBA pixel, over columns x0 up to but not including
    // x1. Right alignment must leave ink in the last w columns and none before them.
    auto alphaInColumns = [&](int x0, int x1) {
        int sum = 0;
        for (int y = 0; y < img.height; ++y)
            for (int x = x0; x < x1; ++x) sum += img.rgba[(y * img.width + x) * 4 + 3];
        return sum;
    };
    EXPECT_GT(alphaInColumns(100 - w, 100), 0);
    EXPECT_EQ(alphaInColumns(0, 100 - w), 0);
}

TEST(FontCache, FaceMappedToAMissingFileFallsBackToTheDefaultFont) {
    auto& fc = FontCache::getInstance();
    fc.setFontFile("Broken Face", "/nonexistent/broken.ttf");
    // Two nulls would compare equal too, so the next check is needed to show that the fallback
    // really opened a font.
    EXPECT_EQ(fc.font("Broken Face", 15), fc.font("", 15));
    EXPECT_NE(fc.font("Broken Face", 15), nullptr);
    fc.clear();  // the shared font is closed once
    EXPECT_NE(fc.font("Broken Face", 15), nullptr);
}
