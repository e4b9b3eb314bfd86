// LotteryPool rounds per second through the service's methods on a real SQLite file (synchronous
// NORMAL), with the pool's
// guards as shipped (daily cap and new-account warm-up) and with both switched off, in one run: the
// cost of the guards per round as a ratio; and with the guards as shipped but the realised-return
// check off (pool.luck_tail 0), for that check's cost. Every round must be played (status 0), so neither arm
// measures refusals: one win (a big apple, 50 eggs for 10 tickets) after every six losses keeps the
// account's take under the caps and its lead under the flag's allowance.
#include <benchmark/benchmark.h>
#include <json/json.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "server/config/ServiceConfig.h"
#include "server/game/Clock.h"
#include "server/game/GameService.h"
#include "server/store/SqliteStore.h"

namespace {

std::string roundBody(bool win) {
    Json::Value b;
    b["info"]["device_id"] = "bench-pool";
    b["info"]["device_key"] = "bench-pool-device-key-0123456789";
    for (int f = 0; f < 8; ++f) b["pool"]["bet"]["quantity"].append(f == 0 ? 1 : 0);
    b["pool"]["bet"]["ratio"] = 10;
    b["pool"]["result"] = Json::Value(Json::arrayValue);
    if (win) b["pool"]["result"].append(0);
    b["common"]["odds_id"] = "pool-1";
    b["common"]["notice_id"] = "";
    return Json::FastWriter().write(b);
}

void poolRounds(benchmark::State& state, bool guarded, bool luckCheck) {
    std::ifstream in(KESTROVA_DEFAULT_CONFIG);
    Json::Value root;
    in >> root;
    root["pool"]["first_ticket"] = 2000000000;
    root["pool"]["seed"] = 1000000000;
    if (!guarded) {
        root["pool"]["daily_cap"] = 0;
        root["pool"]["warmup_staked"] = 0;
    }
    if (!luckCheck) root["pool"]["luck_tail"] = 0;
    const service::ServiceConfig config = service::ServiceConfig::fromJson(root);
    std::string dir = (std::filesystem::temp_directory_path() / "kestrova-pool-bench-XXXXXX").string();
    if (!::mkdtemp(dir.data())) std::abort();
    int64_t played = 0, refused = 0;
    {
        service::SqliteStore store(dir + "/service.db");
        store.setFullSync(false);  // the disk's sync would bury what the guards cost
        service::ManualClock clock(1906516800);
        service::GameService game(config, store, clock);
        const std::string win = roundBody(true), loss = roundBody(false);
        int64_t n = 0;
        for (auto _ : state) {
            const service::Reply r = game.handle("LotteryPool", ++n % 7 == 0 ? win : loss);
            if (r.status == 200 && r.body["status"].asInt() == 0 && !r.body.isMember("cheat"))
                ++played;
            else
                ++refused;
        }
    }
    std::filesystem::remove_all(dir);
    if (refused > 0) state.SkipWithError("a round was not played: the bench would measure refusals");
    state.counters["rounds_per_s"] =
        benchmark::Counter(static_cast<double>(played), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK_CAPTURE(poolRounds, guards_off, false, true)->MinTime(3.0)->UseRealTime();
BENCHMARK_CAPTURE(poolRounds, guards_shipped, true, true)->MinTime(3.0)->UseRealTime();
BENCHMARK_CAPTURE(poolRounds, luck_check_off, true, false)->MinTime(3.0)->UseRealTime();
BENCHMARK_CAPTURE(poolRounds, luck_check_on, true, true)->MinTime(3.0)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
