// The odds lab against the game itself: the rounds it deals and what it pays are those of the odds
// engine and the real runs on a fresh save; models that cannot be read are refused by name; the
// replications give the same figures in child processes as in one process.
#include <gtest/gtest.h>
#include <json/writer.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/RoundScore.h"
#include "tests/core/runs/RunTestSupport.h"
#include "tests/support/TempDir.h"
#include "tools/kestrova-sim/OddsSim.h"
#include "tools/kestrova-sim/SimPlot.h"

namespace {

// One round reduced to what both sides can report. Equality needs type, lamps in order and win
// together, so two rounds that pay the same over different lamps still differ.
struct Dealt {
    _RUNTYPE type;
    std::vector<int> lamps;
    int win;
    bool operator==(const Dealt& o) const { return type == o.type && lamps == o.lamps && win == o.win; }
};

// Text for failure messages only; type 2 over lamps 3 and 17 paying 40 reads "2 [3 17 ] pays 40".
std::string describe(const Dealt& d) {
    std::string s = std::to_string(static_cast<int>(d.type)) + " [";
    for (int lamp : d.lamps) s += std::to_string(lamp) + " ";
    return s + "] pays " + std::to_string(d.win);
}

// Takes table(), play(), finish() and gains() from RunTest, so the expected figures come from the
// game's own runs and not from a second copy of the rules.
class SimAgainstRuns : public runs_test::RunTest {};

// Three cycles and more, so the gains type the scoring feeds decides later cycles too.
TEST_F(SimAgainstRuns, DealsAndPaysTheEngineOwnRoundsFromAFreshSave) {
    const int kRounds = 70;
    oddssim::Options options;
    options.seed = 20261224;
    // One unit on each symbol except two on the second, matching FRUIT_ORANGE in the table below.
    // The two lists must stay equal, or the wins differ even when the lamps agree.
    options.stakes = {1, 2, 1, 1, 1, 1, 1, 1};
    std::vector<Dealt> simulated;
    // Replication 0 is played in this process, and the callback keeps each round in the order
    // dealt; the round index is not needed because the position in the vector gives it.
    oddssim::playReplication(options, 0, kRounds, [&](std::int64_t, const RoundResult& r, int win) {
        simulated.push_back({r.first, r.second, win});
    });
    ASSERT_EQ(simulated.size(), static_cast<std::size_t>(kRounds));

    // The game: a fresh save, the same stakes, each round decided by the engine and played by its run.
    GameData* data = table({{FRUIT_APPLE, 1},
                            {FRUIT_ORANGE, 2},
                            {FRUIT_LEMON, 1},
                            {FRUIT_BELL, 1},
                            {FRUIT_WMELON, 1},
                            {FRUIT_STAR, 1},
                            {FRUIT_77, 1},
                            {FRUIT_BAR, 1}},
                           1, 0);
    data->setGameStatus(GAMESTATUS_IDLE);
    // srand48 sets state shared by the whole process, so the seeding comes after the simulated
    // rounds and directly before the loop. A draw slipped in between would shift the rounds that
    // follow. The seed is the one derived for replication 0, not options.seed itself.
    srand48(oddssim::replicationSeed(options.seed, 0));
    std::vector<Dealt> played;
    std::set<int> types;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_EQ(data->onStartClicked(), 0);
        const RoundResult result = Odds::sharedOdds()->run();
        // The order matters: the engine decides the round, beginRound records it with the current
        // stakes, and only then does the run play it. The bonus is read last, once the round has
        // ended.
        data->beginRound(result, RoundStakes::current());
        // finish() is called only when play() returns true; the check below then holds on both
        // paths, so no round starts while the one before is still playing.
        if (play(result.first, result.second)) finish();
        ASSERT_NE(data->getGameStatus(), GAMESTATUS_PLAYING) << "round " << round;
        played.push_back({result.first, result.second, data->getBonus()});
        types.insert(static_cast<int>(result.first));
    }
    // Stops at the first round that differs. Scoring feeds the gains that later deals depend on,
    // so the differences after it would say little about the cause.
    for (int i = 0; i < kRounds; ++i)
        ASSERT_EQ(simulated[static_cast<std::size_t>(i)], played[static_cast<std::size_t>(i)])
            << "round " << i << ": sim " << describe(simulated[static_cast<std::size_t>(i)]) << ", game "
            << describe(played[static_cast<std::size_t>(i)]);
    // Guards the comparison itself: 70 equal rounds of a single type would pass above while
    // leaving the other types untested.
    EXPECT_GE(types.size(), 3u) << "the rounds compared should not all be of one kind";
}

// What the runs pay, lamp by lamp and counter by counter, is what the scoring function says.
TEST_F(SimAgainstRuns, ScoringFunctionPaysWhatTheRunsPay) {
    // The stakes vary between 1 and 4 units, so most mix-ups between two symbols change the
    // amounts that the per-symbol counters show.
    const std::vector<std::pair<_FRUIT, int>> everything = {
        {FRUIT_APPLE, 3},  {FRUIT_ORANGE, 1}, {FRUIT_LEMON, 2}, {FRUIT_BELL, 1},
        {FRUIT_WMELON, 4}, {FRUIT_STAR, 1},   {FRUIT_77, 2},    {FRUIT_BAR, 1}};
    const struct {
        const char* name;
        RoundResult round;
        // The four numbers closing each case follow this order, so "100, 2, 1, 2" means ratio 100,
        // pool ratio 2, cat ratio 1 and plane ratio 2.
        int ratio, poolRatio, catRatio, planeRatio;
    } cases[] = {
        {"normal, big lamp, ratio 1", {RUNTYPE_NORMAL, {23}}, 1, 1, 1, 1},
        {"normal, small lamp, ratio 100", {RUNTYPE_NORMAL, {10}}, 100, 1, 1, 1},
        {"normal, lucky lamp", {RUNTYPE_NORMAL, {17}}, 10, 1, 1, 1},
        {"small three, pool ratio 3", {RUNTYPE_XSY, {7, 13, 19}}, 1, 3, 1, 1},
        {"small four, ratio 10", {RUNTYPE_XSX, {1, 4, 10, 22}}, 10, 1, 1, 1},
        {"big three, ratio 100", {RUNTYPE_DSY, {0, 9, 23}}, 100, 1, 1, 1},
        {"big four, pool ratio 2", {RUNTYPE_DSX, {2, 8, 11, 15}}, 1, 2, 1, 1},
        {"small train over a lucky lamp", {RUNTYPE_KAIHUOCHE, {3, 3, 17}}, 10, 1, 1, 1},
        {"big train across lamp 0, pool ratio 3", {RUNTYPE_DAHUOCHE, {21, 4, 5}}, 1, 3, 1, 1},
        {"cat ratio 2 on the small seven", {RUNTYPE_CAT, {10}}, 10, 1, 2, 1},
        {"plane ratio 3 onto the big bar", {RUNTYPE_PLANE, {3, 9, 5, 20, 23}}, 1, 1, 1, 3},
        {"plane onto the lucky lamp's neighbour", {RUNTYPE_PLANE, {0, 2, 6, 8, 12}}, 100, 2, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameData* data = table(everything, c.ratio, 20);
        data->setPoolRatio(c.poolRatio);
        Odds::sharedOdds()->setCatRatio(c.catRatio);
        Odds::sharedOdds()->setRatioPlane(c.planeRatio);
        // Taken after the three setters, since the snapshot has to hold this case's ratios; the
        // assertion that follows proves it for the pool ratio before anything is scored.
        const RoundStakes stakes = RoundStakes::current();
        ASSERT_EQ(stakes.poolRatio, c.poolRatio);
        // The expected score is worked out before the run plays, from the same lamps and stakes,
        // so the run cannot influence it.
        const RoundScore score = scoreRound(c.round, stakes);
        ASSERT_FALSE(score.lamps.empty());
        // The counters are read before and after and only their growth is compared, so the test
        // does not rely on them starting at zero.
        const int gainsBefore = gains();
        const int totalBefore = data->getTotalBonus();
        std::array<int, FRUIT_COUNT> earnBefore{}, timesBefore{};
        for (int f = 0; f < FRUIT_COUNT; ++f) {
            earnBefore[static_cast<std::size_t>(f)] = data->getCountTask("earn_coin", f);
            timesBefore[static_cast<std::size_t>(f)] = data->getCountTask("win_times", f);
        }
        // A round without an event has an empty name and therefore no counters to read; the same
        // condition guards the checks at the end of the case.
        const int eventBefore = score.event.empty() ? 0 : data->getCount("evt_" + score.event + "_nub");
        const int eventCoinBefore = score.event.empty() ? 0 : data->getCount("evt_" + score.event + "_coin");

        ASSERT_TRUE(play(c.round.first, c.round.second));
        finish(6000);
        // A round that scores nothing must go back to idle and not to the win state.
        ASSERT_EQ(data->getGameStatus(), score.total ? GAMESTATUS_WIN : GAMESTATUS_IDLE);

        // The pool ratio multiplies the bonus alone. With a score of 40 and pool ratio 3, the
        // bonus is 120 while the running total and the gains still move by the plain 40.
        EXPECT_EQ(data->getBonus(), score.total * c.poolRatio);
        EXPECT_EQ(data->getTotalBonus() - totalBefore, score.total);
        // Gains are net of the stakes, so a round that pays less than its cost lowers them; a
        // score of 0 lowers them by the full cost.
        EXPECT_EQ(gains() - gainsBefore, score.total - stakes.cost());
        std::array<int, FRUIT_COUNT> earn{}, times{};
        for (const LampWin& lamp : score.lamps) {
            // Lamps whose fruit lies at or beyond FRUIT_COUNT have no per-symbol counter, and
            // would index past the end of both arrays.
            if (lamp.fruit >= FRUIT_COUNT) continue;
            earn[static_cast<std::size_t>(lamp.fruit)] += lamp.win;
            // Wins are counted per lamp, not per round: two paying lamps of one symbol add 2, and
            // a lamp that pays 0 adds nothing.
            times[static_cast<std::size_t>(lamp.fruit)] += lamp.win > 0 ? 1 : 0;
        }
        // Goes over all symbols, including those the round did not light, whose counters must not
        // move.
        for (int f = 0; f < FRUIT_COUNT; ++f) {
            EXPECT_EQ(data->getCountTask("earn_coin", f) - earnBefore[static_cast<std::size_t>(f)],
                      earn[static_cast<std::size_t>(f)])
                << "symbol " << f;
            EXPECT_EQ(data->getCountTask("win_times", f) - timesBefore[static_cast<std::size_t>(f)],
                      times[static_cast<std::size_t>(f)])
                << "symbol " << f;
        }
        if (!score.event.empty()) {
            EXPECT_EQ(data->getCount("evt_" + score.event + "_nub") - eventBefore, 1);
            EXPECT_EQ(data->getCount("evt_" + score.event + "_coin") - eventCoinBefore, score.total);
        }
        // Gives the next case a fresh fixture within one test. SetUp() comes last so that the
        // framework's own TearDown() after the test again has a matching set-up.
        TearDown();
        SetUp();
    }
}

// --- models ---

class ModelFiles : public ::testing::Test {
protected:
    // The temporary stream is closed at the end of its statement, so the text is on disk before
    // the path is handed to loadModel.
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = dir_.path() + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    // Reads the classic model from the default config anew on each call, so a test can damage its
    // copy without touching another's.
    static Json::Value builtIn() {
        Json::Value v;
        std::string errors;
        EXPECT_TRUE(oddssim::loadModel(std::string(KESTROVA_DEFAULT_CONFIG) + ":classic", v, errors))
            << errors;
        return v;
    }
    static std::string text(const Json::Value& v) { return Json::FastWriter().write(v); }
    // Lives as long as the test object, so the written files stay readable through the whole test
    // body.
    testing_support::TempDir dir_;
};

// Each broken model starts from a good one with a single thing damaged, so the error can only come
// from that. Cases that are still JSON objects go through simulate() as well as loadModel().
TEST_F(ModelFiles, AModelThatCannotBePlayedGetsAClearError) {
    Json::Value shortWeights = builtIn();
    // Replaces the list for gains type 2 with a single weight and leaves the other types whole, so
    // the message has to name the type.
    shortWeights["lucky_pic"][2] = Json::Value(Json::arrayValue);
    shortWeights["lucky_pic"][2].append(50);
    Json::Value noPlane = builtIn();
    noPlane.removeMember("plane");
    Json::Value badGains = builtIn();
    badGains["gains"]["normal"] = "two hundred";
    Json::Value negative = builtIn();
    negative["model"][1]["min"][3] = -1;
    const struct {
        const char* name;
        std::string spec;
        std::vector<std::string> mentions;
        Json::Value object;  // the model as an object, when it is one
    } cases[] = {
        {"no such file", dir_.path() + "/missing.json", {"missing.json", "cannot be read"}, {}},
        {"not JSON",
         write("broken.json", "{\"gains\": {\"first\": 100,,}"),
         {"broken.json", "not valid JSON", "Line 1"},
         {}},
        {"not an object", write("list.json", "[1, 2, 3]"), {"list.json", "JSON object"}, {}},
        {"a key missing",
         write("noplane.json", text(noPlane)),
         {"noplane.json", "\"plane\"", "missing"},
         noPlane},
        {"a weight list too short for one gains type",
         write("short.json", text(shortWeights)),
         {"short.json", "\"lucky_pic\"", "gains type 2"},
         shortWeights},
        {"a negative count", write("negative.json", text(negative)), {"\"model\"", "gains type 1"}, negative},
        {"gains not integers", write("gains.json", text(badGains)), {"\"gains\"", "integers"}, badGains},
        {"a config without that mode",
         std::string(KESTROVA_DEFAULT_CONFIG) + ":arcade",
         {"\"arcade\"", "no odds model"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as an object on purpose: the null check below then shows that a failed load
        // cleared it.
        Json::Value model(Json::objectValue);
        std::string error;
        EXPECT_FALSE(oddssim::loadModel(c.spec, model, error));
        EXPECT_TRUE(model.isNull()) << "nothing half-read is handed on";
        for (const std::string& part : c.mentions) EXPECT_NE(error.find(part), std::string::npos) << error;
        // The simulation refuses it too, rather than falling back to the built-in model unseen.
        if (c.object.isObject()) {
            // Hands the damaged model over in memory, without loadModel in between, so simulate()
            // has to check it by itself. The run is kept tiny, as it should be refused anyway.
            oddssim::Options options;
            options.model = c.object;
            options.rounds = 10;
            options.replications = 1;
            oddssim::Report report;
            std::string why;
            EXPECT_FALSE(oddssim::simulate(options, report, why));
            EXPECT_FALSE(why.empty());
        }
    }
}

TEST_F(ModelFiles, ReadableModelsLoad) {
    Json::Value model;
    std::string error;
    EXPECT_TRUE(oddssim::loadModel("builtin", model, error));
    EXPECT_TRUE(model.isNull()) << "the built-in model is the engine's own, stored nowhere";
    ASSERT_TRUE(oddssim::loadModel(std::string(KESTROVA_DEFAULT_CONFIG) + ":pool", model, error)) << error;
    EXPECT_EQ(model["id"].asString(), "pool-1");
    // Writes the classic model out and reads it back as a bare file, without the ":mode" suffix
    // that picks one model out of a config.
    const std::string file = write("model.json", text(builtIn()));
    ASSERT_TRUE(oddssim::loadModel(file, model, error)) << error;
    EXPECT_EQ(model["id"].asString(), "classic-1");
}

// --- replications ---

TEST(SimReplications, ChildProcessesGiveTheFiguresOfOneProcess) {
    oddssim::Options options;
    options.rounds = 6000;
    options.replications = 4;
    options.seed = 77;
    oddssim::Report one, forked, otherSeed;
    std::string error;
    ASSERT_TRUE(oddssim::simulate(options, one, error)) << error;
    // Three workers for four replications do not divide evenly, so the results must not depend on
    // how replications are shared out. The run with the other seed keeps this setting.
    options.threads = 3;
    ASSERT_TRUE(oddssim::simulate(options, forked, error)) << error;
    options.seed = 78;
    ASSERT_TRUE(oddssim::simulate(options, otherSeed, error)) << error;

    // Both sizes are asserted first because the loop indexes the two lists up to 4.
    ASSERT_EQ(one.replications.size(), 4u);
    ASSERT_EQ(forked.replications.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(one.replications[i].seed, forked.replications[i].seed);
        EXPECT_EQ(one.replications[i].won, forked.replications[i].won);
        EXPECT_EQ(one.replications[i].wins, forked.replications[i].wins);
        EXPECT_EQ(one.replications[i].runTypes, forked.replications[i].runTypes);
        EXPECT_EQ(one.replications[i].samples.size(), forked.replications[i].samples.size());
        // 6000 rounds over 4 replications make 1500 each.
        EXPECT_EQ(one.replications[i].rounds, 1500);
    }
    // Compared without tolerance: floating-point sums can depend on their order, so combining the
    // replications differently in the two runs could show up here.
    EXPECT_EQ(one.rtp, forked.rtp);
    EXPECT_EQ(one.ciLow, forked.ciLow);
    EXPECT_NE(one.won, otherSeed.won) << "another seed deals other rounds";
    // One unit on each symbol costs 8 a round; the figures add up.
    EXPECT_EQ(one.staked, 8.0 * 6000);
    EXPECT_DOUBLE_EQ(one.rtp, one.won / one.staked);
    EXPECT_LT(one.ciLow, one.rtp);
    EXPECT_GT(one.ciHigh, one.rtp);
    // The win counts add up to all 6000 rounds, so rounds that paid nothing have to be counted
    // too.
    std::int64_t rounds = 0;
    for (const auto& [win, n] : one.wins) rounds += n;
    EXPECT_EQ(rounds, 6000);
    std::int64_t typed = 0;
    for (std::int64_t n : one.runTypes) typed += n;
    EXPECT_EQ(typed, 6000);
}

// The two runs differ only in doubleUp, so the ratio of their returns isolates its effect.
TEST(SimReplications, DoublingUpEveryWinKeepsAboutThreeTenthsOfItTwice) {
    oddssim::Options options;
    options.rounds = 8000;
    options.replications = 2;
    oddssim::Report never, big;
    std::string error;
    ASSERT_TRUE(oddssim::simulate(options, never, error)) << error;
    options.doubleUp = oddssim::DoubleUp::Big;
    ASSERT_TRUE(oddssim::simulate(options, big, error)) << error;
    // A double-up wins 30 % of the time and doubles: 0.6 of the win is expected back.
    EXPECT_GT(big.rtp / never.rtp, 0.5);
    // The bounds leave 0.1 either side of the expected 0.6 for chance. The hit rate should fall to
    // about 0.3 of the plain one, hence the limit of 0.4.
    EXPECT_LT(big.rtp / never.rtp, 0.7);
    EXPECT_LT(big.hitRate, 0.4 * never.hitRate);
    // A doubled win is even, as 5 becomes 10, and a lost one is 0, which passes as well; an odd
    // amount would be a win paid without doubling.
    for (const auto& [win, n] : big.wins) EXPECT_EQ(win % 2, 0) << "a kept win was doubled: " << win;
}

TEST(SimReports, JsonCsvAndPlotCarryTheRun) {
    oddssim::Options options;
    options.rounds = 3000;
    options.replications = 3;
    options.samples = 20;
    oddssim::Report report;
    std::string error;
    ASSERT_TRUE(oddssim::simulate(options, report, error)) << error;
    const Json::Value json = report.toJson();
    EXPECT_EQ(json["rounds"].asInt64(), 3000);
    EXPECT_DOUBLE_EQ(json["rtp"].asDouble(), report.rtp);
    EXPECT_EQ(json["rtp_ci95"].size(), 2u);
    EXPECT_EQ(json["draw_list_entries"].size(), 20u);
    // Index 19 is the last of the 20 samples. 3000 rounds over 3 replications give 1000 each, so
    // this list counts rounds within one replication, while the last CSV row counts all 3000.
    EXPECT_EQ(json["draw_list_entries"][19][0].asInt64(), 1000) << "the first replication's last round";

    // A header and one row per sample; the last row's RTP is the report's.
    const std::string csv = report.csv();
    std::vector<std::string> rows;
    // Cuts at newlines and drops any text after the last one, so the count of 21 also requires the
    // final row to end with a newline.
    for (std::size_t at = 0, end; (end = csv.find('\n', at)) != std::string::npos; at = end + 1)
        rows.push_back(csv.substr(at, end - at));
    ASSERT_EQ(rows.size(), 21u);
    EXPECT_EQ(rows[0].rfind("rounds,rtp,", 0), 0u);
    char rtp[32];
    // Formats the return with six decimals as the CSV must: 0.95 gives "3000,0.950000,". Only the
    // start of the row is compared.
    std::snprintf(rtp, sizeof rtp, "3000,%.6f,", report.rtp);
    EXPECT_EQ(rows.back().rfind(rtp, 0), 0u) << rows.back();

    // A PNG of 900 x 760: the signature, then the IHDR chunk with width and height big-endian.
    testing_support::TempDir dir;
    const std::string png = dir.path() + "rtp.png";
    ASSERT_TRUE(oddssim::writePlot(report, png, error)) << error;
    std::ifstream in(png, std::ios::binary);
    // 24 bytes reach just past the height: 8 of signature, 4 of chunk length, 4 of chunk type,
    // then 4 each for width and height.
    std::string head(24, '\0');
    in.read(head.data(), 24);
    EXPECT_EQ(head.substr(0, 8), std::string("\x89PNG\r\n\x1a\n"));
    EXPECT_EQ(head.substr(12, 4), "IHDR");
    // 0x0384 is 900 and 0x02f8 is 760. The explicit length 8 is needed because the literal begins
    // with a zero byte and would otherwise give an empty string.
    EXPECT_EQ(head.substr(16, 8), std::string("\0\0\x03\x84\0\0\x02\xf8", 8));
    // The temporary directory has no such subdirectory, so the write must fail and name the path.
    EXPECT_FALSE(oddssim::writePlot(report, dir.path() + "no/such/dir/rtp.png", error));
    EXPECT_NE(error.find("no/such/dir"), std::string::npos) << error;
}

// The comparison allows only rounding error, so the function has to return these three-decimal
// values. At 1000 degrees of freedom the expected 1.960 is the normal distribution's limit; the t
// quantile itself is nearer 1.962.
TEST(SimReplications, StudentQuantilesAtTheirTabulatedValues) {
    const struct {
        int df;
        double t;
    } cases[] = {{1, 12.706}, {4, 2.776}, {9, 2.262}, {29, 2.045}, {1000, 1.960}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(oddssim::tQuantile95(c.df), c.t) << c.df;
}

}  // namespace
