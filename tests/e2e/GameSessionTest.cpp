// The whole game end to end: the real kestrova binary, headless with a script, against the real
// kestrova-service on a free loopback port. One session goes logo -> main menu -> a classic round ->
// a pool round the service accepts -> joins a match and stays until the service ends it; the test
// reads the game's log and the screenshots it wrote.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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
using e2e::writeFixedMatchConfig;

// The session, in design units (320 x 480, origin bottom left). Once the match table has reported,
// the test restarts the service two days later on its clock: the match is over, and the table's next
// report gets status 2 and the match-over pop-up.
const char* const kScript = R"(
wait 1.45
shot e2e-logo
wait 1.65
shot e2e-notice
tap 290 438
wait 1.2
shot e2e-main-menu
tap 160 210
wait 2.5
tap 160 163
wait 0.5
# a new player's guide: step 1 stakes one on each symbol, step 2 starts the round; the win's step 3
# opens the egg tasks (step 4 there), and back on the table step 5 opens the prize centre (step 6)
tap 160 240
wait 0.3
tap 160 240
wait 1.0
shot e2e-classic-running
wait 8
shot e2e-classic-after
tap 160 240
wait 2.5
tap 160 240
wait 0.3
back
wait 1.2
tap 160 240
wait 2.5
tap 160 240
wait 0.3
back
wait 1.2
back
wait 1.5
tap 298 210
wait 0.6
tap 298 210
wait 0.6
shot e2e-main-menu-pool
tap 160 210
wait 3
shot e2e-pool-enter
tap 20 116
tap 60 116
tap 100 116
tap 140 116
tap 180 116
tap 220 116
tap 260 116
tap 300 116
tap 160 44
wait 1.5
shot e2e-pool-running
wait 9
shot e2e-pool-after
back
wait 1.5
tap 22 210
wait 0.6
tap 160 210
wait 3
shot e2e-match-list
tap 250 112
wait 0.5
shot e2e-match-join
tap 95 187
wait 3
shot e2e-match-table
tap 20 116
tap 60 116
tap 100 116
tap 140 116
tap 180 116
tap 220 116
tap 260 116
tap 300 116
tap 160 44
wait 1.0
shot e2e-match-running
wait 8
shot e2e-match-after
wait 45
shot e2e-match-over
quit
)";

TEST(GameSession, PlaysClassicAndPoolRoundsAndSeesTheServiceEndAMatch) {
    testing_support::TempDir dir;
    const fs::path root = dir.path();

    // The shipped config with only the fixed match, running from an hour ago until tomorrow.
    const Json::Value config = writeFixedMatchConfig(KESTROVA_SERVICE_CONFIG, root / "service.json");
    ASSERT_TRUE(config.isObject()) << "the shipped config does not parse";
    ASSERT_EQ(config["matches"].size(), 1u);
    {
        std::ofstream out(root / "session.script");
        out << kScript;
    }

    auto startService = [&](const std::string& listen, const char* clockOffset, const fs::path& log) {
        return std::make_unique<Child>(
            std::vector<std::string>{KESTROVA_SERVICE_BINARY, "--listen", listen, "--db",
                                     (root / "service.db").string(), "--config",
                                     (root / "service.json").string(), "--clock-offset", clockOffset},
            log);
    };
    std::unique_ptr<Child> service = startService("127.0.0.1:0", "0", root / "service.log");
    ASSERT_TRUE(service->started());
    const std::string address = listeningAddress(root / "service.log");
    ASSERT_FALSE(address.empty()) << readFile(root / "service.log");

    const fs::path data = root / "data";
    const fs::path shots = root / "shots";
    // Small frames by default; KESTROVA_E2E_WINDOW (e.g. 640x960) for screenshots to keep.
    const char* window = std::getenv("KESTROVA_E2E_WINDOW");
    // The rounds replay: a lucky event's long run would outlast the script's waits.
    ::setenv("KESTROVA_SEED", "305441741", 1);
    Child game({KESTROVA_GAME_BINARY, "--headless", "--window", window && *window ? window : "320x480",
                "--script", (root / "session.script").string(), "--screenshot-dir", shots.string(),
                "--service-url", "http://" + address + "/TestService.svc/", "--data-dir", data.string()},
               root / "game.out");
    ASSERT_TRUE(game.started());
    bool ended = false;
    // The session takes about two minutes under the sanitizers; a game that never ends fails here.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(8);
    while (!game.ended()) {
        if (std::chrono::steady_clock::now() > giveUp) {
            game.killNow();
            FAIL() << "the session did not end within eight minutes:\n" << readFile(root / "game.out");
        }
        if (!ended && readFile(data / "kestrova.log").find("match post : ") != std::string::npos) {
            // Same database and port, the clock two days on.
            service->stop();
            service = startService(address, "172800", root / "service-later.log");
            ASSERT_FALSE(listeningAddress(root / "service-later.log").empty())
                << readFile(root / "service-later.log");
            ended = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(ended) << "the match table never reported";
    const int code = game.wait();
    const std::string out = readFile(root / "game.out");
    ASSERT_EQ(code, 0) << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);

    const std::string log = readFile(data / "kestrova.log");
    // Start-up: the version and notice request, then the notice and the main menu.
    EXPECT_NE(log.find("post logo : "), std::string::npos);
    EXPECT_NE(log.find("LOGO completed!"), std::string::npos);
    // The classic round ran to its end: playing, then idle or a win pending.
    const auto playing = log.find("change game status\t1");
    ASSERT_NE(playing, std::string::npos);
    EXPECT_TRUE(log.find("change game status\t0", playing) != std::string::npos ||
                log.find("change game status\t2", playing) != std::string::npos);
    // The pool round was accepted by the service.
    const auto poolStart = log.find("get pool start ---> ");
    ASSERT_NE(poolStart, std::string::npos) << "no pool round";
    EXPECT_NE(log.substr(poolStart, 400).find("\"status\":0"), std::string::npos)
        << log.substr(poolStart, 400);
    // The match: joined from the list, reported, and ended by the service.
    EXPECT_NE(log.find("Match Show"), std::string::npos);
    EXPECT_NE(log.find("match post : "), std::string::npos);
    EXPECT_NE(log.find("match status : 2"), std::string::npos)
        << "the match did not end while the table was open";

    for (const char* name : {"e2e-logo", "e2e-main-menu", "e2e-classic-running", "e2e-classic-after",
                             "e2e-pool-running", "e2e-pool-after", "e2e-match-list", "e2e-match-table",
                             "e2e-match-running", "e2e-match-after", "e2e-match-over"}) {
        const fs::path shot = shots / (std::string(name) + ".png");
        EXPECT_TRUE(fs::exists(shot)) << shot;
        if (fs::exists(shot)) {
            EXPECT_GT(fs::file_size(shot), 1000u) << shot;
        }
        EXPECT_NE(out.find("screenshot: " + shot.string()), std::string::npos) << name;
    }
    if (const char* keep = std::getenv("KESTROVA_E2E_SHOTS")) {
        std::error_code ec;
        fs::create_directories(keep, ec);
        for (const auto& entry : fs::directory_iterator(shots))
            fs::copy_file(entry.path(), fs::path(keep) / entry.path().filename(),
                          fs::copy_options::overwrite_existing, ec);
    }
}

}  // namespace
