// Drawing cost of the classic play table on the SDL software renderer in a 640 x 960 offscreen window,
// the platform `kestrova --headless` draws on: the whole table from "ccb/ModeClassic.ccbi" (ring, LED
// displays, buttons, notice ticker), idle, and with a round running on the ring and 249 coins spinning
// and falling. One iteration is one whole Director frame (HTTP delivery, scheduler, actions, drawing into
// the window, showing it). A new round starts when the last has ended and a new 249-coin shower when the
// last has landed, outside the timed part, and so are the showers made and thrown away to get exactly 249
// coins freed. "frame_fraction" is the mean frame over a 16.7 ms frame (targets: at most 0.06 with the
// shower, 0.05 idle); "p99_fraction" the 99th percentile (at most 0.1); "coins_per_frame" how many coins
// were falling on average; "drawn_fraction" the share of the last frame's pixels that are not the cleared
// black and "one_to_one" the share of draws copied 1:1.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/GameScene.h"
#include "app/SaveFile.h"
#include "apps/game/GameWiring.h"
#include "bench/DrawnFrame.h"
#include "bench/ShowerTable.h"
#include "bridge/ServiceClient.h"
#include "bridge/SystemData.h"
#include "core/CoinFallsManager.h"
#include "core/GameData.h"
#include "engine/base/Log.h"
#include "engine/resource/FileUtils.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/resource/UserDefaults.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Scene.h"
#include "online/ModeBaseLayer.h"
#include "online/ModeRootLayer.h"

namespace {

using namespace engine;

constexpr double kFrame = 1.0 / 60;

std::string tempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrova-table-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern + "/";
}

void BM_PlayTableFrame(benchmark::State& state) {
    const bool showers = state.range(0) != 0;
    Log::setEcho(false);
    const std::string dir = tempDir();
    Director& director = Director::getInstance();
    director.reset();
    SdlPlatform* sdl = bench::installHeadlessPlatform(director, 640, 960);
    if (!sdl) {
        state.SkipWithError("no SDL offscreen platform");
        return;
    }
    director.setDesignResolutionSize(320, 480);
    const char* assets = std::getenv("KESTROVA_ASSETS");
    bench::ShowerTable table;
    std::string why;
    if (!table.open(assets ? assets : KESTROVA_ASSET_DIR, dir, &why)) {
        state.SkipWithError(why.c_str());
        table.close();
        director.reset();
        return;
    }

    double seconds = 0;
    double coins = 0;
    std::size_t draws = 0, oneToOne = 0;
    std::vector<double> frames;
    frames.reserve(1 << 16);
    for (auto _ : state) {
        state.PauseTiming();
        coins += table.prepareFrame(showers);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        director.mainLoop(static_cast<float>(kFrame));
        const double frame = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds += frame;
        frames.push_back(frame);
        draws += sdl->sdlRenderer().drawCalls();
        oneToOne += sdl->sdlRenderer().oneToOneCopies();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ms_per_frame"] = seconds / n * 1000;
    state.counters["frame_fraction"] = seconds / n / kFrame;
    std::sort(frames.begin(), frames.end());
    if (!frames.empty()) state.counters["p99_fraction"] = frames[frames.size() * 99 / 100] / kFrame;
    state.counters["target_fraction"] = showers ? 0.06 : 0.05;
    if (showers) state.counters["coins_per_frame"] = coins / n;
    state.counters["draws_per_frame"] = static_cast<double>(draws) / n;
    state.counters["one_to_one"] = draws ? static_cast<double>(oneToOne) / static_cast<double>(draws) : 0;
    const bench::FrameLook look = bench::lookAtLastFrame(*sdl);
    state.counters["drawn_fraction"] = look.drawnFraction;
    // A drawn table covers the window in many colours (the layout test asks for the same).
    if (look.drawnFraction < 0.75 || look.colours < 2000) state.SkipWithError("the table was not drawn");

    table.close();
    director.reset();
    std::filesystem::remove_all(dir);
}
// Argument 0: the table idle; 1: a round running and a 249-coin shower falling.
BENCHMARK(BM_PlayTableFrame)->ArgName("shower")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3);

// Save-file writes of one player action on the classic table, storage kept in memory: opening the
// table (the game state built, the odds engine set up, the first report), one stake, one start (stakes
// charged and the round decided) and the scoring of the round. Target: 1 each.
void BM_SaveWritesPerClassicAction(benchmark::State& state) {
    Log::setEcho(false);
    GameWiring::install();
    const std::string dir = tempDir();
    Director& director = Director::getInstance();
    director.reset();
    director.setDesignResolutionSize(320, 480);
    const char* assets = std::getenv("KESTROVA_ASSETS");
    bench::useTableDataDir(assets ? assets : KESTROVA_ASSET_DIR, dir);
    MemorySaveStorage memory;
    SaveStorage::install(&memory);
    double opens = 0, stakes = 0, starts = 0, scorings = 0, rounds = 0;
    srand48(11);
    for (auto _ : state) {
        std::size_t before = memory.writes();
        director.runWithScene(GameScene::scene(MODETYPE_CLASSIC));
        director.mainLoop(static_cast<float>(kFrame));
        ModeBaseLayer* table = bench::findPlayTable();
        if (!table) {
            state.SkipWithError("no play table");
            break;
        }
        opens += static_cast<double>(memory.writes() - before);
        GameData* data = GameData::sharedGameData();
        data->setCoin(1000000);
        for (int round = 0; round < 20; ++round) {
            before = memory.writes();
            data->onBetClicked(FRUIT_BELL, 1);
            stakes += static_cast<double>(memory.writes() - before);
            before = memory.writes();
            table->onStartClicked(nullptr);
            starts += static_cast<double>(memory.writes() - before);
            before = memory.writes();
            for (int frame = 0; frame < 60 * 60 && data->getGameStatus() == GAMESTATUS_PLAYING; ++frame)
                director.mainLoop(static_cast<float>(kFrame));
            scorings += static_cast<double>(memory.writes() - before);
            ++rounds;
        }
        director.reset();
        GameData::purgeGameData();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["writes_per_open"] = opens / n;
    state.counters["writes_per_stake"] = stakes / rounds;
    state.counters["writes_per_start"] = starts / rounds;
    state.counters["writes_per_scoring"] = scorings / rounds;
    SaveStorage::install(nullptr);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SaveWritesPerClassicAction)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
