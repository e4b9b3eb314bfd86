// The table's state and rules: the stakes, the bet ratio, the pending win ("bonus"), the double-up
// number, the status and flags in one TableState; staking, starting, collecting, the big/small
// double-up and the stake arrows as functions on it, the coins and counters reached through a
// Ledger. Each rule returns its code and what it asks the caller to do (a sound, a redraw, the coin
// shop) as values: the rules play, draw and open nothing themselves.
// Stakes, bonus and bet ratio are held XOR-masked with the state's mask, as the game requires.
#pragma once

#include <array>

#include "rules/GameTypes.h"
#include "rules/Ledger.h"
#include "rules/Random.h"
#include "rules/RoundScore.h"
#include "rules/Trace.h"

namespace rules {

class TableState {
public:
    explicit TableState(int mask = 0) : mask_(mask) { reset(); }

    // Back to a new table: nothing staked, ratio 1, idle.
    void reset();

    int mask() const { return mask_; }
    int bet(int fruit) const {
        return fruit >= 0 && fruit < FRUIT_COUNT ? bets_[static_cast<std::size_t>(fruit)] ^ mask_ : 0;
    }
    void setBet(int fruit, int units);
    std::array<int, FRUIT_COUNT> bets() const;
    int allBet() const;
    int bonus() const { return bonus_ ^ mask_; }
    void setBonus(int bonus) {
        bonus_ = bonus ^ mask_;
        changed = true;
    }
    int ratio() const { return ratio_ ^ mask_; }
    void setRatio(int ratio) {
        ratio_ = ratio ^ mask_;
        changed = true;
    }
    // The masked forms, as the game stores them.
    int maskedBonus() const { return bonus_; }
    int maskedRatio() const { return ratio_; }

    int curBonus() const { return curBonus_; }
    void setCurBonus(int value) {
        curBonus_ = value;
        changed = true;
    }
    bool quickStart() const { return quickStart_; }
    void setQuickStart(bool value) {
        quickStart_ = value;
        changed = true;
    }
    _GAMESTATUS status() const { return status_; }
    // Logs "change game status\t%d".
    void setStatus(_GAMESTATUS status, Trace* trace);

    int than = 0;       // the number on the double-up display
    int guessStep = 0;  // stake-arrow presses since the round was scored
    int poolRatio = 1;  // multiplier of a win added to the bonus
    bool pool = false;  // pool mode: wins are eggs and never become coins
    // Set by every change of what the game keeps of the table (stakes, ratio, bonus, cur bonus,
    // quick start, status); the caller clears it when it has stored the table.
    bool changed = false;

private:
    int mask_;
    std::array<int, FRUIT_COUNT> bets_{};
    int bonus_ = 0;
    int ratio_ = 0;
    int curBonus_ = 0;
    bool quickStart_ = false;
    _GAMESTATUS status_ = GAMESTATUS_IDLE;
};

// What a rule asks of its caller.
struct Effects {
    enum Redraw : unsigned { kBets = 1, kCoin = 2, kBonus = 4, kThan = 8, kEgg = 16 };
    int code = 0;
    int sound = -1;         // sound effect to play; -1 none
    bool openShop = false;  // "not enough coin" while staking: the coin shop
    unsigned redraw = 0;    // displays to redraw; kEgg: the egg display takes the pool round's egg
    // Refused before anything was read or changed: the action needs no write.
    bool refused = false;
};

// Stakes n units on the symbol (a tap n = 1). Code 1 staked, 0 refused.
Effects stake(TableState& table, Ledger& ledger, int fruit, int n, Trace* trace);
// Code 0 may start, -1 a round is running, -2 nothing staked, -3 not enough coins to re-stake.
Effects start(TableState& table, Ledger& ledger, Trace* trace);
// The pool-mode start: the bonus is not collected and no counter moves.
Effects poolStart(TableState& table, Ledger& ledger, Trace* trace);
// Takes back the unplayed stakes, or after a round collects the bonus (revertBetCoinBonus).
Effects collect(TableState& table, Ledger& ledger);
// The big/small double-up; `big` the guess.
Effects doubleUp(TableState& table, Ledger& ledger, Rand48& random, bool big, Trace* trace);
// Moves half of the round's win between the bonus and the coins (_THANARROW).
Effects moveStake(TableState& table, Ledger& ledger, int arrow, Trace* trace);

// Applies step `step` of the score: total bonus, bonus (x pool ratio), cur bonus, the symbols' daily
// counters, and with the last step the gains counter and the event counters. Returns the step's win.
int applyScoreStep(TableState& table, Ledger& ledger, const RoundScore& score, int step,
                   const RoundStakes& stakes, Trace* trace);
// Scores the steps of a round from `from` on (a round completed at once, or after a crash); the
// caller then sets the status by the bonus. Returns what those steps won.
int finishRound(TableState& table, Ledger& ledger, const RoundScore& score, int from,
                const RoundStakes& stakes, Trace* trace);
// After a restart: the pending win is collected and unplayed stakes are refunded (neither in pool
// mode, whose tickets and eggs are the service's); then the table is new. Coins never stored count
// as 0.
void settleAfterRestart(TableState& table, Ledger& ledger, Trace* trace);

int clampToInt(long long v);

}  // namespace rules
