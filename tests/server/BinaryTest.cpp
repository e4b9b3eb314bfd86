// The real kestrova-service binary: its ready line, clean stop on SIGTERM, and data kept across
// a restart on the same database (file or PostgreSQL database).
#include "tests/server/ServiceProcess.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>

using namespace servicetest;

namespace {

Json::Value poolInit(const std::string& device) {
    Json::Value b = infoOf(device);
    b["common"]["odds_id"] = "";
    b["common"]["notice_id"] = "";
    return b;
}

}  // namespace

TEST(Binary, PrintsItsAddressWhenReadyAndStopsCleanlyOnSigterm) {
    ScratchDir dir;
    TestDatabase db(dir.path());
    ServiceProcess p(db.location());
    EXPECT_EQ(p.readyLine().rfind("listening on 127.0.0.1:", 0), 0u) << p.readyLine();
    EXPECT_EQ(p.post("GetVersionAndNotice", infoOf("bin")).status, 200);
    EXPECT_EQ(p.stop(), 0);
}

// Usage on stdout and status 0 for --help; a real mistake still goes to stderr with status 2.
TEST(Binary, HelpPrintsUsageAndSucceeds) {
    struct Case {
        const char* args;
        int status;
        bool usageOnStdout;
    };
    for (const Case& c : {Case{"--help", 0, true}, Case{"-h", 0, true}, Case{"--threads", 2, false}}) {
        const std::string command = std::string(KESTROVA_SERVICE_BINARY) + " " + c.args + " 2>/dev/null";
        FILE* out = ::popen(command.c_str(), "r");
        ASSERT_NE(out, nullptr);
        std::string text;
        char buffer[512];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
        const int status = ::pclose(out);
        ASSERT_TRUE(WIFEXITED(status)) << c.args;
        EXPECT_EQ(WEXITSTATUS(status), c.status) << c.args;
        EXPECT_EQ(text.rfind("usage: kestrova-service --listen", 0) == 0, c.usageOnStdout) << c.args << text;
    }
}

// The main menu's free-coin hint and the FAQ send the player to a daily match that pays coins: the
// shipped config must list one, today, free to join.
TEST(Binary, TheShippedConfigListsTheFreeDailyMatchTheHintsName) {
    ScratchDir dir;
    TestDatabase db(dir.path());
    ServiceProcess p(db.location());
    const Answer list = p.post("GetMatchList", infoOf("daily"));
    ASSERT_EQ(list.status, 200);
    int found = 0;
    for (const Json::Value& card : list.json["Body"]["match"])
        if (card["name"] == "每日赚金赛") {
            ++found;
            EXPECT_EQ(card["coin"].asInt(), 0);
            EXPECT_GT(card["first_coin"].asInt(), 0);
        }
    EXPECT_GE(found, 1) << list.json.toStyledString();
    EXPECT_EQ(p.stop(), 0);
}

TEST(Binary, DataSurvivesARestart) {
    ScratchDir dir;
    TestDatabase database(dir.path());
    const std::string db = database.location();
    std::string account;
    int tickets = 0;
    {
        ServiceProcess p(db);
        const Answer first = p.post("GetVersionAndNotice", infoOf("keeper"));
        ASSERT_EQ(first.status, 200);
        account = first.json["Body"]["user"]["sys_account"].asString();
        Json::Value buy = infoOf("keeper");
        buy["id"] = "601";
        buy["kind"] = "3";
        buy["match_id"] = "0";
        buy["money"] = "1";
        const Answer bought = p.post("SandboxCharge", buy);
        ASSERT_EQ(bought.status, 200);
        tickets = bought.json["Body"]["ticket"].asInt();
        ASSERT_GT(tickets, 0);
        ASSERT_EQ(p.stop(), 0);
    }
    ServiceProcess again(db);
    const Answer init = again.post("LotteryPoolInit", poolInit("keeper"));
    ASSERT_EQ(init.status, 200);
    EXPECT_EQ(init.json["Body"]["ticket"].asInt(), tickets);
    const Answer hello = again.post("GetVersionAndNotice", infoOf("keeper"));
    EXPECT_EQ(hello.json["Body"]["user"]["sys_account"].asString(), account);
    EXPECT_FALSE(hello.json["Body"].isMember("coin"));  // the grant was paid before the restart
    EXPECT_EQ(again.post("RechargeRecord", infoOf("keeper")).json["Body"]["record_list"].size(), 1u);
    // The key bound before the restart is still the only one accepted.
    EXPECT_EQ(again.post("GetVersionAndNotice", infoOf("keeper", "another-key-000000000")).status, 403);
}
