#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/resource/FileUtils.h"
#include "engine/resource/UserDefaults.h"
#include "tests/support/TempDir.h"

using namespace engine;

namespace {

struct Counted : Ref {
    static inline int alive = 0;
    Counted() { ++alive; }
    ~Counted() override { --alive; }
    bool init() { return true; }
};

}  // namespace

TEST(AutoreleasePool, FreesUnownedObjectAtDrainAndKeepsRetainedOne) {
    Counted* loose = createAutoreleased<Counted>();
    RefPtr<Counted> held = createAutoreleased<Counted>();
    ASSERT_EQ(Counted::alive, 2);
    (void)loose;
    AutoreleasePool::current().drain();
    EXPECT_EQ(Counted::alive, 1);
    EXPECT_EQ(held->referenceCount(), 1u);
    held.reset();
    EXPECT_EQ(Counted::alive, 0);
}

TEST(Geometry, TransformRoundTripsAndBoundsARotatedRect) {
    const AffineTransform rotate90{0, 1, -1, 0, 10, 20};
    const Vec2 p{3, 4};
    const Vec2 back = rotate90.inverted().apply(rotate90.apply(p));
    EXPECT_NEAR(back.x, 3, 1e-5);
    EXPECT_NEAR(back.y, 4, 1e-5);
    const Rect box = rotate90.apply(Rect{0, 0, 2, 1});
    EXPECT_NEAR(box.getMinX(), 9, 1e-5);
    EXPECT_NEAR(box.getMaxX(), 10, 1e-5);
    EXPECT_NEAR(box.getMaxY(), 22, 1e-5);
}

TEST(Log, CaptureSeesFormattedLinesAndAssertBoxText) {
    std::vector<std::string> lines;
    std::vector<std::string> boxes;
    Log::setCapture([&](const std::string& l) { lines.push_back(l); });
    MessageBox::setSink([&](const std::string& m, const std::string& t) { boxes.push_back(t + "|" + m); });
    log("change game status\t%d", 2);
    assertBox("_menuBet", "onAssignCCBMemberVariable", 42);
    Log::setCapture({});
    MessageBox::setSink({});
    ASSERT_GE(lines.size(), 1u);
    EXPECT_EQ(lines[0], "change game status\t2");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Assert error|_menuBet function:onAssignCCBMemberVariable line:42");
}

TEST(UserDefaults, SurvivesReloadAndIgnoresACorruptFile) {
    testing_support::TempDir dir;
    const std::string file = dir.path() + "UserDefault.json";
    UserDefaults& ud = UserDefaults::getInstance();
    ud.load(file);
    ud.setBoolForKey("switch_music", true);
    ud.setIntegerForKey("n", 7);
    ud.setStringForKey("account", "10086");
    ud.load(file);
    EXPECT_TRUE(ud.getBoolForKey("switch_music"));
    EXPECT_EQ(ud.getIntegerForKey("n"), 7);
    EXPECT_EQ(ud.getStringForKey("account"), "10086");
    EXPECT_EQ(ud.getStringForKey("n", "x"), "x") << "a key of another type yields the fallback";

    std::ofstream(file, std::ios::trunc) << "{not json";
    ud.load(file);
    EXPECT_FALSE(ud.hasKey("account"));
    ud.load("");
}

TEST(FileUtils, AtomicWriteReplacesWholeFileAndLeavesNoTemp) {
    testing_support::TempDir dir;
    const std::string file = dir.path() + "save";
    ASSERT_TRUE(writeFileAtomically(file, "old"));
    ASSERT_TRUE(writeFileAtomically(file, "new bytes"));
    EXPECT_EQ(FileUtils::getInstance().getContents(file).value(), "new bytes");
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1);
    EXPECT_FALSE(writeFileAtomically(dir.path() + "missing/dir/file", "x"));
}
