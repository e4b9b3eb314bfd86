// The pool's defence against rounds a device did not really draw. The device decides a round's
// lamps and the service only prices them, so a forged result would be paid. Three lines hold:
// - a result must be one the pool's odds model can deal for the round's stakes (PoolOdds);
// - per account, the round wins may run ahead of the stakes only as far as honest play gets
//   (farAhead): the model's feedback pulls a player who is ahead back, so an honest lead stays
//   within a few top wins while a forger's grows with every forged round;
// - an account may take only so many eggs from the pool in a day (the daily cap).
#pragma once

#include "server/game/PoolReturn.h"
#include "server/game/Rules.h"

#include <json/json.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace service {

// The largest win one round can pay per coin staked: a train over both bar lamps (50 + 120).
constexpr int64_t kTopMultiple = 170;

// Which results the pool's odds object can deal. Draws left in a device's lists from earlier cycles
// may come back under any gains type, so a kind of round that any type's counts hold is judged with
// every type's weights. Event items (from the goods centre) force threes, fours, trains and the plane
// in pool mode whatever the counts, so those shapes are always dealt.
class PoolOdds {
public:
    PoolOdds() = default;  // no model, or one the rules refuse: any single lamp is taken
    explicit PoolOdds(const Json::Value& model);

    // Empty when the model can deal these lamps (as the device sends them) for these stakes; else
    // why not, in a few words.
    std::string refusal(const std::vector<int>& lamps, const std::array<int, kSymbolCount>& stakes) const;
    // Coins an honest lead may hold whatever the stakes: the device's gains counter is held near the
    // model's "normal", so a player may sit up to the "ahead" threshold (normal + more %) above
    // "first" at any stake. Twice that distance.
    int64_t slack() const { return slack_; }
    // What the model deals per coin staked, for the realised-return check.
    const WinDistribution& wins() const { return wins_; }

private:
    // What each weighted walk of one gains type can return (-1: no choice).
    struct TypeWeights {
        std::vector<int> littlePic, luckyPic, end, cat, selHigh, selLow, plane;
        int selHighLow = 0;  // chance in percent that select high takes the small lamp
        int selLowHigh = 0;  // chance in percent that select low keeps the big lamp
    };
    bool singleLamp(int lamp, const std::array<int, kSymbolCount>& stakes) const;

    bool known_ = false;
    int64_t slack_ = 2 * (200 + 200 * 20 / 100 - 100);  // the built-in model's gains
    std::array<bool, kLampCount> fixedLamps_{};         // single lamps dealt whatever the stakes
    bool selHigh_ = false, selLow_ = false;             // whether the counts ever draw select high / low
    std::vector<TypeWeights> types_;
    WinDistribution wins_ = poolWinDistribution(Json::Value());
};

// What the lamps alone tell of a round's run (the device does not send its run type): "none",
// "single", "train", "big three", "small three", "big four", "small four", or "" for lamps no
// round lights.
std::string runShape(const std::vector<int>& lamps);

// Symbols ranked as the odds engine ranks them for select high (by big-lamp win, highest first) and
// select low (by small-lamp win, lowest first), ties left where its exchanges leave them.
std::array<int, kSymbolCount> rankByBigWin(const std::array<int, kSymbolCount>& stakes);
std::array<int, kSymbolCount> rankBySmallWin(const std::array<int, kSymbolCount>& stakes);

// How far, in coins, an honest account's pool round wins may run ahead of its stakes after `rounds`
// played rounds, the largest of them staking `topCost`: `slack` plus 3 + 1.5 × log10(rounds) top
// wins (170 × topCost) of that round. The odds lab's honest accounts stay well inside it over 10^7
// rounds (docs/service.md gives the figures); a forged big bar gains 119 × its stake at once.
int64_t aheadAllowance(int64_t rounds, int64_t topCost, int64_t slack);
// Whether won − staked (coins) is beyond that allowance.
bool farAhead(int64_t won, int64_t staked, int64_t rounds, int64_t topCost, int64_t slack);

}  // namespace service
