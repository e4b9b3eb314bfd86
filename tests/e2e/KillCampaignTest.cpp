// The kestrova binary killed (SIGKILL) at random moments while it plays scripted classic rounds
// against the real service, then started again. After every kill the save file must decode, hold
// exactly the coins it held (coins + pending win + unplayed stakes, less what the counters say was
// won, plus what they say was staked, is the same before and after every action), and the next start
// must pay what the interrupted round had still to pay — computed here from the lamp table and the
// odds, not by the game. KESTROVA_KILLS sets the number of kills (default 200), KESTROVA_KILL_WORKERS
// how many games play side by side, KESTROVA_KILL_SEED the seed of the kill moments (else a fresh one,
// printed with the command that plays the same campaign again). The table's history must hold each
// round started exactly once (the last fifty), the one completed by the restart included.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/SaveFile.h"
#include "app/SaveSettings.h"
#include "tests/e2e/KillCampaign.h"
#include "tests/e2e/Processes.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using e2e::Child;
using e2e::fromEnvironment;
using e2e::listeningAddress;
using e2e::readFile;
using e2e::seedFromEnvironment;

// The ring and the odds, written out from the game's rules.
constexpr int kKind[24] = {0, 1, 4, 8, 9, 16, 0, 3, 2, 6, 13, 12, 0, 5, 4, 10, 11, 17, 0, 7, 2, 6, 15, 14};
constexpr int kBig[8] = {5, 10, 15, 20, 20, 30, 40, 120};
constexpr int kSmall[8] = {2, 2, 2, 2, 2, 2, 2, 50};

long long lampPays(int lamp, const std::vector<int>& bets, int ratio, bool bigOnly = false) {
    const int kind = kKind[((lamp % 24) + 24) % 24];
    if (kind >= 16) return 0;
    const int fruit = kind / 2;
    return static_cast<long long>(bets[fruit]) * ((kind % 2 == 0 || bigOnly) ? kBig[fruit] : kSmall[fruit]) *
           ratio;
}

int unmask(const Json::Value& v) {
    return v.isInt() ? saveMaskDec(v.asInt()) : 0;
}

// What is still to be paid of the round a file holds open.
long long stillToPay(const Json::Value& round) {
    std::vector<int> bets(8, 0);
    for (Json::ArrayIndex f = 0; f < 8 && f < round["bet"].size(); ++f) bets[f] = unmask(round["bet"][f]);
    const int ratio = unmask(round["ratio"]);
    std::vector<int> lamps;
    for (const Json::Value& l : round["lamps"]) lamps.push_back(l.asInt());
    const int scored = round["scored"].asInt();
    const int type = round["type"].asInt();
    if (type >= 2 && type <= 5) {  // the combos score lamp by lamp
        long long sum = 0;
        for (std::size_t i = static_cast<std::size_t>(scored); i < lamps.size(); ++i)
            sum += lampPays(lamps[i], bets, ratio);
        return sum;
    }
    if (scored > 0 || lamps.empty()) return 0;
    switch (type) {
        case 1:
            return lampPays(lamps[0], bets, ratio);
        case 10:
        case 11: {  // cars on head .. head + length - 1
            long long sum = 0;
            for (int car = 0; car < lamps[1]; ++car) sum += lampPays(lamps[0] + car, bets, ratio);
            return sum;
        }
        case 12:
            return lampPays(lamps.back(), bets, ratio) * round["plane"].asInt();
        case 14:
            return lampPays(lamps[0], bets, ratio, true) * round["cat"].asInt();
        default:
            return 0;
    }
}

struct Figures {
    long long coin = 0, pending = 0, unplayed = 0, totalBonus = 0, staked = 0, toPay = 0;
    bool open = false;
    std::string day;
    std::string table;  // as stored, for the report
    int starts = 0;
    int history = 0;                // rounds in the table's history
    std::vector<int> newestStakes;  // of its newest round
    std::vector<int> openStakes;    // of the round left open
    // Constant across every action of classic play without the double-up.
    long long balance() const { return coin + pending + unplayed - totalBonus + staked; }
    // Coins once the next start has settled the table.
    long long settled() const { return coin + pending + unplayed + toPay; }
};

std::optional<Figures> figuresOf(const std::string& bytes, std::string* why) {
    Json::Value store;
    if (!SaveFile::decode(bytes, store)) {
        *why = "the save file does not decode (" + std::to_string(bytes.size()) + " bytes)";
        return std::nullopt;
    }
    Figures f;
    f.coin = unmask(store["coin"]);
    f.totalBonus = unmask(store["total_bonus"]);
    for (int s = 0; s < 8; ++s) f.staked += unmask(store["bet_coin_" + std::to_string(s) + "enc"]);
    f.day = store["ClientTime"].asString();
    f.starts = store["start"].asInt();
    const Json::Value& table = store["table"];
    if (table.isObject()) {
        f.table = Json::writeString(Json::StreamWriterBuilder(), table);
        f.pending = unmask(table["bonus"]);
        if (table["quick"].asInt() == 0) {
            long long units = 0;
            for (const Json::Value& b : table["bet"]) units += unmask(b);
            f.unplayed = units * unmask(table["ratio"]);
        }
        if (table["round"].isObject()) {
            f.open = true;
            f.toPay = stillToPay(table["round"]);
            for (const Json::Value& b : table["round"]["bet"]) f.openStakes.push_back(unmask(b));
        }
    }
    const Json::Value& history = store["history"];
    f.history = static_cast<int>(history.size());
    if (f.history > 0)
        for (const Json::Value& b : history[history.size() - 1]["stakes"])
            f.newestStakes.push_back(unmask(b));
    return f;
}

// Logo, the start-up notice closed, classic from the main menu.
const char* const kToTable = R"(wait 1.45
wait 1.65
tap 290 438
wait 1.2
tap 160 210
wait 2.5
)";

// Rounds of a few stakes each, never the double-up.
std::string playScript(std::mt19937& random) {
    return kToTable + e2e::tableRounds(random, 6, 3) + "quit\n";
}

struct Worker {
    fs::path root;
    std::string url;
    int kills = 0, openRounds = 0, pendingWins = 0, unplayedStakes = 0, skipped = 0, starts = 0,
        slowLaunches = 0;
    std::vector<std::string> faults;

    fs::path data() const { return root / "data"; }
    std::vector<std::string> args(const fs::path& script) const {
        return e2e::gameArgs(KESTROVA_GAME_BINARY, script, url, data());
    }
    std::optional<fs::path> classicFile() const { return e2e::saveFileOf(data(), "classic"); }
    // A clean launch: to the table, a moment there, quit. A launch slowed down by a busy machine may
    // still be on the logo when the script taps: it is made again until the table reported.
    bool visit(const std::string& extra) {
        const fs::path script = root / "visit.script";
        std::ofstream(script) << kToTable << extra << "wait 1\nquit\n";
        return e2e::launchUntil(args(script), root / "visit.out", "classic post : ", "the classic table",
                                slowLaunches, faults);
    }
    std::optional<Figures> read(const char* when) {
        const std::optional<fs::path> file = classicFile();
        if (!file) {
            faults.push_back(std::string("no classic save file ") + when);
            return std::nullopt;
        }
        std::string why;
        std::optional<Figures> f = figuresOf(readFile(*file), &why);
        if (!f) faults.push_back(why + " " + when);
        return f;
    }

    void run(int killsWanted, unsigned seed) {
        std::mt19937 random(seed);
        // The first launch takes the first-coin grant and the day's login bonus (its dialog's OK).
        if (!visit("tap 160 163\nwait 0.5\n")) return;
        std::optional<Figures> before = read("after the first launch");
        if (!before) return;
        while (kills < killsWanted && faults.empty()) {
            const fs::path script = root / "play.script";
            std::ofstream(script) << playScript(random);
            // From just before the table opens to well into its rounds.
            e2e::killAfter(args(script), root / "play.out", 6000 + random() % 14000);
            ++kills;
            const std::optional<Figures> killed = read("after a kill");
            if (!killed) return;
            if (killed->day != before->day) {
                // A new service day zeroes the daily counters and may bring a login bonus.
                ++skipped;
                if (!visit("tap 160 163\nwait 0.5\n")) return;
                before = read("after a new day");
                if (!before) return;
                continue;
            }
            if (killed->balance() != before->balance())
                faults.push_back("kill " + std::to_string(kills) + ": balance " +
                                 std::to_string(before->balance()) + " became " +
                                 std::to_string(killed->balance()));
            // Every round started is in the history once, but the one still open.
            const int keptAtKill = std::min(50, killed->starts - (killed->open ? 1 : 0));
            if (killed->history != keptAtKill)
                faults.push_back("kill " + std::to_string(kills) + ": " + std::to_string(killed->history) +
                                 " rounds in the history, " + std::to_string(keptAtKill) + " expected");
            openRounds += killed->open;
            pendingWins += killed->pending != 0;
            unplayedStakes += killed->unplayed != 0;

            if (!visit("")) return;
            const std::optional<Figures> after = read("after the restart");
            if (!after) return;
            if (after->day != killed->day) {
                ++skipped;
                before = after;
                continue;
            }
            const std::string at = "kill " + std::to_string(kills) + ": ";
            if (after->open || after->pending || after->unplayed)
                faults.push_back(at + "the table was not settled by the restart: " + after->table +
                                 " (at the kill: " + killed->table + ")");
            if (after->coin != killed->settled())
                faults.push_back(at + "coins " + std::to_string(after->coin) + ", expected " +
                                 std::to_string(killed->settled()) + " (still to pay " +
                                 std::to_string(killed->toPay) + ")");
            if (after->totalBonus != killed->totalBonus + killed->toPay)
                faults.push_back(at + "total bonus " + std::to_string(after->totalBonus) + ", expected " +
                                 std::to_string(killed->totalBonus + killed->toPay));
            if (after->balance() != killed->balance())
                faults.push_back(at + "balance changed by the restart");
            if (after->history != std::min(50, after->starts))
                faults.push_back(at + std::to_string(after->history) +
                                 " rounds in the history after the restart, " +
                                 std::to_string(std::min(50, after->starts)) + " expected");
            if (killed->open && after->newestStakes != killed->openStakes)
                faults.push_back(at + "the round completed by the restart is not the newest in the history");
            starts = after->starts;
            before = after;
        }
        for (const auto& entry : fs::directory_iterator(data()))
            if (entry.path().filename().string().find(".damaged") != std::string::npos)
                faults.push_back("a save file was damaged: " + entry.path().string());
    }
};

TEST(KillCampaign, NoCoinIsLostOrMadeByKillsAtRandomMoments) {
    testing_support::TempDir dir;
    const fs::path root = dir.path();
    Child service({KESTROVA_SERVICE_BINARY, "--listen", "127.0.0.1:0", "--db", (root / "service.db").string(),
                   "--config", KESTROVA_SERVICE_CONFIG},
                  root / "service.log");
    ASSERT_TRUE(service.started());
    const std::string address = listeningAddress(root / "service.log");
    ASSERT_FALSE(address.empty()) << readFile(root / "service.log");

    const int kills = fromEnvironment("KESTROVA_KILLS", 200);
    const int hardware = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
    // The games mostly wait for their script, so more of them than cores still play in real time.
    const int workers = std::min(kills, fromEnvironment("KESTROVA_KILL_WORKERS", std::min(16, 2 * hardware)));
    std::vector<Worker> games(static_cast<std::size_t>(workers));
    std::vector<std::thread> threads;
    const unsigned seed = seedFromEnvironment();
    // Printed first, so that a campaign stopped by its time limit can be replayed too. The kill moments
    // follow from the seed, the kills and the workers; the game's own timing can still move a kill by a
    // frame or two.
    const std::string replay =
        "KESTROVA_KILL_SEED=" + std::to_string(seed) + " KESTROVA_KILLS=" + std::to_string(kills) +
        " KESTROVA_KILL_WORKERS=" + std::to_string(workers) + " " +
        fs::read_symlink("/proc/self/exe").string() + " --gtest_filter='KillCampaign.*'";
    std::printf("kill campaign seed %u; to replay it: %s\n", seed, replay.c_str());
    std::fflush(stdout);
    for (int w = 0; w < workers; ++w) {
        Worker& game = games[static_cast<std::size_t>(w)];
        game.root = root / ("game" + std::to_string(w));
        fs::create_directories(game.data());
        game.url = "http://" + address + "/TestService.svc/";
        const int share = kills / workers + (w < kills % workers ? 1 : 0);
        threads.emplace_back([&game, share, seed, w] { game.run(share, seed + static_cast<unsigned>(w)); });
    }
    for (std::thread& t : threads) t.join();

    Worker total;
    for (const Worker& g : games) {
        total.kills += g.kills;
        total.openRounds += g.openRounds;
        total.pendingWins += g.pendingWins;
        total.unplayedStakes += g.unplayedStakes;
        total.skipped += g.skipped;
        total.starts += g.starts;
        total.slowLaunches += g.slowLaunches;
        for (const std::string& fault : g.faults)
            ADD_FAILURE() << g.root.filename().string() << ": " << fault;
    }
    std::printf(
        "kill campaign (seed %u): %d kills, %d rounds started, killed with a round open %d times, "
        "with a win pending %d, with unplayed stakes %d; %d kills across a service day not compared; "
        "%d launches made again\n",
        seed, total.kills, total.starts, total.openRounds, total.pendingWins, total.unplayedStakes,
        total.skipped, total.slowLaunches);
    EXPECT_EQ(total.kills, kills);
    // The kills must have caught the moments that matter, not only start-up.
    EXPECT_GT(total.openRounds, 0);
    if (::testing::Test::HasFailure()) std::printf("replay this campaign with: %s\n", replay.c_str());
}

}  // namespace
