// Running the service on PostgreSQL: /ready follows the database server (stopped, started again),
// and a pg_dump taken while pool rounds are played restores with pg_restore to books that balance
// (the procedure of docs/operations.md).
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/server/PgCluster.h"
#include "tests/server/ServiceProcess.h"

using namespace servicetest;

namespace {

int statusOf(int port, const char* path) {
    httplib::Client cli("127.0.0.1", port);
    cli.set_read_timeout(20);
    auto res = cli.Get(path);
    return res ? res->status : 0;
}

// pg_dump and pg_restore of the server's own version: beside its initdb (which may be a link).
std::string clientTool(const char* name) {
    const std::filesystem::path initdb = std::filesystem::path(PgCluster::binDir()) / "initdb";
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(initdb, ec);
    if (!ec && std::filesystem::exists(real.parent_path() / name))
        return (real.parent_path() / name).string();
    return name;  // from PATH
}

int consolePort(ServiceProcess& service) {
    const std::string line = service.nextLine();  // "console on 127.0.0.1:PORT"
    const size_t colon = line.rfind(':');
    return colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
}

}  // namespace

TEST(OpsPg, ReadyFailsWhileTheDatabaseServerIsStopped) {
    std::string why;
    if (PgCluster::binDir(&why).empty()) GTEST_SKIP() << why;
    const std::unique_ptr<PgCluster> cluster = PgCluster::start();  // its own: this test stops it
    ServiceProcess service(cluster->url(cluster->createDatabase()), {"--console-listen", "0"});
    ASSERT_GT(service.port(), 0) << service.readyLine();
    const int console = consolePort(service);
    ASSERT_GT(console, 0);
    for (int port : {service.port(), console}) EXPECT_EQ(statusOf(port, "/ready"), 200);

    cluster->pause();
    for (int port : {service.port(), console}) EXPECT_EQ(statusOf(port, "/ready"), 503);
    EXPECT_EQ(statusOf(service.port(), "/health"), 200);  // alive, just not ready
    httplib::Client cli("127.0.0.1", console);
    auto metrics = cli.Get("/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_NE(metrics->body.find("\nkestrova_store_up 0\n"), std::string::npos);

    cluster->resume();
    for (int port : {service.port(), console}) EXPECT_EQ(statusOf(port, "/ready"), 200);
    EXPECT_EQ(service.stop(), 0);
}

TEST(OpsPg, APgDumpTakenUnderWriteLoadRestoresToBooksThatBalance) {
    std::string why;
    PgCluster* cluster = PgCluster::shared(&why);
    if (!cluster) GTEST_SKIP() << why;
    ScratchDir dir;
    const std::string source = cluster->url(cluster->createDatabase());
    ServiceProcess service(source);
    ASSERT_GT(service.port(), 0) << service.readyLine();

    std::atomic<bool> stop{false};
    std::atomic<int> played{0};
    std::vector<std::thread> players;
    for (int p = 0; p < 6; ++p)
        players.emplace_back([&, p] {
            const std::string device = "pgbk-" + std::to_string(p);
            for (int round = 0; !stop && round < 200; ++round) {
                Json::Value body = infoOf(device);
                for (int s = 0; s < 8; ++s)
                    body["pool"]["bet"]["quantity"].append(s == 0 ? (round % 2 ? 2 : 10) : 0);
                body["pool"]["bet"]["ratio"] = 1;
                body["pool"]["result"] = Json::Value(Json::arrayValue);
                if (round % 2) body["pool"]["result"].append(0);
                body["common"]["odds_id"] = "";
                body["common"]["notice_id"] = "";
                if (service.post("LotteryPool", body).status == 200) ++played;
            }
        });
    while (played < 30) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::string dump = dir.path() + "kestrova.dump";
    // As docs/operations.md runs it: the custom format, one consistent snapshot of the database.
    const int dumped = std::system(
        (clientTool("pg_dump") + " --format=custom --no-owner --file=" + dump + " '" + source + "'").c_str());
    const int playedAtDump = played;
    stop = true;
    for (auto& t : players) t.join();
    ASSERT_EQ(dumped, 0);

    const std::string target = cluster->url(cluster->createDatabase());
    ASSERT_EQ(std::system(
                  (clientTool("pg_restore") + " --no-owner --exit-on-error --dbname='" + target + "' " + dump)
                      .c_str()),
              0);
    // The books, summed here: pool rounds move eggs between the pool and accounts, the stakes feed it.
    EXPECT_EQ(pgScalar(target,
                       "SELECT (SELECT SUM(eggs) FROM accounts) + (SELECT SUM(eggs - fed) FROM pool_parts) + "
                       "eggs - seed - fed FROM pool"),
              "0");
    const int rounds = std::atoi(pgScalar(target, "SELECT SUM(rounds) FROM pool_ledger").c_str());
    EXPECT_GT(rounds, 0);
    EXPECT_LE(rounds, playedAtDump + 6);  // the snapshot, not what came after
    EXPECT_EQ(pgScalar(target, "SELECT COUNT(*) FROM accounts WHERE tickets < 0"), "0");
    // A service starts on the restored database and answers.
    ServiceProcess restored(target);
    EXPECT_GT(restored.port(), 0) << restored.readyLine();
    EXPECT_EQ(statusOf(restored.port(), "/ready"), 200);
}
