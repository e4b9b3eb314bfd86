/*
 * Turns a decided round and its stakes into lamp wins, then books those wins into the game state.
 * scoreRound only computes and keeps no state, so the same round and stakes give the same score
 * again. applyScoreStep writes one step of that score. Each step is to be applied once and in
 * order, because every call adds to running totals and the last one also settles the gains. Both
 * functions need the same stakes, since the wins come from one and the cost from the other.
 */
#include "core/RoundScore.h"

#include <algorithm>
#include <climits>

#include "app/SaveSettings.h"
#include "core/GameData.h"
#include "core/Odds.h"
#include "engine/base/Log.h"

namespace {

bool onRing(int lamp) {
    return lamp >= 0 && lamp < Ring::kLampCount;
}

// The remainder keeps the sign of its left operand in C++, so one ring length is added before the
// second remainder: -1 becomes kLampCount - 1, not -1.
int wrap(int lamp) {
    return ((lamp % Ring::kLampCount) + Ring::kLampCount) % Ring::kLampCount;
}

// Sums and products are formed in long long and narrowed here, so an overflowing amount stops at
// the int limits instead of wrapping round.
int clampToInt(long long v) {
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// The null default must not reach RoundScore::event, a std::string; scoreRound calls this for the
// four combo types only.
const char* comboEvent(_RUNTYPE type) {
    switch (type) {
        case RUNTYPE_XSY:
            return "xiao_sanyuan";
        case RUNTYPE_XSX:
            return "xiao_sixi";
        case RUNTYPE_DSY:
            return "da_sanyuan";
        case RUNTYPE_DSX:
            return "da_sixi";
        default:
            return nullptr;
    }
}

// Two neighbouring kinds share a symbol: 6 and 7 both give 6 / 2 = 3 and 7 / 2 = 3. Kinds from 16
// up get FRUIT_COUNT and a stake of 0, which keeps the bets array from being read past its end.
LampWin scoreLamp(int lamp, const RoundStakes& stakes, int times) {
    const int kind = Ring::kindOfLamp(lamp);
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

// Without a shared object its defaults stay: stakes of 0 and ratios of 1.
RoundStakes RoundStakes::current() {
    RoundStakes stakes;
    if (GameData::isSharedGameData()) {
        GameData* data = GameData::sharedGameData();
        for (int f = 0; f < FRUIT_COUNT; ++f)
            stakes.bets[static_cast<std::size_t>(f)] = data->getBetByFruit(static_cast<_FRUIT>(f));
        stakes.betRatio = data->getBetRatio();
        stakes.poolRatio = data->getPoolRatio();
    }
    if (Odds::isSharedOdds()) {
        stakes.catRatio = Odds::sharedOdds()->getCatRatio();
        stakes.planeRatio = Odds::sharedOdds()->getRatioPlane();
    }
    return stakes;
}

// Kinds outside 0..15 return before the odds lookup. A stake of 2 at odds 10 and bet ratio 5 wins
// 100.
int lampWin(int kind, int stake, int betRatio) {
    if (kind < 0 || kind >= 16) return 0;
    return clampToInt(static_cast<long long>(stake) * Ring::oddsOfKind(kind) * betRatio);
}

RoundScore scoreRound(const RoundResult& result, const RoundStakes& stakes) {
    RoundScore score;
    const std::vector<int>& lamps = result.second;
    // True for an empty list as well, so cases that read a lamp by position test for emptiness
    // themselves.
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
            score.event = comboEvent(result.first);
            break;
        case RUNTYPE_KAIHUOCHE:
        case RUNTYPE_DAHUOCHE: {
            // [head, length, lucky lamp]: the train stops with its cars on head .. head + length - 1.
            if (lamps.size() < 3 || (lamps[1] != 3 && lamps[1] != 4) || !onRing(lamps[0]) ||
                !onRing(lamps[2]))
                break;
            // Cars are listed from the tail to the head: head 5 with length 3 scores lamps 7, 6,
            // 5. wrap carries a train across the end of the ring. The lucky lamp is checked above
            // but not scored.
            for (int car = lamps[1] - 1; car >= 0; --car)
                score.lamps.push_back(scoreLamp(wrap(lamps[0] + car), stakes, 1));
            score.event = lamps[1] == 3 ? "kaihuoche" : "dahuoche";
            break;
        }
        case RUNTYPE_CAT: {
            // The cat pays the big lamp of the symbol it stops on, times the cat ratio.
            if (lamps.empty() || !allOnRing) break;
            const int kind = Ring::kindOfLamp(lamps[0]);
            LampWin cat{lamps[0], FRUIT_COUNT, 0};
            if (kind < 16) {
                cat.fruit = kind / 2;
                // 2 * fruit is the even kind of the symbol's pair, so stopping on kind 7 pays as
                // kind 6. A lucky lamp keeps a win of 0 but still counts as a cat event.
                cat.win = clampToInt(
                    static_cast<long long>(lampWin(
                        2 * cat.fruit, stakes.bets[static_cast<std::size_t>(cat.fruit)], stakes.betRatio)) *
                    stakes.catRatio);
            }
            score.lamps.push_back(cat);
            score.event = "cat";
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
    return score;
}

int applyScoreStep(GameData& game, const RoundScore& score, int step, const RoundStakes& stakes) {
    if (step < 0 || step >= score.steps()) return 0;
    GameData* data = &game;
    // Holds the writes below together until the function returns, so the coins and the record of
    // the step are not saved apart.
    const GameData::Batch oneWrite;
    const std::size_t first = score.lampPerStep ? static_cast<std::size_t>(step) : 0;
    const std::size_t last = score.lampPerStep ? first + 1 : score.lamps.size();
    long long won = 0;
    for (std::size_t i = first; i < last; ++i) {
        const LampWin& lamp = score.lamps[i];
        won += lamp.win;
        if (lamp.fruit >= FRUIT_COUNT) continue;
        data->setCountTask("earn_coin", lamp.fruit, data->getCountTask("earn_coin", lamp.fruit) + lamp.win);
        if (lamp.win > 0)
            data->setCountTask("win_times", lamp.fruit, data->getCountTask("win_times", lamp.fruit) + 1);
    }
    const int win = clampToInt(won);
    data->setTotalBonus(clampToInt(static_cast<long long>(data->getTotalBonus()) + win));
    // The pool ratio raises the bonus only: a win of 20 at ratio 3 adds 20 to the total bonus and
    // 60 to the bonus.
    data->setBonus(clampToInt(static_cast<long long>(data->getBonus()) +
                              static_cast<long long>(win) * stakes.poolRatio));
    data->setCurBonus(data->getBonus());
    engine::log("calc\t%d", win);
    if (step == score.steps() - 1) {
        // The odds engine's gains counter lives in this file; written here directly, since a round
        // completed at start-up has no odds engine yet.
        const int gains = clampToInt(static_cast<long long>(data->getIntForKey("cur_gains", saveAbsent())) +
                                     score.total - stakes.cost());
        // Uses the whole round's total, not this step's win: a total of 50 at a cost of 30 adds
        // 20. A lamp that wins 0 still makes a step, so a losing round books its cost here.
        data->saveDataByKey("cur_gains", gains);
        engine::log("crt gains value\t%d", gains);
        if (!score.event.empty()) {
            const std::string name = "evt_" + score.event;
            data->setCount(name + "_nub", data->getCount(name + "_nub") + 1);
            data->setCount(name + "_coin", data->getCount(name + "_coin") + score.total);
        }
    }
    // Passes the number of steps done, not the index of this one.
    data->roundStepScored(step + 1);
    return win;
}
