/*
 * Runs a desktop session from the command line to the exit code. parseArguments fills
 * DesktopOptions, installPlatform gives the Director its platform and AudioEngine its backend, and
 * run drives frames until the Director ends. In run a script has the Director first; once it is
 * finished, a windowed session goes on with live frames and a headless one stops.
 */
#include "engine/backend/sdl/DesktopSession.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/SdlAudioBackend.h"
#include "engine/backend/ScriptRunner.h"
#include "engine/backend/sdl/SdlPlatform.h"
#include "engine/base/Log.h"
#include "engine/base/MonotonicClock.h"
#include "engine/runtime/Director.h"

namespace engine {

namespace {

// The fourth conversion catches trailing text: "640x960" yields three items and passes, "640x960a"
// yields four and fails. Width and height are written only when both lie in 16 to 8192.
bool parseSize(const std::string& text, int* width, int* height) {
    int w = 0, h = 0;
    char x = 0, extra = 0;
    if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X'))
        return false;
    if (w < 16 || h < 16 || w > 8192 || h > 8192) return false;
    *width = w;
    *height = h;
    return true;
}

}  // namespace

std::optional<DesktopOptions> DesktopSession::parseArguments(int argc, const char* const* argv,
                                                             std::string* error) {
    DesktopOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Taking the value moves i on, so the loop does not read it as an option. The next word is
        // taken whatever it looks like, even if it begins with "--".
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) {
                *error = arg + " needs a value";
                return false;
            }
            *out = argv[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--script") {
            if (!value(&options.script)) return std::nullopt;
        } else if (arg == "--screenshot-dir") {
            if (!value(&options.screenshotDir)) return std::nullopt;
        } else if (arg == "--window") {
            std::string size;
            if (!value(&size)) return std::nullopt;
            if (!parseSize(size, &options.width, &options.height)) {
                *error = "bad window size '" + size + "' (expected WxH, e.g. 640x960)";
                return std::nullopt;
            }
        } else {
            *error = "unknown option '" + arg + "'";
            return std::nullopt;
        }
    }
    // Checked after the loop so that the order of the options does not matter; --help needs no
    // script.
    if (options.headless && options.script.empty() && !options.help) {
        *error = "--headless needs --script FILE";
        return std::nullopt;
    }
    return options;
}

std::string DesktopSession::usage(const std::string& program, const std::string& extraSynopsis,
                                  const std::string& extraLines) {
    // Lines the second row up under the first bracket: for a program called "demo" that is 7 + 4 +
    // 1 = 12 spaces.
    const std::string indent(std::string("usage: ").size() + program.size() + 1, ' ');
    std::string text =
        "usage: " + program + " [--headless] [--script FILE] [--screenshot-dir DIR] [--window WxH]\n";
    text += indent + (extraSynopsis.empty() ? "" : extraSynopsis + " ") + "[--help]\n";
    text +=
        "  --headless            draw offscreen (no display, no sound); needs --script\n"
        "  --script FILE         play a session script: wait S, tap X Y, drag X1 Y1 X2 Y2 S, back,\n"
        "                        shot NAME, quit (design units, origin bottom left)\n"
        "  --screenshot-dir DIR  where 'shot NAME' writes NAME.png (default ./screenshots)\n"
        "  --window WxH          window size in pixels (default 640x960)\n";
    return text + extraLines;
}

bool DesktopSession::installPlatform(Director& director, const DesktopOptions& options) {
    SdlPlatform::Options sdl;
    sdl.width = options.width;
    sdl.height = options.height;
    sdl.offscreen = options.headless;
    std::unique_ptr<SdlPlatform> platform = SdlPlatform::create(sdl);
    // On failure neither the Director nor AudioEngine has been touched.
    if (!platform) return false;
    director.setPlatform(std::move(platform));
    if (options.headless)
        AudioEngine::getInstance()->setBackend(std::make_unique<RecordingAudioBackend>());
    else
        AudioEngine::getInstance()->setBackend(std::make_unique<SdlAudioBackend>());
    return true;
}

// A negative time becomes 0 and a long stall is cut to kMaxFrameStep, so one late frame cannot
// advance the game by the whole gap.
float DesktopSession::frameStep(double elapsedSeconds) {
    return static_cast<float>(std::clamp(elapsedSeconds, 0.0, kMaxFrameStep));
}

// Returns 2 when the script cannot be loaded, before any frame is run, 1 when a screenshot could
// not be written, and 0 otherwise.
int DesktopSession::run(Director& director, const DesktopOptions& options) {
    std::optional<ScriptRunner> runner;
    if (!options.script.empty()) {
        std::string error;
        std::optional<Script> script = Script::load(options.script, &error);
        if (!script) {
            log("script %s: %s", options.script.c_str(), error.c_str());
            return 2;
        }
        runner.emplace(director, std::move(*script), options.screenshotDir);
    }

    const double interval = director.getAnimationInterval();
    const Uint64 frequency = SDL_GetPerformanceFrequency();
    Uint64 due = SDL_GetPerformanceCounter();
    Uint64 last = due;
    // A script steps exact frames and measures in them; a player's window runs on real time.
    MonotonicClock::useRealTime(!runner && !options.headless);
    while (!director.isEnded()) {
        if (runner && !runner->finished()) {
            if (!runner->step()) continue;  // finished (or quit) without a frame
        } else if (options.headless) {
            break;  // a headless session is its script
        } else {
            const Uint64 start = SDL_GetPerformanceCounter();
            // last does not move while a script plays, so the first live frame after one measures
            // the whole script's duration. The clamp in frameStep keeps that from reaching the
            // Director.
            director.mainLoop(frameStep(static_cast<double>(start - last) / static_cast<double>(frequency)));
            last = start;
        }
        if (options.headless) continue;
        // Frames due every animation interval; sleep off what the frame did not use.
        due += static_cast<Uint64>(interval * static_cast<double>(frequency));
        // due advances from its old value and not from now, so the fraction of a millisecond that
        // the delay drops is not added up over frames. At 1,000,000 ticks a second, 10,500 ticks
        // left give a delay of 10 ms.
        const Uint64 now = SDL_GetPerformanceCounter();
        if (due > now)
            SDL_Delay(static_cast<Uint32>((due - now) * 1000 / frequency));
        else
            due = now;  // too slow: do not try to catch up
    }
    if (runner) {
        for (const std::string& path : runner->screenshots()) std::printf("screenshot: %s\n", path.c_str());
        if (!runner->failedScreenshots().empty()) return 1;
    }
    return 0;
}

}  // namespace engine
