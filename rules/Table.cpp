/*
 * Applies the player's actions and a round's score to the table and the ledger. Stake presses
 * charge coins at once; a start marks the stakes as spent through the quick start flag, and this
 * flag later decides whether they are refunded, charged again or cleared. Score steps build up the
 * bonus, which doubling and moving change until it is banked as coins or, in pool mode, dropped
 * without becoming coins. Actions report through Effects what to redraw, which sound to play and
 * whether they were refused. Sums that could leave the int range are formed in 64 bits and
 * clamped.
 */
#include "rules/Table.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace rules {

namespace {

// The sound effects the rules ask for.
constexpr int kSoundButton = 17;
constexpr int kSoundWinDouble = 25;
constexpr int kSoundGoodLuck = 29;
constexpr int kSoundPressApple = 35;  // + the symbol

// A negative amount takes coins away, which moveStake uses when raising the bonus.
void addCoins(Ledger& ledger, std::int64_t amount) {
    ledger.setCoin(clampToInt(std::int64_t{ledger.coin()} + amount));
}

void clearBets(TableState& table) {
    for (int f = 0; f < FRUIT_COUNT; ++f) table.setBet(f, 0);
}

}  // namespace

int clampToInt(long long v) {
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// --- state ---

void TableState::reset() {
    // Values are kept XORed with mask_, so mask_ itself stands for 0 and 1 ^ mask_ for a ratio of
    // 1. Writing a plain 0 here would decode as mask_.
    for (int& bet : bets_) bet = mask_;
    bonus_ = mask_;
    ratio_ = 1 ^ mask_;
    curBonus_ = 0;
    quickStart_ = false;
    status_ = GAMESTATUS_IDLE;
    poolRatio = 1;
}

void TableState::setBet(int fruit, int units) {
    if (fruit < 0 || fruit >= FRUIT_COUNT) return;
    // An index off the table is ignored, but the units are stored unchecked; the limit of 99 is
    // kept by stake().
    bets_[static_cast<std::size_t>(fruit)] = units ^ mask_;
    changed = true;
}

std::array<int, FRUIT_COUNT> TableState::bets() const {
    std::array<int, FRUIT_COUNT> out{};
    for (int f = 0; f < FRUIT_COUNT; ++f) out[static_cast<std::size_t>(f)] = bet(f);
    return out;
}

int TableState::allBet() const {
    int sum = 0;
    for (int f = 0; f < FRUIT_COUNT; ++f) sum += bet(f);
    return sum;
}

void TableState::setStatus(_GAMESTATUS status, Trace* trace) {
    status_ = status;
    changed = true;
    RULES_TRACE(trace, "change game status\t%d", static_cast<int>(status));
}

// --- rules ---

Effects stake(TableState& table, Ledger& ledger, int fruit, int n, Trace* trace) {
    Effects e;
    if (table.status() == GAMESTATUS_PLAYING) {
        RULES_TRACE(trace, "playing");
        e.refused = true;
        return e;
    }
    if (fruit < 0 || fruit >= FRUIT_COUNT || n <= 0) {
        RULES_TRACE(trace, "bad bet\t%d\t%d", fruit, n);
        e.refused = true;
        return e;
    }
    RULES_TRACE(trace, "on fruit %d clicked", fruit);
    if (table.quickStart()) {
        // The stakes on the table belong to the last round: start from an empty table.
        table.setQuickStart(false);
        // The old stakes are wiped without a refund because the last round already used them up.
        // The bonus is banked before the cost is checked below, so a win can pay for the new
        // stake. All this stands even if the press itself then fails.
        clearBets(table);
        if (!table.pool) addCoins(ledger, table.bonus());
        table.setBonus(0);
        table.setCurBonus(0);
        e.redraw |= Effects::kBets | Effects::kCoin | Effects::kBonus;
    }
    const std::int64_t left = std::int64_t{ledger.coin()} - std::int64_t{n} * table.ratio();
    // A symbol holds at most 99 units: 98 + 1 passes, 99 + 1 does not. With `left` between 0 and
    // the present coins, the narrowing below loses nothing.
    if (table.bet(fruit) + n < 100 && left >= 0) {
        table.setBet(fruit, table.bet(fruit) + n);
        ledger.setCoin(static_cast<int>(left));
        e.redraw |= Effects::kBets | Effects::kCoin;
        e.sound = kSoundPressApple + fruit;
        e.code = 1;
        return e;
    }
    e.sound = kSoundButton;
    // Lack of coins is tested first, so a press that fails on both counts opens the shop.
    if (left < 0) {
        RULES_TRACE(trace, "not enough coin");
        e.openShop = true;
    } else {
        RULES_TRACE(trace, "bet full");
    }
    return e;
}

namespace {

// The refusals both starts share: a round already running (-1), nothing staked (-2).
bool refuseStart(const TableState& table, Effects& e, Trace* trace) {
    RULES_TRACE(trace, "on start clicked");
    if (table.status() == GAMESTATUS_PLAYING) {
        e.refused = true;
        RULES_TRACE(trace, "playing");
        e.code = -1;
        return true;
    }
    // Needs the stakes still on the table, which is why a finished round leaves them there for a
    // quick start.
    if (table.allBet() == 0) {
        e.refused = true;
        RULES_TRACE(trace, "none bet");
        e.code = -2;
        return true;
    }
    return false;
}

// A quick start plays the last round's stakes again and charges them now (the stake presses charged
// any others); too few coins refuse it (-3) and charge nothing. After a start the stakes are spent.
bool chargeStakes(TableState& table, Ledger& ledger, Effects& e, Trace* trace) {
    if (table.quickStart()) {
        const std::int64_t left = std::int64_t{ledger.coin()} - std::int64_t{table.allBet()} * table.ratio();
        if (left < 0) {
            RULES_TRACE(trace, "not enough coin");
            e.code = -3;
            return false;
        }
        ledger.setCoin(static_cast<int>(left));
    }
    // From here on the stakes on the table count as spent: collect and settleAfterRestart no
    // longer refund them, and the next start charges them again.
    table.setQuickStart(true);
    return true;
}

}  // namespace

Effects start(TableState& table, Ledger& ledger, Trace* trace) {
    Effects e;
    if (refuseStart(table, e, trace)) return e;
    // Counts how far the bonus has moved from what the round paid: 20 doubled to 40 adds 20. It
    // must come before both values are zeroed.
    ledger.setCount(Counter::ThanCoin, clampToInt(std::int64_t{ledger.count(Counter::ThanCoin)} +
                                                  table.bonus() - table.curBonus()));
    // Banked before the stakes are charged, so the last win can finance the replay: with 5 coins,
    // a bonus of 20 and stakes costing 15, the start succeeds and leaves 10. If the coins still
    // fall short, the start returns -3 with the bonus already banked.
    addCoins(ledger, table.bonus());
    table.setBonus(0);
    table.setCurBonus(0);
    e.redraw |= Effects::kCoin | Effects::kBonus;
    if (!chargeStakes(table, ledger, e, trace)) return e;
    table.setStatus(GAMESTATUS_PLAYING, trace);
    ledger.setCount(Counter::Start, ledger.count(Counter::Start) + 1);
    // Books the cost of the stakes symbol by symbol: 3 units at ratio 10 add 30.
    for (int f = 0; f < FRUIT_COUNT; ++f)
        ledger.setDaily(Daily::BetCoin, f,
                        clampToInt(std::int64_t{ledger.daily(Daily::BetCoin, f)} +
                                   std::int64_t{table.ratio()} * table.bet(f)));
    return e;
}

Effects poolStart(TableState& table, Ledger& ledger, Trace* trace) {
    Effects e;
    if (refuseStart(table, e, trace)) return e;
    e.redraw |= Effects::kEgg | Effects::kBonus;
    // Pool wins are paid in eggs: the bonus never becomes coins.
    table.setBonus(0);
    table.setCurBonus(0);
    // Read beforehand because chargeStakes sets the flag on success; afterwards it would be true
    // even when no coins had moved.
    const bool charging = table.quickStart();
    if (!chargeStakes(table, ledger, e, trace)) return e;
    if (charging) e.redraw |= Effects::kCoin;
    table.setStatus(GAMESTATUS_PLAYING, trace);
    return e;
}

Effects collect(TableState& table, Ledger& ledger) {
    Effects e;
    e.redraw = Effects::kBets | Effects::kCoin | Effects::kBonus;
    if (table.quickStart()) {
        // The stakes were spent by the last round: nothing to refund.
        if (!table.pool) addCoins(ledger, table.bonus());
        table.setBonus(0);
        clearBets(table);
        return e;
    }
    // These stakes were charged press by press and not yet played, so they go back at the current
    // ratio: 3 units at ratio 10 return 30. The ratio must therefore not change while unplayed
    // stakes lie on the table.
    for (int f = 0; f < FRUIT_COUNT; ++f) {
        const int stake = table.bet(f);
        if (stake != 0) addCoins(ledger, std::int64_t{table.ratio()} * stake);
        table.setBet(f, 0);
    }
    return e;
}

Effects doubleUp(TableState& table, Ledger& ledger, Rand48& random, bool big, Trace* trace) {
    Effects e;
    // A won guess leaves the status as it is, so the player can double again; a lost one sets it
    // to idle, and further guesses are refused here.
    if (table.status() != GAMESTATUS_WIN || table.bonus() == 0) {
        e.refused = true;
        RULES_TRACE(trace, "wrong game status");
        return e;
    }
    int number = 0;
    // A 30 % chance whatever was guessed; the number shown agrees with the outcome.
    if (random.range(1, 100) <= 30) {
        number = big ? random.range(11, 20) : random.range(1, 10);
        e.sound = kSoundWinDouble;
        // curBonus keeps the round's own win, which start needs for its count and moveStake for
        // its step size and upper limit.
        table.setBonus(clampToInt(std::int64_t{table.bonus()} * 2));
        ledger.setCount(Counter::ThanNub, ledger.count(Counter::ThanNub) + 1);
    } else {
        number = big ? random.range(1, 10) : random.range(11, 20);
        e.sound = kSoundGoodLuck;
        table.setBonus(0);
        table.setCurBonus(0);
        table.setStatus(GAMESTATUS_IDLE, trace);
    }
    table.than = number;
    e.redraw |= Effects::kBonus | Effects::kThan;
    return e;
}

Effects moveStake(TableState& table, Ledger& ledger, int arrow, Trace* trace) {
    Effects e;
    if (table.status() != GAMESTATUS_WIN || table.curBonus() == 0) {
        e.refused = true;
        RULES_TRACE(trace, "wrong game status");
        return e;
    }
    // Splits an odd win without losing a coin: 7 gives 3 and 4. The parity of guessStep selects
    // the part, so two presses in the same direction move the whole 7.
    const int half = table.curBonus() / 2;
    const int rest = table.curBonus() - half;
    int moved = 0;  // from the bonus to the coins; negative moves coins into the bonus
    if (arrow == THANARROW_DOWN) {
        if (table.bonus() > 0) {
            // From a bonus of 7 and an even guessStep, the first press moves 3 and the second 4,
            // leaving 0. A further press moves nothing and resets the step.
            moved = table.guessStep % 2 == 0 ? half : rest;
            ++table.guessStep;
        } else {
            table.guessStep = 0;
        }
    } else {
        // Raising stops once the bonus has reached twice the round's win. With a win of 7, presses
        // from 0 at an even step give 3, 7, 10 and 14, and the next one just resets the step.
        if (std::int64_t{table.bonus()} < 2 * std::int64_t{table.curBonus()}) {
            moved = table.guessStep % 2 != 0 ? -rest : -half;
            // The raise comes out of the coins: refused when they cannot cover it.
            if (std::int64_t{ledger.coin()} + moved < 0) {
                e.sound = kSoundButton;
                RULES_TRACE(trace, "not enough coin");
                e.refused = true;
                return e;
            }
            ++table.guessStep;
        } else {
            table.guessStep = 0;
        }
    }
    // One signed amount serves both sides, so what leaves the bonus reaches the coins and the
    // reverse: moving 3 out of 7 leaves 4 and adds 3 coins.
    addCoins(ledger, moved);
    table.setBonus(table.bonus() - moved);
    e.redraw |= Effects::kCoin | Effects::kBonus;
    return e;
}

// --- scoring ---

int applyScoreStep(TableState& table, Ledger& ledger, const RoundScore& score, int step,
                   const RoundStakes& stakes, Trace* trace) {
    // Steps are meant to be applied once each and in order, since the last one closes the books
    // for the round. A step outside the score changes nothing and returns 0.
    if (step < 0 || step >= score.steps()) return 0;
    // A combo round takes the single lamp at this step; any other round takes its whole list in
    // step 0.
    const std::size_t first = score.lampPerStep ? static_cast<std::size_t>(step) : 0;
    const std::size_t last = score.lampPerStep ? first + 1 : score.lamps.size();
    long long won = 0;
    for (std::size_t i = first; i < last; ++i) {
        const LampWin& lamp = score.lamps[i];
        won += lamp.win;
        // A lucky lamp carries FRUIT_COUNT, which is no valid index for the daily counters.
        if (lamp.fruit >= FRUIT_COUNT) continue;
        ledger.setDaily(
            Daily::EarnCoin, lamp.fruit,
            clampToInt(static_cast<long long>(ledger.daily(Daily::EarnCoin, lamp.fruit)) + lamp.win));
        if (lamp.win > 0)
            ledger.setDaily(Daily::WinTimes, lamp.fruit, ledger.daily(Daily::WinTimes, lamp.fruit) + 1);
    }
    const int win = clampToInt(won);
    ledger.setTotalBonus(clampToInt(static_cast<long long>(ledger.totalBonus()) + win));
    // The pool ratio raises the bonus alone: a win of 20 at pool ratio 3 adds 60 to the bonus but
    // 20 to the total bonus, and 20 is returned.
    table.setBonus(
        clampToInt(static_cast<long long>(table.bonus()) + static_cast<long long>(win) * stakes.poolRatio));
    // The bonus so far becomes the reference for later doubling and moving.
    table.setCurBonus(table.bonus());
    RULES_TRACE(trace, "calc\t%d", win);
    // The cost of the stakes covers the whole round, so gains and the event are booked once, with
    // the full total: 50 won on stakes costing 30 raises the gains by 20.
    if (step == score.steps() - 1) {
        const int gains = clampToInt(static_cast<long long>(ledger.gains()) + score.total - stakes.cost());
        ledger.setGains(gains);
        RULES_TRACE(trace, "crt gains value\t%d", gains);
        if (score.eventIndex >= 0) ledger.addEvent(score.eventIndex, score.total);
    }
    return win;
}

int finishRound(TableState& table, Ledger& ledger, const RoundScore& score, int from,
                const RoundStakes& stakes, Trace* trace) {
    int won = 0;
    // `from` is the first step not yet applied; a lower value would book wins twice. A negative
    // one starts at 0, and one past the end does nothing.
    for (int step = std::max(from, 0); step < score.steps(); ++step)
        won = clampToInt(static_cast<long long>(won) +
                         applyScoreStep(table, ledger, score, step, stakes, trace));
    return won;
}

void settleAfterRestart(TableState& table, Ledger& ledger, Trace* trace) {
    if (!table.pool) {
        // The ledger's marker for a missing coin entry counts as 0, otherwise the marker itself
        // would be added to. Being read anew on each call, it lets the refund build on a bonus
        // just credited.
        const auto storedCoins = [&] { return ledger.coin() == ledger.absent() ? 0 : ledger.coin(); };
        if (table.bonus() != 0) {
            ledger.setCount(Counter::ThanCoin, clampToInt(std::int64_t{ledger.count(Counter::ThanCoin)} +
                                                          table.bonus() - table.curBonus()));
            RULES_TRACE(trace, "pending win collected after restart\t%d", table.bonus());
            ledger.setCoin(clampToInt(std::int64_t{storedCoins()} + table.bonus()));
        }
        // Without the quick start flag the stakes were paid for but never played: 4 units at ratio
        // 10 return 40. With it, the round has consumed them.
        if (!table.quickStart() && table.allBet() != 0) {
            const std::int64_t refund = std::int64_t{table.allBet()} * table.ratio();
            RULES_TRACE(trace, "stakes refunded after restart\t%lld", static_cast<long long>(refund));
            ledger.setCoin(clampToInt(std::int64_t{storedCoins()} + refund));
        }
    }
    // Comes last because the amounts above are read from the table. reset() does not raise the
    // changed flag, so it is set separately.
    table.reset();
    table.changed = true;
}

}  // namespace rules
