// The desktop programs' command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/backend/sdl/DesktopSession.h"

using engine::DesktopSession;

namespace {

// Puts a program name in front, because the parser expects the layout of main(), with the
// arguments starting at index 1. The vector is taken by value, so the insertion leaves the
// caller's list alone. An empty result means refusal, with the reason in error.
std::optional<engine::DesktopOptions> parse(std::vector<const char*> args, std::string* error) {
    args.insert(args.begin(), "prog");
    return DesktopSession::parseArguments(static_cast<int>(args.size()), args.data(), error);
}

}  // namespace

TEST(DesktopArguments, DefaultsAreAWindowOf640By960) {
    std::string error;
    const auto o = parse({}, &error);
    ASSERT_TRUE(o) << error;
    EXPECT_FALSE(o->headless);
    EXPECT_EQ(o->width, 640);
    EXPECT_EQ(o->height, 960);
    EXPECT_EQ(o->screenshotDir, "screenshots");
}

TEST(DesktopArguments, EveryOptionIsRead) {
    std::string error;
    const auto o =
        parse({"--headless", "--script", "s.txt", "--screenshot-dir", "out", "--window", "320x480"}, &error);
    ASSERT_TRUE(o) << error;
    EXPECT_TRUE(o->headless);
    EXPECT_EQ(o->script, "s.txt");
    EXPECT_EQ(o->screenshotDir, "out");
    EXPECT_EQ(o->width, 320);
    EXPECT_EQ(o->height, 480);
    // The result is dereferenced at once, so a help request must parse successfully and be
    // reported by its flag, not as an error.
    EXPECT_TRUE(parse({"--help"}, &error)->help);
}

TEST(DesktopArguments, BadCommandLinesAreRefusedWithTheReason) {
    // The window cases cover a missing height, a surplus third number and a zero side. The last
    // case is a rule between options: a headless run needs a script.
    const std::vector<std::pair<std::vector<const char*>, std::string>> cases = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--script"}, "--script needs a value"},
        {{"--window", "640"}, "bad window size '640' (expected WxH, e.g. 640x960)"},
        {{"--window", "640x960x2"}, "bad window size '640x960x2' (expected WxH, e.g. 640x960)"},
        {{"--window", "0x960"}, "bad window size '0x960' (expected WxH, e.g. 640x960)"},
        {{"--headless"}, "--headless needs --script FILE"},
    };
    for (const auto& [args, message] : cases) {
        // A new string for each case keeps one case's message from satisfying the next.
        std::string error;
        EXPECT_FALSE(parse(args, &error)) << message;
        EXPECT_EQ(error, message);
    }
}

TEST(DesktopArguments, TheUsageLineNamesAProgramsOwnFlagsBeforeHelp) {
    const std::string plain = DesktopSession::usage("prog");
    const std::string own = "  --data-dir DIR  where data lives\n";
    const std::string game = DesktopSession::usage("game", "[--data-dir DIR]", own);
    // Cuts the text at the first line that starts with two spaces and a dash pair, which is the
    // first option description. The wrapped synopsis line is indented further and opens with a
    // bracket, so it stays in.
    const std::string synopsis = game.substr(0, game.find("\n  --"));
    EXPECT_EQ(synopsis,
              "usage: game [--headless] [--script FILE] [--screenshot-dir DIR] [--window WxH]\n"
              "            [--data-dir DIR] [--help]");
    EXPECT_EQ(plain.substr(0, plain.find("\n  --")),
              "usage: prog [--headless] [--script FILE] [--screenshot-dir DIR] [--window WxH]\n"
              "            [--help]");
    // The program's option lines follow the engine's.
    ASSERT_GT(game.size(), own.size());
    EXPECT_EQ(game.substr(game.size() - own.size()), own);
    // The spaces around each name match the description lines only; in the synopsis the same names
    // stand between brackets.
    EXPECT_LT(game.find("  --window WxH "), game.find("  --data-dir DIR "));
}

TEST(DesktopLoop, AFrameGetsTheRealTimeSinceTheLastOneWithinBounds) {
    const struct {
        double elapsed;
        float dt;
    } cases[] = {{1.0 / 60, 1.0f / 60}, {0.1, 0.1f}, {0.25, 0.25f}, {3.0, 0.25f}, {-0.01, 0.0f}, {0.0, 0.0f}};
    // The step is held between 0 and 0.25 s: a 3 s stall counts as 0.25, and a clock that went
    // back 0.01 s as 0. Values in between pass unchanged.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(engine::DesktopSession::frameStep(c.elapsed), c.dt) << c.elapsed;
}
