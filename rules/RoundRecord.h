// One played round as the player's history keeps it (the device's save file, the service's store):
// the stakes, the ratio, the run and the lamps it lit, the win, the double-up guesses and the coins
// before and after. toJson and fromJson are the one spelling of it in JSON, shared by every side.
#pragma once

#include <json/value.h>

#include <array>
#include <string>
#include <vector>

#include "rules/GameTypes.h"

namespace rules {

struct DoubleUpGuess {
    bool big = false;
    int result = 0;  // the number the double-up dealt
    bool won = false;
    int stake = 0;  // the win put on the guess
};

struct RoundRecord {
    long long time = 0;  // unix seconds
    _MODETYPE mode = MODETYPE_CLASSIC;
    std::array<int, FRUIT_COUNT> stakes{};
    int ratio = 1;
    _RUNTYPE run = RUNTYPE_NONE_0;
    std::vector<int> lamps;  // lit lamps, 0..23, in the order they were scored
    int win = 0;
    std::vector<DoubleUpGuess> guesses;
    int before = 0;  // coins before the round's stakes were charged
    int after = 0;   // coins the round left, with a win still on the table (pool: tickets only)
};

// The run type's name ("normal", "kaihuoche", ...); "none" for a number that is no run type.
const char* runTypeName(int type);
// The run type of a name, or -1.
int runTypeByName(const std::string& name);
// "classic", "match", "pool"; "" for another number.
const char* modeName(int mode);

// Members time, mode, stakes, ratio, run, lamps, win, guesses [{guess, result, won, stake}], before, after.
Json::Value toJson(const RoundRecord& round);
// False, with `why` set, when a member is missing, of the wrong type or out of range: 8 stakes in
// 0..99, ratio 1, 10 or 100, a known run and mode, lamps in 0..23, guess "big" or "small".
bool fromJson(const Json::Value& json, RoundRecord& round, std::string* why = nullptr);

}  // namespace rules
