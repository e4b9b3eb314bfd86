/*
 * Estimates what an odds model pays back by playing rounds through the game's own singletons, with
 * a save storage that keeps nothing. simulate checks the model, splits the rounds into
 * replications with seeds of their own, plays them in this process or in forked children, and
 * pools their totals into one report. A child hands its replication back as JSON through a pipe,
 * so toJson and fromJson of Replication must agree. The singletons and the random generator belong
 * to the whole process, which is why one process plays one replication at a time. The report is
 * then given out as JSON, as text or as CSV rows built from the samples.
 */
#include "tools/kestrova-sim/OddsSim.h"

#include <json/reader.h>
#include <json/writer.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/KVFile.h"
#include "app/SaveFile.h"
#include "bridge/SystemData.h"
#include "core/GameData.h"
#include "core/Odds.h"
#include "core/RoundScore.h"
#include "engine/audio/AudioEngine.h"
#include "engine/resource/FileUtils.h"

namespace oddssim {

namespace {

// Coins the player holds: far above any stake, topped up long before they could run out or overflow.
constexpr int kBankroll = 1000000000;
// The coins are set back to the bankroll when a round would start outside these two marks. The
// upper one leaves 647483647 below the largest 32-bit int for what a single round adds.
constexpr int kLowWater = 100000000;
constexpr int kHighWater = 1500000000;

// Indexed by the number of a round's run type, so the order matters. The length of 15 is repeated
// in the counters, in fromJson and in the loops of the reports.
const char* const kRunTypeNames[15] = {"none",   "normal", "xsy",  "xsx",   "dsy",     "dsx",   "event6", "event7",
                                       "event8", "event9", "kaihuoche", "dahuoche", "plane", "nothing", "cat"};

// Fails only when the file cannot be opened; an empty file gives an empty text and true.
bool readText(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream out;
    out << in.rdbuf();
    text = out.str();
    return true;
}

// Strict mode refuses comments, repeated keys, text after the document and a root that is neither
// array nor object. Model files and the output of child processes both pass through here.
bool parseStrict(const std::string& text, Json::Value& into, std::string& errors) {
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    std::istringstream stream(text);
    return Json::parseFromStream(builder, stream, &into, &errors);
}

// JsonCpp spreads its messages over several lines; this makes them fit into a one-line error.
std::string oneLine(std::string s) {
    std::replace(s.begin(), s.end(), '\n', ' ');
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Takes every write and keeps none. A replication never reads back what it wrote: the game state
// reads its file once when built (fresh: absent) and the event-item file is never given an item, so
// it is absent either way. Keeping nothing spares a copy of the whole store at every write.
class DiscardSaveStorage : public SaveStorage {
public:
    std::optional<std::string> read(const std::string&) override { return std::nullopt; }
    bool write(const std::string&, const std::string&) override { return true; }
    bool writeStore(const std::string&, const Json::Value&, const DeferredMembers&) override { return true; }
    std::string moveAside(const std::string&) override { return {}; }
};

// The game's singletons on a save file kept nowhere, for as long as this lives; the storage, the
// writable path and the account in use before are given back at the end.
class MemoryGame {
public:
    // The old storage is remembered before it is replaced. The discarding one is installed before
    // the singletons are dropped, so whatever they might write on the way out does not reach the
    // real store.
    MemoryGame() : previous_(&SaveStorage::current()) {
        SaveStorage::install(&memory_);
        dropSingletons();
        path_ = engine::FileUtils::getInstance().getWritablePath();
        account_ = SystemData::sharedSystemData()->getSysAccount();
        // Only a name: every read and write goes to the memory storage.
        engine::FileUtils::getInstance().setWritablePath("/kestrova-sim-memory/");
        SystemData::sharedSystemData()->setSysAccount("sim");
    }
    // The singletons go while the discarding storage is still installed, and the previous storage
    // comes back before memory_ is destroyed. In another order the simulated state could reach the
    // real store, or the installed pointer would outlive its object.
    ~MemoryGame() {
        dropSingletons();
        SaveStorage::install(previous_);
        engine::FileUtils::getInstance().setWritablePath(path_);
        SystemData::sharedSystemData()->setSysAccount(account_);
    }
    // The address of memory_ is installed globally and the destructor restores global state, so a
    // copy would restore it twice.
    MemoryGame(const MemoryGame&) = delete;
    MemoryGame& operator=(const MemoryGame&) = delete;

private:
    // Without this, coins, stakes and draw lists of one game would carry over into the next one
    // played in the same process.
    static void dropSingletons() {
        Odds::purgeOdds();
        GameData::purgeGameData();
        if (KVFile::isSharedKVFile()) KVFile::purgeKVFile();
    }
    DiscardSaveStorage memory_;
    SaveStorage* previous_;
    std::string path_;
    std::string account_;
};

// Does nothing when the audio backend in use is not a recording one.
void clearRecordedSounds() {
    if (engine::RecordingAudioBackend* rec = engine::AudioEngine::getInstance()->recording()) rec->clear();
}

// The cast names one Json::Value constructor, as std::int64_t may be a different type from
// Json::Int64 and then match several equally well.
Json::Value int64Json(std::int64_t v) { return Json::Value(static_cast<Json::Int64>(v)); }

}  // namespace

// Adds 1000003 per index in unsigned arithmetic, which wraps without undefined behaviour, and
// keeps the low 31 bits so the result is never negative. Seed 1 with index 2 gives 2000007; seed
// -1 with index 0 gives 2147483647.
long replicationSeed(long seed, int index) {
    // Far apart, so that the replications of seed S and of seed S + 1 share none.
    return static_cast<long>((static_cast<std::uint64_t>(seed) + 1000003ULL * static_cast<std::uint64_t>(index)) &
                             0x7fffffffULL);
}

// Two-sided 95 % quantile of Student's t distribution, by degrees of freedom. Ten replications
// have df 9 and get kTable[8], 2.262. Above 30 each band shares one value, and below 1 the result
// is 0, which makes an interval of no width.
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
    // A null model stands for the built-in odds, and the callers test isObject to tell the two
    // apart. It also stays null on every failure below, because the result is assigned only at the
    // end.
    model = Json::Value();
    if (spec == "builtin") return true;
    std::string path = spec;
    std::string mode;
    // A spec is PATH or PATH:MODE. It is split at its last colon only if something follows the
    // colon and the part before it opens as a file; otherwise the whole spec is the path, so a
    // path may hold a colon itself.
    const std::size_t colon = spec.rfind(':');
    if (colon != std::string::npos && colon + 1 < spec.size() && std::ifstream(spec.substr(0, colon)).good()) {
        path = spec.substr(0, colon);
        mode = spec.substr(colon + 1);
    }
    std::string text;
    if (!readText(path, text)) {
        error = "model " + path + ": cannot be read";
        return false;
    }
    Json::Value root;
    std::string errors;
    if (!parseStrict(text, root, errors)) {
        error = "model " + path + ": not valid JSON: " + oneLine(errors);
        return false;
    }
    if (!mode.empty()) {
        // The membership test comes first because the non-const operator[] would insert a missing
        // "odds" into root.
        const Json::Value* odds = root.isObject() && root.isMember("odds") ? &root["odds"] : nullptr;
        if (!odds || !odds->isObject() || !odds->isMember(mode)) {
            error = "model " + path + ": no odds model for mode \"" + mode + "\" under \"odds\"";
            return false;
        }
        // JsonCpp copies the right side before it replaces the left, so root can take the value of
        // its own descendant. The odds pointer must not be used after this.
        root = (*odds)[mode];
    }
    if (!root.isObject()) {
        error = "model " + spec + ": an odds model is a JSON object";
        return false;
    }
    if (!checkModel(root, error)) {
        error = "model " + spec + ": " + error;
        return false;
    }
    model = root;
    return true;
}

// Runs the model through the parsers the game itself uses and stops at the first key that fails,
// naming it in error. It builds a MemoryGame, which drops the shared singletons, so it must not be
// called while a game is being played in this process.
bool checkModel(const Json::Value& model, std::string& error) {
    // Needed before isMember, which JsonCpp refuses on a value such as an array or a number.
    if (!model.isObject()) {
        error = "an odds model is a JSON object";
        return false;
    }
    using Parse = bool (Odds::*)(const Json::Value&);
    // The keys that are read again for each gains type. "gains" is not among them, as it is parsed
    // once before the loop.
    static const std::pair<const char*, Parse> kKeys[] = {
        {"model", &Odds::parseOddsModel},     {"little_pic", &Odds::parseLittlePic},
        {"lucky_pic", &Odds::parseLuckyPic},  {"start", &Odds::parseEventStart},
        {"end", &Odds::parseEventEnd},        {"cat", &Odds::parseCat},
        {"sel_high", &Odds::parseSelHigh},    {"sel_low", &Odds::parseSelLow},
        {"plane", &Odds::parsePlane},
    };
    // A first pass over presence alone, so that a missing key gets a clearer message than a failed
    // parse. A null, an empty array and an empty object count as empty.
    for (const char* key : {"gains", "model", "little_pic", "lucky_pic", "start", "end", "cat", "sel_high",
                            "sel_low", "plane"}) {
        if (!model.isMember(key) || model[key].empty()) {
            error = std::string("key \"") + key + "\" is missing or empty";
            return false;
        }
    }
    const MemoryGame game;
    Odds* odds = Odds::sharedOdds();
    if (!odds->parseGains(model["gains"])) {
        error = "key \"gains\" needs integers \"first\", \"normal\", \"more\" and \"less\"";
        return false;
    }
    // Every gains type's entry, since a later cycle may read any of them.
    for (int type = 0; type < 3; ++type) {
        // The parsers take the entry of the gains type that is current, so it has to be set before
        // they run.
        odds->setGainsType(static_cast<_GAINSTYPE>(type));
        for (const auto& [key, parse] : kKeys) {
            if (!(odds->*parse)(model[key])) {
                error = std::string("key \"") + key + "\" has no readable entry for gains type " +
                        std::to_string(type) + " (wrong length, a negative or non-integer weight, or a missing member)";
                return false;
            }
        }
    }
    return true;
}

// --- one replication ---

Replication playReplication(const Options& options, int index, std::int64_t rounds, const RoundObserver& observer,
                            const std::function<void(std::int64_t)>& progress) {
    // Plays up to the given number of rounds on a fresh game and returns the totals, the histogram
    // of wins and the samples. The data and odds pointers below hold only while the MemoryGame
    // lives.
    Replication rep;
    rep.seed = replicationSeed(options.seed, index);
    const auto begin = std::chrono::steady_clock::now();
    const MemoryGame game;
    // Seeded before the singletons are first fetched, so that anything drawn while they are built
    // belongs to the repeatable sequence as well.
    srand48(rep.seed);
    GameData* data = GameData::sharedGameData();
    // Stored before Odds is fetched below, so that the model is already in place by then. For the
    // built-in odds nothing is stored.
    if (options.model.isObject()) data->setValueForKey("odds", options.model);
    data->setCoin(kBankroll);
    data->setBetRatio(options.ratio);
    for (int f = 0; f < FRUIT_COUNT; ++f) {
        const int units = options.stakes[static_cast<std::size_t>(f)];
        if (units > 0) data->onBetClicked(static_cast<_FRUIT>(f), units);
    }
    Odds* odds = Odds::sharedOdds();
    // Read once and charged to every round in the totals, so the stakes and the ratio must stay as
    // they are throughout the loop.
    const double cost = static_cast<double>(RoundStakes::current().cost());
    // Rounds between two samples, at least 1 even when fewer rounds than samples are asked for.
    // With 1000 rounds and 3 samples it is 333, which gives samples at 333, 666 and 999, and one
    // more at round 1000 because the last round is always sampled.
    const std::int64_t every = std::max<std::int64_t>(1, rounds / std::max(1, options.samples));
    std::int64_t losing = 0;
    for (std::int64_t round = 1; round <= rounds; ++round) {
        // Refilling does not distort the result, since the totals are summed from the cost and the
        // bonus and not from the balance.
        if (data->getCoin() < kLowWater || data->getCoin() > kHighWater) data->setCoin(kBankroll);
        RoundResult result;
        {
            // As the table starts a round: the stakes charged and the round decided in one write.
            const GameData::Batch oneWrite;
            // A refused start ends the replication early; rep.rounds then holds the number of
            // rounds completed, and the sample of the last round is not taken.
            if (data->onStartClicked() != 0) break;
            result = odds->run();
            data->beginRound(result, RoundStakes::current());
        }
        // The runs score the round through the same steps; without animation it is scored at once.
        data->finishOpenRound();
        // The bonus before any double-up, which is what the observer gets. The totals use the
        // bonus read again after it, so the two can differ for the same round.
        const int scored = data->getBonus();
        // One double-up at most per round, and only after a win.
        if (options.doubleUp != DoubleUp::Never && data->getGameStatus() == GAMESTATUS_WIN)
            data->onThanClicked(options.doubleUp == DoubleUp::Big ? BETSIZE_BIG : BETSIZE_SMALL);
        const std::int64_t win = data->getBonus();
        if (observer) observer(round, result, scored);

        rep.rounds = round;
        rep.staked += cost;
        rep.won += static_cast<double>(win);
        rep.winSum += static_cast<double>(win);
        rep.winSquares += static_cast<double>(win) * static_cast<double>(win);
        if (win > 0) ++rep.hits;
        rep.largestWin = std::max(rep.largestWin, win);
        // A round that pays something back but less than it cost still continues the streak. At a
        // cost of 10 a win of 5 extends it and a win of 10 ends it.
        losing = static_cast<double>(win) < cost ? losing + 1 : 0;
        rep.longestLosingStreak = std::max(rep.longestLosingStreak, losing);
        const int type = static_cast<int>(result.first);
        // A type outside the table is left out of these counters, though the round still counts in
        // all the other totals.
        if (type >= 0 && type < 15) ++rep.runTypes[static_cast<std::size_t>(type)];
        // Taken after the round, so this is the type the round left behind. The clamp keeps the
        // index within the three counters.
        ++rep.gainsTypes[static_cast<std::size_t>(std::clamp(static_cast<int>(odds->getGainsType()), 0, 2))];
        ++rep.wins[win];
        // A sample holds running totals since round 1, not those of its interval; csv() gets the
        // interval by subtracting the sample before.
        if (round % every == 0 || round == rounds) {
            Sample s;
            s.round = round;
            s.staked = rep.staked;
            s.won = rep.won;
            s.hits = rep.hits;
            s.minEntries = static_cast<int>(odds->getMinListSize());
            s.maxEntries = static_cast<int>(odds->getMaxListSize());
            s.gainsType = static_cast<int>(odds->getGainsType());
            s.gains = odds->getCrtGainsValue();
            rep.samples.push_back(s);
        }
        // True every 1024 rounds. Clearing here keeps the record of sounds from growing with the
        // length of the run, and progress is reported at the same pace to cost little.
        if ((round & 1023) == 0) {
            clearRecordedSounds();
            if (progress) progress(round);
        }
    }
    clearRecordedSounds();
    // Reports the rounds since the last multiple of 1024, so the progress ends on the true count.
    if (progress) progress(rep.rounds);
    rep.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    return rep;
}

// --- replications as JSON (what a child process hands back) ---

Json::Value Replication::toJson() const {
    // The exact counterpart of fromJson: a new field has to be added to both, and the positions in
    // the rows of "samples" have to match.
    Json::Value j(Json::objectValue);
    j["seed"] = static_cast<Json::Int64>(seed);
    j["rounds"] = int64Json(rounds);
    j["staked"] = staked;
    j["won"] = won;
    j["hits"] = int64Json(hits);
    j["win_sum"] = winSum;
    j["win_squares"] = winSquares;
    j["largest_win"] = int64Json(largestWin);
    j["longest_losing_streak"] = int64Json(longestLosingStreak);
    j["seconds"] = seconds;
    for (std::int64_t n : runTypes) j["run_types"].append(int64Json(n));
    for (std::int64_t n : gainsTypes) j["gains_types"].append(int64Json(n));
    // Set to an array explicitly, because a replication without a round appends nothing and
    // fromJson insists on an array. The wins are pairs and not members, since keys of a JSON
    // object are strings.
    j["wins"] = Json::Value(Json::arrayValue);
    for (const auto& [win, n] : wins) {
        Json::Value pair(Json::arrayValue);
        pair.append(int64Json(win));
        pair.append(int64Json(n));
        j["wins"].append(pair);
    }
    j["samples"] = Json::Value(Json::arrayValue);
    for (const Sample& s : samples) {
        Json::Value row(Json::arrayValue);
        row.append(int64Json(s.round));
        row.append(s.staked);
        row.append(s.won);
        row.append(int64Json(s.hits));
        row.append(s.minEntries);
        row.append(s.maxEntries);
        row.append(s.gainsType);
        row.append(s.gains);
        j["samples"].append(row);
    }
    return j;
}

bool Replication::fromJson(const Json::Value& j, Replication& out) {
    // The lengths are checked because the loops below read fixed numbers of entries. A missing key
    // reads as null here and so fails isArray, while a missing plain number further down reads as
    // 0.
    if (!j.isObject() || !j["run_types"].isArray() || j["run_types"].size() != 15 || !j["gains_types"].isArray() ||
        j["gains_types"].size() != 3 || !j["wins"].isArray() || !j["samples"].isArray())
        return false;
    Replication r;
    r.seed = static_cast<long>(j["seed"].asInt64());
    r.rounds = j["rounds"].asInt64();
    r.staked = j["staked"].asDouble();
    r.won = j["won"].asDouble();
    r.hits = j["hits"].asInt64();
    r.winSum = j["win_sum"].asDouble();
    r.winSquares = j["win_squares"].asDouble();
    r.largestWin = j["largest_win"].asInt64();
    r.longestLosingStreak = j["longest_losing_streak"].asInt64();
    r.seconds = j["seconds"].asDouble();
    for (Json::ArrayIndex i = 0; i < 15; ++i) r.runTypes[i] = j["run_types"][i].asInt64();
    for (Json::ArrayIndex i = 0; i < 3; ++i) r.gainsTypes[i] = j["gains_types"][i].asInt64();
    for (const Json::Value& pair : j["wins"]) r.wins[pair[0].asInt64()] = pair[1].asInt64();
    for (const Json::Value& row : j["samples"]) {
        if (!row.isArray() || row.size() != 8) return false;
        // The order is that of the row in toJson and also that of the fields of Sample.
        Sample s{row[0].asInt64(), row[1].asDouble(), row[2].asDouble(), row[3].asInt64(),
                 row[4].asInt(),   row[5].asInt(),    row[6].asInt(),    row[7].asInt()};
        r.samples.push_back(s);
    }
    // Assigned only here, so out is unchanged when the function returns false.
    out = std::move(r);
    return true;
}

// --- all replications ---

namespace {

// The remainder goes to the first replications, one round each: 10 rounds in 3 replications become
// 4, 3 and 3. The parts always add up to o.rounds; replications must not be 0, which simulate has
// ruled out.
std::int64_t roundsOf(const Options& o, int index) {
    const std::int64_t base = o.rounds / o.replications;
    return base + (index < o.rounds % o.replications ? 1 : 0);
}

// Adds onto the fields of the report, so it must run once, on a report whose totals are still
// zero.
void pool(Report& report) {
    const auto& reps = report.replications;
    double sumRtp = 0;
    double winSum = 0, winSquares = 0;
    std::int64_t hits = 0;
    for (const Replication& r : reps) {
        report.rounds += r.rounds;
        report.staked += r.staked;
        report.won += r.won;
        hits += r.hits;
        winSum += r.winSum;
        winSquares += r.winSquares;
        sumRtp += r.rtp();
        report.largestWin = std::max(report.largestWin, r.largestWin);
        report.longestLosingStreak = std::max(report.longestLosingStreak, r.longestLosingStreak);
        for (std::size_t i = 0; i < 15; ++i) report.runTypes[i] += r.runTypes[i];
        for (std::size_t i = 0; i < 3; ++i) report.gainsTypes[i] += r.gainsTypes[i];
        for (const auto& [win, n] : r.wins) report.wins[win] += n;
    }
    const double n = static_cast<double>(reps.size());
    // The pooled return is total won over total staked. The interval around it takes its width
    // from the spread of the separate returns, which is why their plain mean is worked out as
    // well.
    report.rtp = report.staked > 0 ? report.won / report.staked : 0;
    // Replications of (nearly) equal length: the interval of the mean of their RTPs.
    double var = 0;
    const double mean = n > 0 ? sumRtp / n : 0;
    for (const Replication& r : reps) var += (r.rtp() - mean) * (r.rtp() - mean);
    // The t quantile times the standard error. Returns of 0.90 and 0.94 have squares summing to
    // 0.0008, a standard error of 0.02 and a quantile of 12.706, so half is about 0.254. A single
    // replication has no spread to measure, and both ends of the interval then equal the return
    // itself.
    const double half = reps.size() > 1 ? tQuantile95(static_cast<int>(reps.size()) - 1) *
                                              std::sqrt(var / (n - 1)) / std::sqrt(n)
                                        : 0;
    report.ciLow = report.rtp - half;
    report.ciHigh = report.rtp + half;
    const double rounds = static_cast<double>(report.rounds);
    report.hitRate = rounds > 0 ? static_cast<double>(hits) / rounds : 0;
    report.meanWin = rounds > 0 ? winSum / rounds : 0;
    // Sample deviation from the two running sums, so no list of wins is needed. Wins of 0 and 4
    // give (16 - 16 / 2) / 1 = 8, a deviation of about 2.83. The max keeps rounding errors from
    // putting a negative number under the root.
    report.sdWin = rounds > 1 ? std::sqrt(std::max(0.0, (winSquares - winSum * winSum / rounds) / (rounds - 1))) : 0;
}

// A running child as the parent sees it. fd is the read end of its pipe and becomes -1 once the
// child is done, which marks the entry for removal; text gathers the JSON until the pipe ends.
struct Child {
    pid_t pid = -1;
    int fd = -1;
    int index = 0;
    std::string text;
};

// Keeps up to options.threads children running, one replication each. Results are stored by index,
// so reps comes out in replication order whichever child ends first. After a failure no new child
// is started, the rest are killed, and reps is left untouched.
bool runInChildren(const Options& options, std::vector<Replication>& reps, std::string& error) {
    const int count = options.replications;
    // A shared mapping stays the same memory after fork, unlike ordinary variables, which each
    // child gets as a copy. A child writes only the slot of its own index and the parent adds them
    // all up.
    auto* done = static_cast<std::atomic<std::int64_t>*>(
        mmap(nullptr, sizeof(std::atomic<std::int64_t>) * static_cast<std::size_t>(count), PROT_READ | PROT_WRITE,
             MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (done == MAP_FAILED) {
        error = "cannot share progress with the child processes";
        return false;
    }
    for (int i = 0; i < count; ++i) new (&done[i]) std::atomic<std::int64_t>(0);
    std::vector<Child> active;
    std::vector<std::optional<Replication>> results(static_cast<std::size_t>(count));
    int next = 0;
    bool ok = true;
    while (ok && (next < count || !active.empty())) {
        while (ok && next < count && static_cast<int>(active.size()) < options.threads) {
            int fds[2];
            if (pipe(fds) != 0) {
                error = "cannot make a pipe";
                ok = false;
                break;
            }
            // Text still waiting in the stdio buffers would be copied into the child and could
            // then appear twice.
            std::fflush(nullptr);
            const pid_t pid = fork();
            if (pid < 0) {
                close(fds[0]);
                close(fds[1]);
                error = "cannot fork";
                ok = false;
                break;
            }
            if (pid == 0) {
                close(fds[0]);
                const int index = next;
                const Replication rep = playReplication(options, index, roundsOf(options, index), {},
                                                        [&](std::int64_t n) { done[index].store(n); });
                const std::string text = Json::FastWriter().write(rep.toJson());
                std::size_t off = 0;
                // A pipe may take less than it is offered, so the rest is sent again from off.
                // Exit code 3 tells the parent that the text is incomplete.
                while (off < text.size()) {
                    const ssize_t w = write(fds[1], text.data() + off, text.size() - off);
                    if (w <= 0) _exit(3);
                    off += static_cast<std::size_t>(w);
                }
                close(fds[1]);
                // No exit handlers or destructors: the parent owns everything shared.
                _exit(0);
            }
            // The parent has to close its copy of the write end, or it would never see the end of
            // the pipe. Doing so before the next fork also keeps later children from inheriting
            // it.
            close(fds[1]);
            active.push_back(Child{pid, fds[0], next, {}});
            ++next;
        }
        // Built anew on every pass so that polls[i] belongs to active[i]. For the same reason
        // finished children are erased only after the loop over both.
        std::vector<pollfd> polls;
        for (const Child& c : active) polls.push_back(pollfd{c.fd, POLLIN, 0});
        // Waits 200 ms at most, so progress is reported even while no child has anything to send.
        if (!polls.empty()) poll(polls.data(), polls.size(), 200);
        for (std::size_t i = 0; i < polls.size(); ++i) {
            // A hangup may come with data still in the pipe, so it is treated like input: the
            // reads go on, one per pass, until one returns nothing.
            if (!(polls[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Child& c = active[i];
            char buf[65536];
            const ssize_t n = read(c.fd, buf, sizeof buf);
            if (n > 0) {
                c.text.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            close(c.fd);
            c.fd = -1;
            int status = 0;
            // Collects the exit status and keeps the finished child from staying behind as a
            // zombie.
            waitpid(c.pid, &status, 0);
            Json::Value json;
            std::string errors;
            Replication rep;
            // Checked from left to right: a normal exit with code 0 first, then valid JSON, then
            // the expected shape. Output that was cut short fails at the parse.
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !parseStrict(c.text, json, errors) ||
                !Replication::fromJson(json, rep)) {
                error = "replication " + std::to_string(c.index) + " failed in its child process";
                ok = false;
            } else {
                results[static_cast<std::size_t>(c.index)] = std::move(rep);
            }
        }
        active.erase(std::remove_if(active.begin(), active.end(), [](const Child& c) { return c.fd < 0; }),
                     active.end());
        if (options.progress) {
            std::int64_t sum = 0;
            for (int i = 0; i < count; ++i) sum += done[i].load();
            options.progress(sum, options.rounds);
        }
    }
    // Children are left here only after a failure. They are killed before the wait, which would
    // otherwise last until they had played all their rounds.
    for (Child& c : active) {
        kill(c.pid, SIGKILL);
        close(c.fd);
        waitpid(c.pid, nullptr, 0);
    }
    munmap(done, sizeof(std::atomic<std::int64_t>) * static_cast<std::size_t>(count));
    if (!ok) return false;
    // Reached only when every index was started and none failed, so each optional holds a value.
    for (auto& r : results) reps.push_back(std::move(*r));
    return true;
}

}  // namespace

// Returns false with a reason in error when the options, the model or a child fail. The shared
// game singletons of this process are dropped on the way, so no game may be in progress in it.
bool simulate(const Options& options, Report& report, std::string& error) {
    report = Report{};
    report.options = options;
    // Guarantees that roundsOf does not divide by zero and gives every replication at least one
    // round.
    if (options.replications < 1 || options.rounds < options.replications) {
        error = "needs at least one round per replication";
        return false;
    }
    // Checked once up front, so that a bad model is reported by its key and not as a failed child.
    if (options.model.isObject() && !checkModel(options.model, error)) return false;
    const auto begin = std::chrono::steady_clock::now();
    // Both ways derive seed and round count from the index alone, so the number of threads has no
    // say in which rounds are played.
    if (options.threads > 1 && options.replications > 1) {
        if (!runInChildren(options, report.replications, error)) return false;
    } else {
        // Rounds of the replications already finished. The callback adds those of the current one,
        // so progress climbs over the whole run and does not restart with each replication.
        std::int64_t before = 0;
        for (int i = 0; i < options.replications; ++i) {
            const std::int64_t rounds = roundsOf(options, i);
            report.replications.push_back(playReplication(options, i, rounds, {}, [&](std::int64_t n) {
                if (options.progress) options.progress(before + n, options.rounds);
            }));
            before += rounds;
        }
    }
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

Json::Value Report::toJson() const {
    Json::Value j(Json::objectValue);
    j["rounds"] = int64Json(rounds);
    j["rtp"] = rtp;
    j["rtp_ci95"].append(ciLow);
    j["rtp_ci95"].append(ciHigh);
    j["replications"] = static_cast<int>(replications.size());
    j["seed"] = static_cast<Json::Int64>(options.seed);
    for (int s : options.stakes) j["stakes"].append(s);
    j["ratio"] = options.ratio;
    j["double_up"] = doubleUpName(options.doubleUp);
    // isObject is tested before "id" is looked up, because JsonCpp refuses a key lookup on a value
    // such as a string or a number.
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
    // Run types that never came up are left out of the object. The others are given as shares of
    // all rounds, so 250 of 1000 becomes 0.25.
    for (std::size_t i = 0; i < 15; ++i)
        if (runTypes[i]) j["run_types"][kRunTypeNames[i]] = static_cast<double>(runTypes[i]) / static_cast<double>(rounds);
    for (std::size_t i = 0; i < 3; ++i) j["gains_types"].append(static_cast<double>(gainsTypes[i]) / static_cast<double>(rounds));
    for (const Replication& r : replications) j["replication_rtp"].append(r.rtp());
    // Entries of the draw lists at the end of each replication, the length its rounds reached.
    for (const Replication& r : replications) {
        // A replication that stopped before its first sample has no last entry to read, so the
        // list can be shorter than the number of replications.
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

std::string Report::summary() const {
    std::ostringstream o;
    char line[256];
    // Formats into the shared buffer and appends it. Anything beyond 255 characters is cut, so a
    // very long model id is shortened. The arguments must match the format exactly as with printf.
    auto put = [&](const char* fmt, auto... args) {
        std::snprintf(line, sizeof line, fmt, args...);
        o << line;
    };
    put("model %s, stakes", options.model.isObject() && options.model["id"].isString()
                                ? options.model["id"].asCString()
                                : (options.model.isObject() ? "(from file)" : "builtin"));
    for (int s : options.stakes) put(" %d", s);
    put(", ratio %d, double-up %s, seed %ld\n", options.ratio, doubleUpName(options.doubleUp), options.seed);
    put("rounds            %lld in %zu replications (%.1f s, %.0f rounds/s)\n", static_cast<long long>(rounds),
        replications.size(), seconds, seconds > 0 ? static_cast<double>(rounds) / seconds : 0.0);
    put("return to player  %.4f  (95 %% interval %.4f .. %.4f)\n", rtp, ciLow, ciHigh);
    put("hit rate          %.4f\n", hitRate);
    put("win per round     mean %.3f, sd %.3f, largest %lld\n", meanWin, sdWin, static_cast<long long>(largestWin));
    put("longest streak    %lld rounds paying back less than their stake\n",
        static_cast<long long>(longestLosingStreak));
    o << "run types        ";
    for (std::size_t i = 0; i < 15; ++i)
        if (runTypes[i]) put(" %s %.2f%%", kRunTypeNames[i], 100.0 * static_cast<double>(runTypes[i]) / static_cast<double>(rounds));
    o << "\ngains types       ";
    for (std::size_t i = 0; i < 3; ++i) put(" %zu: %.2f%%", i, 100.0 * static_cast<double>(gainsTypes[i]) / static_cast<double>(rounds));
    o << "\ndraw lists        entries (guaranteed, optional) over the first replication:";
    if (!replications.empty()) {
        const auto& s = replications.front().samples;
        for (std::size_t k = 0; k < 5 && !s.empty(); ++k) {
            // Picks five samples at the quarters of the list: with 11 samples these are 0, 2, 5, 7
            // and 10. With fewer than five samples some of them are shown more than once.
            const Sample& at = s[std::min(s.size() - 1, (s.size() - 1) * k / 4)];
            put(" @%lld %d,%d", static_cast<long long>(at.round), at.minEntries, at.maxEntries);
        }
    }
    o << "\n";
    return o.str();
}

// Row k combines the k-th sample of every replication: the running return with its interval, then
// the figures of the stretch since sample k - 1, then averages of the draw list lengths.
// Replication lengths differ by one round at most, so samples with the same index lie at nearly
// the same round.
std::string Report::csv() const {
    std::ostringstream o;
    o << "rounds,rtp,rtp_ci_low,rtp_ci_high,interval_rtp,interval_hit_rate,min_entries,max_entries,gains_type_2_share\n";
    std::size_t samples = SIZE_MAX;
    // The shortest list sets the number of rows, as each row needs a sample from every
    // replication. Without replications the start value would remain, so the next line sets it to
    // 0.
    for (const Replication& r : replications) samples = std::min(samples, r.samples.size());
    if (replications.empty()) samples = 0;
    const double n = static_cast<double>(replications.size());
    char line[256];
    for (std::size_t k = 0; k < samples; ++k) {
        double staked = 0, won = 0, sum = 0, squares = 0, minE = 0, maxE = 0, less = 0;
        double iStaked = 0, iWon = 0, iHits = 0, iRounds = 0;
        std::int64_t rounds = 0;
        for (const Replication& r : replications) {
            const Sample& s = r.samples[k];
            // The first row subtracts an empty sample, so its interval starts at round 0. If
            // staked goes from 1000 to 2000 and won from 900 to 1900, the interval return is 1.00
            // while the running one is 0.95.
            const Sample prev = k ? r.samples[k - 1] : Sample{};
            rounds += s.round;
            staked += s.staked;
            won += s.won;
            const double rtp = s.staked > 0 ? s.won / s.staked : 0;
            sum += rtp;
            squares += rtp * rtp;
            minE += s.minEntries;
            maxE += s.maxEntries;
            less += s.gainsType == 2 ? 1 : 0;
            iStaked += s.staked - prev.staked;
            iWon += s.won - prev.won;
            iHits += static_cast<double>(s.hits - prev.hits);
            iRounds += static_cast<double>(s.round - prev.round);
        }
        const double mean = sum / n;
        // The same interval as in pool, but from running sums, so one pass over the replications
        // is enough. The max guards the root against rounding when all the returns are nearly
        // equal.
        const double half = n > 1 ? tQuantile95(static_cast<int>(n) - 1) *
                                        std::sqrt(std::max(0.0, (squares - n * mean * mean) / (n - 1)) / n)
                                  : 0;
        const double rtp = staked > 0 ? won / staked : 0;
        std::snprintf(line, sizeof line, "%lld,%.6f,%.6f,%.6f,%.6f,%.6f,%.1f,%.1f,%.3f\n",
                      static_cast<long long>(rounds), rtp, rtp - half, rtp + half, iStaked > 0 ? iWon / iStaked : 0,
                      iRounds > 0 ? iHits / iRounds : 0, minE / n, maxE / n, less / n);
        o << line;
    }
    return o.str();
}

}  // namespace oddssim
