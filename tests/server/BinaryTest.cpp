// The real kestrova-service binary: its ready line, clean stop on SIGTERM, and data kept across
// a restart on the same database (file or PostgreSQL database).
#include "tests/server/ServiceProcess.h"

#include <gtest/gtest.h>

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
