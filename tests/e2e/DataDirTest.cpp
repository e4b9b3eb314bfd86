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

#include "tests/support/TempDir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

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

// A process started in `cwd` with stdout and stderr in one file; killed when destroyed still running.
class Process {
public:
    Process(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& output) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Process() {
        if (pid_ > 0 && status_ < 0) {
            ::kill(pid_, SIGTERM);
            wait(10);
        }
    }
    // The exit status (128 + signal when killed), -1 when it did not end within `seconds` (then it is
    // killed).
    int wait(int seconds) {
        for (int i = 0; pid_ > 0 && status_ < 0 && i < seconds * 20; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return status_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (pid_ > 0 && status_ < 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            status_ = 128 + SIGKILL;
            return -1;
        }
        return status_;
    }

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

class GameStart : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(root / "player");
        std::ofstream(root / "start.script") << "wait 4\nshot start\nquit\n";
        service = std::make_unique<Process>(
            std::vector<std::string>{KESTROVA_SERVICE_BINARY, "--listen", "127.0.0.1:0", "--db",
                                     (root / "service.db").string(), "--config", KESTROVA_SERVICE_CONFIG},
            root, root / "service.log");
        for (int i = 0; i < 200 && address.empty(); ++i) {
            const std::string text = readFile(root / "service.log");
            const auto at = text.find("listening on ");
            if (at != std::string::npos && text.find('\n', at) != std::string::npos)
                address = text.substr(at + 13, text.find('\n', at) - at - 13);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_FALSE(address.empty()) << readFile(root / "service.log");
    }

    std::string serviceUrl() const { return "http://" + address + "/TestService.svc/"; }

    // kestrova with `args`, headless on the start script, from root/player; returns its exit code and
    // leaves its output in `output`.
    int play(const std::vector<std::string>& args, const fs::path& output) {
        std::vector<std::string> all{KESTROVA_GAME_BINARY, "--headless", "--window", "320x480", "--script",
                                     (root / "start.script").string(), "--screenshot-dir",
                                     (root / "shots").string(), "--service-url", serviceUrl()};
        all.insert(all.end(), args.begin(), args.end());
        return Process(all, root / "player", output).wait(60);
    }

    testing_support::TempDir dir;
    const fs::path root = dir.path();
    std::unique_ptr<Process> service;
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
    ASSERT_EQ(Process({KESTROVA_GAME_BINARY, "--headless", "--window", "320x480", "--script",
                       (root / "classic.script").string(), "--service-url", serviceUrl(), "--data-dir",
                       "data"},
                      root / "player", root / "game.out")
                  .wait(60),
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
    ASSERT_EQ(Process({KESTROVA_GAME_BINARY, "--help"}, root, root / "help.out").wait(10), 0);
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
