// The enumerations the rules share with the game: symbols, lamp kinds, game status, run types, gains types,
// odds models and modes. Values are fixed; several are stored or sent to the game service.
#pragma once

enum _FRUIT : int {
    FRUIT_APPLE = 0,
    FRUIT_ORANGE = 1,
    FRUIT_LEMON = 2,
    FRUIT_BELL = 3,
    FRUIT_WMELON = 4,
    FRUIT_STAR = 5,
    FRUIT_77 = 6,
    FRUIT_BAR = 7,
    FRUIT_COUNT = 8,
};

// Kind 2f is the big lamp of symbol f, 2f + 1 its small lamp; 16 and 17 the lucky lamps.
enum _FRUITSIZE : int {
    FRUITSIZE_APPLE_B = 0,
    FRUITSIZE_APPLE_S = 1,
    FRUITSIZE_ORANGE_B = 2,
    FRUITSIZE_ORANGE_S = 3,
    FRUITSIZE_LEMON_B = 4,
    FRUITSIZE_LEMON_S = 5,
    FRUITSIZE_BELL_B = 6,
    FRUITSIZE_BELL_S = 7,
    FRUITSIZE_WMELON_B = 8,
    FRUITSIZE_WMELON_S = 9,
    FRUITSIZE_STAR_B = 10,
    FRUITSIZE_STAR_S = 11,
    FRUITSIZE_77_B = 12,
    FRUITSIZE_77_S = 13,
    FRUITSIZE_BAR_B = 14,
    FRUITSIZE_BAR_S = 15,
    FRUITSIZE_LUCKY_A = 16,
    FRUITSIZE_LUCKY_B = 17,
};

// Big or small lamp of a symbol, as the combo runs choose them.
enum _FRUITVALUE : int {
    FRUITVALUE_BIG = 0,
    FRUITVALUE_SMALL = 1,
};

enum _GAMESTATUS : int {
    GAMESTATUS_IDLE = 0,
    GAMESTATUS_PLAYING = 1,
    GAMESTATUS_WIN = 2,
};

enum _RUNTYPE : int {
    RUNTYPE_NONE_0 = 0,
    RUNTYPE_NORMAL = 1,
    RUNTYPE_XSY = 2,
    RUNTYPE_XSX = 3,
    RUNTYPE_DSY = 4,
    RUNTYPE_DSX = 5,
    RUNTYPE_EVENT_6 = 6,
    RUNTYPE_EVENT_7 = 7,
    RUNTYPE_EVENT_8 = 8,
    RUNTYPE_EVENT_9 = 9,
    RUNTYPE_KAIHUOCHE = 10,
    RUNTYPE_DAHUOCHE = 11,
    RUNTYPE_PLANE = 12,
    RUNTYPE_NOTHING = 13,
    RUNTYPE_CAT = 14,
};

enum _GAINSTYPE : int {
    GAINSTYPE_NORMAL = 0,
    GAINSTYPE_MORE = 1,
    GAINSTYPE_LESS = 2,
};

enum _ODDSMODEL : int {
    ODDSMODEL_APPLE = 0,
    ODDSMODEL_ORANGE = 1,
    ODDSMODEL_LEMON = 2,
    ODDSMODEL_BELL = 3,
    ODDSMODEL_WMELON = 4,
    ODDSMODEL_STAR = 5,
    ODDSMODEL_77 = 6,
    ODDSMODEL_LITTLE = 7,
    ODDSMODEL_BAR_S = 8,
    ODDSMODEL_BAR_B = 9,
    ODDSMODEL_LUCKY = 10,
    ODDSMODEL_EVENT_START = 11,
    ODDSMODEL_EVENT_END = 12,
    ODDSMODEL_SEL_HIGH = 13,
    ODDSMODEL_SEL_LOW = 14,
    ODDSMODEL_COUNT = 15,
};

enum _MODETYPE : int {
    MODETYPE_CLASSIC = 0,
    MODETYPE_MATCH = 1,
    MODETYPE_POOL = 2,
};

enum _BETSIZE : int {
    BETSIZE_BIG = 0,
    BETSIZE_SMALL = 1,
};

enum _THANARROW : int {
    THANARROW_UP = 0,
    THANARROW_DOWN = 1,
};

// The ring and the payout table.
namespace Ring {
constexpr int kLampCount = 24;
constexpr int kLampKind[kLampCount] = {0, 1, 4, 8,  9,  16, 0, 3, 2, 6, 13, 12,
                                       0, 5, 4, 10, 11, 17, 0, 7, 2, 6, 15, 14};
constexpr int kBigOdds[FRUIT_COUNT] = {5, 10, 15, 20, 20, 30, 40, 120};
constexpr int kSmallOdds[FRUIT_COUNT] = {2, 2, 2, 2, 2, 2, 2, 50};

constexpr int kindOfLamp(int lamp) {
    return kLampKind[((lamp % kLampCount) + kLampCount) % kLampCount];
}
// Payout multiplier of a lamp kind; 0 for the lucky lamps.
constexpr int oddsOfKind(int kind) {
    if (kind < 0 || kind >= 16) return 0;
    return kind % 2 == 0 ? kBigOdds[kind / 2] : kSmallOdds[kind / 2];
}
}  // namespace Ring

// The game's uniform integer in [a, b] from one lrand48 draw (0 <= draw < 2^31), computed in single
// precision as the game always has. Float rounding sends draws within 64 of 2^31 to b + 1, which would
// index past a list, so the result is kept at b.
inline int randomInRange(long draw, int a, int b) {
    const float scaled = static_cast<float>(draw) * (1.0f / 2147483648.0f) * static_cast<float>(b - a + 1) +
                         static_cast<float>(a);
    const int value = static_cast<int>(scaled);
    return value > b ? b : value;
}

#include <utility>
#include <vector>

// What Odds::run() decides for a round: the run type and its lamp list.
using RoundResult = std::pair<_RUNTYPE, std::vector<int>>;
