// kestrova: the desktop game. Picks the SDL window (or offscreen drawing with --headless), installs
// the desktop stand-in for the Java side, points the game at its service and data directory, and
// launches the application, which opens the logo screen.
#include <chrono>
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
#include "engine/backend/ScriptRunner.h"
#include "engine/backend/sdl/DesktopSession.h"
#include "engine/base/Log.h"
#include "engine/resource/FileUtils.h"
#include "engine/resource/UserDefaults.h"
#include "engine/runtime/Director.h"
#include "online/ServiceClient.h"
#include "online/SystemData.h"
#include "platform/desktop/DesktopJavaSide.h"

#ifndef KESTROVA_DEFAULT_ASSETS
#define KESTROVA_DEFAULT_ASSETS "assets"
#endif
#ifndef KESTROVA_VERSION
#define KESTROVA_VERSION "1.0.0"
#endif

namespace {

// Frames at the animation interval, windowed or headless: the service answers in real time, so a
// script's "wait" must be real time too. Returns the process exit code.
int runFrames(engine::Director& director, const engine::DesktopOptions& options) {
    std::optional<engine::ScriptRunner> runner;
    if (!options.script.empty()) {
        std::string error;
        std::optional<engine::Script> script = engine::Script::load(options.script, &error);
        if (!script) {
            std::fprintf(stderr, "kestrova: script %s: %s\n", options.script.c_str(), error.c_str());
            return 2;
        }
        runner.emplace(director, std::move(*script), options.screenshotDir);
    }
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
    const std::string usage = engine::DesktopSession::usage("kestrova") + gameUsage();
    if (!options) {
        std::fprintf(stderr, "kestrova: %s\n%s", error.c_str(), usage.c_str());
        return 2;
    }
    // The script is read through the engine's file lookup, which resolves relative names against the
    // resource root: name it from where the player stands.
    if (!options->script.empty()) options->script = std::filesystem::absolute(options->script).string();
    if (options->help) {
        std::printf("%s", usage.c_str());
        return 0;
    }

    const std::string dataDir = game->dataDir;
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    if (ec) {
        std::fprintf(stderr, "kestrova: cannot create the data directory %s: %s\n", dataDir.c_str(),
                     ec.message().c_str());
        return 1;
    }
    engine::Log::setFile(dataDir + "kestrova.log");
    engine::FileUtils& files = engine::FileUtils::getInstance();
    files.setWritablePath(dataDir);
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
        code = runFrames(director, *options);
    }
    director.reset();  // scenes and textures go before the SDL platform
    return code;
}
