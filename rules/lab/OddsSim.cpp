/*
 * Loads and validates an odds model, plays it as a set of independent simulated players and turns
 * their rounds into payout statistics. simulate() checks the options, splits the rounds, lets
 * workers claim replication indexes from one atomic counter and, once the workers are joined,
 * pools the results. Each replication builds its own generator, book, table and odds state, so its
 * figures depend on the options and its index, not on the thread that played it. The report
 * methods only format what pooling left behind, so they belong after a simulate() that returned
 * true.
 */
#include "rules/lab/OddsSim.h"

#include <json/writer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "rules/Ledger.h"
#include "rules/OddsEngine.h"
#include "rules/OddsModel.h"
#include "rules/RoundRecord.h"
#include "rules/RoundScore.h"
#include "rules/Table.h"

namespace oddssim {

namespace {

// Coins the player holds: far above any stake, topped up long before they could run out or overflow.
constexpr int kBankroll = 1000000000;
// Below this the coins are set back to kBankroll before the next round starts.
constexpr int kLowWater = 100000000;
// Leaves about 647 million coins of headroom below the largest 32-bit int, 2147483647.
constexpr int kHighWater = 1500000000;
// The long-run figure leaves out this share of each replication's first rounds, at most kMaxBurnIn:
// a fresh save starts behind its gains threshold, and the first cycles pay differently.
constexpr std::int64_t kBurnInShare = 10;  // one tenth
// Reached at 1000000 rounds per replication; longer replications still drop 100000.
constexpr std::int64_t kMaxBurnIn = 100000;

// Leaves text untouched on failure. An empty file counts as read and gives an empty text, which is
// left to the JSON parser to judge.
bool readText(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return false;
    text = out.str();
    return true;
}

// The cast names JsonCpp's own 64-bit type, since std::int64_t may be another integer type and
// then match several constructors equally well.
Json::Value int64Json(std::int64_t v) {
    return Json::Value(static_cast<Json::Int64>(v));
}

// A burn-in set by the caller is cut to rounds - 1, so at least one round stays in the long-run
// figure. Otherwise 20000 rounds give 2000, and fewer than 10 rounds give 0.
std::int64_t burnInOf(const Options& o, std::int64_t rounds) {
    if (o.burnIn >= 0) return std::min(o.burnIn, rounds - 1);
    return std::min(rounds / kBurnInShare, kMaxBurnIn);
}

}  // namespace

// The sum is taken unsigned, so it wraps instead of overflowing, and the mask keeps 31 bits, so
// the seed is non-negative and fits a long of any width. Seed 1 with index 2 gives 2000007.
long replicationSeed(long seed, int index) {
    // Far apart, so that the replications of seed S and of seed S + 1 share none.
    return static_cast<long>(
        (static_cast<std::uint64_t>(seed) + 1000003ULL * static_cast<std::uint64_t>(index)) & 0x7fffffffULL);
}

// Entry df - 1 holds the quantile for df, so ten replications (df 9) use 2.262. Above 30 the value
// goes down in steps, and df below 1, where no interval exists, gives 0.
double tQuantile95(int df) {
    static const double kTable[] = {12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228,
                                    2.201,  2.179, 2.160, 2.145, 2.131, 2.120, 2.110, 2.101, 2.093, 2.086,
                                    2.080,  2.074, 2.069, 2.064, 2.060, 2.056, 2.052, 2.048, 2.045, 2.042};
    if (df < 1) return 0;
    if (df <= 30) return kTable[df - 1];
    if (df <= 60) return 2.000;
    if (df <= 120) return 1.980;
    return 1.960;
}

// --- models ---

bool loadModel(const std::string& spec, Json::Value& model, std::string& error) {
    // Cleared first, so a failed load leaves a null model rather than the caller's previous one.
    model = Json::Value();
    if (spec == "builtin") return true;
    std::string path = spec;
    std::string mode;
    // The last colon is the candidate separator, and it counts only if the text before it names an
    // existing file and something follows it. A path that itself contains a colon is therefore
    // still taken whole when its front part is no file.
    const std::size_t colon = spec.rfind(':');
    std::error_code ec;
    if (colon != std::string::npos && colon + 1 < spec.size() &&
        std::filesystem::is_regular_file(spec.substr(0, colon), ec)) {
        path = spec.substr(0, colon);
        mode = spec.substr(colon + 1);
    }
    // Tested before reading so that a directory gets a message of its own. The error_code
    // overloads report a failed lookup as false instead of throwing.
    if (std::filesystem::is_directory(path, ec)) {
        error = "model " + path + ": is a directory, not a model file";
        return false;
    }
    std::string text;
    if (!readText(path, text)) {
        error = "model " + path + ": cannot be read";
        return false;
    }
    Json::Value root;
    std::string why;
    if (!rules::parseJsonBounded(text, root, why, 64)) {
        error = "model " + path + ": " + why;
        return false;
    }
    if (!mode.empty()) {
        // isObject() comes before isMember() because JsonCpp accepts member lookups only on
        // objects (or null), and the file may hold an array or a plain value.
        const Json::Value* odds = root.isObject() && root.isMember("odds") ? &root["odds"] : nullptr;
        if (!odds || !odds->isObject() || !odds->isMember(mode)) {
            error = "model " + path + ": no odds model for mode \"" + mode + "\" under \"odds\"";
            return false;
        }
        // The chosen object lives inside root itself; the assignment copies it before the old tree
        // is released. From here on root is the bare odds object, as if it had come from a file of
        // its own.
        root = (*odds)[mode];
    } else if (root.isObject() && root.isMember("odds") && root["odds"].isObject() &&
               !root.isMember("gains")) {
        error = "model " + path + ": a service config; add the mode to play, as " + path + ":classic";
        return false;
    }
    if (!root.isObject()) {
        error = "model " + spec + ": an odds model is a JSON object";
        return false;
    }
    // The same check simulate() makes, done here so that the message can name the model the user
    // asked for.
    if (!checkModel(root, error)) {
        error = "model " + spec + ": " + error;
        return false;
    }
    // Handed over only after the last check, so a non-null model is one that has passed
    // validation.
    model = root;
    return true;
}

// The parsed result is thrown away; what matters is that playReplication() later reads the model
// with the same function, so a model accepted here is read there too.
bool checkModel(const Json::Value& model, std::string& error) {
    rules::OddsModel read;
    return rules::readOddsModel(model, read, error);
}

// --- one replication ---

Replication playReplication(const Options& options, int index, std::int64_t rounds,
                            const RoundObserver& observer,
                            const std::function<void(std::int64_t)>& progress) {
    Replication rep;
    rep.seed = replicationSeed(options.seed, index);
    rep.burnIn = burnInOf(options, rounds);
    // A steady clock, so that a change of the system time cannot distort the measured duration.
    const auto begin = std::chrono::steady_clock::now();

    // A fresh player, as the game builds one on a fresh save file.
    rules::Rand48 random(rep.seed);
    rules::PlainBook book;
    rules::TableState table;
    rules::OddsState odds;
    // Nothing here copies the lists, and over long runs they outgrow the tree's cache footprint.
    odds.minList = rules::DrawList(rules::DrawList::Storage::Unshared);
    odds.maxList = rules::DrawList(rules::DrawList::Storage::Unshared);
    // With a null model, or one that does not read, odds keeps the model it was constructed with.
    // simulate() has already rejected an unreadable one, so the second case concerns direct
    // callers.
    if (options.model.isObject()) {
        rules::OddsModel model;
        std::string error;
        if (rules::readOddsModel(options.model, model, error))
            odds.model = std::make_shared<const rules::OddsModel>(std::move(model));
    }
    // The coins must be there before staking, because stake() can refuse for lack of them.
    book.setCoin(kBankroll);
    table.setRatio(options.ratio);
    for (int f = 0; f < FRUIT_COUNT; ++f) {
        const int units = options.stakes[static_cast<std::size_t>(f)];
        if (units > 0) rules::stake(table, book, f, units, nullptr);
    }
    // Read back from the table rather than from the options, so the engine, the scoring and the
    // cost all use the stakes that were really accepted.
    const std::array<int, FRUIT_COUNT> bets = table.bets();
    rules::OddsContext ctx{book, random, bets, nullptr};
    book.setCurRun(0);
    // Dereferences odds.model, so the choice between the given and the default model has to be
    // settled above.
    rules::readModel(odds, *odds.model, ctx);

    rules::RoundStakes stakes;
    stakes.bets = bets;
    stakes.betRatio = table.ratio();
    // Bets and ratio stay fixed for the whole replication, so one cost holds for each of its
    // rounds.
    const double cost = static_cast<double>(stakes.cost());
    // Integer division with a floor of 1: 20000 rounds and 100 samples give a sample every 200
    // rounds. It can yield more samples than asked for: 250 rounds give every 2, hence 125
    // samples. Zero or negative samples count as 1.
    const std::int64_t every = std::max<std::int64_t>(1, rounds / std::max(1, options.samples));
    std::int64_t losing = 0;
    // Kept outside the loop and refilled each round instead of being built anew.
    RoundResult result;
    rules::RoundScore score;
    for (std::int64_t round = 1; round <= rounds; ++round) {
        // Changing the coins does not bias the measurement: the figures below come from the
        // stake's cost and the table's bonus, not from the balance.
        if (book.coin() < kLowWater || book.coin() > kHighWater) book.setCoin(kBankroll);
        // Re-stakes the same bets for the new round. A refusal ends the replication early, and
        // rep.rounds then holds the number of rounds really completed.
        if (rules::start(table, book, nullptr).code != 0) break;
        rules::decideRound(odds, ctx);
        result.first = odds.runType;
        result.second.assign(odds.targets.begin(), odds.targets.end());
        // The ratios are drawn anew by decideRound(), so they must be copied after it and before
        // scoring; bets and betRatio were filled once above.
        stakes.catRatio = odds.catRatio;
        stakes.planeRatio = odds.planeRatio;
        stakes.poolRatio = table.poolRatio;
        // Scored at once, through the steps the runs take.
        rules::scoreRoundInto(result, stakes, score);
        rules::finishRound(table, book, score, 0, stakes, nullptr);
        // finishRound() leaves the status to its caller. It must be set before the double-up test
        // below, which looks for a win, and before the next start(), which refuses while a round
        // is running.
        table.setStatus(table.bonus() != 0 ? GAMESTATUS_WIN : GAMESTATUS_IDLE, nullptr);
        // Taken before the double-up, because the observer gets what the round itself scored while
        // the statistics use what was left afterwards.
        const int scored = table.bonus();
        if (options.doubleUp != DoubleUp::Never && table.status() == GAMESTATUS_WIN)
            rules::doubleUp(table, book, random, options.doubleUp == DoubleUp::Big, nullptr);
        // Read again, since the double-up may have changed the bonus.
        const std::int64_t win = table.bonus();
        if (observer) observer(round, result, scored);

        rep.rounds = round;
        rep.staked += cost;
        rep.won += static_cast<double>(win);
        // With a burn-in of 2000, round 2001 is the first to count.
        if (round > rep.burnIn) {
            rep.stakedAfterBurnIn += cost;
            rep.wonAfterBurnIn += static_cast<double>(win);
        }
        rep.winSum += static_cast<double>(win);
        rep.winSquares += static_cast<double>(win) * static_cast<double>(win);
        // Hits and losing rounds overlap: with a cost of 8, a win of 5 is a hit and also lengthens
        // the losing streak. A win of exactly 8 ends the streak.
        if (win > 0) ++rep.hits;
        rep.largestWin = std::max(rep.largestWin, win);
        losing = static_cast<double>(win) < cost ? losing + 1 : 0;
        rep.longestLosingStreak = std::max(rep.longestLosingStreak, losing);
        const int type = static_cast<int>(result.first);
        // A type outside the table is left out of the shares but still counts in all other
        // figures.
        if (type >= 0 && type < 15) ++rep.runTypes[static_cast<std::size_t>(type)];
        // An out-of-range gains type is counted in the nearest slot, so these three counts add up
        // to the rounds played.
        ++rep.gainsTypes[static_cast<std::size_t>(std::clamp(static_cast<int>(odds.gainsType), 0, 2))];
        ++rep.wins[win];
        // The last round is sampled even when it is no multiple of the step, so the final sample
        // carries the replication's totals.
        if (round % every == 0 || round == rounds) {
            Sample s;
            s.round = round;
            s.staked = rep.staked;
            s.won = rep.won;
            s.hits = rep.hits;
            s.minEntries = static_cast<int>(odds.minList.size());
            s.maxEntries = static_cast<int>(odds.maxList.size());
            s.gainsType = static_cast<int>(odds.gainsType);
            s.gains = book.gains();
            rep.samples.push_back(s);
        }
        // The mask makes this true at rounds 4096, 8192 and so on, which keeps the callback's cost
        // out of most rounds.
        if ((round & 4095) == 0 && progress) progress(round);
    }
    // Reports the remainder after the last multiple of 4096, and the true count if the loop
    // stopped early.
    if (progress) progress(rep.rounds);
    rep.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    return rep;
}

// --- all replications ---

namespace {

// The first replications take the remainder, one round each: 10 rounds over 3 replications become
// 4, 3 and 3. The parts add up to o.rounds exactly; replications must not be 0.
std::int64_t roundsOf(const Options& o, int index) {
    const std::int64_t base = o.rounds / o.replications;
    return base + (index < o.rounds % o.replications ? 1 : 0);
}

// The mean of per-replication figures with the half width of its 95 % interval (0 with one).
double halfWidth(const std::vector<double>& values) {
    // Uses the sample variance (n - 1) and the standard error of the mean. For 0.9 and 1.0 the
    // standard error is 0.05, and with df 1 the half width is 12.706 * 0.05, about 0.635.
    const double n = static_cast<double>(values.size());
    if (values.size() < 2) return 0;
    double mean = 0;
    for (double v : values) mean += v;
    mean /= n;
    double var = 0;
    for (double v : values) var += (v - mean) * (v - mean);
    return tQuantile95(static_cast<int>(values.size()) - 1) * std::sqrt(var / (n - 1)) / std::sqrt(n);
}

// Adds onto the report's totals, so it must run once, on a freshly reset report whose replications
// are complete.
void pool(Report& report) {
    const auto& reps = report.replications;
    double winSum = 0, winSquares = 0;
    double stakedAfter = 0, wonAfter = 0;
    std::int64_t hits = 0;
    std::vector<double> sessionRtps, longRunRtps;
    for (const Replication& r : reps) {
        report.rounds += r.rounds;
        report.staked += r.staked;
        report.won += r.won;
        hits += r.hits;
        winSum += r.winSum;
        winSquares += r.winSquares;
        stakedAfter += r.stakedAfterBurnIn;
        wonAfter += r.wonAfterBurnIn;
        // The single ratios serve just the width of the intervals; the reported RTPs are computed
        // from the pooled sums.
        sessionRtps.push_back(r.rtp());
        longRunRtps.push_back(r.longRunRtp());
        report.burnIn = std::max(report.burnIn, r.burnIn);
        report.largestWin = std::max(report.largestWin, r.largestWin);
        // The longest streak within one replication: streaks are not joined across players.
        report.longestLosingStreak = std::max(report.longestLosingStreak, r.longestLosingStreak);
        for (std::size_t i = 0; i < 15; ++i) report.runTypes[i] += r.runTypes[i];
        for (std::size_t i = 0; i < 3; ++i) report.gainsTypes[i] += r.gainsTypes[i];
        for (const auto& [win, n] : r.wins) report.wins[win] += n;
    }
    // Total won over total staked, so each replication weighs in by what it staked.
    report.rtp = report.staked > 0 ? report.won / report.staked : 0;
    // Replications of (nearly) equal length: the interval of the mean of their RTPs.
    const double half = halfWidth(sessionRtps);
    report.ciLow = report.rtp - half;
    report.ciHigh = report.rtp + half;
    report.longRunRtp = stakedAfter > 0 ? wonAfter / stakedAfter : 0;
    const double longHalf = halfWidth(longRunRtps);
    report.longRunLow = report.longRunRtp - longHalf;
    report.longRunHigh = report.longRunRtp + longHalf;
    const double rounds = static_cast<double>(report.rounds);
    report.hitRate = rounds > 0 ? static_cast<double>(hits) / rounds : 0;
    report.meanWin = rounds > 0 ? winSum / rounds : 0;
    // Variance from running sums, (sum of squares - sum² / n) / (n - 1): wins of 0, 0 and 6 give
    // (36 - 12) / 2 = 12, so sd 3.46. Rounding can push the difference slightly below zero, hence
    // the clamp before the root.
    report.sdWin =
        rounds > 1 ? std::sqrt(std::max(0.0, (winSquares - winSum * winSum / rounds) / (rounds - 1))) : 0;
}

}  // namespace

bool simulate(const Options& options, Report& report, std::string& error) {
    // Drops the results of an earlier run. The options must not be a reference into this same
    // report, or they would be reset before being copied.
    report = Report{};
    report.options = options;
    if (options.replications < 1 || options.rounds < options.replications) {
        error = "needs at least one round per replication";
        return false;
    }
    // Done once before any thread starts, because playReplication() has no way to return an error.
    if (options.model.isObject() && !checkModel(options.model, error)) return false;
    const auto begin = std::chrono::steady_clock::now();
    const int count = options.replications;
    // Sized up front: each worker writes its own element and the vector does not grow while they
    // run, so no lock is needed.
    std::vector<Replication> results(static_cast<std::size_t>(count));
    // Each replication's rounds so far, for the progress shown on the calling thread.
    std::unique_ptr<std::atomic<std::int64_t>[]> done(
        new std::atomic<std::int64_t>[static_cast<std::size_t>(count)]);
    // Set explicitly because, before C++20, a default-constructed atomic holds no defined value.
    for (int i = 0; i < count; ++i) done[static_cast<std::size_t>(i)].store(0);
    std::atomic<int> next{0};
    // fetch_add hands out each index once, whichever thread asks. Results are stored by index, so
    // the order in which replications finish does not affect the report.
    const auto work = [&] {
        for (int i; (i = next.fetch_add(1)) < count;) {
            results[static_cast<std::size_t>(i)] =
                playReplication(options, i, roundsOf(options, i), {}, [&, i](std::int64_t n) {
                    // Relaxed order is enough for a number that is merely displayed; the results
                    // themselves become visible through join().
                    done[static_cast<std::size_t>(i)].store(n, std::memory_order_relaxed);
                });
        }
    };
    // More threads than replications would find nothing to claim.
    const int threads = std::clamp(options.threads, 1, count);
    std::vector<std::thread> workers;
    // Starts at 1 because the remaining worker is either the calling thread or the extra thread
    // started below.
    for (int t = 1; t < threads; ++t) workers.emplace_back(work);
    if (options.progress && threads > 1) {
        // The calling thread reports; the others play.
        std::thread last(work);
        // The counter passes count as soon as one worker finds nothing left, which ends the loop
        // even if some replication stopped early and the sum falls short. Replications still
        // running then are waited for by the joins.
        while (next.load() <= count) {
            std::int64_t sum = 0;
            for (int i = 0; i < count; ++i)
                sum += done[static_cast<std::size_t>(i)].load(std::memory_order_relaxed);
            options.progress(sum, options.rounds);
            if (sum >= options.rounds) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        last.join();
    } else {
        // The calling thread plays too. When progress is reported here there is a single thread
        // and the replications run in order, so the finished rounds plus n are the overall count.
        std::int64_t before = 0;
        for (int i; (i = next.fetch_add(1)) < count;) {
            const std::int64_t rounds = roundsOf(options, i);
            results[static_cast<std::size_t>(i)] =
                playReplication(options, i, rounds, {}, [&](std::int64_t n) {
                    if (options.progress && threads == 1) options.progress(before + n, options.rounds);
                });
            before += rounds;
        }
    }
    // Must come before the results are moved and pooled, since workers may still be writing their
    // elements.
    for (std::thread& t : workers) t.join();
    report.replications = std::move(results);
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    pool(report);
    return true;
}

// --- reports ---

namespace {
const char* doubleUpName(DoubleUp d) {
    return d == DoubleUp::Big ? "big" : d == DoubleUp::Small ? "small" : "never";
}
}  // namespace

// Shares are fractions of all rounds. Keys filled solely by append() start as null and become
// arrays with the first element, so they are absent when there is nothing to append.
Json::Value Report::toJson() const {
    Json::Value j(Json::objectValue);
    j["rounds"] = int64Json(rounds);
    j["rtp"] = rtp;
    // A session from a fresh save; no interval from one replication.
    j["rtp_ci95"] = Json::Value(Json::arrayValue);
    if (replications.size() > 1) {
        j["rtp_ci95"].append(ciLow);
        j["rtp_ci95"].append(ciHigh);
    }
    j["burn_in"] = int64Json(burnIn);
    j["long_run_rtp"] = longRunRtp;
    j["long_run_ci95"] = Json::Value(Json::arrayValue);
    if (replications.size() > 1) {
        j["long_run_ci95"].append(longRunLow);
        j["long_run_ci95"].append(longRunHigh);
    }
    j["replications"] = static_cast<int>(replications.size());
    j["seed"] = static_cast<Json::Int64>(options.seed);
    for (int s : options.stakes) j["stakes"].append(s);
    j["ratio"] = options.ratio;
    j["double_up"] = doubleUpName(options.doubleUp);
    // On a const value JsonCpp returns null for a missing key, so a model without an id falls
    // through to the last case.
    j["model"] = !options.model.isObject()        ? Json::Value("builtin")
                 : options.model["id"].isString() ? options.model["id"]
                                                  : Json::Value("(from file)");
    j["staked"] = staked;
    j["won"] = won;
    j["hit_rate"] = hitRate;
    j["win_mean"] = meanWin;
    j["win_sd"] = sdWin;
    j["largest_win"] = int64Json(largestWin);
    j["longest_losing_streak"] = int64Json(longestLosingStreak);
    j["run_types"] = Json::Value(Json::objectValue);
    // Run types that did not occur are left out, so a missing name means a share of zero.
    for (std::size_t i = 0; i < 15; ++i)
        if (runTypes[i])
            j["run_types"][rules::runTypeName(static_cast<int>(i))] =
                static_cast<double>(runTypes[i]) / static_cast<double>(rounds);
    for (std::size_t i = 0; i < 3; ++i)
        j["gains_types"].append(static_cast<double>(gainsTypes[i]) / static_cast<double>(rounds));
    for (const Replication& r : replications) j["replication_rtp"].append(r.rtp());
    // Entries of the draw lists at the end of each replication, the length its rounds reached.
    for (const Replication& r : replications) {
        // A replication that played no round has no last sample; it is skipped, so this list can
        // be shorter than the list of replications.
        if (r.samples.empty()) continue;
        Json::Value e(Json::arrayValue);
        e.append(r.samples.back().minEntries);
        e.append(r.samples.back().maxEntries);
        j["draw_list_entries_at_end"].append(e);
    }
    // The first replication's draw lists over its rounds: [round, guaranteed entries, optional entries].
    j["draw_list_entries"] = Json::Value(Json::arrayValue);
    if (!replications.empty()) {
        for (const Sample& s : replications.front().samples) {
            Json::Value e(Json::arrayValue);
            e.append(int64Json(s.round));
            e.append(s.minEntries);
            e.append(s.maxEntries);
            j["draw_list_entries"].append(e);
        }
    }
    j["seconds"] = seconds;
    j["rounds_per_second"] = seconds > 0 ? static_cast<double>(rounds) / seconds : 0;
    return j;
}

// Gives the same figures as toJson() in readable form, leaving out the intervals when a single
// replication provides none.
std::string Report::summary() const {
    std::ostringstream o;
    char line[256];
    // All pieces share one 256-byte buffer, and snprintf cuts a longer piece, such as one with a
    // very long model id, at 255 characters. The arguments must match the format exactly.
    auto put = [&](const char* fmt, auto... args) {
        std::snprintf(line, sizeof line, fmt, args...);
        o << line;
    };
    put("model %s, stakes", options.model.isObject() && options.model["id"].isString()
                                ? options.model["id"].asCString()
                                : (options.model.isObject() ? "(from file)" : "builtin"));
    for (int s : options.stakes) put(" %d", s);
    put(", ratio %d, double-up %s, seed %ld\n", options.ratio, doubleUpName(options.doubleUp), options.seed);
    put("rounds            %lld in %zu replications (%.1f s, %.0f rounds/s)\n",
        static_cast<long long>(rounds), replications.size(), seconds,
        seconds > 0 ? static_cast<double>(rounds) / seconds : 0.0);
    // The session length shown is the integer mean of rounds per replication; single replications
    // may be one round longer.
    if (replications.size() > 1) {
        put("return to player  %.4f  (95 %% interval %.4f .. %.4f of a session of %lld rounds from a fresh "
            "save)\n",
            rtp, ciLow, ciHigh,
            static_cast<long long>(rounds / static_cast<std::int64_t>(replications.size())));
        put("long run          %.4f  (95 %% interval %.4f .. %.4f, after a burn-in of %lld rounds each)\n",
            longRunRtp, longRunLow, longRunHigh, static_cast<long long>(burnIn));
    } else {
        put("return to player  %.4f  (one session from a fresh save: no interval)\n", rtp);
        put("long run          %.4f  (after a burn-in of %lld rounds)\n", longRunRtp,
            static_cast<long long>(burnIn));
    }
    put("hit rate          %.4f\n", hitRate);
    put("win per round     mean %.3f, sd %.3f, largest %lld\n", meanWin, sdWin,
        static_cast<long long>(largestWin));
    put("longest streak    %lld rounds paying back less than their stake\n",
        static_cast<long long>(longestLosingStreak));
    o << "run types        ";
    for (std::size_t i = 0; i < 15; ++i)
        if (runTypes[i])
            put(" %s %.2f%%", rules::runTypeName(static_cast<int>(i)),
                100.0 * static_cast<double>(runTypes[i]) / static_cast<double>(rounds));
    o << "\ngains types       ";
    for (std::size_t i = 0; i < 3; ++i)
        put(" %zu: %.2f%%", i, 100.0 * static_cast<double>(gainsTypes[i]) / static_cast<double>(rounds));
    o << "\ndraw lists        entries (guaranteed, optional) over the first replication:";
    if (!replications.empty()) {
        const auto& s = replications.front().samples;
        // Picks five samples from first to last: 100 samples give indexes 0, 24, 49, 74 and 99.
        // With fewer than five, some repeat; three give 0, 0, 1, 1 and 2.
        for (std::size_t k = 0; k < 5 && !s.empty(); ++k) {
            const Sample& at = s[std::min(s.size() - 1, (s.size() - 1) * k / 4)];
            put(" @%lld %d,%d", static_cast<long long>(at.round), at.minEntries, at.maxEntries);
        }
    }
    o << "\n";
    return o.str();
}

std::string Report::csv() const {
    std::ostringstream o;
    o << "rounds,rtp,rtp_ci_low,rtp_ci_high,interval_rtp,interval_hit_rate,min_entries,max_entries,gains_"
         "type_2_share\n";
    // The shortest replication sets the number of lines, so index k exists in each of them. With
    // no replications the start value would remain, so it is replaced by 0 and just the header is
    // written.
    std::size_t samples = SIZE_MAX;
    for (const Replication& r : replications) samples = std::min(samples, r.samples.size());
    if (replications.empty()) samples = 0;
    const double n = static_cast<double>(replications.size());
    char line[256];
    for (std::size_t k = 0; k < samples; ++k) {
        double staked = 0, won = 0, sum = 0, squares = 0, minE = 0, maxE = 0, less = 0;
        // These hold what happened between sample k - 1 and sample k, while the sums above run
        // from the start of the replications.
        double iStaked = 0, iWon = 0, iHits = 0, iRounds = 0;
        std::int64_t rounds = 0;
        for (const Replication& r : replications) {
            const Sample& s = r.samples[k];
            // The first sample is compared with an all-zero one, so its interval begins at round
            // 0.
            const Sample prev = k ? r.samples[k - 1] : Sample{};
            // Summed over the replications: ten of them sampled at round 200 give 2000 in the
            // first column.
            rounds += s.round;
            staked += s.staked;
            won += s.won;
            const double rtp = s.staked > 0 ? s.won / s.staked : 0;
            sum += rtp;
            squares += rtp * rtp;
            minE += s.minEntries;
            maxE += s.maxEntries;
            // Counts the replications that were in gains type 2 at this sampled round, a snapshot
            // rather than a share of the rounds played.
            less += s.gainsType == 2 ? 1 : 0;
            iStaked += s.staked - prev.staked;
            iWon += s.won - prev.won;
            iHits += static_cast<double>(s.hits - prev.hits);
            iRounds += static_cast<double>(s.round - prev.round);
        }
        const double mean = sum / n;
        // The same half width as halfWidth(), computed from the sum and the sum of squares; the
        // clamp again absorbs a slightly negative rounding result.
        const double half = n > 1 ? tQuantile95(static_cast<int>(n) - 1) *
                                        std::sqrt(std::max(0.0, (squares - n * mean * mean) / (n - 1)) / n)
                                  : 0;
        const double rtp = staked > 0 ? won / staked : 0;
        // The interval is centred on the pooled RTP, not on the mean of the single ones, as in
        // pool().
        std::snprintf(line, sizeof line, "%lld,%.6f,%.6f,%.6f,%.6f,%.6f,%.1f,%.1f,%.3f\n",
                      static_cast<long long>(rounds), rtp, rtp - half, rtp + half,
                      iStaked > 0 ? iWon / iStaked : 0, iRounds > 0 ? iHits / iRounds : 0, minE / n, maxE / n,
                      less / n);
        o << line;
    }
    return o.str();
}

}  // namespace oddssim
