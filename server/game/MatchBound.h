// The bound on a match score. The device plays the rounds and reports the score (the running sum of
// its wins), so the service cannot check a score, only what honest play can reach. A report's score
// must be within two limits:
// - what the coins its counters say were staked can win: no round pays more than kTopMultiple per
//   coin staked, times the match model's largest cat or plane multiplier;
// - what the table can pay in the time since the last accepted report: every lamp of the ring lit
//   at full stakes and the highest bet ratio, in as many rounds as the fastest run allows, doubled.
// Both are far above any real score; a forged one (a report of 2147483647) is over them.
#pragma once

#include <cstdint>

namespace service {

// A round of the fastest run takes more than 3 s (five steps speeding up, two laps and more, five
// slowing down); the bound counts one every 3 s, twice over, plus one that ends just after a report.
constexpr int64_t kFastestRoundSeconds = 3;
constexpr int64_t kRoundMargin = 2;

// The most one round can pay: every lamp lit, 99 units on every symbol, bet ratio 100, times the
// model's largest multiplier.
int64_t topRoundPayout(int64_t topRatio);
// The most rounds a table plays in that many seconds, with the margin.
int64_t mostRounds(int64_t seconds);
// Whether a score may follow the last accepted one: gain since it within what `seconds` of play
// can pay, and the whole score within what `staked` coins can win.
bool scoreWithinBound(int64_t lastScore, int64_t score, int64_t seconds, int64_t staked, int64_t topRatio);

// What the bet counters of a report add to the coins staked since the last one. They are the
// device's daily counters: after a service day change, or when they went down, the device cleared
// them, so all of the new figure counts.
int64_t stakedSince(int64_t lastBetSum, int64_t betSum, bool dayChanged);

}  // namespace service
