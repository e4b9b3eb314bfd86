// The odds lab on threads: each replication plays its own kernel state, so any number of threads
// gives the single thread's figures for the same seeds; one replication has no interval; models
// given the wrong way are named.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "rules/lab/OddsSim.h"
#include "tests/support/TempDir.h"

namespace {

// Each case is simulated twice from the same options, with only the thread count changed in
// between. Whatever differs can then come only from how the work was spread.
TEST(LabThreads, ThreadedFiguresEqualSingleThreadFiguresForTheSameSeeds) {
    const struct {
        const char* name;
        std::array<int, FRUIT_COUNT> stakes;
        int ratio;
        oddssim::DoubleUp doubleUp;
    } cases[] = {
        {"one unit on each, never doubled", {1, 1, 1, 1, 1, 1, 1, 1}, 1, oddssim::DoubleUp::Never},
        {"bar and apple at ratio 100, doubled big", {5, 0, 0, 0, 0, 0, 0, 2}, 100, oddssim::DoubleUp::Big},
        {"small stakes at ratio 10, doubled small", {0, 3, 3, 0, 9, 0, 1, 0}, 10, oddssim::DoubleUp::Small},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        oddssim::Options options;
        options.stakes = c.stakes;
        options.ratio = c.ratio;
        options.doubleUp = c.doubleUp;
        // 24000 rounds over 12 replications make 2000 each, the figure checked below.
        options.rounds = 24000;
        options.replications = 12;
        options.seed = 4242;
        options.samples = 30;
        oddssim::Report one, many;
        std::string error;
        options.threads = 1;
        ASSERT_TRUE(oddssim::simulate(options, one, error)) << error;
        options.threads = 8;
        ASSERT_TRUE(oddssim::simulate(options, many, error)) << error;
        ASSERT_EQ(many.replications.size(), 12u);
        // Replications are compared by position, so the report has to list them in the same order
        // whichever thread finishes first.
        for (std::size_t i = 0; i < 12; ++i) {
            const oddssim::Replication& a = one.replications[i];
            const oddssim::Replication& b = many.replications[i];
            EXPECT_EQ(a.seed, b.seed);
            EXPECT_EQ(a.rounds, 2000);
            EXPECT_EQ(a.won, b.won);
            EXPECT_EQ(a.wins, b.wins);
            EXPECT_EQ(a.runTypes, b.runTypes);
            EXPECT_EQ(a.gainsTypes, b.gainsTypes);
            // Stops the test on unequal lengths, which keeps b.samples[k] within bounds.
            ASSERT_EQ(a.samples.size(), b.samples.size());
            for (std::size_t k = 0; k < a.samples.size(); ++k) {
                EXPECT_EQ(a.samples[k].won, b.samples[k].won);
                EXPECT_EQ(a.samples[k].gains, b.samples[k].gains);
                EXPECT_EQ(a.samples[k].minEntries, b.samples[k].minEntries);
            }
        }
        // These are compared exactly, without a tolerance. Adding up replications in the order
        // they finish could change the last bits of a floating-point sum and fail here.
        EXPECT_EQ(one.rtp, many.rtp);
        EXPECT_EQ(one.ciLow, many.ciLow);
        EXPECT_EQ(one.longRunRtp, many.longRunRtp);
        EXPECT_EQ(one.burnIn, 200) << "a tenth of each replication";
        // Twelve replications differ enough to give the interval some width, so its lower end lies
        // below the estimate.
        EXPECT_LT(one.longRunLow, one.longRunRtp);
    }
}

// An interval is estimated from the spread between replications, and a single one has none. The
// summary must say so in words, while the long-run figure is still given.
TEST(LabThreads, OneReplicationPrintsNoInterval) {
    oddssim::Options options;
    options.rounds = 3000;
    options.replications = 1;
    oddssim::Report report;
    std::string error;
    ASSERT_TRUE(oddssim::simulate(options, report, error)) << error;
    const std::string summary = report.summary();
    EXPECT_EQ(summary.find("95 %"), std::string::npos) << summary;
    EXPECT_NE(summary.find("no interval"), std::string::npos) << summary;
    // A tenth of the single replication's 3000 rounds.
    EXPECT_NE(summary.find("burn-in of 300 rounds"), std::string::npos) << summary;
    // The member is an empty array here, so a reader must check its size before taking two bounds
    // from it.
    EXPECT_EQ(report.toJson()["rtp_ci95"].size(), 0u);
    EXPECT_TRUE(report.toJson()["long_run_rtp"].isDouble());
}

// Each wrong argument must make loadModel return false with a message that tells the user what to
// change, not merely that loading failed.
TEST(LabThreads, AModelGivenTheWrongWaySaysHowToGiveIt) {
    testing_support::TempDir dir;
    std::filesystem::create_directories(dir.path() + "models");
    const std::string config = dir.path() + "config.json";
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // loadModel opens the file.
    std::ofstream(config) << "{\"odds\": {\"classic\": {}}}";
    const struct {
        const char* name;
        std::string spec;
        const char* says;
    } cases[] = {
        {"a directory", dir.path() + "models", "is a directory"},
        {"a config without its mode", config, "add the mode"},
        {"nested past any model",
         [&] {
             const std::string path = dir.path() + "deep.json";
             // Brackets 5000 deep, written while the table is being built. The refusal has to come
             // as an error text and not as an exception.
             std::ofstream(path) << std::string(5000, '[') << std::string(5000, ']');
             return path;
         }(),
         "nested"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json::Value model;
        std::string error;
        EXPECT_FALSE(oddssim::loadModel(c.spec, model, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

}  // namespace
