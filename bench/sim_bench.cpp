// The odds lab's speed, playing the rules kernel: rounds per second on one core over 10^7 rounds of
// one replication (built-in model, one unit on each symbol, every round decided and scored), the
// cost of a round around rounds 10^3, 10^5, 10^6 and 10^7 of it (flat if nothing grows with the draw
// lists), and the wall time of 10^8 rounds over every core as `kestrova-sim --threads` alone plays
// them (a replication per core).
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "rules/lab/OddsSim.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_SimOneCoreTenMillionRounds(benchmark::State& state) {
    constexpr std::int64_t kRounds = 10000000;
    const std::int64_t marks[] = {1000, 100000, 1000000, 10000000};
    constexpr int kWindow = 500;  // rounds timed before each mark
    double around[4] = {};
    double seconds = 0;
    std::int64_t played = 0, scored = 0;
    for (auto _ : state) {
        oddssim::Options options;
        options.replications = 1;
        Clock::time_point last = Clock::now();
        const Clock::time_point begin = last;
        const oddssim::Replication rep =
            oddssim::playReplication(options, 0, kRounds, [&](std::int64_t round, const RoundResult& r, int) {
                if (r.first != RUNTYPE_NOTHING) ++scored;
                const Clock::time_point now = Clock::now();
                for (int m = 0; m < 4; ++m)
                    if (round > marks[m] - kWindow && round <= marks[m])
                        around[m] += std::chrono::duration<double>(now - last).count() / kWindow;
                last = now;
            });
        seconds += std::chrono::duration<double>(Clock::now() - begin).count();
        played += rep.rounds;
        // Real rounds: every one staked 8 and most of them lit lamps.
        if (rep.rounds != kRounds || rep.staked != 8.0 * kRounds) state.SkipWithError("rounds were refused");
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["rounds_per_s"] = static_cast<double>(played) / seconds;
    state.counters["share_of_rounds_lit"] = static_cast<double>(scored) / static_cast<double>(played);
    state.counters["us_per_round_at_1e3"] = around[0] / runs * 1e6;
    state.counters["us_per_round_at_1e5"] = around[1] / runs * 1e6;
    state.counters["us_per_round_at_1e6"] = around[2] / runs * 1e6;
    state.counters["us_per_round_at_1e7"] = around[3] / runs * 1e6;
    state.counters["ratio_1e7_to_1e3"] = around[0] > 0 ? around[3] / around[0] : 0;
}

void BM_SimHundredMillionRoundsAllCores(benchmark::State& state) {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    double seconds = 0;
    for (auto _ : state) {
        oddssim::Options options;
        options.rounds = 100000000;
        options.threads = cores;
        options.replications = std::max(options.replications, cores);  // as --threads alone
        oddssim::Report report;
        std::string error;
        const Clock::time_point begin = Clock::now();
        if (!oddssim::simulate(options, report, error)) state.SkipWithError(error.c_str());
        seconds += std::chrono::duration<double>(Clock::now() - begin).count();
        if (report.rounds != options.rounds) state.SkipWithError("rounds were refused");
        state.counters["rtp"] = report.rtp;
        state.counters["replications"] = static_cast<double>(report.replications.size());
    }
    state.counters["wall_s"] = seconds / static_cast<double>(state.iterations());
    state.counters["cores"] = cores;
    state.counters["target_s"] = 60;
}

}  // namespace

BENCHMARK(BM_SimOneCoreTenMillionRounds)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SimHundredMillionRoundsAllCores)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
