// Time from start to the main menu against the real local service: the logo screen's one-second
// pause, 52 loading frames and the version-and-notice round trip, with frames paced at 1/60 s as the
// game runs them. Reported per run: seconds until the main menu replaces the logo (its fade begins)
// and until the fade has ended, each also as a ratio of the 2.0 s target.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <json/json.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "apps/game/GameWiring.h"
#include "bridge/ServiceClient.h"
#include "bridge/SystemData.h"
#include "engine/base/Log.h"
#include "engine/resource/FileUtils.h"
#include "engine/resource/UserDefaults.h"
#include "engine/runtime/Director.h"
#include "engine/runtime/TransitionFade.h"
#include "lobby/MainMenuLayer.h"
#include "online/LogoLayer.h"
#include "platform/desktop/DesktopJavaSide.h"

// POSIX leaves this declaration to the program; it is passed to posix_spawn so the service
// inherits the environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr double kTargetSeconds = 2.0;

// A file that cannot be opened yields an empty string, which lets the start-up loop below poll the
// log without a separate check.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The local service on a free port, with the start-up notice off so the logo leads to the main menu.
struct LocalService {
    fs::path dir;
    pid_t pid = -1;
    std::string url;

    // Writes a changed copy of the configuration, starts the service on it and waits for its log
    // to tell the address. On failure or timeout url stays empty, which is what the benchmark
    // tests.
    LocalService() {
        char pattern[] = "/tmp/kestrova-startup-XXXXXX";
        dir = ::mkdtemp(pattern);
        Json::Value config;
        Json::CharReaderBuilder reader;
        std::string errors;
        std::istringstream in(readFile(KESTROVA_SERVICE_CONFIG));
        Json::parseFromStream(reader, in, &config, &errors);
        config["startup_notice"]["show"] = 0;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the service is started.
        std::ofstream(dir / "service.json") << Json::writeString(Json::StreamWriterBuilder(), config);

        // Named strings, because argv keeps pointers into them until the spawn call.
        const std::string db = (dir / "service.db").string(), cfg = (dir / "service.json").string();
        const char* argv[] = {KESTROVA_SERVICE_BINARY,
                              "--listen",
                              "127.0.0.1:0",
                              "--db",
                              db.c_str(),
                              "--config",
                              cfg.c_str(),
                              nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = (dir / "service.log").string();
        // Descriptor 1 is the child's standard output; the port the system picked for ":0" is read
        // back from this log.
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // Waits at most 200 * 50 ms = 10 s. The line counts only once its newline is there, so a
        // half-written port is not taken; 13 is the length of "listening on ".
        for (int i = 0; i < 200 && url.empty() && pid > 0; ++i) {
            const std::string text = readFile(log);
            const auto at = text.find("listening on ");
            if (at != std::string::npos && text.find('\n', at) != std::string::npos)
                url = "http://" + text.substr(at + 13, text.find('\n', at) - at - 13) + "/TestService.svc/";
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~LocalService() {
        // The guard matters: kill with a pid of -1 would signal every process this user may
        // signal. Waiting for the exit keeps the service from using the directory while it is
        // removed.
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        std::error_code ec;
        // The error_code overload reports failure without throwing, as a destructor must not
        // throw.
        fs::remove_all(dir, ec);
    }
};

// Searches the tree depth first, the node itself included. Null counts as not found, so callers
// can pass a scene pointer unchecked.
bool mainMenuIn(engine::Node* node) {
    if (!node) return false;
    if (dynamic_cast<MainMenuLayer*>(node)) return true;
    for (engine::Node* child : node->getChildren())
        if (mainMenuIn(child)) return true;
    return false;
}

void BM_StartToMainMenu(benchmark::State& state) {
    LocalService service;
    if (service.url.empty()) {
        state.SkipWithError("the local service did not start");
        return;
    }
    engine::Log::setEcho(false);
    double reached = 0, shown = 0;
    int runs = 0;
    for (auto _ : state) {
        // A new directory for each run, so no settings or saved identity carry over from the run
        // before.
        const fs::path data = service.dir / ("device-" + std::to_string(runs));
        fs::create_directories(data);
        engine::Director& director = engine::Director::getInstance();
        director.reset();
        director.setDesignResolutionSize(320, 480);
        engine::FileUtils::getInstance().setWritablePath(data.string() + "/");
        engine::FileUtils::getInstance().setResourceRoot(KESTROVA_ASSET_DIR);
        engine::UserDefaults::getInstance().load((data / "UserDefault.json").string());
        ServiceClient::setBaseUrl(service.url);
        DesktopJavaSide::Options options;
        options.dataDir = data.string() + "/";
        SystemData::setJavaSide(std::make_shared<DesktopJavaSide>(options));

        using Clock = std::chrono::steady_clock;
        const auto frame =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60));
        // The clock starts after the directories and the platform side are set up, so only the
        // wiring and the game's own start-up are measured.
        const auto begin = Clock::now();
        auto due = begin;
        GameWiring::install();
        LogoLayer::gotoLogo();
        double reachedAt = 0;
        // 3600 frames at 1/60 s bound a run to about a minute.
        for (int i = 0; i < 60 * 60; ++i) {
            director.mainLoop(1.0f / 60);
            engine::Node* running = director.getRunningScene();
            auto* fade = dynamic_cast<engine::TransitionFade*>(running);
            // During the fade the running scene is the transition, so the menu is looked for in
            // its incoming scene.
            const bool inFade = fade && mainMenuIn(fade->getInScene());
            const double now = std::chrono::duration<double>(Clock::now() - begin).count();
            if (reachedAt == 0 && (inFade || mainMenuIn(running))) reachedAt = now;
            // The second time is taken when the menu's scene itself is running and the transition
            // is gone.
            if (reachedAt > 0 && !fade && mainMenuIn(running)) {
                shown += now;
                break;
            }
            // Deadlines advance by a fixed step from the start, so after a slow frame the next
            // waits are shorter until the schedule is met again.
            due += frame;
            std::this_thread::sleep_until(due);
        }
        reached += reachedAt;
        ++runs;
        // Clears the director and the system data so that the next run starts from the logo with
        // fresh state.
        director.reset();
        SystemData::purgeSystemData();
    }
    state.counters["menu_s"] = reached / runs;
    // Reaching the menu after 1.8 s gives 0.9; a value above 1 misses the target.
    state.counters["menu_ratio_to_2s"] = reached / runs / kTargetSeconds;
    state.counters["menu_shown_s"] = shown / runs;
    state.counters["shown_ratio_to_2s"] = shown / runs / kTargetSeconds;
}
// Wall time is the measure here, since a run spends much of its time asleep between frames and CPU
// time would leave that out.
BENCHMARK(BM_StartToMainMenu)->Iterations(5)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
