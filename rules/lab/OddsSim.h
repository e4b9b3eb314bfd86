// The odds lab: plays rounds of the rules kernel (the odds engine, the table's rules and the scoring)
// as the play table plays them, and measures what a model pays. One replication is one fresh player
// (a fresh save: table, counters, cycle, its own 48-bit generator) played for its rounds from its own
// seed; replications share nothing, so they run on threads, each on its own state.
// Depends on rules/ only; used by kestrova-sim, the service's band check, the benches and the tests.
#pragma once

#include <json/value.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "rules/GameTypes.h"

namespace oddssim {

enum class DoubleUp { Never, Big, Small };

struct Options {
    // The odds object to play; null plays the built-in one (and stores nothing in the fresh save).
    Json::Value model;
    std::array<int, FRUIT_COUNT> stakes{1, 1, 1, 1, 1, 1, 1, 1};  // units per symbol, 0 to 99
    int ratio = 1;                                                // 1, 10 or 100
    DoubleUp doubleUp = DoubleUp::Never;
    std::int64_t rounds = 200000;  // over all replications
    long seed = 1;
    int replications = 10;
    int threads = 1;  // replications played at once, each on a thread of its own
    // Rounds of each replication left out of the long-run figure; -1 lets the lab choose.
    std::int64_t burnIn = -1;
    int samples = 100;  // figures kept per replication, at evenly spaced rounds
    // Called in this process with the rounds played so far over all replications.
    std::function<void(std::int64_t done, std::int64_t total)> progress;
};

// Figures at one sampled round of a replication (cumulative from its start unless said otherwise).
struct Sample {
    std::int64_t round = 0;
    double staked = 0;
    double won = 0;
    std::int64_t hits = 0;
    int minEntries = 0;  // entries in the odds engine's guaranteed-draw list
    int maxEntries = 0;  // entries in its optional-draw list
    int gainsType = 0;
    int gains = 0;  // the gains counter "cur_gains"
};

struct Replication {
    long seed = 0;
    std::int64_t rounds = 0;
    double staked = 0;
    double won = 0;
    std::int64_t hits = 0;  // rounds that paid anything
    double winSum = 0;      // per round, after any double-up
    double winSquares = 0;
    std::int64_t largestWin = 0;
    std::int64_t longestLosingStreak = 0;  // rounds in a row paying back less than their stake
    std::array<std::int64_t, 15> runTypes{};
    std::array<std::int64_t, 3> gainsTypes{};   // rounds decided under each gains type
    std::map<std::int64_t, std::int64_t> wins;  // win per round -> rounds
    std::vector<Sample> samples;
    std::int64_t burnIn = 0;  // rounds before the long-run figures start
    double stakedAfterBurnIn = 0;
    double wonAfterBurnIn = 0;
    double seconds = 0;

    double rtp() const { return staked > 0 ? won / staked : 0; }
    double longRunRtp() const { return stakedAfterBurnIn > 0 ? wonAfterBurnIn / stakedAfterBurnIn : 0; }
};

struct Report {
    Options options;
    std::vector<Replication> replications;
    // Pooled over the replications.
    std::int64_t rounds = 0;
    double staked = 0;
    double won = 0;
    double rtp = 0;
    // 95 % interval of the RTP of a session from a fresh save, across replications (t quantile);
    // equal to rtp with one replication, which has no interval.
    double ciLow = 0, ciHigh = 0;
    // The long run: rounds after each replication's burn-in only, with their interval.
    std::int64_t burnIn = 0;
    double longRunRtp = 0;
    double longRunLow = 0, longRunHigh = 0;
    double hitRate = 0;
    double meanWin = 0, sdWin = 0;
    std::int64_t largestWin = 0;
    std::int64_t longestLosingStreak = 0;
    std::array<std::int64_t, 15> runTypes{};
    std::array<std::int64_t, 3> gainsTypes{};
    std::map<std::int64_t, std::int64_t> wins;
    double seconds = 0;  // wall time

    Json::Value toJson() const;
    std::string summary() const;
    // One line per sample index: rounds, pooled RTP so far with its interval, the interval's own
    // RTP and hit rate, mean draw-list entries, gains-type share.
    std::string csv() const;
};

// What a round of one replication dealt and paid: for exactness checks.
using RoundObserver = std::function<void(std::int64_t round, const RoundResult& result, int win)>;

// Reads --model: "builtin", FILE.json (an odds object) or CONFIG.json:MODE (odds.MODE of a service
// config). Null model for builtin. False with a message naming the file and what is wrong (a
// directory, a config given without its :MODE, a model that does not read).
bool loadModel(const std::string& spec, Json::Value& model, std::string& error);
// Whether the model reads (the rules' one validation); else names the first key that does not.
bool checkModel(const Json::Value& model, std::string& error);

// Plays one replication on the calling thread.
Replication playReplication(const Options& options, int index, std::int64_t rounds,
                            const RoundObserver& observer = {},
                            const std::function<void(std::int64_t)>& progress = {});
// Every replication, on options.threads threads; the same figures whatever the number of threads.
// False with a message when the model cannot be read.
bool simulate(const Options& options, Report& report, std::string& error);

// The seed of replication `index`.
long replicationSeed(long seed, int index);
// Two-sided 95 % quantile of Student's t with `df` degrees of freedom.
double tQuantile95(int df);

}  // namespace oddssim
