// Game state benchmarks: rounds decided per second with the save file on a temp dir and with the
// storage writes kept in memory, the atomic save flush against a plain write + fsync, and a player
// action's write after many rounds against a plain write + fsync and the two-fsync minimum, and rounds
// played with a full round history.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/KVBase64.h"
#include "app/SaveDigest.h"
#include "app/SaveFile.h"
#include "bridge/SystemData.h"
#include "core/DrawListText.h"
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

// A fresh data dir and account for one benchmark's game, the log quiet; endGame() drops the game
// and the dir.
std::string beginGame() {
    engine::Log::setEcho(false);
    const std::string dir = tempDir();
    engine::FileUtils::getInstance().setWritablePath(dir);
    SystemData::sharedSystemData()->setSysAccount("bench");
    return dir;
}

void endGame(const std::string& dir) {
    Odds::purgeOdds();
    GameData::purgeGameData();
    SaveStorage::install(nullptr);
    std::filesystem::remove_all(dir);
    engine::Log::setEcho(true);
}

void decideRounds(benchmark::State& state, bool inMemory) {
    const std::string dir = beginGame();
    MemorySaveStorage memory;
    if (inMemory) SaveStorage::install(&memory);
    Odds* odds = Odds::sharedOdds();
    for (auto _ : state) {
        const GameData::Batch oneWrite;  // as the table decides a round
        benchmark::DoNotOptimize(odds->run());
    }
    state.counters["rounds_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    endGame(dir);
}

void BM_RoundsDecided_SaveFileOnTempDir(benchmark::State& state) {
    decideRounds(state, false);
}
void BM_RoundsDecided_StorageInMemory(benchmark::State& state) {
    decideRounds(state, true);
}

// One run of 20,000 rounds decided as the table decides them (each in one write), storage in memory:
// rounds per second over the whole run (target at least 100,000) and the cost of a round around
// round 200, 2,000 and 20,000, as the draw lists grow by design.
void BM_TwentyThousandRoundsInMemory(benchmark::State& state) {
    const std::string dir = beginGame();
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
    endGame(dir);
}

bool plainWriteAndFsync(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    const bool ok =
        ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Alternates the two writes of the same bytes so both see the same disk state; reports the ratio.
void BM_SaveFlushAgainstPlainWriteFsync(benchmark::State& state) {
    const std::string dir = beginGame();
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
    endGame(dir);
}

// The least a durable atomic replace costs: the bytes to a temp file, fsync, rename, fsync of the
// directory (the two fsyncs a save write cannot do without).
bool twoFsyncReplace(const std::string& dir, const std::string& bytes) {
    const std::string temp = dir + "minimum.tmp";
    if (!plainWriteAndFsync(temp, bytes) || std::rename(temp.c_str(), (dir + "minimum").c_str()) != 0)
        return false;
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd < 0) return false;
    const bool ok = ::fsync(dirFd) == 0;
    ::close(dirFd);
    return ok;
}

double quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
}

// A player action (a round decided, one atomic write) after `range(0)` rounds played, the draw lists
// grown as they grow in play, against a plain write + fsync of the very bytes that action wrote and
// against the two-fsync minimum of an atomic replace, each pair timed back to back so both see the
// same disk state. The rounds before are played with the storage in memory (untimed). Ratios are
// medians of the per-action ratios, with their 10th and 90th percentiles.
void BM_PlayerActionAfterRounds(benchmark::State& state) {
    const std::string dir = beginGame();
    srand48(42);
    Odds* odds = Odds::sharedOdds();
    {
        MemorySaveStorage memory;
        SaveStorage::install(&memory);
        for (std::int64_t round = 0; round < state.range(0); ++round) {
            const GameData::Batch oneWrite;
            odds->run();
        }
        SaveStorage::install(nullptr);
    }
    GameData* data = GameData::sharedGameData();
    data->flush();
    const std::string path = dir + data->getFileName();
    using Clock = std::chrono::steady_clock;
    std::vector<double> action, plain, minimum, toPlain, toMinimum;
    std::size_t bytesWritten = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        {
            const GameData::Batch oneWrite;
            benchmark::DoNotOptimize(odds->run());
        }
        const auto t1 = Clock::now();
        state.PauseTiming();
        const std::string bytes = FileSaveStorage().read(path).value_or("");
        bytesWritten = bytes.size();
        state.ResumeTiming();
        const auto t2 = Clock::now();
        plainWriteAndFsync(dir + "plain", bytes);
        const auto t3 = Clock::now();
        twoFsyncReplace(dir, bytes);
        const auto t4 = Clock::now();
        action.push_back(std::chrono::duration<double>(t1 - t0).count());
        plain.push_back(std::chrono::duration<double>(t3 - t2).count());
        minimum.push_back(std::chrono::duration<double>(t4 - t3).count());
        toPlain.push_back(action.back() / plain.back());
        toMinimum.push_back(action.back() / minimum.back());
    }
    state.counters["action_us"] = quantile(action, 0.5) * 1e6;
    state.counters["plain_us"] = quantile(plain, 0.5) * 1e6;
    state.counters["two_fsync_us"] = quantile(minimum, 0.5) * 1e6;
    state.counters["x_plain"] = quantile(toPlain, 0.5);
    state.counters["x_plain_p10"] = quantile(toPlain, 0.1);
    state.counters["x_plain_p90"] = quantile(toPlain, 0.9);
    state.counters["x_two_fsync"] = quantile(toMinimum, 0.5);
    state.counters["x_two_fsync_p10"] = quantile(toMinimum, 0.1);
    state.counters["x_two_fsync_p90"] = quantile(toMinimum, 0.9);
    state.counters["file_bytes"] = static_cast<double>(bytesWritten);
    state.counters["draw_list_entries"] =
        static_cast<double>(odds->getMinListSize() + odds->getMaxListSize());
    endGame(dir);
}

// The parts of a write after `range(0)` rounds, each on its own, the bytes in memory: the store
// encoded into a new string (draw lists rendered, digest, scramble, Base64; the writer keeps its
// buffers instead), the digest alone and Base64 alone (into a kept buffer) over a text of the same size, a
// kept draw-list text of the game's length written again after a round's change, and a copy of the encoded
// bytes into a kept buffer as the memory-speed yardstick.
void BM_EncodePartsAfterRounds(benchmark::State& state) {
    const std::string dir = beginGame();
    srand48(42);
    MemorySaveStorage memory;
    SaveStorage::install(&memory);
    Odds* odds = Odds::sharedOdds();
    for (std::int64_t round = 0; round < state.range(0); ++round) {
        const GameData::Batch oneWrite;
        odds->run();
    }
    const std::string path = dir + GameData::sharedGameData()->getFileName();
    const std::string sample = memory.read(path).value_or("");
    // What is measured is the encoding of the game's file after those rounds: there must be one.
    if (sample.size() < static_cast<std::size_t>(state.range(0)) / 100) {
        state.SkipWithError("the game wrote no file of the size its rounds make");
        endGame(dir);
        return;
    }
    const std::string text(sample.size() * 3 / 4, 'x');
    // A list of the game's size changed as a round changes it (an entry taken while the last write's
    // copy is held), its kept text written after each change.
    rules::DrawList list;
    for (std::size_t i = 0; i < odds->getMinListSize() + odds->getMaxListSize(); ++i)
        list.pushBack(static_cast<int>(i % 15), 1 + static_cast<int>(i % 7));
    DrawListText kept;
    std::string listText;
    kept.write(list, listText);
    std::string encoded(KVBase64::EncodedLength(text.size()), '\0');
    std::string copied = sample;
    using Clock = std::chrono::steady_clock;
    std::vector<double> encode, digest, base64, copy, render;
    for (auto _ : state) {
        {
            const GameData::Batch oneWrite;  // a round changes the lists as in play
            odds->run();
        }
        const rules::DrawList written = list;
        list.takeAt(static_cast<std::size_t>(lrand48()) % list.size());
        listText.clear();
        const auto tr = Clock::now();
        kept.write(list, listText);
        render.push_back(std::chrono::duration<double>(Clock::now() - tr).count());
        const auto t0 = Clock::now();
        const std::string bytes = memory.read(path).value_or("");
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(SaveDigest::hex("key", text));
        const auto t2 = Clock::now();
        KVBase64::EncodeXoredPart(reinterpret_cast<const unsigned char*>(text.data()), text.size(), 0,
                                  text.size(), reinterpret_cast<const unsigned char*>("q7Kv2"), 5,
                                  encoded.data());
        benchmark::DoNotOptimize(encoded.data());
        const auto t3 = Clock::now();
        copied.assign(bytes);
        benchmark::DoNotOptimize(copied.data());
        const auto t4 = Clock::now();
        encode.push_back(std::chrono::duration<double>(t1 - t0).count());
        digest.push_back(std::chrono::duration<double>(t2 - t1).count());
        base64.push_back(std::chrono::duration<double>(t3 - t2).count());
        copy.push_back(std::chrono::duration<double>(t4 - t3).count());
    }
    state.counters["encode_to_new_string_us"] = quantile(encode, 0.5) * 1e6;
    state.counters["digest_us"] = quantile(digest, 0.5) * 1e6;
    state.counters["base64_us"] = quantile(base64, 0.5) * 1e6;
    state.counters["copy_us"] = quantile(copy, 0.5) * 1e6;
    state.counters["list_render_us"] = quantile(render, 0.5) * 1e6;
    state.counters["file_bytes"] = static_cast<double>(sample.size());
    endGame(dir);
}

// Rounds played as the table plays them (the start with its decision in one write, the last score with
// the end and the status in another) with the round history already full, so every end also drops
// the oldest round. Storage in memory: what is timed is the game's work with the history's upkeep,
// not the disk. The time is per round; the counters give the bytes the fifty rounds add to the file.
void BM_RoundsPlayedWithFullHistory_StorageInMemory(benchmark::State& state) {
    engine::Log::setEcho(false);
    const std::string dir = tempDir();
    engine::FileUtils::getInstance().setWritablePath(dir);
    SystemData::sharedSystemData()->setSysAccount("bench");
    MemorySaveStorage memory;
    SaveStorage::install(&memory);
    GameData* data = GameData::sharedGameData();
    data->setCoin(1000000000);
    const std::string path = dir + data->getFileName();
    const auto fileBytes = [&] {
        data->flush();
        return memory.read(path).value_or("").size();
    };
    const std::size_t withoutHistory = fileBytes();
    const auto playRound = [&](int lamp) {
        data->revertBetCoinBonus();
        data->onBetClicked(FRUIT_APPLE, 1);
        data->onBetClicked(FRUIT_BAR, 1);
        {
            const GameData::Batch oneWrite;
            data->onStartClicked();
            data->beginRound({RUNTYPE_NORMAL, {lamp}}, RoundStakes::current());
        }
        const GameData::OpenRound open = *data->getOpenRound();
        const RoundScore score = scoreRound(open.result, open.stakes);
        const GameData::Batch oneWrite;
        data->scoreStep(score, 0, open.stakes);
        data->endRound();
        data->setGameStatus(data->getBonus() != 0 ? GAMESTATUS_WIN : GAMESTATUS_IDLE);
    };
    for (int i = 0; i < static_cast<int>(RoundHistory::kKept); ++i) playRound(i % 24);
    const std::size_t withHistory = fileBytes();
    const std::size_t writesBefore = memory.writes();
    int lamp = 0;
    for (auto _ : state) playRound(lamp++ % 24);
    // Rounds that were refused would keep no history and write nothing: check what was measured.
    if (data->getHistory().rounds().size() != RoundHistory::kKept ||
        memory.writes() - writesBefore < 2 * static_cast<std::size_t>(state.iterations()))
        state.SkipWithError("the rounds did not reach the history");
    state.counters["file_bytes_without_history"] = static_cast<double>(withoutHistory);
    state.counters["file_bytes_with_50_rounds"] = static_cast<double>(withHistory);
    GameData::purgeGameData();
    SaveStorage::install(nullptr);
    std::filesystem::remove_all(dir);
    engine::Log::setEcho(true);
}

}  // namespace

BENCHMARK(BM_RoundsPlayedWithFullHistory_StorageInMemory)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodePartsAfterRounds)->Arg(1000000)->Iterations(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoundsDecided_SaveFileOnTempDir)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoundsDecided_StorageInMemory)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveFlushAgainstPlainWriteFsync)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TwentyThousandRoundsInMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
// 1 round: a new player's file of about 2 KB; 10^6 rounds: draw lists of about 10^5 entries.
BENCHMARK(BM_PlayerActionAfterRounds)
    ->Arg(1)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
