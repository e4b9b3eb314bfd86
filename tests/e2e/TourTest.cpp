// The tour of every screen: the real kestrova binary, headless with docs/screenshots/tour.script,
// against the real kestrova-service. A first short session makes the account (its starting coins
// still to be paid, so the first-run guide shows at its first table); with the service stopped, its
// database gives that account eggs, goods, open grants and three rivals in the match; then one
// session goes through every screen and writes a screenshot of each.
#include <gtest/gtest.h>
#include <json/json.h>
#include <sqlite3.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/Processes.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using e2e::Child;
using e2e::listeningAddress;
using e2e::readFile;
using e2e::writeFixedMatchConfig;

// The names of the script's "shot" lines, in order.
std::vector<std::string> shotNames(const std::string& script) {
    std::vector<std::string> names;
    std::istringstream in(script);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string command, name;
        if (words >> command >> name && command == "shot") names.push_back(name);
    }
    return names;
}

// Runs SQL on the service's database (the service stopped); the error text, empty when it worked.
std::string execSql(const fs::path& db, const std::string& sql) {
    sqlite3* handle = nullptr;
    std::string error;
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        error = handle ? sqlite3_errmsg(handle) : "cannot open";
    } else {
        char* message = nullptr;
        if (sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
            error = message ? message : "exec failed";
        sqlite3_free(message);
    }
    sqlite3_close(handle);
    return error;
}

// One integer from the database, or -1.
long long queryInt(const fs::path& db, const std::string& sql) {
    sqlite3* handle = nullptr;
    long long value = -1;
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            value = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(handle);
    return value;
}

// The player's account (the one the first session made): eggs for an exchange and a purchase, two
// kinds of goods to use, three open grants (a match prize, tickets, goods), and three rivals with
// scores in match 1 so its ranking has rows above the player's.
const char* const kSeed = R"(
UPDATE accounts SET eggs = 30000;
INSERT INTO owned_goods (account_id, goods_id, count) SELECT id, 2001, 2 FROM accounts;
INSERT INTO owned_goods (account_id, goods_id, count) SELECT id, 2009, 1 FROM accounts;
INSERT INTO grants (account_id, source, name, amount, at, type, match_id, goods_id, represent, image)
  SELECT id, 'match:1:rank:1', '新手练习赛第1名奖励', 2000, strftime('%s','now'), 2, 1, 0, '2000彩蛋',
         'grant-egg.png' FROM accounts;
INSERT INTO grants (account_id, source, name, amount, at, type, match_id, goods_id, represent, image)
  SELECT id, 'event:tickets', '活动奖励', 20, strftime('%s','now'), 6, 0, 0, '20彩票', 'grant-ticket.png'
  FROM accounts;
INSERT INTO grants (account_id, source, name, amount, at, type, match_id, goods_id, represent, image)
  SELECT id, 'event:goods', '活动奖励', 1, strftime('%s','now'), 4, 0, 2010, '大火车道具', 'goods-train.png'
  FROM accounts;
INSERT INTO accounts (device_id, key_hash, sys_account, created_at) VALUES
  ('rival-a', 'x', 'kv00000002', strftime('%s','now')),
  ('rival-b', 'x', 'kv00000003', strftime('%s','now')),
  ('rival-c', 'x', 'kv00000004', strftime('%s','now'));
INSERT INTO match_entries (match_id, account_id, match_coin, score, joined_at, updated_at)
  SELECT 1, id, 1000, CASE device_id WHEN 'rival-a' THEN 5200 WHEN 'rival-b' THEN 3100 ELSE 800 END,
         strftime('%s','now'), strftime('%s','now') FROM accounts WHERE device_id LIKE 'rival-%';
)";

TEST(Tour, ReachesEveryScreenAndWritesAScreenshotOfEach) {
    testing_support::TempDir dir;
    const fs::path root = dir.path();

    // The shipped config with only the fixed match, running from an hour ago until tomorrow; its
    // pictures beside it, as the service serves them.
    const Json::Value config = writeFixedMatchConfig(KESTROVA_SERVICE_CONFIG, root / "service.json");
    ASSERT_TRUE(config.isObject()) << "the shipped config does not parse";
    ASSERT_EQ(config["matches"].size(), 1u);
    ASSERT_EQ(config["matches"][0]["id"].asInt(), 1);
    fs::copy(fs::path(KESTROVA_SERVICE_CONFIG).parent_path() / "images", root / "images",
             fs::copy_options::recursive);
    {
        std::ofstream out(root / "first.script");
        out << "wait 3.1\ntap 290 438\nwait 1.2\nquit\n";
    }
    const std::string tour = readFile(KESTROVA_TOUR_SCRIPT);
    const std::vector<std::string> names = shotNames(tour);
    ASSERT_GT(names.size(), 40u) << "the tour script is missing or lost its shots";
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size())
        << "two shots of the tour share a name";

    const fs::path db = root / "service.db";
    auto startService = [&](const std::string& listen, const fs::path& log) {
        return std::make_unique<Child>(
            std::vector<std::string>{KESTROVA_SERVICE_BINARY, "--listen", listen, "--db", db.string(),
                                     "--config", (root / "service.json").string()},
            log);
    };
    const fs::path data = root / "data";
    const fs::path shots = root / "shots";
    const char* window = std::getenv("KESTROVA_E2E_WINDOW");
    ::setenv("KESTROVA_SEED", "305441741", 1);
    auto play = [&](const fs::path& script, const std::string& address, const fs::path& out,
                    const std::string& size) {
        Child game({KESTROVA_GAME_BINARY, "--headless", "--window", size, "--script", script.string(),
                    "--screenshot-dir", shots.string(), "--service-url",
                    "http://" + address + "/TestService.svc/", "--data-dir", data.string()},
                   out);
        return game.started() ? game.wait() : -1;
    };

    std::string address;
    {
        std::unique_ptr<Child> service = startService("127.0.0.1:0", root / "service.log");
        address = listeningAddress(root / "service.log");
        ASSERT_FALSE(address.empty()) << readFile(root / "service.log");
        ASSERT_EQ(play(root / "first.script", address, root / "first.out", "320x480"), 0)
            << readFile(root / "first.out");
    }
    ASSERT_EQ(queryInt(db, "SELECT COUNT(*) FROM accounts"), 1) << "the first session made no account";
    ASSERT_EQ(execSql(db, kSeed), "");

    std::unique_ptr<Child> service = startService(address, root / "service-tour.log");
    ASSERT_FALSE(listeningAddress(root / "service-tour.log").empty()) << readFile(root / "service-tour.log");
    const int code =
        play(KESTROVA_TOUR_SCRIPT, address, root / "tour.out", window && *window ? window : "320x480");
    service->stop();
    const std::string out = readFile(root / "tour.out");
    ASSERT_EQ(code, 0) << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);

    // Every button the tour touched led somewhere, and every screen had what its file names.
    const std::string log = readFile(data / "kestrova.log");
    EXPECT_EQ(log.find("not available"), std::string::npos)
        << log.substr(log.find("not available") > 300 ? log.find("not available") - 300 : 0, 600);
    EXPECT_EQ(log.find("Assert error"), std::string::npos)
        << log.substr(log.find("Assert error") > 300 ? log.find("Assert error") - 300 : 0, 600);
    // The service refused nothing the game sent (no 4xx, no 500).
    const std::string serviceLog = readFile(root / "service-tour.log");
    EXPECT_EQ(serviceLog.find("refused"), std::string::npos) << serviceLog;

    // The taps that move money did it once each, in the service's own books.
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM exchanges"), 1) << "the prize exchange";
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM purchases"), 1) << "the coin package";
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM task_collects"), 1) << "the egg task";
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM grants WHERE claimed = 1"), 1) << "the claim";
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM match_entries WHERE account_id = 1"), 1) << "the join";
    // 30000 - 5000 (the cup) + 30 (the task) - 1500 (goods bought) + 2000 (the claimed match prize)
    // + what the pool round won in eggs.
    const long long poolWon = queryInt(db, "SELECT won FROM pool_ledger WHERE account_id = 1");
    ASSERT_GE(poolWon, 0) << "no pool round";
    EXPECT_EQ(queryInt(db, "SELECT eggs FROM accounts WHERE id = 1"), 25530 + poolWon);
    EXPECT_EQ(queryInt(db, "SELECT count FROM owned_goods WHERE account_id = 1 AND goods_id = 2001"), 1)
        << "one of the two used";
    EXPECT_EQ(queryInt(db, "SELECT count FROM owned_goods WHERE account_id = 1 AND goods_id = 2002"), 1)
        << "the one bought";

    // Each screen written, not blank, and not the same picture as the shot before it (a tap that
    // missed would leave the screen as it was).
    std::string previous;
    for (const std::string& name : names) {
        const fs::path shot = shots / (name + ".png");
        ASSERT_TRUE(fs::exists(shot)) << shot;
        EXPECT_GT(fs::file_size(shot), 2000u) << shot;
        EXPECT_NE(out.find("screenshot: " + shot.string()), std::string::npos) << name;
        const std::string bytes = readFile(shot);
        EXPECT_NE(bytes, previous) << name << " shows what the shot before it showed";
        previous = bytes;
    }
    if (const char* keep = std::getenv("KESTROVA_E2E_SHOTS")) {
        std::error_code ec;
        fs::create_directories(keep, ec);
        for (const std::string& name : names)
            fs::copy_file(shots / (name + ".png"), fs::path(keep) / (name + ".png"),
                          fs::copy_options::overwrite_existing, ec);
    }
}

}  // namespace
