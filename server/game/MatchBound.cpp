/*
 * Bounds a reported score by arithmetic alone: scoreWithinBound sets the whole score against the
 * coins staked and the gain against the time played, with products that saturate rather than wrap.
 */
#include "server/game/MatchBound.h"

#include "server/game/PoolGuard.h"
#include "server/game/Rules.h"

#include <algorithm>
#include <limits>

namespace service {

namespace {

constexpr int64_t kTopBetRatio = 100;

// a × b, held at the largest int64 instead of overflowing (both ≥ 0).
int64_t timesOrMax(int64_t a, int64_t b) {
    // Dividing first finds the overflow before the product is formed; a of 0 skips the division.
    if (a != 0 && b > std::numeric_limits<int64_t>::max() / a) return std::numeric_limits<int64_t>::max();
    return a * b;
}

}  // namespace

int64_t topRoundPayout(int64_t topRatio) {
    int64_t odds = 0;
    for (int l = 0; l < kLampCount; ++l) odds += kindOdds(lampKind(l));
    return timesOrMax(odds * kMaxStake * kTopBetRatio, std::max<int64_t>(topRatio, 1));
}

int64_t mostRounds(int64_t seconds) {
    // Ten seconds give 2 × (10 / 3 + 1) = 8 rounds; zero or negative time still gives 2.
    return kRoundMargin * (std::max<int64_t>(seconds, 0) / kFastestRoundSeconds + 1);
}

bool scoreWithinBound(int64_t lastScore, int64_t score, int64_t seconds, int64_t staked, int64_t topRatio) {
    const int64_t ratio = std::max<int64_t>(topRatio, 1);
    if (score > timesOrMax(timesOrMax(std::max<int64_t>(staked, 0), kTopMultiple), ratio)) return false;
    // A score below the last one makes a negative gain, which passes here.
    return score - lastScore <= timesOrMax(mostRounds(seconds), topRoundPayout(ratio));
}

int64_t stakedSince(int64_t lastBetSum, int64_t betSum, bool dayChanged) {
    if (dayChanged || betSum < lastBetSum) return betSum;
    return betSum - lastBetSum;
}

}  // namespace service
