// What a desktop program (the demo, the game) shares: its command line, picking the SDL window or the
// offscreen driver, and the loop that runs frames until the Director ends, playing a script if given.
//   --headless            offscreen drawing, no sound device, frames as fast as they come
//   --script FILE         play FILE (see ScriptRunner.h); headless runs need one
//   --screenshot-dir DIR  where `shot` writes (default ./screenshots)
//   --window WxH          window size in pixels (default 640x960)
//   --help
#pragma once

#include <optional>
#include <string>

namespace engine {

class Director;

struct DesktopOptions {
    bool headless = false;
    std::string script;
    std::string screenshotDir = "screenshots";
    int width = 640;
    int height = 960;
    bool help = false;
};

class DesktopSession {
public:
    // Nullopt with `error` set on a bad command line (unknown option, missing value, bad size).
    static std::optional<DesktopOptions> parseArguments(int argc, const char* const* argv,
                                                        std::string* error);
    // The usage line and the option list. A program with flags of its own passes their synopsis
    // ("[--flag VALUE] ...") and their lines, so that the one usage line names every flag.
    static std::string usage(const std::string& program, const std::string& extraSynopsis = "",
                             const std::string& extraLines = "");

    // The dt an interactive window's frame is given for the real seconds since the last one: as
    // measured, so animations keep real time on a slow machine, but at most kMaxFrameStep, so a stalled
    // loop (a dragged window, a debugger) does not jump the game ahead; never negative.
    static constexpr double kMaxFrameStep = 0.25;
    static float frameStep(double elapsedSeconds);

    // Installs the SDL platform (window, or offscreen when headless) and the sound backend (SDL_mixer
    // with a window, recording when headless). False, with a log line, when no window can be opened.
    static bool installPlatform(Director& director, const DesktopOptions& options);

    // Runs frames until the Director ends. A script is loaded first; a bad script is refused (returns 2)
    // before any frame. Headless: the script's frames back to back, then the end. Window: paced at the
    // Director's animation interval; after the script the user goes on until the window closes.
    // Returns the process exit code: 0, 1 when a screenshot could not be written, 2 for a bad script.
    static int run(Director& director, const DesktopOptions& options);
};

}  // namespace engine
