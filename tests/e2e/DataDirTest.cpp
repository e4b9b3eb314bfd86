// The kestrova binary's start-up as a player meets it: launched twice from a working directory that is
// not the asset root with a relative data dir, it is the same device and account; its command line is
// checked before anything is created; a data dir that cannot be written is named as such; the console
// shows one bounded line per event while the log file keeps each line whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/Processes.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using e2e::Child;
using e2e::listeningAddress;
using e2e::readFile;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

Json::Value parseJson(const std::string& text) {
    Json::Value value;
    Json::CharReaderBuilder reader;
    std::string errors;
    std::istringstream in(text);
    if (!Json::parseFromStream(reader, in, &value, &errors)) return Json::Value();
    return value;
}

class GameStart : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(root / "player");
        std::ofstream(root / "start.script") << "wait 4\nshot start\nquit\n";
        service = std::make_unique<Child>(
            std::vector<std::string>{KESTROVA_SERVICE_BINARY, "--listen", "127.0.0.1:0", "--db",
                                     (root / "service.db").string(), "--config", KESTROVA_SERVICE_CONFIG},
            root / "service.log", root);
        address = listeningAddress(root / "service.log");
        ASSERT_FALSE(address.empty()) << readFile(root / "service.log");
    }

    std::string serviceUrl() const { return "http://" + address + "/TestService.svc/"; }

    // kestrova with `args`, headless on the start script, from root/player; returns its exit code and
    // leaves its output in `output`.
    int play(const std::vector<std::string>& args, const fs::path& output) {
        std::vector<std::string> all{KESTROVA_GAME_BINARY, "--headless",
                                     "--window",           "320x480",
                                     "--script",           (root / "start.script").string(),
                                     "--screenshot-dir",   (root / "shots").string(),
                                     "--service-url",      serviceUrl()};
        all.insert(all.end(), args.begin(), args.end());
        return Child(all, output, root / "player").waitFor(60);
    }

    testing_support::TempDir dir;
    const fs::path root = dir.path();
    std::unique_ptr<Child> service;
    std::string address;
};

// The base info of the first "post logo : " line of a log.
Json::Value firstLogoInfo(const std::string& log) {
    const std::string marker = "post logo : ";
    const auto at = log.find(marker);
    if (at == std::string::npos) return Json::Value();
    return parseJson(log.substr(at + marker.size(), log.find('\n', at) - at - marker.size()))["info"];
}

TEST_F(GameStart, ARelativeDataDirKeepsTheDeviceAndTheAccountAcrossLaunches) {
    const fs::path data = root / "player" / "data";
    ASSERT_EQ(play({"--data-dir", "data"}, root / "first.out"), 0) << readFile(root / "first.out");
    const std::string account = parseJson(readFile(data / "UserDefault.json"))["sys_account"].asString();
    ASSERT_FALSE(account.empty()) << "the first launch was given no account";
    const std::string device = parseJson(readFile(data / "device.json"))["device_id"].asString();
    ASSERT_FALSE(device.empty());

    // Written another way, the same dir.
    ASSERT_EQ(play({"--data-dir", "./data/"}, root / "second.out"), 0) << readFile(root / "second.out");
    const std::string log = readFile(data / "kestrova.log");
    const auto second = log.rfind("game service at ");
    ASSERT_NE(second, std::string::npos);
    const Json::Value info = firstLogoInfo(log.substr(second));
    EXPECT_EQ(info["device_id"].asString(), device);
    EXPECT_EQ(info["account"].asString(), account) << "the second launch asked as a new player";
    EXPECT_EQ(parseJson(readFile(data / "UserDefault.json"))["sys_account"].asString(), account);
    // Nothing was written beside the data dir.
    std::vector<std::string> entries;
    for (const auto& e : fs::directory_iterator(root / "player")) entries.push_back(e.path().filename());
    EXPECT_EQ(entries, std::vector<std::string>{"data"});
    EXPECT_TRUE(fs::exists(data / "events.log"));
}

TEST_F(GameStart, TheConsoleShowsOneBoundedLinePerEventAndTheLogFileKeepsThemWhole) {
    ASSERT_EQ(play({"--data-dir", "data"}, root / "game.out"), 0) << readFile(root / "game.out");
    const std::vector<std::string> console = lines(readFile(root / "game.out"));
    ASSERT_FALSE(console.empty());
    // 160 bytes of the line and the " ...(+N bytes)" note.
    for (const std::string& line : console) EXPECT_LE(line.size(), 160u + 24u) << line;
    // The service's answer to the logo, long and with a line break in its notice, is one whole line
    // of the log file.
    const std::string log = readFile(root / "player" / "data" / "kestrova.log");
    const std::string marker = "json : ";
    const auto at = log.find(marker);
    ASSERT_NE(at, std::string::npos);
    const std::string answer = log.substr(at + marker.size(), log.find('\n', at) - at - marker.size());
    EXPECT_GT(answer.size(), 160u);
    EXPECT_TRUE(parseJson(answer)["Body"].isObject()) << answer;
}

// A new player's first classic table gets the service's odds model: applied, and noted in the log
// without the whole model (which came again at every start while each start was a new player).
TEST_F(GameStart, TheOddsModelOfTheFirstClassicAnswerIsNotLoggedWhole) {
    // Logo, the notice closed, the classic table, its first report answered.
    std::ofstream(root / "classic.script") << "wait 2.7\ntap 290 438\nwait 1.2\ntap 160 210\nwait 3\nquit\n";
    ASSERT_EQ(Child({KESTROVA_GAME_BINARY, "--headless", "--window", "320x480", "--script",
                     (root / "classic.script").string(), "--service-url", serviceUrl(), "--data-dir", "data"},
                    root / "game.out", root / "player")
                  .waitFor(60),
              0)
        << readFile(root / "game.out");
    const std::string log = readFile(root / "player" / "data" / "kestrova.log");
    ASSERT_NE(log.find("use server odds"), std::string::npos) << "no odds model came";
    const auto classic = log.find("classic\t{\"Body\"");
    ASSERT_NE(classic, std::string::npos);
    EXPECT_NE(log.substr(classic, log.find('\n', classic) - classic).find("\"odds\":\"<odds model>\""),
              std::string::npos);
    // A key found only inside an odds model.
    EXPECT_EQ(log.find("sel_high"), std::string::npos) << "the odds model was logged";
}

TEST_F(GameStart, TheCommandLineIsCheckedBeforeTheDataDirIsMadeOrTheServiceAsked) {
    const fs::path made = root / "made";
    const struct {
        std::vector<std::string> args;
        int code;
        std::string says;
    } cases[] = {
        {{"--script", (root / "missing.script").string()}, 2, "missing.script"},
        {{"--window", "big"}, 2, "bad window size 'big'"},
        {{"--bogus"}, 2, "unknown option '--bogus'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        fs::remove_all(made);
        std::vector<std::string> args{"--data-dir", made.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(play(args, root / "refused.out"), c.code);
        const std::string out = readFile(root / "refused.out");
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        EXPECT_EQ(out.find("game service at"), std::string::npos) << out;
        EXPECT_FALSE(fs::exists(made));
    }
}

TEST_F(GameStart, TheUsageLineNamesEveryFlag) {
    ASSERT_EQ(Child({KESTROVA_GAME_BINARY, "--help"}, root / "help.out", root).waitFor(10), 0);
    const std::string help = readFile(root / "help.out");
    // The synopsis: every line before the option list.
    const std::string synopsis = help.substr(0, help.find("\n  --"));
    for (const char* flag : {"--headless", "--script FILE", "--screenshot-dir DIR", "--window WxH",
                             "--service-url URL", "--data-dir DIR", "--help"})
        EXPECT_NE(synopsis.find(flag), std::string::npos) << flag << " missing from\n" << synopsis;
    EXPECT_NE(help.find("\n  --data-dir DIR"), std::string::npos) << help;
    EXPECT_FALSE(fs::exists(root / "data")) << "--help made a data dir";
}

// The player is told the data dir is the trouble, not the network.
void expectUnwritableReported(const std::string& out, const fs::path& data) {
    EXPECT_NE(out.find("data dir " + data.string() + "/ cannot be written: "), std::string::npos) << out;
    EXPECT_EQ(out.find("post logo : "), std::string::npos) << "the service was asked without an identity";
    EXPECT_EQ(out.find("device identity not kept"), std::string::npos) << out;
}

TEST_F(GameStart, ADataDirUnderAPlainFileIsReportedAsUnwritable) {
    std::ofstream(root / "plain") << "x";
    const fs::path data = root / "plain" / "data";
    ASSERT_EQ(play({"--data-dir", data.string()}, root / "game.out"), 0) << readFile(root / "game.out");
    expectUnwritableReported(readFile(root / "game.out"), data);
    EXPECT_TRUE(fs::exists(root / "shots" / "start.png"));
}

TEST_F(GameStart, AReadOnlyDataDirIsReportedAsUnwritable) {
    const fs::path data = root / "readonly";
    fs::create_directory(data);
    ::chmod(data.c_str(), 0555);
    const bool stillWritable = std::ofstream(data / "probe").good();
    if (stillWritable) {
        fs::remove(data / "probe");
        ::chmod(data.c_str(), 0755);
        GTEST_SKIP() << "this user (root?) writes into a 0555 directory; the plain-file case covers it";
    }
    const int code = play({"--data-dir", data.string()}, root / "game.out");
    ::chmod(data.c_str(), 0755);
    ASSERT_EQ(code, 0) << readFile(root / "game.out");
    expectUnwritableReported(readFile(root / "game.out"), data);
}

}  // namespace
