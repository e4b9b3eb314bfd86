// Genuine pool rounds: drawn by the game's own odds engine (the odds lab plays it as the table does)
// and sent as the device sends them. The service must take every one of them, price it as the
// device scored it, and never flag an honest account: over long runs of the stakes that swing the
// most, the lead of the round wins over the stakes stays inside the flag's allowance.
#include <gtest/gtest.h>
#include <json/json.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "online/TableSync.h"
#include "rules/lab/OddsSim.h"
#include "server/config/ServiceConfig.h"
#include "server/game/Clock.h"
#include "server/game/GameService.h"
#include "server/game/PoolGuard.h"
#include "server/game/PoolReturn.h"
#include "server/game/Rules.h"
#include "server/store/SqliteStore.h"

namespace {

Json::Value shippedConfig() {
    std::ifstream in(KESTROVA_DEFAULT_CONFIG);
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(builder, in, &root, &errors)) << errors;
    return root;
}

Json::Value shippedPoolModel() {
    Json::Value model = shippedConfig()["odds"]["pool"];
    model.removeMember("rtp_min");
    model.removeMember("rtp_max");
    return model;
}

// The lamps the table sends for a drawn round.
std::vector<int> sentLamps(const RoundResult& round) {
    std::vector<int> lamps;
    for (const Json::Value& v : TableSync::poolResultLamps(round)) lamps.push_back(v.asInt());
    return lamps;
}

struct Stakes {
    const char* what;
    std::array<int, service::kSymbolCount> units;
    int ratio;
};

// The stakes whose lead swings the most (all on bar), the spread-out ones, and mixes between.
const Stakes kStakes[] = {
    {"one unit on bar", {0, 0, 0, 0, 0, 0, 0, 1}, 1},
    {"one unit on bar at ratio 10", {0, 0, 0, 0, 0, 0, 0, 1}, 10},
    {"nine units on bar at ratio 100", {0, 0, 0, 0, 0, 0, 0, 9}, 100},
    {"bar and seven at ratio 10", {0, 0, 0, 0, 0, 0, 1, 1}, 10},
    {"ten on bar, one on the rest", {1, 1, 1, 1, 1, 1, 1, 10}, 1},
    {"one unit on each symbol", {1, 1, 1, 1, 1, 1, 1, 1}, 1},
};

class Scratch {
public:
    Scratch() {
        char pattern[] = "/tmp/kestrova-pool-genuine-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~Scratch() { std::filesystem::remove_all(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

TEST(PoolGenuine, LongRunsOfTheRealOddsAreNeverRefusedNorFlagged) {
    engine::Log::setEcho(false);
    const Json::Value model = shippedPoolModel();
    const service::PoolOdds odds(model);
    constexpr int kReplications = 4;
    constexpr int64_t kRounds = 10000;  // per replication
    int64_t rounds = 0, refused = 0, mispriced = 0, flagged = 0;
    double closest = 0;   // the largest lead seen, as a share of the allowance at that moment
    double luckiest = 0;  // the largest excess over the model's mean, as a share of the luck bound
    const service::WinDistribution wins = service::poolWinDistribution(shippedConfig()["odds"]["pool"]);
    for (const Stakes& s : kStakes) {
        const int64_t cost = [&] {
            int64_t units = 0;
            for (int u : s.units) units += u;
            return units * s.ratio;
        }();
        oddssim::Options options;
        options.model = model;
        options.stakes = s.units;
        options.ratio = s.ratio;
        options.seed = 4242;
        for (int rep = 0; rep < kReplications; ++rep) {
            int64_t won = 0, staked = 0, played = 0;
            bool flaggedHere = false;
            oddssim::playReplication(
                options, rep, kRounds, [&](std::int64_t, const RoundResult& round, int win) {
                    const std::vector<int> lamps = sentLamps(round);
                    ++rounds;
                    const std::string why = odds.refusal(lamps, s.units);
                    if (!why.empty() && refused++ < 5)
                        ADD_FAILURE() << s.what << ": run type " << round.first << " refused: " << why;
                    if (service::roundWin(s.units, s.ratio, lamps) != win && mispriced++ < 5)
                        ADD_FAILURE() << s.what << ": run type " << round.first << " priced "
                                      << service::roundWin(s.units, s.ratio, lamps) << ", scored " << win;
                    if (service::farAhead(won + win, staked + cost, played + 1, cost, odds.slack()) ||
                        service::tooLucky(wins, won + win, staked + cost, cost, 1e-10))
                        flaggedHere = true;
                    won += win;
                    staked += cost;
                    ++played;
                    const double allowance =
                        static_cast<double>(service::aheadAllowance(played, cost, odds.slack()));
                    closest = std::max(closest, static_cast<double>(won - staked) / allowance);
                    luckiest = std::max(luckiest,
                                        (static_cast<double>(won) - wins.mean * static_cast<double>(staked)) /
                                            service::luckAllowance(wins, staked, cost, 1e-10));
                });
            if (flaggedHere) ++flagged;
        }
    }
    std::printf(
        "genuine rounds: %lld played by %d accounts; %lld refused, %lld flagged accounts; the largest lead "
        "was %.3f of the allowance, the largest excess over the model's mean %.3f of the luck bound\n",
        static_cast<long long>(rounds), static_cast<int>(std::size(kStakes)) * kReplications,
        static_cast<long long>(refused), static_cast<long long>(flagged), closest, luckiest);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(mispriced, 0);
    EXPECT_EQ(flagged, 0);
    EXPECT_LT(closest, 0.5);  // room to spare, not a near miss
    EXPECT_LT(luckiest, 0.5);
}

TEST(PoolGenuine, TheServiceTakesAndPaysRealRoundsEndToEnd) {
    engine::Log::setEcho(false);
    Scratch dir;
    Json::Value root = shippedConfig();
    root["pool"]["seed"] = 1000000000;
    root["pool"]["first_ticket"] = 2000000000;
    // The cap and the warm-up refuse genuine rounds by design; this run measures the rest.
    root["pool"]["daily_cap"] = 0;
    root["pool"]["warmup_staked"] = 0;
    const service::ServiceConfig config = service::ServiceConfig::fromJson(root);
    service::SqliteStore store(dir.path() + "/service.db");
    service::ManualClock clock(1906516800);
    service::GameService game(config, store, clock);
    const Json::Value model = shippedPoolModel();
    constexpr int64_t kRounds = 2000;
    int64_t notPlayed = 0;
    int account = 0;
    for (const Stakes& s : kStakes) {
        const std::string device = "genuine-" + std::to_string(account++);
        int64_t won = 0;
        oddssim::Options options;
        options.model = model;
        options.stakes = s.units;
        options.ratio = s.ratio;
        options.seed = 99;
        oddssim::playReplication(options, 0, kRounds, [&](std::int64_t, const RoundResult& round, int win) {
            Json::Value body;
            body["info"]["device_id"] = device;
            body["info"]["device_key"] = "key-of-" + device + "-0123456789";
            body["info"]["app_version"] = "1.2.0";
            body["info"]["platform"] = "linux";
            for (int u : s.units) body["pool"]["bet"]["quantity"].append(u);
            body["pool"]["bet"]["ratio"] = s.ratio;
            body["pool"]["result"] = TableSync::poolResultLamps(round);
            body["common"]["odds_id"] = "pool-1";
            body["common"]["notice_id"] = "";
            const service::Reply reply = game.handle("LotteryPool", Json::FastWriter().write(body));
            if (reply.status != 200 || reply.body["status"].asInt() != 0 || reply.body["cheat"].asBool()) {
                if (notPlayed++ < 5) ADD_FAILURE() << s.what << ": " << reply.status << " " << reply.error;
                return;
            }
            won += win;
            clock.advance(5);  // a round every five seconds
        });
        store.read([&](service::StoreTx& tx) {
            const service::Account a = *tx.accountByDevice(device);
            EXPECT_FALSE(a.cheat) << s.what;
            EXPECT_EQ(a.eggs, won) << s.what;  // egg ratio 1: the eggs are the wins the engine scored
            EXPECT_EQ(tx.poolLedger(a.id)->rounds, kRounds) << s.what;
        });
    }
    EXPECT_EQ(notPlayed, 0);
}
