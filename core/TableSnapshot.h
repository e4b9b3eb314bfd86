// What of the play table outlives a crash: the stakes, bet ratio, bonus and the round being played,
// kept in the save file (masked where the player's values are) while anything is at stake, and read
// back with every value checked, so a damaged or forged member reads as nothing at stake rather than
// as a stake or a win. Plain data: the game state stores it and recovers from it.
#pragma once

#include <json/value.h>

#include <array>
#include <optional>

#include "core/RoundScore.h"
#include "rules/GameTypes.h"
#include "rules/Table.h"

// The round being played, kept from its start (stakes charged and result decided in the same write)
// until it is scored.
struct OpenRound {
    RoundResult result{RUNTYPE_NONE_0, {}};
    RoundStakes stakes;
    int scored = 0;  // scoring steps already applied
};

struct TableSnapshot {
    // The member of the save file that holds it.
    static constexpr const char* kKey = "table";

    std::array<int, FRUIT_COUNT> bets{};
    int ratio = 1;
    int bonus = 0;
    int curBonus = 0;
    bool quickStart = false;
    std::optional<OpenRound> round;

    // The table as it stands, or nullopt when nothing is at stake: no open round, no bonus, and no
    // stake that was not already paid for by the last round.
    static std::optional<TableSnapshot> of(const rules::TableState& table, const OpenRound* round);
    // As stored; read back, every value checked: stakes outside 0..99 and unknown ratios read as none
    // (ratio 1), negative amounts as 0, a round of no run type as no round. nullopt when not an object.
    Json::Value toJson() const;
    static std::optional<TableSnapshot> fromJson(const Json::Value& stored);
    // Stakes, ratio, bonus, cur bonus and quick start into the table (the round is the caller's).
    void restoreInto(rules::TableState& table) const;
};
