// Game state benchmarks: rounds decided per second with the save file on a temp dir and with the
// storage writes kept in memory, and the atomic save flush against a plain write + fsync.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/SaveFile.h"
#include "bridge/SystemData.h"
#include "core/GameData.h"
#include "core/Odds.h"
#include "engine/base/Log.h"
#include "engine/resource/FileUtils.h"

namespace {

std::string tempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrova-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern + "/";
}

void decideRounds(benchmark::State& state, bool inMemory) {
    engine::Log::setEcho(false);
    const std::string dir = tempDir();
    engine::FileUtils::getInstance().setWritablePath(dir);
    SystemData::sharedSystemData()->setSysAccount("bench");
    MemorySaveStorage memory;
    if (inMemory) SaveStorage::install(&memory);
    Odds* odds = Odds::sharedOdds();
    for (auto _ : state) {
        const GameData::Batch oneWrite;  // as the table decides a round
        benchmark::DoNotOptimize(odds->run());
    }
    state.counters["rounds_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate);
    Odds::purgeOdds();
    GameData::purgeGameData();
    SaveStorage::install(nullptr);
    std::filesystem::remove_all(dir);
    engine::Log::setEcho(true);
}

void BM_RoundsDecided_SaveFileOnTempDir(benchmark::State& state) { decideRounds(state, false); }
void BM_RoundsDecided_StorageInMemory(benchmark::State& state) { decideRounds(state, true); }

// One run of 20,000 rounds decided as the table decides them (each in one write), storage in memory:
// rounds per second over the whole run (target at least 100,000) and the cost of a round around
// round 200, 2,000 and 20,000, as the draw lists grow by design.
void BM_TwentyThousandRoundsInMemory(benchmark::State& state) {
    engine::Log::setEcho(false);
    const std::string dir = tempDir();
    engine::FileUtils::getInstance().setWritablePath(dir);
    SystemData::sharedSystemData()->setSysAccount("bench");
    MemorySaveStorage memory;
    SaveStorage::install(&memory);
    using Clock = std::chrono::steady_clock;
    constexpr int kRounds = 20000;
    const int marks[] = {200, 2000, 20000};
    double around[3] = {};
    double total = 0;
    for (auto _ : state) {
        srand48(42);
        Odds* odds = Odds::sharedOdds();
        const auto begin = Clock::now();
        for (int round = 1; round <= kRounds; ++round) {
            const auto t0 = Clock::now();
            {
                const GameData::Batch oneWrite;
                benchmark::DoNotOptimize(odds->run());
            }
            const double took = std::chrono::duration<double>(Clock::now() - t0).count();
            for (int m = 0; m < 3; ++m)
                if (round > marks[m] - 100 && round <= marks[m]) around[m] += took / 100;
        }
        total += std::chrono::duration<double>(Clock::now() - begin).count();
        state.counters["draw_list_entries"] =
            static_cast<double>(odds->getMinList().size() + odds->getMaxList().size());
        Odds::purgeOdds();
        GameData::purgeGameData();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["rounds_per_s"] = kRounds * runs / total;
    state.counters["us_per_round_at_200"] = around[0] / runs * 1e6;
    state.counters["us_per_round_at_2000"] = around[1] / runs * 1e6;
    state.counters["us_per_round_at_20000"] = around[2] / runs * 1e6;
    SaveStorage::install(nullptr);
    std::filesystem::remove_all(dir);
    engine::Log::setEcho(true);
}

bool plainWriteAndFsync(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Alternates the two writes of the same bytes so both see the same disk state; reports the ratio.
void BM_SaveFlushAgainstPlainWriteFsync(benchmark::State& state) {
    engine::Log::setEcho(false);
    const std::string dir = tempDir();
    engine::FileUtils::getInstance().setWritablePath(dir);
    SystemData::sharedSystemData()->setSysAccount("bench");
    Odds::sharedOdds()->run();  // a realistic store: odds object, draw lists, counters
    GameData* data = GameData::sharedGameData();
    data->flush();
    // The very bytes the flush writes.
    const std::string bytes = FileSaveStorage().read(dir + data->getFileName()).value_or("");
    double flushSeconds = 0;
    double plainSeconds = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        auto t0 = Clock::now();
        data->flush();
        auto t1 = Clock::now();
        plainWriteAndFsync(dir + "plain", bytes);
        auto t2 = Clock::now();
        flushSeconds += std::chrono::duration<double>(t1 - t0).count();
        plainSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["flush_us"] = flushSeconds / n * 1e6;
    state.counters["plain_us"] = plainSeconds / n * 1e6;
    state.counters["ratio"] = plainSeconds > 0 ? flushSeconds / plainSeconds : 0;
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
    Odds::purgeOdds();
    GameData::purgeGameData();
    std::filesystem::remove_all(dir);
    engine::Log::setEcho(true);
}

}  // namespace

BENCHMARK(BM_RoundsDecided_SaveFileOnTempDir)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoundsDecided_StorageInMemory)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveFlushAgainstPlainWriteFsync)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TwentyThousandRoundsInMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
