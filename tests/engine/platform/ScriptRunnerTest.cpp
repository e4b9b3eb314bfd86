// Scripted sessions: the parser's verdict on good and bad lines, and a script played into the Director.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/backend/ScriptRunner.h"
#include "engine/backend/sdl/SdlPlatform.h"
#include "engine/runtime/KeyDispatcher.h"
#include "engine/runtime/TouchDispatcher.h"
#include "engine/scene/Scene.h"
#include "tests/engine/platform/PngPixels.h"
#include "tests/support/Harness.h"

using namespace engine;
using Kind = ScriptCommand::Kind;

namespace {

// One line of script and each field expected of the command parsed from it. Fields a command has
// no use for are expected at their defaults: zero points, 0 seconds, an empty name. A tap is
// expected to carry its single point in both from and to.
struct GoodLine {
    const char* text;
    Kind kind;
    Vec2 from, to;
    float seconds;
    const char* name;
};

// GoogleTest finds this by argument-dependent lookup and prints the script text for a failing row
// instead of the struct's raw bytes.
void PrintTo(const GoodLine& c, std::ostream* os) {
    *os << c.text;
}

class GoodScriptLine : public ::testing::TestWithParam<GoodLine> {};

}  // namespace

TEST_P(GoodScriptLine, ParsesToItsCommand) {
    const GoodLine& c = GetParam();
    // Starts non-empty so that the check for "" below proves a successful parse clears the
    // message, rather than merely leaving it alone.
    std::string error = "untouched";
    const auto script = Script::parse(c.text, &error);
    // An assertion, not an expectation: the script is dereferenced below, and the same goes for
    // the size check before commands()[0].
    ASSERT_TRUE(script) << error;
    EXPECT_EQ(error, "");
    ASSERT_EQ(script->commands().size(), 1u);
    const ScriptCommand& got = script->commands()[0];
    EXPECT_EQ(got.kind, c.kind);
    EXPECT_EQ(got.from, c.from);
    EXPECT_EQ(got.to, c.to);
    EXPECT_FLOAT_EQ(got.seconds, c.seconds);
    EXPECT_EQ(got.name, c.name);
    EXPECT_EQ(got.line, 1);
}

// Besides one plain form per command, the rows cover spaces around a line, tabs as separators,
// fractional and negative coordinates, a zero wait, a comment after a command and the carriage
// return left by Windows line endings.
INSTANTIATE_TEST_SUITE_P(
    Table, GoodScriptLine,
    ::testing::Values(GoodLine{"wait 1.5", Kind::Wait, {}, {}, 1.5f, ""},
                      GoodLine{"wait 0", Kind::Wait, {}, {}, 0, ""},
                      GoodLine{"  tap 160 240  ", Kind::Tap, {160, 240}, {160, 240}, 0, ""},
                      GoodLine{"tap\t10.5\t-3", Kind::Tap, {10.5f, -3}, {10.5f, -3}, 0, ""},
                      GoodLine{"drag 10 20 300 20 0.5", Kind::Drag, {10, 20}, {300, 20}, 0.5f, ""},
                      GoodLine{"back", Kind::Back, {}, {}, 0, ""},
                      GoodLine{"shot main-menu_1.v2", Kind::Shot, {}, {}, 0, "main-menu_1.v2"},
                      GoodLine{"quit # and a comment", Kind::Quit, {}, {}, 0, ""},
                      GoodLine{"tap 1 2\r", Kind::Tap, {1, 2}, {1, 2}, 0, ""}));

namespace {

struct BadLine {
    const char* text;
    const char* error;  // the whole message, line number included
};

void PrintTo(const BadLine& c, std::ostream* os) {
    *os << c.text;
}

class BadScriptLine : public ::testing::TestWithParam<BadLine> {};

}  // namespace

TEST_P(BadScriptLine, IsRefusedWithTheLineNumber) {
    const BadLine& c = GetParam();
    std::string error;
    EXPECT_FALSE(Script::parse(c.text, &error));
    // The whole message is compared, so rewording any parser error means changing the table too.
    EXPECT_EQ(error, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadScriptLine,
    ::testing::Values(
        BadLine{"jump 1 2", "line 1: unknown command 'jump'"},
        BadLine{"TAP 1 2", "line 1: unknown command 'TAP'"}, BadLine{"tap 1", "line 1: expected: tap X Y"},
        BadLine{"tap 1 2 3", "line 1: expected: tap X Y"},
        BadLine{"tap one 2", "line 1: 'one' is not a number (tap X Y)"},
        BadLine{"tap 1 2x", "line 1: '2x' is not a number (tap X Y)"},
        BadLine{"tap nan 2", "line 1: 'nan' is not a number (tap X Y)"},
        BadLine{"tap inf 2", "line 1: 'inf' is not a number (tap X Y)"},
        BadLine{"wait", "line 1: expected: wait SECONDS"},
        BadLine{"wait -1", "line 1: wait needs seconds >= 0"},
        BadLine{"drag 1 2 3 4", "line 1: expected: drag X1 Y1 X2 Y2 SECONDS"},
        BadLine{"drag 1 2 3 4 -0.5", "line 1: drag needs seconds >= 0"},
        BadLine{"back now", "line 1: expected: back"}, BadLine{"quit 1", "line 1: expected: quit"},
        BadLine{"type", "line 1: expected: type TEXT"}, BadLine{"erase 2", "line 1: expected: erase"},
        BadLine{"shot", "line 1: expected: shot NAME"}, BadLine{"shot a b", "line 1: expected: shot NAME"},
        BadLine{"shot ../escape", "line 1: bad screenshot name '../escape' (letters, digits, '-', '_', '.')"},
        BadLine{"shot /tmp/x", "line 1: bad screenshot name '/tmp/x' (letters, digits, '-', '_', '.')"},
        BadLine{"shot .hidden", "line 1: bad screenshot name '.hidden' (letters, digits, '-', '_', '.')"},
        BadLine{"# fine\n\nwait 1\n  \ntap 1 2\nbogus\ntap 3", "line 6: unknown command 'bogus'"}));

TEST(ScriptParse, CommentsAndBlankLinesAreSkippedAndLinesKeepTheirNumbers) {
    std::string error;
    const auto script = Script::parse("# start\n\nwait 1\n   # indented comment\ntap 5 6\nquit\n", &error);
    ASSERT_TRUE(script) << error;
    ASSERT_EQ(script->commands().size(), 3u);
    EXPECT_EQ(script->commands()[0].line, 3);
    EXPECT_EQ(script->commands()[1].line, 5);
    EXPECT_EQ(script->commands()[2].line, 6);
}

TEST(ScriptParse, ByteOrderMarkBeforeTheFirstCommandIsSkipped) {
    std::string error;
    // A hex escape in C++ takes in every hex digit that follows, so the letter after \xBF must not
    // be one of a to f; 'w' and 'q' both end it.
    const auto script = Script::parse("\xEF\xBB\xBFwait 1\nquit\n", &error);
    ASSERT_TRUE(script) << error;
    ASSERT_EQ(script->commands().size(), 2u);
    EXPECT_EQ(script->commands()[0].line, 1);
    // Only at the start: a mark inside the text is still a bad command.
    EXPECT_FALSE(Script::parse("wait 1\n\xEF\xBB\xBFquit\n", &error));
}

TEST(ScriptParse, UnreadableFileIsAnError) {
    std::string error;
    EXPECT_FALSE(Script::load("/nonexistent/script.txt", &error));
    EXPECT_EQ(error, "cannot read /nonexistent/script.txt");
}

namespace {

// Records touches and back presses with the frame they arrived in.
class Recorder : public TouchHandler, public KeyHandler {
public:
    // Keeps a reference, so the Director must outlive the recorder. It is asked for the frame
    // count at the moment each event arrives.
    explicit Recorder(Director& d) : director_(d) {}
    bool onTouchBegan(const Touch& t) override { return note("began", t.location); }
    void onTouchMoved(const Touch& t) override { note("moved", t.location); }
    void onTouchEnded(const Touch& t) override { note("ended", t.location); }
    void keyBackClicked() override { events.push_back("back@" + std::to_string(director_.getTotalFrames())); }
    std::vector<std::string> events;
    std::vector<Vec2> moves;

private:
    // Moves go to their own list with exact float positions, so the event strings stay a short
    // list of began, ended and back. Those strings cut coordinates to whole numbers. Both paths
    // return true, which onTouchBegan passes on as its answer.
    bool note(const char* what, Vec2 p) {
        if (std::string(what) == "moved") {
            moves.push_back(p);
            return true;
        }
        events.push_back(std::string(what) + " " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)) +
                         "@" + std::to_string(director_.getTotalFrames()));
        return true;
    }
    Director& director_;
};

}  // namespace

TEST(ScriptRun, FeedsEventsBetweenFramesOfASixtiethOfASecond) {
    testing_support::Harness harness;
    Director& director = harness.director();
    Scene* scene = Scene::create();
    harness.runScene(scene);  // frame 0 done
    Recorder recorder(director);
    director.getTouchDispatcher().addHandler(&recorder, 0, true);
    director.getKeyDispatcher().addHandler(&recorder, scene);

    std::string error;
    auto script = Script::parse("wait 0.5\ntap 10 20\ndrag 0 0 100 50 0.25\nback\nwait 1\n", &error);
    ASSERT_TRUE(script) << error;
    ScriptRunner runner(director, *script, harness.dataDir());
    runner.run();

    // 1 + 30 (wait) + 2 (tap) + 15 + 1 (drag) + 1 (back) + 60 (wait)
    EXPECT_EQ(director.getTotalFrames(), 1u + 30 + 2 + 16 + 1 + 60);
    // The number after @ is the count of frames finished when the event came. Frame 0 and the 30
    // waited frames put the press at 31 and the release at 32. The drag then begins at 33 and ends
    // 15 frames later at 48, back comes at 49, and the last 60 frames bring the total to 110.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"began 10,20@31", "ended 10,20@32", "began 0,0@33",
                                                         "ended 100,50@48", "back@49"}));
    ASSERT_EQ(recorder.moves.size(), 15u);
    // 0.25 seconds at 60 frames a second is 15 steps, so the first move is already a fifteenth of
    // the way, about (6.67, 3.33), and the last lands exactly on the end point.
    EXPECT_NEAR(recorder.moves.front().x, 100.0f / 15, 1e-4);
    EXPECT_NEAR(recorder.moves.front().y, 50.0f / 15, 1e-4);
    EXPECT_EQ(recorder.moves.back(), (Vec2{100, 50}));
    // Running out of commands finishes the runner but is not a quit: the Director stays usable.
    EXPECT_TRUE(runner.finished());
    EXPECT_FALSE(runner.quitRequested());
    EXPECT_FALSE(director.isEnded());
    // The recorder is destroyed before the harness, being declared after it, so it is taken out of
    // both dispatchers while it still exists.
    director.getTouchDispatcher().removeHandler(&recorder);
    director.getKeyDispatcher().removeHandler(&recorder);
}

TEST(ScriptRun, TypedTextAndErasesGoToTheFieldWithTheKeyboardOnly) {
    testing_support::Harness harness;
    Director& director = harness.director();
    harness.runScene(Scene::create());
    // Counts erases instead of applying them, so the typed text can still be compared whole
    // afterwards.
    struct Field : TextReceiver {
        std::string text;
        int erased = 0;
        void insertText(const std::string& utf8) override { text += utf8; }
        void eraseBackward() override { ++erased; }
    } field;
    // The doubled backslash reaches the parser as a backslash and an n, to be typed as Return,
    // whereas the single \n ends the script line. The space before that real line end is the
    // trailing one that gets dropped.
    auto script = Script::parse("type 早上好  world\\nx \nerase\nwait 0.1\n", nullptr);
    ASSERT_TRUE(script);
    {
        ScriptRunner runner(director, *script, harness.dataDir());
        runner.run();  // no field yet: said, and nothing typed anywhere
    }
    EXPECT_TRUE(harness.hasLog("script: line 1: no field has the keyboard"));
    director.setTextReceiver(&field);
    // A new runner plays the script again from its first line, this time with a field to type
    // into.
    ScriptRunner runner(director, *script, harness.dataDir());
    runner.run();
    // Cleared before the local field goes out of scope, since the Director outlives it.
    director.setTextReceiver(nullptr);
    EXPECT_EQ(field.text, "早上好  world\nx");  // inner spaces kept, the trailing ones not; \n is Return
    EXPECT_EQ(field.erased, 1);
}

TEST(ScriptRun, QuitEndsTheDirectorAndSkipsTheRest) {
    testing_support::Harness harness;
    harness.runScene(Scene::create());
    auto script = Script::parse("wait 0.1\nquit\nwait 10\n", nullptr);
    ASSERT_TRUE(script);
    ScriptRunner runner(harness.director(), *script, harness.dataDir());
    runner.run();
    EXPECT_TRUE(runner.quitRequested());
    EXPECT_TRUE(harness.director().isEnded());
    // Frame 0 plus 6 frames for the 0.1 second wait. Quit adds no frame of its own, and the 600
    // frames of the last wait never run.
    EXPECT_EQ(harness.director().getTotalFrames(), 1u + 6);
}

// Uses the harness's platform as it is, without swapping in an SDL one. The failed shot must be
// listed as failed, be absent from screenshots() and be logged with its script line.
TEST(ScriptRun, HeadlessPlatformCannotWriteScreenshotsAndSaysSo) {
    testing_support::Harness harness;
    harness.runScene(Scene::create());
    auto script = Script::parse("shot first\n", nullptr);
    ScriptRunner runner(harness.director(), *script, harness.dataDir() + "shots");
    runner.run();
    EXPECT_TRUE(runner.screenshots().empty());
    ASSERT_EQ(runner.failedScreenshots().size(), 1u);
    EXPECT_TRUE(harness.hasLog("script: line 1: cannot write screenshot"));
}

TEST(ScriptRun, OffscreenScriptWritesTheScreenshotsItNames) {
    testing_support::Harness harness;
    Director& director = harness.director();
    // A 640 x 960 window over the 320 x 480 design size gives 2 pixels per design unit on both
    // axes, which the pixel checks below are worked out from.
    auto platform = SdlPlatform::create({640, 960, true, "test"});
    ASSERT_NE(platform, nullptr);
    director.setPlatform(std::move(platform));
    director.setDesignResolutionSize(320, 480);
    Scene* scene = Scene::create();
    harness.runScene(scene);

    // A red square that the tap moves to where it was tapped.
    class Square : public Node, public TouchHandler {
    public:
        // The rectangle starts at the node's origin, so the node's position is the square's lower
        // left corner, not its centre.
        void draw(Renderer& r, const AffineTransform& t) override {
            r.drawSolid(quadForRect(t, Rect(0, 0, 20, 20)), Color4B{255, 0, 0, 255});
        }
        bool onTouchBegan(const Touch& touch) override {
            setPosition(touch.location);
            return true;
        }
    };
    auto* square = createAutoreleased<Square>();
    scene->addChild(square);
    director.getTouchDispatcher().addHandler(square, 0, true);

    const std::string dir = harness.dataDir() + "shots/nested/deeper/";  // parents made too
    auto script = Script::parse("shot before\ntap 200 300\nshot after\nquit\n", nullptr);
    ASSERT_TRUE(script);
    ScriptRunner runner(director, *script, dir);
    runner.run();
    director.getTouchDispatcher().removeHandler(square);

    // Both paths in script order, each made of the directory, the name from the script and ".png".
    EXPECT_EQ(runner.screenshots(), (std::vector<std::string>{dir + "before.png", dir + "after.png"}));
    const PngPixels before(dir + "before.png"), after(dir + "after.png");
    // Pixel y runs down while design y runs up: (10, 10) becomes x 10 * 2 = 20 and y (480 - 10) *
    // 2 = 940. After the tap the square covers 200..220 by 300..320, so its centre (210, 310) is
    // pixel (420, 340).
    EXPECT_TRUE(before.isRed(20, 940));  // design (10, 10)
    EXPECT_TRUE(after.isRed(420, 340));  // design (210, 310)
    EXPECT_TRUE(after.isBlack(20, 940));
    // 20 design units are 40 pixels a side. An exact count also rules out a leftover of the old
    // square and blurred edges.
    EXPECT_EQ(after.countRed(), 40 * 40);
}
