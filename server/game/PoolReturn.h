// The pool's realised-return check. Per account, the round wins are compared with what the pool's
// odds model deals for the coins staked: an account whose wins stand further above the model's mean
// than honest luck reaches, at a stated tail probability, is flagged. Pure over the model's data, so
// it needs no engine.
//
// The model's draw lists make the exact distribution of a round's win depend on the player's past,
// so the check uses what holds for every round the model deals: a win is between 0 and
// kTopMultiple per coin staked, and the model's mean return per coin is at most its RTP band's top
// ("rtp_max"; 1 without a band, where the gains counter's feedback holds it). From those, the
// variance per coin is at most (top - mean) × mean (Bhatia-Davis), and Bernstein's inequality bounds
// how far the wins of n rounds can stand above the mean at the tail probability.
#pragma once

#include <json/value.h>

#include <cstdint>

namespace service {

// Per coin staked.
struct WinDistribution {
    double mean = 1.0;
    double variance = 0.0;
    double top = 0.0;
};

WinDistribution poolWinDistribution(const Json::Value& model);

// The most an honest account's wins may stand above mean × staked after staking `staked` coins in
// rounds of at most `topCost` coins each, but for a chance of `tail` (0 < tail < 1): Bernstein's
// bound.
double luckAllowance(const WinDistribution& d, int64_t staked, int64_t topCost, double tail);
// Whether `won` coins for `staked` are beyond that; never when tail is 0 (no check).
bool tooLucky(const WinDistribution& d, int64_t won, int64_t staked, int64_t topCost, double tail);

}  // namespace service
