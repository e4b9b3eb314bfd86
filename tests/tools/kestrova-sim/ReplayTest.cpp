// kestrova-replay against the shipped pool model: an exported history's honest round, a forged
// one (both bar lamps lit at once, which the model never deals) and one paid more than its lamps
// pay; a file that is not an export is refused with its line.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/TempDir.h"

namespace {

struct Replayed {
    int status = -1;
    std::string output;
};

Replayed replay(const std::string& csv) {
    testing_support::TempDir dir;
    const std::string path = dir.path() + "history.csv";
    std::ofstream(path, std::ios::binary) << csv;
    const std::string command = std::string(KESTROVA_REPLAY_BINARY) + " --model " + KESTROVA_DEFAULT_CONFIG +
                                ":pool " + path + " 2>&1";
    Replayed r;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    size_t n = 0;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    const int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

const std::string kHeader =
    "mode,time,number,stakes,ratio,run,lamps,win,guesses,tickets_before,tickets_after,eggs_before,eggs_after,"
    "match,coin,bet,earn,taken\n";

}  // namespace

TEST(Replay, SaysWhichRoundsTheModelDealsAtTheirPrice) {
    // Newest first, as exported; one unit on bar at ratio 100.
    const Replayed r = replay(
        kHeader +
        "pool,2030-06-01 12:00:03,3,\"0,0,0,0,0,0,0,1\",100,single,23,99999,,9700,9600,24000,124000,,,,,\n"
        "pool,2030-06-01 12:00:02,2,\"0,0,0,0,0,0,0,1\",100,,\"23,22\",17000,,9800,9700,12000,"
        "29000,,,,,\n"
        "pool,2030-06-01 12:00:01,1,\"0,0,0,0,0,0,0,1\",100,single,23,12000,big:15:won:12000,9900,9800,0,"
        "12000,,,,,\n"
        "classic,2030-06-01 12:00:00,,,,,,,,,,,,,0,16,24,1\n");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("round 1: lamps [23]: the model deals it; 12000 eggs as the lamps pay\n"
                            "round 2: lamps [23,22]: the model cannot deal it: "),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("round 3: lamps [23]: dealt, but paid 99999 eggs where the lamps pay 12000\n"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("3 pool rounds replayed, 2 not the model's; 1 reports left aside"),
              std::string::npos)
        << r.output;

    const Replayed honest =
        replay(kHeader + "pool,t,1,\"0,0,0,0,0,0,0,1\",100,single,23,12000,,9900,9800,0,12000,,,,,\n");
    EXPECT_EQ(honest.status, 0) << honest.output;
}

TEST(Replay, AFileThatIsNotAnExportIsRefusedWithItsLine) {
    const Replayed r =
        replay(kHeader + "pool,t,1,\"0,0,0,0,0,0,1\",100,single,23,12000,,9900,9800,0,12000,,,,,\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("line 2: stakes are not eight units 0-99"), std::string::npos) << r.output;
    EXPECT_EQ(replay("not,a,history\n").status, 2);
}
