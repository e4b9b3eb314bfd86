/*
 * Computes the payout of a finished round without touching coins or counters. The run type decides
 * which entries of the result's lamp list are scored; each scored lamp yields a win from its kind,
 * the stake on its symbol and the ratios, and the sum becomes the total. Products and sums are
 * formed in 64 bits and clamped to int. The pool ratio plays no part here: it is applied when the
 * score is booked on the table.
 */
#include "rules/RoundScore.h"

#include <algorithm>
#include <climits>

#include "rules/Ledger.h"

namespace rules {

namespace {

bool onRing(int lamp) {
    return lamp >= 0 && lamp < Ring::kLampCount;
}

int wrap(int lamp) {
    // Adding the ring's size before the second remainder brings negative input into range too:
    // with 24 lamps, 25 becomes 1 and -1 becomes 23.
    return ((lamp % Ring::kLampCount) + Ring::kLampCount) % Ring::kLampCount;
}

int clampToInt(long long v) {
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// Index into kEventNames of a combo round's event.
int comboEvent(_RUNTYPE type) {
    // Relies on the four combo types being consecutive and in the order of the first four names in
    // kEventNames.
    return type >= RUNTYPE_XSY && type <= RUNTYPE_DSX ? static_cast<int>(type) - RUNTYPE_XSY : -1;
}

void setEvent(RoundScore& score, int event) {
    score.eventIndex = event;
    score.event = kEventNames[event];
}

LampWin scoreLamp(int lamp, const RoundStakes& stakes, int times) {
    const int kind = Ring::kindOfLamp(lamp);
    // Kinds below 16 come in pairs, two per symbol: kinds 4 and 5 both give symbol 2. Any higher
    // kind is a lucky lamp, which has no stake and wins 0.
    const int fruit = kind < 16 ? kind / 2 : FRUIT_COUNT;
    const int stake = fruit < FRUIT_COUNT ? stakes.bets[static_cast<std::size_t>(fruit)] : 0;
    return LampWin{lamp, fruit,
                   clampToInt(static_cast<long long>(lampWin(kind, stake, stakes.betRatio)) * times)};
}

}  // namespace

long long RoundStakes::cost() const {
    long long units = 0;
    for (int bet : bets) units += bet;
    return units * betRatio;
}

int lampWin(int kind, int stake, int betRatio) {
    // Keeps lucky kinds away from the odds lookup. For the rest, a stake of 5 on odds of 10 at bet
    // ratio 10 wins 500.
    if (kind < 0 || kind >= 16) return 0;
    return clampToInt(static_cast<long long>(stake) * Ring::oddsOfKind(kind) * betRatio);
}

// The order is fixed by its users: comboEvent yields 0 to 3, and scoreRoundInto passes 4, 5 and 6
// as literals.
const char* const kEventNames[kEventCount] = {"xiao_sanyuan", "xiao_sixi", "da_sanyuan", "da_sixi",
                                              "kaihuoche",    "dahuoche",  "cat"};

RoundScore scoreRound(const RoundResult& result, const RoundStakes& stakes) {
    RoundScore score;
    scoreRoundInto(result, stakes, score);
    return score;
}

void scoreRoundInto(const RoundResult& result, const RoundStakes& stakes, RoundScore& score) {
    // Every field is reset because `score` may still hold the previous round; clear() keeps the
    // vector's capacity for the next one.
    score.lamps.clear();
    score.lampPerStep = false;
    score.total = 0;
    score.event.clear();
    score.eventIndex = -1;
    const std::vector<int>& lamps = result.second;
    // True for an empty list as well, hence the separate empty() tests before a lamp is picked
    // out.
    const bool allOnRing = std::all_of(lamps.begin(), lamps.end(), onRing);
    switch (result.first) {
        case RUNTYPE_NORMAL:
            if (!lamps.empty() && allOnRing) score.lamps.push_back(scoreLamp(lamps[0], stakes, 1));
            break;
        case RUNTYPE_XSY:
        case RUNTYPE_XSX:
        case RUNTYPE_DSY:
        case RUNTYPE_DSX:
            if (!allOnRing) break;
            for (int lamp : lamps) score.lamps.push_back(scoreLamp(lamp, stakes, 1));
            score.lampPerStep = true;
            setEvent(score, comboEvent(result.first));
            break;
        case RUNTYPE_KAIHUOCHE:
        case RUNTYPE_DAHUOCHE: {
            // [head, length, lucky lamp]: the train stops with its cars on head .. head + length - 1.
            if (lamps.size() < 3 || (lamps[1] != 3 && lamps[1] != 4) || !onRing(lamps[0]) ||
                !onRing(lamps[2]))
                break;
            // Runs from the far end of the train back to its head. Head 22 with length 3 scores
            // lamps 0, 23 and 22, in that order. The lucky lamp was checked but is not scored.
            for (int car = lamps[1] - 1; car >= 0; --car)
                score.lamps.push_back(scoreLamp(wrap(lamps[0] + car), stakes, 1));
            // The event follows the length of the train, not the run type.
            setEvent(score, lamps[1] == 3 ? 4 : 5);
            break;
        }
        case RUNTYPE_CAT: {
            // The cat pays the big lamp of the symbol it stops on, times the cat ratio.
            if (lamps.empty() || !allOnRing) break;
            const int kind = Ring::kindOfLamp(lamps[0]);
            LampWin cat{lamps[0], FRUIT_COUNT, 0};
            if (kind < 16) {
                cat.fruit = kind / 2;
                // 2 * fruit is the first kind of the symbol's pair, so stopping on kind 5 pays as
                // kind 4. On a lucky lamp the win stays 0, yet the lamp and the event are still
                // recorded.
                cat.win = clampToInt(
                    static_cast<long long>(lampWin(
                        2 * cat.fruit, stakes.bets[static_cast<std::size_t>(cat.fruit)], stakes.betRatio)) *
                    stakes.catRatio);
            }
            score.lamps.push_back(cat);
            setEvent(score, 6);
            break;
        }
        case RUNTYPE_PLANE:
            if (!lamps.empty() && allOnRing)
                score.lamps.push_back(scoreLamp(lamps.back(), stakes, stakes.planeRatio));
            break;
        default:
            break;
    }
    long long total = 0;
    for (const LampWin& lamp : score.lamps) total += lamp.win;
    score.total = clampToInt(total);
}

}  // namespace rules
