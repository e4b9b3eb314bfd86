// The RTP band check: the shipped models pass their bands, a generous model refuses start-up and
// fails --check-config naming the mode and its figure, bands are read strictly and never reach the
// devices, and a cached figure is the figure computed.
#include "server/config/RtpBands.h"
#include "server/config/ServiceConfig.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace {

// Reads the file anew on each call, so a test may change its copy freely. The check is an EXPECT
// because googletest's ASSERT macros cannot be used in a function that returns a value.
Json::Value shippedConfig() {
    std::ifstream in(KESTROVA_DEFAULT_CONFIG);
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(builder, in, &root, &errors)) << errors;
    return root;
}

// Every round of every cycle a big bar: 120 back for 8 staked.
Json::Value generous(Json::Value config, const char* mode) {
    // The config was passed by value, so the caller's stays as it was. Equal min and max leave no
    // range at any of the 15 positions: index 9 gets the entry's whole total and the others get 0.
    for (Json::Value& entry : config["odds"][mode]["model"]) {
        for (Json::ArrayIndex i = 0; i < 15; ++i) {
            entry["min"][i] = i == 9 ? entry["total"].asInt() : 0;
            entry["max"][i] = i == 9 ? entry["total"].asInt() : 0;
        }
    }
    return config;
}

// One directory per test for its configs, the captured output and the cache. It starts empty, so
// no figure cached by another test can answer.
class Scratch {
public:
    Scratch() {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/kestrova-band-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~Scratch() { std::filesystem::remove_all(path_); }
    std::string write(const std::string& name, const Json::Value& config) const {
        const std::string path = path_ + "/" + name;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path reaches a child process.
        std::ofstream(path) << Json::StyledWriter().write(config);
        return path;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct Ran {
    int status = -1;
    std::string out, err;
};

// The service binary with these arguments, its cache in `cache`; output read after it ends.
Ran service(const std::vector<std::string>& args, const std::string& cache, const std::string& dir) {
    const std::string out = dir + "/out", err = dir + "/err";
    const pid_t pid = fork();
    if (pid == 0) {
        // Set after the fork, so the variable reaches the binary and leaves the test process's own
        // environment alone.
        setenv("KESTROVA_RTP_CACHE", cache.c_str(), 1);
        // 126 marks a failed redirection and 127 below a failed exec, apart from the 0 and 1 the
        // tests expect. _exit skips the exit handlers and buffered output inherited from the
        // parent.
        if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) _exit(126);
        std::vector<char*> argv{const_cast<char*>(KESTROVA_SERVICE_BINARY)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        // execv finds the end of the arguments by this null; the first entry is the program's own
        // path.
        argv.push_back(nullptr);
        execv(KESTROVA_SERVICE_BINARY, argv.data());
        _exit(127);
    }
    Ran run;
    int status = 0;
    // The output files are read only after this returns, when the child can no longer write to
    // them.
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and is reported as -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::stringstream o, e;
    o << std::ifstream(out).rdbuf();
    e << std::ifstream(err).rdbuf();
    run.out = o.str();
    run.err = e.str();
    return run;
}

TEST(RtpBands, ShippedModelsAreInsideTheirBands) {
    const service::ServiceConfig config = service::ServiceConfig::fromJson(shippedConfig());
    ASSERT_EQ(config.rtpBands.size(), 3u) << "every shipped mode has a band";
    std::vector<service::RtpCheck> checks;
    std::string error;
    ASSERT_TRUE(service::checkRtpBands(config, 20000, "", checks, error)) << error;
    ASSERT_EQ(checks.size(), 3u);
    for (const service::RtpCheck& check : checks) {
        EXPECT_TRUE(check.inside()) << check.describe();
        // Strictly less: the interval must have a width, as a figure measured from a finite number
        // of rounds has.
        EXPECT_LT(check.ciLow, check.ciHigh);
        EXPECT_NE(check.describe().find("odds." + check.mode + ": RTP"), std::string::npos);
    }
}

TEST(RtpBands, CheckConfigPassesTheShippedModelsAndRefusesAGenerousOne) {
    Scratch dir;
    Json::Value shipped = shippedConfig();
    shipped["rtp_check"]["rounds"] = 20000;  // the shipped million, fewer for the test
    const Ran ok = service({"--check-config", dir.write("shipped.json", shipped)}, dir.path(), dir.path());
    EXPECT_EQ(ok.status, 0) << ok.err;
    for (const char* mode : {"classic", "match", "pool"})
        EXPECT_NE(ok.out.find(std::string("odds.") + mode + ": RTP"), std::string::npos) << ok.out;
    EXPECT_NE(ok.out.find("ok"), std::string::npos);

    // Made from the same shortened config with only match altered, so the complaint can come from
    // that change alone.
    const Ran refused = service({"--check-config", dir.write("generous.json", generous(shipped, "match"))},
                                dir.path(), dir.path());
    EXPECT_EQ(refused.status, 1);
    // 120 back for 8: a figure of 15.
    EXPECT_NE(refused.err.find("odds.match: RTP 15.0000"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("outside its band 0.9500 .. 1.0200"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find("odds.classic"), std::string::npos) << "only the generous mode is named";
}

TEST(RtpBands, AGenerousModelRefusesStartUp) {
    Scratch dir;
    Json::Value config = generous(shippedConfig(), "pool");
    // Start-up has its own round count, apart from the rtp_check.rounds that the --check-config
    // test lowers.
    config["rtp_check"]["startup_rounds"] = 2000;
    // Port 0 lets the system pick a free one, so a port in use cannot be the cause of the exit
    // status 1; the message checked below pins the reason down.
    const Ran run = service({"--listen", "127.0.0.1:0", "--db", dir.path() + "/service.db", "--config",
                             dir.write("generous.json", config)},
                            dir.path(), dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out.find("listening"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("refused: odds.pool: RTP 15.0000"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/service.db"))
        << "refused before the database is opened";
}

TEST(RtpBands, BandsAreReadStrictlyAndKeptFromTheDevices) {
    // Each case spoils one thing in a fresh copy of the shipped config. The last field is a piece
    // of text the error must contain, so a refusal for some other reason does not pass.
    const struct {
        const char* what;
        std::function<void(Json::Value&)> spoil;
        const char* mentions;
    } cases[] = {
        {"min without max", [](Json::Value& c) { c["odds"]["classic"].removeMember("rtp_max"); }, "both"},
        {"not a number", [](Json::Value& c) { c["odds"]["pool"]["rtp_min"] = "low"; }, "numbers"},
        {"upside down", [](Json::Value& c) { c["odds"]["match"]["rtp_min"] = 1.5; }, "rtp_min <= rtp_max"},
        {"rounds not a number", [](Json::Value& c) { c["rtp_check"]["rounds"] = "many"; },
         "rtp_check.rounds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json::Value config = shippedConfig();
        c.spoil(config);
        try {
            // Getting past this call means the spoiled config was accepted, which is the failure.
            // Only ConfigError is caught; an exception of another type escapes and fails the test.
            service::ServiceConfig::fromJson(config);
            ADD_FAILURE() << "accepted";
        } catch (const service::ConfigError& e) {
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
        }
    }
    const service::ServiceConfig config = service::ServiceConfig::fromJson(shippedConfig());
    EXPECT_DOUBLE_EQ(config.rtpBands.at("classic").min, 0.95);
    EXPECT_DOUBLE_EQ(config.rtpBands.at("classic").max, 1.02);
    EXPECT_EQ(config.rtpRounds, 1000000);
    // The band members must be gone from the models, while plane shows that the rest of each model
    // was kept.
    for (const auto& [mode, model] : config.odds) {
        EXPECT_FALSE(model.isMember("rtp_min")) << mode;
        EXPECT_FALSE(model.isMember("rtp_max")) << mode;
        EXPECT_TRUE(model.isMember("plane")) << mode;
    }
}

TEST(RtpBands, ACachedFigureIsTheFigureComputed) {
    Scratch dir;
    const service::ServiceConfig config = service::ServiceConfig::fromJson(shippedConfig());
    std::vector<service::RtpCheck> first, second;
    std::string error;
    ASSERT_TRUE(service::checkRtpBands(config, 3000, dir.path(), first, error)) << error;
    ASSERT_TRUE(service::checkRtpBands(config, 3000, dir.path(), second, error)) << error;
    ASSERT_EQ(first.size(), second.size());
    // The directory was empty, so the first call had to compute; the second finds what it stored.
    EXPECT_FALSE(first[0].cached);
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_TRUE(second[i].cached);
        // Compared exactly and not within a tolerance, so a figure that lost digits on its way
        // through the cache would fail here.
        EXPECT_EQ(first[i].rtp, second[i].rtp);
        EXPECT_EQ(first[i].ciLow, second[i].ciLow);
    }
    // Other rounds are another question, not answered from the cache.
    std::vector<service::RtpCheck> other;
    // Uses the same directory, so the changed round count is the only thing that can keep the
    // stored figures from being used.
    ASSERT_TRUE(service::checkRtpBands(config, 4000, dir.path(), other, error)) << error;
    EXPECT_FALSE(other[0].cached);
}

}  // namespace
