// What each account keeps for a disputed round: its played pool rounds with their double-ups, and
// its classic and match reports; the console's page and CSV export of them, and the export read
// back as the odds lab's replay reads it.
#include "tests/server/ConsoleHarness.h"

#include "server/console/HistoryCsv.h"
#include "server/game/PoolGuard.h"

#include <gtest/gtest.h>

using namespace servicetest;

namespace {

// Plays rounds and posts reports through a test service, then compares the kept rows field by
// field. Three tests read those rows straight from the store; the console test follows one round
// and one report through the page, the export and the reader, so their figures have to agree on
// the way. The last two tests start no service and call the reader and the shape naming directly.
// Stakes are eight numbers by symbol, so the index given here must be 0 to 7.
std::vector<int> stakeOn(int symbol, int units) {
    std::vector<int> s(8, 0);
    s[symbol] = units;
    return s;
}

// The device must have played before this call, since its account is dereferenced at once. The cap
// of 100 lies above what these tests keep, so a shorter list comes from the service's own limit
// and not from this query.
std::vector<service::PoolRoundRecord> roundsOf(TestService& svc, const std::string& device) {
    std::vector<service::PoolRoundRecord> out;
    svc.inspect([&](service::StoreTx& tx) { out = tx.poolRounds(tx.accountByDevice(device)->id, 100); });
    return out;
}

std::vector<service::ReportRecord> reportsOf(TestService& svc, const std::string& device) {
    std::vector<service::ReportRecord> out;
    svc.inspect([&](service::StoreTx& tx) { out = tx.reports(tx.accountByDevice(device)->id, 100); });
    return out;
}

}  // namespace

TEST(History, APlayedPoolRoundIsKeptWithItsDoubleUpsAndARefusedOneIsNot) {
    TestService svc;
    // 2 units on apple, big apple lit: 10 eggs.
    ASSERT_EQ(svc.post("LotteryPool", poolStart("h1", stakeOn(0, 2), 1, {0})).body()["status"].asInt(), 0);
    svc.forcedDraw = 15;  // a won guess on big, then a lost one on small
    ASSERT_EQ(svc.post("LotteryPoolGuess", poolGuess("h1", 1, 10)).status, 200);
    svc.forcedDraw = 60;  // every draw: the loss and the number shown
    ASSERT_EQ(svc.post("LotteryPoolGuess", poolGuess("h1", 0, 20)).status, 200);
    // Not enough tickets (500 held), and a win the pool cannot pay: nothing played, nothing kept.
    ASSERT_EQ(svc.post("LotteryPool", poolStart("h1", stakeOn(0, 9), 100, {0})).body()["status"].asInt(), -1);
    // One unit at ratio 10 costs 10 tickets, which the 498 left can cover, but the big bar at 120
    // would pay 1200 eggs. So the answer is the pool's refusal, -2, and not the tickets' refusal,
    // -1.
    ASSERT_EQ(svc.post("LotteryPool", poolStart("h1", stakeOn(7, 1), 10, {23})).body()["status"].asInt(), -2);

    const std::vector<service::PoolRoundRecord> rounds = roundsOf(svc, "h1");
    ASSERT_EQ(rounds.size(), 1u);
    const service::PoolRoundRecord& r = rounds[0];
    EXPECT_EQ(r.number, 1);
    EXPECT_EQ(r.at, svc.clock.now());
    EXPECT_EQ(r.stakes, "2,0,0,0,0,0,0,0");
    EXPECT_EQ(r.ratio, 1);
    EXPECT_EQ(r.lamps, "0");
    EXPECT_EQ(r.win, 10);
    EXPECT_EQ(r.ticketsBefore, 500);
    EXPECT_EQ(r.ticketsAfter, 498);
    EXPECT_EQ(r.eggsBefore, 0);
    // Double-ups do not alter the round's own figures: the guesses of 10 and 20 eggs appear in the
    // guesses text alone, while win and eggsAfter stay as the round left them.
    EXPECT_EQ(r.eggsAfter, 10);
    EXPECT_EQ(r.guesses, "big:15:won:10;small:60:lost:20");
}

TEST(History, EachAccountKeepsOnlyItsLastRoundsAndReports) {
    Json::Value cfg = testConfigJson();
    // Both limits are below what the test sends, five rounds and four classic reports, so old rows
    // have to go.
    cfg["history"]["pool_rounds"] = 3;
    // Counted separately for classic and match reports, which is why 2 + 1 = 3 rows are expected
    // at the end.
    cfg["history"]["reports"] = 2;
    TestService svc(cfg);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(svc.post("LotteryPool", poolStart("h2", stakeOn(0, 1), 1, {1})).body()["status"].asInt(),
                  0);
    ASSERT_EQ(svc.post("LotteryPool", poolStart("other", stakeOn(0, 1), 1, {1})).body()["status"].asInt(), 0);
    const std::vector<service::PoolRoundRecord> rounds = roundsOf(svc, "h2");
    ASSERT_EQ(rounds.size(), 3u);
    EXPECT_EQ(rounds[0].number, 5);  // newest first
    EXPECT_EQ(rounds[2].number, 3);
    // Rounds 1 and 2 cost one ticket apiece, so round 3 began with 500 - 2 = 498. Dropping old
    // rows does not restart the numbering.
    EXPECT_EQ(rounds[2].ticketsBefore, 498);
    EXPECT_EQ(roundsOf(svc, "other").size(), 1u);

    for (int start = 1; start <= 4; ++start) {
        ASSERT_EQ(svc.post("GetGameMain", classicReport("h2", 100, start, start, start)).status, 200);
        // Gives successive reports different times, and puts the match report after all four
        // classic ones.
        svc.clock.advance(1);
    }
    ASSERT_EQ(svc.post("GetGameTaskMatch", matchReport("h2", 7, 1000, 30)).status, 200);
    const std::vector<service::ReportRecord> reports = reportsOf(svc, "h2");
    ASSERT_EQ(reports.size(), 3u);  // the two newest classic reports and the match report
    EXPECT_EQ(reports[0].mode, "match");
    EXPECT_EQ(reports[1].mode, "classic");
    EXPECT_EQ(reports[1].bet, 8 * 4);
    EXPECT_EQ(reports[2].bet, 8 * 3);
}

TEST(History, ReportsAreKeptOnceWithWhetherTheyWereTaken) {
    TestService svc;
    ASSERT_EQ(svc.post("GetGameMain", classicReport("h3", 0, 5, 5, 1)).status, 200);
    svc.clock.advance(1);
    // The same report again (a relaunch) is not a new one.
    ASSERT_EQ(svc.post("GetGameMain", classicReport("h3", 0, 5, 5, 1)).status, 200);
    // A match score no play can reach: refused, flagged, and kept as refused.
    ASSERT_EQ(svc.post("GetGameTaskMatch", matchReport("h3", 7, 1000, 300)).status, 200);
    ASSERT_TRUE(
        svc.post("GetGameTaskMatch", matchReport("h3", 7, 1000, 2147483647)).body()["cheat"].asBool());

    const std::vector<service::ReportRecord> reports = reportsOf(svc, "h3");
    ASSERT_EQ(reports.size(), 3u);
    // The clock stands still between the two match reports, so rows 0 and 1 must come out by order
    // of arrival even when their times are equal.
    EXPECT_EQ(reports[0].mode, "match");
    // The refused score is kept as it was sent, not cut down to what play could reach, so the row
    // shows what was claimed.
    EXPECT_EQ(reports[0].earn, 2147483647);
    EXPECT_FALSE(reports[0].taken);
    EXPECT_EQ(reports[1].matchId, 7);
    EXPECT_EQ(reports[1].earn, 300);
    EXPECT_TRUE(reports[1].taken);
    EXPECT_EQ(reports[2].mode, "classic");
    EXPECT_EQ(reports[2].coin, 0);
    EXPECT_EQ(reports[2].earn, 8 * 5);
    EXPECT_TRUE(reports[2].taken);
}

TEST(History, ThePlayerPageShowsItAndTheExportReadsBack) {
    Json::Value cfg = consoleConfig();
    // The round below wins 1750 eggs, and a pool that cannot cover a win refuses the round, as the
    // first test shows.
    cfg["pool"]["seed"] = 100000;
    cfg["pool"]["warmup_staked"] = 0;
    ConsoleService c(cfg, {});
    const std::string cookie = c.login();
    ASSERT_EQ(c.svc.post("LotteryPool", poolStart("dev-9", {1, 0, 0, 0, 0, 0, 0, 1}, 10, {22, 23, 0}))
                  .body()["status"]
                  .asInt(),
              0);
    ASSERT_EQ(c.svc.post("GetGameMain", classicReport("dev-9", 0, 3, 2, 1)).status, 200);

    const WebAnswer page = c.get("/console/players?q=dev-9", cookie);
    ASSERT_EQ(page.status, 200);
    // A train of three over both bars and the big apple: (50 + 120) × 10 + 5 × 10 eggs.
    EXPECT_NE(page.body.find("<td>苹果 1、BAR 1</td><td>10</td><td>开火车</td><td>22 小BAR、23 大BAR、0 "
                             "大苹果</td><td>1750</td>"),
              std::string::npos)
        << page.body;
    EXPECT_NE(page.body.find("<td>经典</td><td>0</td><td>16</td><td>24</td><td>接受</td>"),
              std::string::npos);

    EXPECT_EQ(c.get("/console/players/history.csv?q=dev-9").status, 303);  // no session: the login page
    EXPECT_EQ(c.get("/console/players/history.csv?q=nobody", cookie).status, 404);
    // Asks by the account's name where the page was asked by device; both must lead to the same
    // rows.
    const WebAnswer csv = c.get("/console/players/history.csv?q=kv00000001", cookie);
    ASSERT_EQ(csv.status, 200);
    const std::string when = service::formatDateTime(c.svc.clock.now(), c.svc.config.utcOffsetSeconds);
    // Both kinds of row have 18 fields. The pool row fills the front and leaves its last five
    // empty; the classic row has twelve empty ones after the time. Stakes and lamps hold commas
    // themselves, so they are quoted to stay one field. The round staked 2 units at ratio 10, so
    // tickets go from 500 to 480, and 16 and 24 are eight entries of 2 and of 3.
    EXPECT_EQ(csv.body,
              std::string(service::kHistoryCsvHeader) + "\npool," + when +
                  ",1,\"1,0,0,0,0,0,0,1\",10,train,\"22,23,0\",1750,,500,480,0,1750,,,,,\nclassic," + when +
                  ",,,,,,,,,,,,,0,16,24,1\n");
    EXPECT_EQ(c.audit().front().action, "player.history.export");

    service::HistoryRows rows;
    std::string error;
    ASSERT_TRUE(service::readHistoryCsv(csv.body, rows, error)) << error;
    ASSERT_EQ(rows.rounds.size(), 1u);
    EXPECT_EQ(rows.rounds[0].lamps, "22,23,0");
    EXPECT_EQ(rows.rounds[0].win, 1750);
    // The reader hands back pool rounds in full but gives reports as a count.
    EXPECT_EQ(rows.reports, 1u);
}

TEST(History, AnExportThatIsNotOneIsRefusedByLine) {
    const std::string head = std::string(service::kHistoryCsvHeader) + "\n";
    const std::string good = "pool,t,1,\"1,0,0,0,0,0,0,0\",1,single,0,5,,10,9,0,5,,,,,\n";
    struct Case {
        const char* what;
        std::string text;
        const char* error;
    } cases[] = {
        {"empty", "", "empty file"},
        {"another header", "a,b\n" + good, "line 1: not a history export"},
        {"a field short", head + "pool,t,1,\"1,0,0,0,0,0,0,0\",1,single,0,5,,10,9,0,5,,,,\n",
         "line 2: not 18 fields"},
        {"an open quote", head + "pool,t,1,\"1,0,0,0,0,0,0,0,1,0,5,,10,9,0,5,,,,,\n",
         "line 2: not 18 fields"},
        {"unknown mode", head + good + "slots,t,,,,,,,,,,,,,1,1,1,1\n", "line 3: unknown mode"},
        {"seven stakes", head + "pool,t,1,\"1,0,0,0,0,0,0\",1,single,0,5,,10,9,0,5,,,,,\n", "line 2: stakes"},
        {"a stake of 100", head + "pool,t,1,\"100,0,0,0,0,0,0,0\",1,single,0,5,,10,9,0,5,,,,,\n",
         "line 2: stakes"},
        {"ratio 5", head + "pool,t,1,\"1,0,0,0,0,0,0,0\",5,single,0,5,,10,9,0,5,,,,,\n", "line 2: ratio"},
        {"lamp 24", head + "pool,t,1,\"1,0,0,0,0,0,0,0\",1,single,24,5,,10,9,0,5,,,,,\n", "line 2: lamps"},
        {"five lamps", head + "pool,t,1,\"1,0,0,0,0,0,0,0\",1,single,\"1,2,3,4,5\",5,,10,9,0,5,,,,,\n",
         "line 2: lamps"},
        {"negative win", head + "pool,t,1,\"1,0,0,0,0,0,0,0\",1,single,0,-5,,10,9,0,5,,,,,\n", "line 2: win"},
    };
    for (const Case& k : cases) {
        // Fresh for each case, so a message left by the case before cannot satisfy this one.
        service::HistoryRows rows;
        std::string error;
        EXPECT_FALSE(service::readHistoryCsv(k.text, rows, error)) << k.what;
        // Matches the start of the message, which leaves the reader free to add detail after it.
        EXPECT_EQ(error.rfind(k.error, 0), 0u) << k.what << ": " << error;
    }
}

TEST(History, TheRunIsNamedByWhatItsLampsShow) {
    struct Case {
        std::vector<int> lamps;
        const char* shape;
    } cases[] = {
        {{}, "none"},
        {{5}, "single"},
        {{22, 23, 0}, "train"},
        {{23, 0, 1, 2}, "train"},
        {{0, 12, 23}, "big three"},
        {{1, 7, 13}, "small three"},
        {{1, 7, 13, 19}, "small four"},
        {{0, 12}, ""},
        {{0, 1, 12}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(service::runShape(c.lamps), c.shape) << c.shape;
}
