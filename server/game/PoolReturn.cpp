#include "server/game/PoolReturn.h"

#include "server/game/PoolGuard.h"

#include <json/value.h>

#include <algorithm>
#include <cmath>

namespace service {

WinDistribution poolWinDistribution(const Json::Value& model) {
    WinDistribution d;
    d.top = static_cast<double>(kTopMultiple);
    // The pool's models pay no cat or plane multiple (the service refuses one that does).
    if (model.isObject() && model["rtp_max"].isNumeric()) d.mean = std::max(1.0, model["rtp_max"].asDouble());
    d.mean = std::min(d.mean, d.top);
    d.variance = (d.top - d.mean) * d.mean;
    return d;
}

double luckAllowance(const WinDistribution& d, int64_t staked, int64_t topCost, double tail) {
    // Rounds of cost c_i: the sum of the variances is at most variance × Σ c_i² ≤ variance × topCost
    // × staked, and no round's win stands more than top × topCost above its mean.
    const double L = std::log(1.0 / tail);
    const double range = d.top * static_cast<double>(std::max<int64_t>(topCost, 0));
    const double spread = d.variance * static_cast<double>(std::max<int64_t>(topCost, 0)) *
                          static_cast<double>(std::max<int64_t>(staked, 0));
    const double third = range * L / 3.0;
    return third + std::sqrt(third * third + 2.0 * spread * L);
}

bool tooLucky(const WinDistribution& d, int64_t won, int64_t staked, int64_t topCost, double tail) {
    if (!(tail > 0)) return false;
    return static_cast<double>(won) - d.mean * static_cast<double>(staked) >
           luckAllowance(d, staked, topCost, tail);
}

}  // namespace service
