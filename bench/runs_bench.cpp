// Frame cost of a big win on the play table: the coin shower of a 1001 win (200 to 249 coins, each
// spinning and falling) while a normal round runs on the 24-lamp ring, on the headless engine, which
// draws nothing: the cost of the runs and the shower themselves (table_bench draws the same on the table).
// One iteration is one whole Director frame (scheduler, actions, drawing, pool drain); a new round
// starts whenever the last one ended and a new shower whenever the last one has landed. The
// "frame_fraction" counter is the mean frame over a 16.7 ms frame (target: at most 1/30 = 0.033);
// "p99_fraction" and "worst_fraction" are the 99th percentile and the slowest frame, and the creation
// benchmark gives the cost of the frame that makes a shower. Save-file writes go to memory: their cost is
// measured by state_bench.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/SaveFile.h"
#include "bridge/SystemData.h"
#include "core/CoinFallsManager.h"
#include "core/GameData.h"
#include "core/Odds.h"
#include "core/RunLights.h"
#include "engine/base/Log.h"
#include "engine/resource/FileUtils.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

namespace {

using namespace engine;

std::string tempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrova-runs-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern + "/";
}

// The table the benchmarks play on: lamps drawn with a real frame so the ring costs what it would.
struct Table {
    Table() {
        Log::setEcho(false);
        Director& director = Director::getInstance();
        director.reset();
        director.setDesignResolutionSize(320, 480);
        FileUtils& files = FileUtils::getInstance();
        const char* assets = std::getenv("KESTROVA_ASSETS");
        files.setResourceRoot(assets ? assets : KESTROVA_ASSET_DIR);
        files.setWritablePath(dir);
        SaveStorage::install(&memory);
        SystemData::sharedSystemData()->setSysAccount("bench");
        if (!SpriteFrameCache::getInstance().addSpriteFramesWithFile("plist/coin/coin.plist")) std::abort();

        GameData* data = GameData::sharedGameData();
        data->setCoin(1000000);
        data->setBetByFruit(FRUIT_BELL, 5);
        Odds::sharedOdds();

        scene = Scene::create();
        layer = Layer::create();
        ring = Node::create();
        for (int lamp = 0; lamp < 24; ++lamp) {
            Sprite* light = Sprite::createWithSpriteFrameName("coin_1.png");
            light->setPosition(40 + 10.0f * static_cast<float>(lamp), 300);
            light->setVisible(false);
            ring->addChild(light, 0, lamp + 24);
        }
        lights = RunLights::create(ring.get());
        layer->addChild(ring.get());
        layer->addChild(lights.get());
        scene->addChild(layer.get());
        director.runWithScene(scene.get());
        director.mainLoop(1.0f / 60);
    }
    ~Table() {
        shower.reset();
        lights.reset();
        ring.reset();
        layer.reset();
        scene.reset();
        Director::getInstance().reset();
        Odds::purgeOdds();
        GameData::purgeGameData();
        SaveStorage::install(nullptr);
        std::filesystem::remove_all(dir);
    }
    // Keeps a round running and a shower falling.
    void topUp() {
        if (lights->getChildrenCount() == 0) {
            GameData::sharedGameData()->setGameStatus(GAMESTATUS_PLAYING);
            lights->run(RoundResult{RUNTYPE_NORMAL, {static_cast<int>(lrand48() % 24)}});
        }
        if (!shower || !shower->getParent()) newShower();
    }
    void newShower() {
        shower = CoinFallsManager::create(1001);
        layer->addChild(shower.get());
    }

    std::string dir = tempDir();
    MemorySaveStorage memory;
    RefPtr<Scene> scene;
    RefPtr<Layer> layer;
    RefPtr<Node> ring;
    RefPtr<RunLights> lights;
    RefPtr<CoinFallsManager> shower;
};

constexpr double kFrame = 1.0 / 60;

void BM_CoinShowerWithRunningRing_NoDrawing(benchmark::State& state) {
    Table table;
    srand48(1);
    Director& director = Director::getInstance();
    double seconds = 0;
    std::vector<double> frames;
    frames.reserve(1 << 20);
    double coins = 0;
    for (auto _ : state) {
        state.PauseTiming();
        table.topUp();
        coins += static_cast<double>(table.shower->getChildrenCount());
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        director.mainLoop(static_cast<float>(kFrame));
        const double frame = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds += frame;
        frames.push_back(frame);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["frame_fraction"] = seconds / n / kFrame;
    std::sort(frames.begin(), frames.end());
    state.counters["p99_fraction"] = frames[frames.size() * 99 / 100] / kFrame;
    state.counters["worst_fraction"] = frames.back() / kFrame;
    state.counters["target_fraction"] = 1.0 / 30;
    state.counters["coins_per_frame"] = coins / n;
}
BENCHMARK(BM_CoinShowerWithRunningRing_NoDrawing)->MinTime(3.0)->Unit(benchmark::kMicrosecond);

void BM_CoinShowerCreation(benchmark::State& state) {
    Table table;
    srand48(2);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        table.newShower();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        table.shower->removeFromParent();
        AutoreleasePool::current().drain();
        state.ResumeTiming();
    }
    state.counters["frame_fraction"] = seconds / static_cast<double>(state.iterations()) / kFrame;
}
BENCHMARK(BM_CoinShowerCreation)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
