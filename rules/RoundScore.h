// What a round pays, as a pure function of its result, the stakes and the ratios: the lamps in the
// order the runs score them, each lamp's win, and the event counters it feeds. The game's runs apply
// it step by step while they animate, a round cut short by a crash is completed from it at the next
// start, and the odds lab applies it at once: all pay exactly the same.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "rules/GameTypes.h"

namespace rules {

// The inputs a round's payout depends on besides its result.
struct RoundStakes {
    std::array<int, FRUIT_COUNT> bets{};
    int betRatio = 1;
    int catRatio = 1;
    int planeRatio = 1;
    int poolRatio = 1;

    // Coins the stakes cost: sum of the stakes x bet ratio.
    long long cost() const;
};

struct LampWin {
    int lamp = 0;
    int fruit = 0;  // FRUIT_COUNT for a lucky lamp, which feeds no symbol counter
    int win = 0;
};

struct RoundScore {
    std::vector<LampWin> lamps;
    // Combo rounds score one lamp per step; every other round scores all its lamps in one step.
    bool lampPerStep = false;
    int total = 0;
    // "evt_" + event + "_nub" / "_coin" count the round; empty for a normal round or a plane.
    std::string event;
    int eventIndex = -1;  // into kEventNames; -1 with no event

    int steps() const { return lampPerStep ? static_cast<int>(lamps.size()) : (lamps.empty() ? 0 : 1); }
};

// The win of one lamp of that kind: stake on its symbol x the lamp's odds x bet ratio; 0 for lucky lamps.
int lampWin(int kind, int stake, int betRatio);

// The score of a round; no lamps for "nothing", an unknown run type or a lamp list that cannot be played.
RoundScore scoreRound(const RoundResult& result, const RoundStakes& stakes);
// The same into `score`, reusing its storage (the lab's loop).
void scoreRoundInto(const RoundResult& result, const RoundStakes& stakes, RoundScore& score);

}  // namespace rules
