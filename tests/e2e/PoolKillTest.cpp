// The kestrova binary killed (SIGKILL) at random moments of scripted pool rounds against the real
// service, then started again on the pool table. The service holds tickets and eggs, so after every
// kill: the restart sends no round of its own (the service counts as many rounds as before it), the
// table's file keeps no stake and shows the service's tickets, and the service's books balance
// (tickets = the first tickets less all staked; the pool = its seed plus what rounds fed it less what
// they paid out; the accounts' eggs = what they won). KESTROVA_POOL_KILLS sets the number of kills
// (default 12), shared by KESTROVA_KILL_WORKERS games (default 6); KESTROVA_KILL_SEED the seed.
#include <gtest/gtest.h>
#include <json/json.h>
#include <sqlite3.h>

#include <cstdlib>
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

constexpr int kFirstTickets = 100;  // the shipped config's pool.first_ticket

// Logo, the start-up notice closed, the carousel turned twice to pool mode, its table.
const char* const kToPool = R"(wait 1.45
wait 1.65
tap 290 438
wait 1.2
tap 298 210
wait 0.6
tap 298 210
wait 0.6
tap 160 210
wait 3
)";

std::string playScript(std::mt19937& random) {
    return kToPool + e2e::tableRounds(random, 5, 2, "wait 1\n") + "quit\n";
}

struct Books {
    long long tickets = 0, eggs = 0, rounds = 0, staked = 0, won = 0;  // summed over the accounts
    long long poolEggs = 0, seed = 0, fed = 0, house = 0;
    long long accountTickets = -1, accountRounds = 0;  // of the account asked for
};

// The service's books, read from its database while it runs.
std::optional<Books> readBooks(const fs::path& db, const std::string& sysAccount, std::string* why) {
    sqlite3* conn = nullptr;
    if (sqlite3_open_v2(db.c_str(), &conn, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        *why = "the service database does not open";
        sqlite3_close(conn);
        return std::nullopt;
    }
    sqlite3_busy_timeout(conn, 5000);
    Books b;
    const auto each = [&](const char* sql, auto&& row) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(conn, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            *why = std::string("cannot read the books: ") + sqlite3_errmsg(conn);
            return false;
        }
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) row(stmt);
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) *why = std::string("cannot read the books: ") + sqlite3_errmsg(conn);
        return rc == SQLITE_DONE;
    };
    const bool ok =
        each(
            "SELECT a.sys_account, a.tickets, a.eggs, COALESCE(l.rounds, 0), COALESCE(l.staked, 0), "
            "COALESCE(l.won, 0) FROM accounts a LEFT JOIN pool_ledger l ON l.account_id = a.id",
            [&](sqlite3_stmt* s) {
                const char* name = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
                b.tickets += sqlite3_column_int64(s, 1);
                b.eggs += sqlite3_column_int64(s, 2);
                b.rounds += sqlite3_column_int64(s, 3);
                b.staked += sqlite3_column_int64(s, 4);
                b.won += sqlite3_column_int64(s, 5);
                if (name && sysAccount == name) {
                    b.accountTickets = sqlite3_column_int64(s, 1);
                    b.accountRounds = sqlite3_column_int64(s, 3);
                }
            }) &&
        each("SELECT eggs, seed, fed, house FROM pool", [&](sqlite3_stmt* s) {
            b.poolEggs = sqlite3_column_int64(s, 0);
            b.seed = sqlite3_column_int64(s, 1);
            b.fed = sqlite3_column_int64(s, 2);
            b.house = sqlite3_column_int64(s, 3);
        });
    sqlite3_close(conn);
    if (!ok) return std::nullopt;
    return b;
}

// What does not balance in the books, empty when they do. Accounts that never opened the pool
// table hold no tickets, so the first tickets count only for those that played or were given them.
std::string unbalanced(const Books& b, int poolAccounts) {
    std::string out;
    if (b.tickets != std::int64_t{poolAccounts} * kFirstTickets - b.staked)
        out += " tickets " + std::to_string(b.tickets) + " != " + std::to_string(poolAccounts) + " x " +
               std::to_string(kFirstTickets) + " - staked " + std::to_string(b.staked) + ";";
    if (b.fed + b.house != b.staked)
        out += " fed " + std::to_string(b.fed) + " + house " + std::to_string(b.house) + " != staked " +
               std::to_string(b.staked) + ";";
    if (b.poolEggs != b.seed + b.fed - b.won)
        out += " pool " + std::to_string(b.poolEggs) + " != seed + fed - won;";
    if (b.eggs != b.won) out += " eggs " + std::to_string(b.eggs) + " != won " + std::to_string(b.won) + ";";
    return out;
}

struct PoolWorker {
    fs::path root, db;
    std::string url;
    int kills = 0, withStakes = 0, roundsPlayed = 0, slowLaunches = 0;
    std::vector<std::string> faults;

    fs::path data() const { return root / "data"; }
    std::vector<std::string> args(const fs::path& script) const {
        return e2e::gameArgs(KESTROVA_GAME_BINARY, script, url, data());
    }
    std::optional<fs::path> poolFile() const { return e2e::saveFileOf(data(), "pool"); }
    std::string sysAccount() const {
        const std::optional<fs::path> file = poolFile();
        if (!file) return "";
        const std::string name = file->filename().string();
        return name.substr(1, name.size() - 5);
    }
    // A clean launch to the pool table, a moment there, quit; made again while a busy machine kept
    // it from reaching the table before the script tapped.
    bool visit() {
        const fs::path script = root / "visit.script";
        std::ofstream(script) << kToPool << "wait 1\nquit\n";
        return e2e::launchUntil(args(script), root / "visit.out", "post pool init : ", "the pool table",
                                slowLaunches, faults);
    }
    std::optional<Json::Value> stored(const char* when) {
        const std::optional<fs::path> file = poolFile();
        if (!file) {
            faults.push_back(std::string("no pool save file ") + when);
            return std::nullopt;
        }
        Json::Value store;
        if (!SaveFile::decode(readFile(*file), store)) {
            faults.push_back(std::string("the pool save file does not decode ") + when);
            return std::nullopt;
        }
        return store;
    }
    std::optional<Books> books(const char* when) {
        std::string why;
        std::optional<Books> b = readBooks(db, sysAccount(), &why);
        if (!b) faults.push_back(why + " " + when);
        return b;
    }

    void run(int killsWanted, unsigned seed) {
        std::mt19937 random(seed);
        if (!visit()) return;
        while (kills < killsWanted && faults.empty()) {
            const fs::path script = root / "play.script";
            std::ofstream(script) << playScript(random);
            // From just before the table opens to well into its rounds.
            e2e::killAfter(args(script), root / "play.out", 7000 + random() % 16000);
            ++kills;
            // A round the game sent just before it died may still be in the service's hands.
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const std::string at = "kill " + std::to_string(kills) + ": ";
            const std::optional<Json::Value> killed = stored("after a kill");
            const std::optional<Books> before = books("after a kill");
            if (!killed || !before) return;
            withStakes += killed->isMember("table");

            if (!visit()) return;
            const std::optional<Json::Value> after = stored("after the restart");
            const std::optional<Books> now = books("after the restart");
            if (!after || !now) return;
            if (now->accountRounds != before->accountRounds)
                faults.push_back(at + "the restart played " +
                                 std::to_string(now->accountRounds - before->accountRounds) + " rounds");
            if (after->isMember("table"))
                faults.push_back(at + "stakes or a pending win left on the table: " +
                                 Json::writeString(Json::StreamWriterBuilder(), (*after)["table"]));
            const int shown = saveMaskDec((*after)["coin"].asInt());
            if (shown != now->accountTickets)
                faults.push_back(at + "the table shows " + std::to_string(shown) +
                                 " tickets, the service holds " + std::to_string(now->accountTickets));
            roundsPlayed = static_cast<int>(now->accountRounds);
        }
    }
};

TEST(PoolKillCampaign, EveryTicketAndEggStaysTheServicesThroughKillsAtRandomMoments) {
    testing_support::TempDir dir;
    const fs::path root = dir.path();
    const fs::path db = root / "service.db";
    Child service({KESTROVA_SERVICE_BINARY, "--listen", "127.0.0.1:0", "--db", db.string(), "--config",
                   KESTROVA_SERVICE_CONFIG},
                  root / "service.log");
    ASSERT_TRUE(service.started());
    const std::string address = listeningAddress(root / "service.log");
    ASSERT_FALSE(address.empty()) << readFile(root / "service.log");

    const int kills = fromEnvironment("KESTROVA_POOL_KILLS", 12);
    const int workers = std::min(kills, fromEnvironment("KESTROVA_KILL_WORKERS", 6));
    const unsigned seed = e2e::seedFromEnvironment();
    std::printf(
        "pool kill campaign seed %u; to replay it: KESTROVA_KILL_SEED=%u KESTROVA_POOL_KILLS=%d "
        "KESTROVA_KILL_WORKERS=%d %s --gtest_filter='PoolKillCampaign.*'\n",
        seed, seed, kills, workers, fs::read_symlink("/proc/self/exe").c_str());
    std::fflush(stdout);
    std::vector<PoolWorker> games(static_cast<std::size_t>(workers));
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        PoolWorker& game = games[static_cast<std::size_t>(w)];
        game.root = root / ("pool" + std::to_string(w));
        game.db = db;
        fs::create_directories(game.data());
        game.url = "http://" + address + "/TestService.svc/";
        const int share = kills / workers + (w < kills % workers ? 1 : 0);
        threads.emplace_back([&game, share, seed, w] { game.run(share, seed + static_cast<unsigned>(w)); });
    }
    for (std::thread& t : threads) t.join();

    int total = 0, withStakes = 0, rounds = 0;
    for (const PoolWorker& g : games) {
        total += g.kills;
        withStakes += g.withStakes;
        rounds += g.roundsPlayed;
        for (const std::string& fault : g.faults)
            ADD_FAILURE() << g.root.filename().string() << ": " << fault;
    }
    std::string why;
    const std::optional<Books> books = readBooks(db, "", &why);
    ASSERT_TRUE(books) << why;
    EXPECT_EQ(unbalanced(*books, workers), "");
    std::printf(
        "pool kill campaign (seed %u): %d kills, %d rounds the service took, killed with stakes or a "
        "win on the table %d times\n",
        seed, total, rounds, withStakes);
    EXPECT_EQ(total, kills);
    // The kills must have come while rounds were played, not only at start-up.
    EXPECT_GT(rounds, 0);
}

}  // namespace
