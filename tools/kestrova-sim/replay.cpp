// kestrova-replay: a player's pool rounds, as the console exports them, replayed against an odds
// model for customer service. Each round is judged as the service's pool defence judges a round
// (server/game/PoolGuard.h: can the model deal these lamps for these stakes?) and priced again (is
// the win what the lamps pay?). Prints one line a round, oldest first, and exits 0 when every round
// is one the model deals at its price, 1 when some is not, 2 when the file or an option is bad.
// kestrova-replay [--model CONFIG.json:pool] [--egg-ratio N] HISTORY.csv
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "server/console/HistoryCsv.h"
#include "server/game/PoolGuard.h"
#include "server/game/Rules.h"
#include "tools/kestrova-sim/OddsSim.h"

namespace {

int usage(const std::string& why) {
    std::fprintf(stderr,
                 "kestrova-replay: %s\n"
                 "usage: kestrova-replay [--model CONFIG.json:pool] [--egg-ratio N] HISTORY.csv\n",
                 why.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string modelSpec = "server/config/default.json:pool", path;
    long long eggRatio = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--model" || arg == "--egg-ratio") {
            if (i + 1 >= argc) return usage("missing the value of " + arg);
            const std::string value = argv[++i];
            if (arg == "--model") {
                modelSpec = value;
            } else {
                char* end = nullptr;
                errno = 0;
                eggRatio = std::strtoll(value.c_str(), &end, 10);
                if (value.empty() || errno != 0 || *end != '\0' || eggRatio < 1 || eggRatio > 1000)
                    return usage("--egg-ratio: a whole number from 1 to 1000");
            }
        } else if (!arg.empty() && arg[0] == '-') {
            return usage("unknown option " + arg);
        } else if (path.empty()) {
            path = arg;
        } else {
            return usage("one history file only");
        }
    }
    if (path.empty()) return usage("no history file");
    Json::Value model;
    std::string error;
    if (!oddssim::loadModel(modelSpec, model, error)) return usage(error);
    // The service keeps the RTP band out of the model it judges with; a model the rules refuse would
    // judge nothing.
    model.removeMember("rtp_min");
    model.removeMember("rtp_max");
    if (!oddssim::checkModel(model, error)) return usage(modelSpec + ": " + error);
    std::ifstream in(path, std::ios::binary);
    if (!in) return usage("cannot read " + path);
    std::stringstream text;
    text << in.rdbuf();
    service::HistoryRows rows;
    if (!service::readHistoryCsv(text.str(), rows, error)) return usage(path + ": " + error);

    const service::PoolOdds judge(model);
    int bad = 0;
    for (auto r = rows.rounds.rbegin(); r != rows.rounds.rend(); ++r) {
        std::vector<int> stakeList, lamps;
        service::parseIntList(r->stakes, 0, 99, stakeList);
        service::parseIntList(r->lamps, 0, service::kLampCount - 1, lamps);
        std::array<int, service::kSymbolCount> stakes{};
        for (int f = 0; f < service::kSymbolCount; ++f) stakes[f] = stakeList[f];
        const std::string refusal = judge.refusal(lamps, stakes);
        const int64_t priced = service::roundWin(stakes, r->ratio, lamps) * eggRatio;
        std::printf("round %lld: lamps [%s]: ", static_cast<long long>(r->number), r->lamps.c_str());
        if (!refusal.empty()) {
            std::printf("the model cannot deal it: %s\n", refusal.c_str());
            ++bad;
        } else if (priced != r->win) {
            std::printf("dealt, but paid %lld eggs where the lamps pay %lld\n",
                        static_cast<long long>(r->win), static_cast<long long>(priced));
            ++bad;
        } else {
            std::printf("the model deals it; %lld eggs as the lamps pay\n", static_cast<long long>(priced));
        }
    }
    std::printf("%zu pool rounds replayed, %d not the model's; %zu reports left aside\n", rows.rounds.size(),
                bad, rows.reports);
    return bad == 0 ? 0 : 1;
}
