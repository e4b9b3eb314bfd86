// kestrova: the desktop game. Picks the SDL window (or offscreen drawing with --headless), installs
// the desktop stand-in for the Java side, points the game at its service and data directory, and
// launches the application, which opens the logo screen.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/AppDelegate.h"
#include "apps/game/GameOptions.h"
#include "apps/game/GameWiring.h"
#include "bridge/ServiceClient.h"
#include "bridge/SystemData.h"
#include "engine/backend/ScriptRunner.h"
#include "engine/backend/sdl/DesktopSession.h"
#include "engine/base/Log.h"
#include "engine/resource/FileUtils.h"
#include "engine/resource/UserDefaults.h"
#include "engine/runtime/Director.h"
#include "platform/desktop/DesktopJavaSide.h"

#ifndef KESTROVA_DEFAULT_ASSETS
#define KESTROVA_DEFAULT_ASSETS "assets"
#endif
#ifndef KESTROVA_VERSION
#define KESTROVA_VERSION "1.0.0"
#endif

namespace {

// kestrova.log is kept below this at start; the one before lives on as kestrova.log.1.
constexpr std::uintmax_t kLogFileLimit = 256 * 1024;

// Frames at the animation interval, windowed or headless: the service answers in real time, so a
// script's "wait" must be real time too. Returns the process exit code.
int runFrames(engine::Director& director, const engine::DesktopOptions& options,
              std::optional<engine::Script> script) {
    std::optional<engine::ScriptRunner> runner;
    if (script) runner.emplace(director, std::move(*script), options.screenshotDir);
    using Clock = std::chrono::steady_clock;
    const auto interval = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(director.getAnimationInterval()));
    auto due = Clock::now();
    while (!director.isEnded()) {
        if (runner && !runner->finished()) {
            if (!runner->step()) continue;
        } else if (options.headless) {
            break;  // a headless session is its script
        } else {
            director.mainLoop(static_cast<float>(director.getAnimationInterval()));
        }
        due += interval;
        const auto now = Clock::now();
        if (due > now)
            std::this_thread::sleep_until(due);
        else
            due = now;  // too slow: do not try to catch up
    }
    if (runner) {
        for (const std::string& path : runner->screenshots()) std::printf("screenshot: %s\n", path.c_str());
        std::fflush(stdout);
        if (!runner->failedScreenshots().empty()) return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    const std::optional<GameOptions> game = parseGameOptions(argc, argv, &error);
    std::vector<const char*> rest;
    if (game)
        for (const std::string& arg : game->rest) rest.push_back(arg.c_str());
    auto options =
        game ? engine::DesktopSession::parseArguments(static_cast<int>(rest.size()), rest.data(), &error)
             : std::nullopt;
    const std::string usage = engine::DesktopSession::usage("kestrova", gameSynopsis(), gameUsage());
    if (!options) {
        std::fprintf(stderr, "kestrova: %s\n%s", error.c_str(), usage.c_str());
        return 2;
    }
    if (options->help) {
        std::printf("%s", usage.c_str());
        return 0;
    }
    // The whole command line is checked before anything is created or contacted: a script that
    // cannot be read is refused here. It is named from where the player stands, since the engine's
    // file lookup would put the resource root in front of a relative name.
    std::optional<engine::Script> script;
    if (!options->script.empty()) {
        options->script = std::filesystem::absolute(options->script).string();
        script = engine::Script::load(options->script, &error);
        if (!script) {
            std::fprintf(stderr, "kestrova: script %s: %s\n", options->script.c_str(), error.c_str());
            return 2;
        }
    }

    // Absolute once, here: every data file (settings, credentials, identity, events, saves, the log)
    // is then the same file whatever the working directory and however the dir was written. A dir
    // that cannot be created or written is logged here and told to the player by the logo screen.
    const std::string dataDir = engine::absoluteDirectory(game->dataDir);
    engine::FileUtils& files = engine::FileUtils::getInstance();
    files.setWritablePath(dataDir);
    engine::Log::rotateFile(dataDir + "kestrova.log", kLogFileLimit);
    engine::Log::setFile(dataDir + "kestrova.log");
    const char* assets = std::getenv("KESTROVA_ASSETS");
    files.setResourceRoot(assets && *assets ? assets : KESTROVA_DEFAULT_ASSETS);
    engine::UserDefaults::getInstance().load(dataDir + "UserDefault.json");

    if (!game->serviceUrl.empty())
        ServiceClient::setBaseUrl(game->serviceUrl);
    else
        ServiceClient::setBaseUrlFromEnvironment();
    engine::log("game service at %s", ServiceClient::getBaseUrl().c_str());

    DesktopJavaSide::Options side;
    side.dataDir = dataDir;
    side.appVersion = KESTROVA_VERSION;
    SystemData::setJavaSide(std::make_shared<DesktopJavaSide>(side));

    engine::Director& director = engine::Director::getInstance();
    if (!engine::DesktopSession::installPlatform(director, *options)) {
        std::fprintf(stderr, "kestrova: no window can be opened here; try --headless --script FILE\n");
        return 3;
    }
    // The rounds draw from the C library's 48-bit generator: an unseeded one would deal every game
    // the same sequence of outcomes. KESTROVA_SEED fixes it for scripted sessions that must replay.
    const char* seed = std::getenv("KESTROVA_SEED");
    char* end = nullptr;
    const long fixed = seed ? std::strtol(seed, &end, 10) : 0;
    srand48(seed && *seed && end && *end == '\0' ? fixed : static_cast<long>(std::random_device{}()));
    GameWiring::install();
    int code = 0;
    {
        AppDelegate app;
        app.applicationDidFinishLaunching();
        code = runFrames(director, *options, std::move(script));
    }
    director.reset();  // scenes and textures go before the SDL platform
    return code;
}
