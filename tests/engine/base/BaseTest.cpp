/*
 * Checks the engine's object lifetime, geometry, logging, settings and file writing, mostly by
 * their visible results: live object counts, captured lines, and file contents read back from a
 * temporary directory. Much of what is tested is process-wide: the settings and file singletons,
 * the log's sinks, the data-written hook, the working directory and stderr. Tests that change such
 * state restore or clear it at their end, so that later tests in the same process do not inherit
 * it. Hooks that capture local variables by reference must be cleared before those variables go
 * out of scope.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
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

// The count is static, so an expected value such as 2 holds only if no instance was alive when the
// test began.
struct Counted : Ref {
    static inline int alive = 0;
    Counted() { ++alive; }
    ~Counted() override { --alive; }
    bool init() { return true; }
};

}  // namespace

// Both objects start out owned by the pool, and the RefPtr adds a reference of its own to the
// second. The drain gives up the pool's references: the first object dies, so its raw pointer must
// not be used afterwards, and the second is left with the RefPtr's single reference.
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

// The matrix maps (x, y) to (10 - y, 20 + x), so the point (3, 4) goes to (6, 23) and the inverse
// must bring it back. The 2 by 1 rect at the origin becomes x from 9 to 10 and y from 20 to 22,
// its sides swapped by the quarter turn.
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
    // Only a minimum is required, since the assert box may add log lines of its own; the first
    // line must still be the one logged first.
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
    // Loading the same file again replaces what is in memory, so the checks below pass only if the
    // setters had already written their values to disk.
    ud.load(file);
    EXPECT_TRUE(ud.getBoolForKey("switch_music"));
    EXPECT_EQ(ud.getIntegerForKey("n"), 7);
    EXPECT_EQ(ud.getStringForKey("account"), "10086");
    EXPECT_EQ(ud.getStringForKey("n", "x"), "x") << "a key of another type yields the fallback";

    std::ofstream(file, std::ios::trunc) << "{not json";
    // A file that does not parse leaves the store without the earlier keys; values from the
    // previous load do not linger.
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
    // A single directory entry after two writes shows that the target was replaced and no
    // temporary file stayed beside it.
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1);
    EXPECT_FALSE(writeFileAtomically(dir.path() + "missing/dir/file", "x"));
}

TEST(FileUtils, TheDataWrittenHookFollowsEachWholeWriteAndNoFailedOne) {
    testing_support::TempDir dir;
    const std::string file = dir.path() + "save";
    // The hook reads the file itself, so "one" and "two" prove that it runs once the new bytes are
    // in place. The failed write adds no entry, nor does "three", written after the hook is
    // cleared.
    std::vector<std::string> seen;  // what the file held each time the hook ran
    setDataWrittenHook([&] { seen.push_back(FileUtils::getInstance().getContents(file).value_or("?")); });
    EXPECT_TRUE(writeFileAtomically(file, "one"));
    // The third argument names where the replaced contents are kept, so save.1 ends up holding
    // "one".
    EXPECT_TRUE(writeFileAtomically(file, "two", dir.path() + "save.1"));
    EXPECT_FALSE(writeFileAtomically(dir.path() + "missing/dir/file", "x"));
    setDataWrittenHook({});
    EXPECT_TRUE(writeFileAtomically(file, "three"));
    EXPECT_EQ(seen, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(FileUtils::getInstance().getContents(dir.path() + "save.1").value_or(""), "one");
}

namespace {

// Runs the test from `dir` and goes back where it was at the end.
class WorkingDir {
public:
    // The old directory is saved in the initializer, before the body changes it. Nested instances
    // unwind in reverse order, each returning to the directory it found.
    explicit WorkingDir(const std::string& dir) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~WorkingDir() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

}  // namespace

TEST(FileUtils, EveryWayOfWritingTheDataDirNamesOneAbsoluteDir) {
    testing_support::TempDir dir;
    std::filesystem::create_directory(dir.path() + "sub");
    WorkingDir here(dir.path());
    for (const char* written : {"data", "data/", "./data", "./data/", "sub/../data", "sub/./../data//"})
        EXPECT_EQ(absoluteDirectory(written), dir.path() + "data/") << written;
    // An empty name means the working directory itself. Results end in a slash, so a file name can
    // be appended directly.
    EXPECT_EQ(absoluteDirectory(""), dir.path());
    EXPECT_EQ(absoluteDirectory("/var/tmp"), "/var/tmp/");
}

TEST(FileUtils, ARelativeWritablePathIsFixedAgainstTheWorkingDirOfTheCall) {
    testing_support::TempDir dir;
    testing_support::TempDir elsewhere;
    FileUtils& files = FileUtils::getInstance();
    const std::string before = files.getWritablePath();
    {
        WorkingDir here(dir.path());
        files.setWritablePath("data");
        EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "data"));
        // The second change of directory is the point of the test: a path resolved on each read
        // would now fall under the other directory.
        WorkingDir there(elsewhere.path());
        EXPECT_EQ(files.getWritablePath(), dir.path() + "data/");
    }
    files.setWritablePath(before);
}

TEST(FileUtils, ADataFileIsReadWhereItWasWrittenNotUnderTheResourceRoot) {
    testing_support::TempDir dir;
    testing_support::TempDir assets;
    FileUtils& files = FileUtils::getInstance();
    const std::string root = files.getResourceRoot();
    files.setResourceRoot(assets.path());
    {
        WorkingDir here(dir.path());
        std::filesystem::create_directory("data");
        ASSERT_TRUE(writeFileAtomically("data/device.json", "{\"id\":1}"));
        // The relative name is resolved against the working directory for both write and read,
        // while the resource root points elsewhere.
        EXPECT_EQ(readFile("data/device.json").value_or("missing"), "{\"id\":1}");
        // The resource lookup looks under the asset root, where this file is not.
        EXPECT_FALSE(files.getContents("data/device.json"));
    }
    files.setResourceRoot(root);
    EXPECT_FALSE(readFile(dir.path() + "data/nothing-here"));
}

TEST(UserDefaults, ARelativeFileIsReadBackWhereItWasWrittenWhateverTheResourceRoot) {
    testing_support::TempDir dir;
    testing_support::TempDir assets;
    FileUtils& files = FileUtils::getInstance();
    const std::string root = files.getResourceRoot();
    files.setResourceRoot(assets.path());
    {
        WorkingDir here(dir.path());
        UserDefaults& ud = UserDefaults::getInstance();
        ud.load("UserDefault.json");
        ud.setStringForKey("sys_account", "kv00000001");
        ud.load("UserDefault.json");
        EXPECT_EQ(ud.getStringForKey("sys_account"), "kv00000001");
        ud.load("");
    }
    files.setResourceRoot(root);
}

TEST(FileUtils, WritabilityIsFoundByCreatingAFileAndLeavesNothingBehind) {
    testing_support::TempDir dir;
    FileUtils& files = FileUtils::getInstance();
    const std::string before = files.getWritablePath();
    files.setWritablePath(dir.path());
    std::string why = "unset";
    EXPECT_TRUE(files.isWritablePathWritable(&why));
    // The probe file must be gone again, or the check itself would litter the data directory.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    // Under a regular file nothing can be made, whoever asks (root included).
    std::ofstream(dir.path() + "plain") << "x";
    files.setWritablePath(dir.path() + "plain/data");
    EXPECT_FALSE(files.isWritablePathWritable(&why));
    EXPECT_EQ(why, "Not a directory");
    files.setWritablePath(before);
}

TEST(Log, ConsoleLinesAreOneLineOfBoundedLength) {
    // Widths count bytes, and the suffix comes on top of them. Each line break character becomes
    // one space, so "\r\n" gives two. With width 10, "json : {", the space and one y fill the
    // line, leaving 299 of the 300 y's. At width 7 the cut would fall inside the third 3-byte
    // character, so it moves back to 6 and leaves 6 of 12 bytes.
    const struct {
        std::string line;
        std::size_t width;
        std::string shown;
    } cases[] = {
        {"change game status\t2", 160, "change game status\t2"},
        {std::string(160, 'x'), 160, std::string(160, 'x')},
        {std::string(161, 'x'), 160, std::string(160, 'x') + " ...(+1 bytes)"},
        {"json : {\"a\":\"1\nline two\r\n\"}", 160, "json : {\"a\":\"1 line two  \"}"},
        {"json : {\n" + std::string(300, 'y'), 10, "json : { y ...(+299 bytes)"},
        // 3 bytes a character: a cut inside one goes back to its first byte.
        {"下载失败", 7, "下载 ...(+6 bytes)"},
        {"下载失败", 6, "下载 ...(+6 bytes)"},
    };
    for (const auto& c : cases) EXPECT_EQ(Log::consoleLine(c.line, c.width), c.shown) << c.line.substr(0, 40);
}

TEST(Log, StderrGetsTheCutLineWhileTheFileAndTheCaptureKeepItWhole) {
    testing_support::TempDir dir;
    const std::string answer = "json : {\"Body\":{\"odds\":\"" + std::string(3000, 'o') + "\"}}";
    std::vector<std::string> lines;
    Log::setFile(dir.path() + "kestrova.log");
    Log::setCapture([&](const std::string& l) { lines.push_back(l); });
    // Flushed before descriptor 2 is redirected, so that earlier buffered output does not land in
    // the console file; the flush after logging likewise comes before descriptor 2 is put back.
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int console = ::open((dir.path() + "console").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(console, 2);
    log("%s", answer.c_str());
    logDetail("detail %d", 7);  // the file and the capture only
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(console);
    Log::setCapture({});
    Log::setFile("");
    const std::string shown = readFile(dir.path() + "console").value_or("");
    // The text is ASCII without line breaks, so the cut falls exactly at the console width and the
    // expected line can be built from a plain prefix.
    EXPECT_EQ(shown, answer.substr(0, Log::kConsoleWidth) + " ...(+" +
                         std::to_string(answer.size() - Log::kConsoleWidth) + " bytes)\n");
    EXPECT_EQ(readFile(dir.path() + "kestrova.log").value_or(""), answer + "\ndetail 7\n");
    EXPECT_EQ(lines, (std::vector<std::string>{answer, "detail 7"}));
}

TEST(Log, ALogFileAboveTheLimitBecomesTheOnePreviousFile) {
    testing_support::TempDir dir;
    const std::string log = dir.path() + "kestrova.log";
    const std::string previous = log + ".1";
    EXPECT_TRUE(Log::rotateFile(log, 10)) << "a missing file is nothing to rotate";
    EXPECT_FALSE(std::filesystem::exists(previous));

    std::ofstream(log) << "0123456789";
    EXPECT_TRUE(Log::rotateFile(log, 10));
    EXPECT_EQ(readFile(log).value_or("moved"), "0123456789") << "at the limit it stays";
    EXPECT_FALSE(std::filesystem::exists(previous));

    std::ofstream(previous) << "older run";
    // One more byte makes 11 against a limit of 10, so now the file moves and replaces the older
    // previous file instead of being appended to it.
    std::ofstream(log, std::ios::app) << "+";
    EXPECT_TRUE(Log::rotateFile(log, 10));
    EXPECT_FALSE(std::filesystem::exists(log));
    EXPECT_EQ(readFile(previous).value_or(""), "0123456789+");

    // The game's next lines start a new file beside the kept one.
    Log::setFile(log);
    // Qualified because the local string named log hides the function.
    engine::log("new run");
    Log::setFile("");
    EXPECT_EQ(readFile(log).value_or(""), "new run\n");
    EXPECT_EQ(readFile(previous).value_or(""), "0123456789+");
}
