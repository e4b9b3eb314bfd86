// The table rules the service needs to settle a pool round: the lamp ring, the payout odds (both the
// rules kernel's tables) and the win of a set of lit lamps. The device decides which lamps light; the
// service only prices them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace service {

constexpr int kLampCount = 24;
constexpr int kSymbolCount = 8;
constexpr int kMaxStake = 99;  // units per symbol: the stake display has two digits

// Kind of each lamp: 2f big lamp of symbol f, 2f + 1 its small lamp, 16 and 17 the lucky lamps.
int lampKind(int lamp);
// Payout multiplier of a lamp kind; 0 for the lucky lamps.
int kindOdds(int kind);
// Win of the lit lamps for the given stakes (units per symbol) and bet ratio (coins per unit).
int64_t roundWin(const std::array<int, kSymbolCount>& stakes, int betRatio, const std::vector<int>& lamps);

}  // namespace service
