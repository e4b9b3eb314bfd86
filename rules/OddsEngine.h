// The odds engine: decides every round (a run type and its target lamps) before any lamp moves.
// Rounds come in cycles; each cycle draws its kinds of round ("odds models") from lists of
// guaranteed and optional draws built from a checked odds model, with the gains type chosen at the
// cycle start by the player's running gains. All of it is in one OddsState, made per player or
// replication; what outlives the state (cycle counter, gains, lists as written) goes through a
// CycleBook, and the draws come from the Rand48 handed in.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "rules/DrawList.h"
#include "rules/GameTypes.h"
#include "rules/Ledger.h"
#include "rules/OddsModel.h"
#include "rules/Random.h"
#include "rules/Trace.h"

namespace rules {

struct OddsState {
    // The model in force; a new one given between cycles is read at the next cycle start.
    std::shared_ptr<const OddsModel> model = builtInOddsModel();
    // What the last reading of the model took, for the gains type then in force.
    OddsEntry entry;
    bool gainsRead = false;
    _GAINSTYPE gainsType = GAINSTYPE_NORMAL;
    int totalRun = 0;
    int catRatio = 1;
    int lowRatio = 0;
    int highRatio = 0;
    int planeRatio = 1;
    DrawList minList, maxList;
    int minRun = 0;
    int oddsModel = 0;
    _RUNTYPE runType = RUNTYPE_NOTHING;
    std::vector<int> targets;
};

// The round's players: where the state keeps its keys, the draws, the stakes the select models rank,
// and where to say what was decided (may be null).
struct OddsContext {
    CycleBook& book;
    Rand48& random;
    const std::array<int, FRUIT_COUNT>& bets;
    Trace* trace = nullptr;
};

// Reads the model into the state: its id, the gains (and at a cycle start the new gains type,
// stored), then the entries of that type. Logs "parse odds".
void readModel(OddsState& state, const OddsModel& model, OddsContext& ctx);
// A new cycle: the model in force read again, stored, and the lists topped up (draws left from the
// last cycle stay ahead; min run counts only this cycle's guaranteed ones).
void startCycle(OddsState& state, OddsContext& ctx);
// Decides the next round: the run type and lamps are left in the state.
void decideRound(OddsState& state, OddsContext& ctx);

// Building blocks, as decideRound uses them.
int drawModel(OddsState& state, OddsContext& ctx);  // -1 when both lists are empty
int takeFrom(DrawList& list, Rand48& random);
// Index of the weight chosen by one draw of 1..100; -1 when the weights never reach it.
template <std::size_t N>
int chooseWeighted(const std::array<int, N>& weights, Rand48& random) {
    return weightedIndex(weights, random.range(1, 100));
}
int fruitByMaxWin(const std::array<int, FRUIT_COUNT>& bets, int rank);
int fruitByMinWin(const std::array<int, FRUIT_COUNT>& bets, int rank);
void setModelNormal(OddsState& state, OddsContext& ctx);
void setModelLucky(OddsState& state, OddsContext& ctx);
void setEventStart(OddsState& state, OddsContext& ctx);
void setEventEnd(OddsState& state, OddsContext& ctx);
void setSanYuanSiXi(OddsState& state, OddsContext& ctx, int count, _FRUITVALUE size);
void setCat(OddsState& state, OddsContext& ctx);
void setPlane(OddsState& state, OddsContext& ctx);
void setSelHigh(OddsState& state, OddsContext& ctx);
void setSelLow(OddsState& state, OddsContext& ctx);

// Event items: the odds model an item forces, and what it deals (index into the lucky or start walk).
_ODDSMODEL itemModel(int item);
int itemEvent(int item);

}  // namespace rules
