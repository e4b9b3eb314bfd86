// kestrova-pool-lead: how close honest pool accounts come to the service's flag. Each account is a
// fresh save file played by the game's own odds engine (the odds lab) with fixed stakes; after every
// round its lead (round wins − stakes, coins) is set against the allowance the service grants at that
// point (server/game/PoolGuard.h). Prints the accounts flagged and the largest lead as a share of the
// allowance; the figures in docs/service.md come from it.
// kestrova-pool-lead [--model CONFIG.json:pool] --stakes s0,...,s7 --ratio 1|10|100 --rounds N
//                    --accounts A [--seed S]
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "server/game/PoolGuard.h"
#include "tools/kestrova-sim/OddsSim.h"

namespace {

bool toInt(const std::string& s, long long lo, long long hi, long long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(s.c_str(), &end, 10);
    return !s.empty() && errno == 0 && *end == '\0' && out >= lo && out <= hi;
}

int usage(const char* why) {
    std::fprintf(stderr,
                 "kestrova-pool-lead: %s\n"
                 "usage: kestrova-pool-lead [--model CONFIG.json:pool] --stakes s0,...,s7 --ratio 1|10|100\n"
                 "                          --rounds N --accounts A [--seed S]\n",
                 why);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string modelSpec = "server/config/default.json:pool", stakesText;
    long long ratio = 1, rounds = 10000, accounts = 100, seed = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return usage(("missing the value of " + arg).c_str());
        const std::string value = argv[++i];
        bool ok = true;
        if (arg == "--model")
            modelSpec = value;
        else if (arg == "--stakes")
            stakesText = value;
        else if (arg == "--ratio")
            ok = toInt(value, 1, 100, ratio) && (ratio == 1 || ratio == 10 || ratio == 100);
        else if (arg == "--rounds")
            ok = toInt(value, 1, 1000000000000LL, rounds);
        else if (arg == "--accounts")
            ok = toInt(value, 1, 100000000, accounts);
        else if (arg == "--seed")
            ok = toInt(value, 0, 2147483647, seed);
        else
            return usage(("unknown option " + arg).c_str());
        if (!ok) return usage(("bad value for " + arg).c_str());
    }
    oddssim::Options options;
    std::string error;
    if (!oddssim::loadModel(modelSpec, options.model, error)) return usage(error.c_str());
    options.model.removeMember("rtp_min");
    options.model.removeMember("rtp_max");
    std::stringstream in(stakesText);
    std::string part;
    size_t n = 0;
    long long units = 0, total = 0;
    while (std::getline(in, part, ',')) {
        if (n >= options.stakes.size() || !toInt(part, 0, 99, units))
            return usage("--stakes: eight units 0-99");
        options.stakes[n++] = static_cast<int>(units);
        total += units;
    }
    if (n != options.stakes.size() || total == 0) return usage("--stakes: eight units 0-99, not all 0");
    options.ratio = static_cast<int>(ratio);
    options.seed = static_cast<long>(seed);

    const service::PoolOdds odds(options.model);
    const int64_t cost = total * ratio;
    int64_t flagged = 0;
    double largest = 0;
    int64_t largestAt = 0;
    std::vector<double> perAccount;
    for (long long a = 0; a < accounts; ++a) {
        int64_t lead = 0, played = 0;
        double mine = 0;
        oddssim::playReplication(
            options, static_cast<int>(a), rounds, [&](std::int64_t, const RoundResult&, int win) {
                lead += win - cost;
                ++played;
                const double share = static_cast<double>(lead) /
                                     static_cast<double>(service::aheadAllowance(played, cost, odds.slack()));
                mine = std::max(mine, share);
                if (share > largest) {
                    largest = share;
                    largestAt = played;
                }
            });
        if (mine > 1) ++flagged;
        perAccount.push_back(mine);
    }
    std::sort(perAccount.begin(), perAccount.end());
    std::printf(
        "stakes %s ratio %lld: %lld accounts x %lld rounds: %lld flagged; largest lead %.3f of the "
        "allowance (round %lld), 99th percentile %.3f, median %.3f\n",
        stakesText.c_str(), ratio, accounts, rounds, static_cast<long long>(flagged), largest,
        static_cast<long long>(largestAt), perAccount[perAccount.size() * 99 / 100],
        perAccount[perAccount.size() / 2]);
    return flagged == 0 ? 0 : 1;
}
