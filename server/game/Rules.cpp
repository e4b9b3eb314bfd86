#include "server/game/Rules.h"

#include "rules/GameTypes.h"

namespace service {

// The ring and the payout table are the rules kernel's: one table for the game and the service.
static_assert(kLampCount == Ring::kLampCount && kSymbolCount == FRUIT_COUNT);

int lampKind(int lamp) {
    return lamp >= 0 && lamp < kLampCount ? Ring::kLampKind[lamp] : -1;
}

int kindOdds(int kind) {
    return Ring::oddsOfKind(kind);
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
