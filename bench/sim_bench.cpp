// The odds lab's speed: rounds per second on one core over 10^6 rounds of one replication, the cost
// of a round around round 10^3, 10^5 and 10^6 of it (flat if nothing grows with the draw lists), and
// the wall time of 10^7 rounds over all cores.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "engine/base/Log.h"
#include "tools/kestrova-sim/OddsSim.h"

namespace {

using Clock = std::chrono::steady_clock;

// Plays one long replication and reads the clock in the per-round callback, so the cost of a round
// early on can be compared with its cost much later in the same run.
void BM_SimOneCoreMillionRounds(benchmark::State& state) {
    engine::Log::setEcho(false);
    constexpr std::int64_t kRounds = 1000000;
    const std::int64_t marks[] = {1000, 100000, 1000000};
    constexpr int kWindow = 500;  // rounds timed before each mark
    double around[3] = {};
    double seconds = 0;
    for (auto _ : state) {
        oddssim::Options options;
        options.replications = 1;
        // Restarted in each iteration, so the first interval does not reach back into the previous
        // replication.
        Clock::time_point last = Clock::now();
        const Clock::time_point begin = last;
        oddssim::playReplication(options, 0, kRounds, [&](std::int64_t round, const RoundResult&, int) {
            const Clock::time_point now = Clock::now();
            // Only the 500 rounds up to a mark count towards it: for the mark 1000, rounds 501 to
            // 1000. Dividing each interval by 500 makes the sum a mean.
            for (int m = 0; m < 3; ++m)
                if (round > marks[m] - kWindow && round <= marks[m])
                    around[m] += std::chrono::duration<double>(now - last).count() / kWindow;
            // Set to the time taken on entry, so consecutive intervals leave no gap; each includes
            // the callback's own work after that reading.
            last = now;
        });
        seconds += std::chrono::duration<double>(Clock::now() - begin).count();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["rounds_per_s"] = static_cast<double>(kRounds) * runs / seconds;
    state.counters["us_per_round_at_1e3"] = around[0] / runs * 1e6;
    state.counters["us_per_round_at_1e5"] = around[1] / runs * 1e6;
    state.counters["us_per_round_at_1e6"] = around[2] / runs * 1e6;
    // Close to 1 when the cost of a round does not grow with the number already played.
    state.counters["ratio_1e6_to_1e3"] = around[0] > 0 ? around[2] / around[0] : 0;
}

void BM_SimTenMillionRoundsAllCores(benchmark::State& state) {
    engine::Log::setEcho(false);
    // hardware_concurrency may return 0 when the count is unknown; at least one replication and
    // one thread are still asked for.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    double seconds = 0;
    for (auto _ : state) {
        oddssim::Options options;
        options.rounds = 10000000;
        options.replications = cores;
        options.threads = cores;
        oddssim::Report report;
        std::string error;
        const Clock::time_point begin = Clock::now();
        if (!oddssim::simulate(options, report, error)) state.SkipWithError(error.c_str());
        seconds += std::chrono::duration<double>(Clock::now() - begin).count();
        state.counters["rtp"] = report.rtp;
    }
    state.counters["wall_s"] = seconds / static_cast<double>(state.iterations());
    state.counters["cores"] = cores;
    state.counters["target_s"] = 60;
}

}  // namespace

// Both benchmarks are fixed at one iteration, because a single one is already a long run.
BENCHMARK(BM_SimOneCoreMillionRounds)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SimTenMillionRoundsAllCores)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
