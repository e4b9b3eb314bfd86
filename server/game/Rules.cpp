/*
 * Prices lit lamps: a lamp's ring position gives its kind, and the kind gives both the staked
 * symbol and the multiplier.
 */
#include "server/game/Rules.h"

namespace service {

namespace {

constexpr std::array<int, kLampCount> kRing = {0, 1, 4, 8, 9, 16, 0, 3, 2, 6, 13, 12,
                                               0, 5, 4, 10, 11, 17, 0, 7, 2, 6, 15, 14};
// Big and small lamp odds per symbol: apple, orange, lemon, bell, watermelon, star, seven, bar.
constexpr std::array<int, kSymbolCount> kBigOdds = {5, 10, 15, 20, 20, 30, 40, 120};
constexpr std::array<int, kSymbolCount> kSmallOdds = {2, 2, 2, 2, 2, 2, 2, 50};

}  // namespace

// Gives -1 off the ring, which kindOdds() and roundWin() both treat as paying nothing.
int lampKind(int lamp) { return lamp >= 0 && lamp < kLampCount ? kRing[lamp] : -1; }

int kindOdds(int kind) {
    if (kind < 0 || kind >= 16) return 0;
    return kind % 2 == 0 ? kBigOdds[kind / 2] : kSmallOdds[kind / 2];
}

int64_t roundWin(const std::array<int, kSymbolCount>& stakes, int betRatio, const std::vector<int>& lamps) {
    int64_t win = 0;
    for (int lamp : lamps) {
        const int kind = lampKind(lamp);
        if (kind < 0 || kind >= 16) continue;
        // Widened first, so the product is 64-bit: lamp 3 is kind 8, so stake 3 at ratio 10 adds 3
        // * 20 * 10 = 600.
        win += int64_t{stakes[kind / 2]} * kindOdds(kind) * betRatio;
    }
    return win;
}

}  // namespace service
