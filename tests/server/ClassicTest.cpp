// Classic statistics: eggs, notice and odds by id, the daily login bonus, the account flag, and
// the claimable-goods check.
#include "tests/server/ServiceHarness.h"

#include "server/game/Request.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace servicetest;

TEST(Classic, ReportIsStoredAndAnsweredWithEggsNoticeAndOdds) {
    TestService svc;
    const Answer a = svc.post("GetGameMain", classicReport("phone-c", 0));
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.body()["egg"].asInt(), 0);
    EXPECT_EQ(a.body()["notice"]["id"].asString(), "t-1");
    EXPECT_EQ(a.body()["odds"]["id"].asString(), "classic-odds-1");
    EXPECT_FALSE(a.body()["cheat"].asBool());
    EXPECT_EQ(a.json["ClientTime"].asString(), "2030-06-01 12:00:00");

    // A device that already has the current notice and model is not sent them again.
    Json::Value current = classicReport("phone-c", 0);
    current["classic"]["notice_id"] = "t-1";
    current["classic"]["odds_id"] = "classic-odds-1";
    const Answer b = svc.post("GetGameMain", current);
    ASSERT_EQ(b.status, 200);
    EXPECT_FALSE(b.body().isMember("notice"));
    EXPECT_FALSE(b.body().isMember("odds"));
    svc.inspect([](service::StoreTx& tx) {
        const auto acc = tx.accountByDevice("phone-c");
        ASSERT_TRUE(acc);
        EXPECT_NE(tx.classicState(acc->id)->report.find("classic-odds-1"), std::string::npos);
    });
}

TEST(Classic, ARepeatedReportWritesNothingUntilItsTimeMoves) {
    TestService svc;
    const std::string wal = svc.dir.path() + "service.db-wal";
    auto walSize = [&] {
        std::ifstream f(wal, std::ios::binary | std::ios::ate);
        return static_cast<int64_t>(f.tellg());
    };
    Json::Value report = classicReport("phone-r", 1000, 0, 0, 1);
    const Answer first = svc.post("GetGameMain", report);
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(first.body()["login_bonus"].asInt(), 200);
    const int64_t logged = walSize();
    ASSERT_GT(logged, 0);
    Json::Value repeated = first.body();
    repeated.removeMember("login_bonus");
    // The same report in the same second: the same answer (no second bonus), nothing written.
    for (int i = 0; i < 3; ++i) {
        const Answer again = svc.post("GetGameMain", report);
        ASSERT_EQ(again.status, 200);
        EXPECT_FALSE(again.body().isMember("login_bonus"));
        EXPECT_EQ(again.body(), repeated) << i;
    }
    EXPECT_EQ(walSize(), logged);
    int64_t accountId = 0;
    svc.inspect([&](service::StoreTx& tx) {
        accountId = tx.accountByDevice("phone-r")->id;
        EXPECT_EQ(tx.classicState(accountId)->updatedAt, kNoon);
    });
    // A second later the report's time is kept.
    svc.clock.advance(1);
    ASSERT_EQ(svc.post("GetGameMain", report).status, 200);
    EXPECT_GT(walSize(), logged);
    svc.inspect([&](service::StoreTx& tx) { EXPECT_EQ(tx.classicState(accountId)->updatedAt, kNoon + 1); });
    // Grown counters in the same second are kept too.
    ASSERT_EQ(svc.post("GetGameMain", classicReport("phone-r", 1000, 4, 2, 2)).status, 200);
    svc.inspect([&](service::StoreTx& tx) {
        const auto state = tx.classicState(accountId);
        EXPECT_EQ(state->updatedAt, kNoon + 1);
        EXPECT_EQ(state->earnTotal, 32);
        EXPECT_EQ(state->betTotal, 16);
        EXPECT_NE(state->counters.find("4,4,4"), std::string::npos) << state->counters;
    });
}

TEST(Classic, LoginBonusComesOncePerServiceDay) {
    TestService svc;
    // Bonus coins are credits the device may hold; keep the reported coin within them.
    EXPECT_EQ(svc.post("GetGameMain", classicReport("phone-d", 0)).body()["login_bonus"].asInt(), 200);
    EXPECT_FALSE(svc.post("GetGameMain", classicReport("phone-d", 200)).body().isMember("login_bonus"));
    svc.clock.advance(11 * 3600 + 59 * 60);  // 23:59 the same day (UTC+8)
    EXPECT_FALSE(svc.post("GetGameMain", classicReport("phone-d", 200)).body().isMember("login_bonus"));
    svc.clock.advance(60);  // midnight in the service zone
    const Answer next = svc.post("GetGameMain", classicReport("phone-d", 200));
    EXPECT_EQ(next.json["ClientTime"].asString(), "2030-06-02 00:00:00");
    EXPECT_EQ(next.body()["login_bonus"].asInt(), 200);
    EXPECT_FALSE(svc.post("GetGameMain", classicReport("phone-d", 400)).body().isMember("login_bonus"));
}

TEST(Classic, AccountFlagRule) {
    // Each case: reports in order (coin, earn per symbol, stake per symbol, rounds started), on one
    // service day after the start-up grant of 1000; whether the account ends flagged.
    struct Report {
        int coin, earn, bet, start;
    };
    struct Case {
        const char* what;
        std::vector<Report> reports;
        bool flagged;
    } cases[] = {
        {"coins from the grant and the bonus", {{1000, 0, 0, 0}, {1200, 0, 0, 0}}, false},
        {"coins explained by wins minus stakes",
         {{1000, 0, 0, 0}, {1200, 10, 10, 4}, {1240, 20, 15, 8}},
         false},
        {"coins that no play explains", {{1000, 0, 0, 0}, {5000, 0, 0, 0}}, true},
        {"a device's first date clears its counters once",
         {{1000, 5, 0, 1}, {1200, 5, 0, 2}, {1200, 3, 0, 3}},
         false},
        {"wins counter going backwards on a day the device is known to be on",
         {{1000, 5, 0, 1}, {1200, 0, 0, 2}, {1200, 5, 0, 3}, {1200, 3, 0, 4}},
         true},
        {"coins below zero are reported and explained", {{1000, 0, 0, 0}, {-50, 0, 0, 0}}, false},
        {"rounds started going backwards", {{1000, 0, 0, 5}, {1200, 0, 0, 4}}, true},
    };
    for (const Case& c : cases) {
        TestService svc;
        ASSERT_EQ(svc.post("GetVersionAndNotice", infoOf("phone-f")).body()["coin"].asInt(), 1000);
        bool flagged = false;
        for (const Report& r : c.reports) {
            const Answer a =
                svc.post("GetGameMain", classicReport("phone-f", r.coin, r.earn, r.bet, r.start));
            ASSERT_EQ(a.status, 200) << c.what;
            flagged = a.body()["cheat"].asBool();
        }
        EXPECT_EQ(flagged, c.flagged) << c.what;
    }
}

TEST(Classic, CountersClearedByANewDayAreNotBackwards) {
    TestService svc;
    svc.post("GetVersionAndNotice", infoOf("phone-g"));
    svc.clock.set(kNoon + 11 * 3600);  // 23:00
    EXPECT_FALSE(
        svc.post("GetGameMain", classicReport("phone-g", 1000, 50, 50, 10)).body()["cheat"].asBool());
    svc.clock.advance(3600);  // 00:00 next day: this report still carries yesterday's counters
    EXPECT_FALSE(
        svc.post("GetGameMain", classicReport("phone-g", 1200, 60, 60, 12)).body()["cheat"].asBool());
    // The answer told the device the new date, so it cleared its daily counters.
    svc.clock.advance(180);
    const Answer a = svc.post("GetGameMain", classicReport("phone-g", 1200, 1, 1, 13));
    EXPECT_FALSE(a.body()["cheat"].asBool());
}

// The answer that tells the device the new date may be lost (network, or the player left the table):
// the device then clears its counters one or more answers later, and that is no decrease either.
TEST(Classic, CountersClearedAfterLostAnswersAreNotBackwards) {
    struct Step {
        int advance;  // seconds after the previous report
        int each;     // the device's daily counters
        int start;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"the first answer after midnight lost",
         {{0, 50, 10}, {3600, 60, 12}, {100, 70, 13}, {100, 2, 14}, {180, 3, 15}}},
        {"two answers after midnight lost",
         {{0, 50, 10}, {3600, 60, 12}, {100, 70, 13}, {100, 75, 14}, {100, 2, 15}}},
        {"no answer lost", {{0, 50, 10}, {3600, 60, 12}, {100, 1, 13}, {100, 2, 14}}},
    };
    for (const Case& c : cases) {
        TestService svc;
        svc.post("GetVersionAndNotice", infoOf("phone-l"));
        // A day the device is known to be on: its counters cleared once by the first date.
        svc.clock.set(kNoon);
        svc.post("GetGameMain", classicReport("phone-l", 1000, 5, 5, 1));
        svc.clock.advance(60);
        svc.post("GetGameMain", classicReport("phone-l", 1000, 0, 0, 2));
        svc.clock.set(kNoon + 11 * 3600);  // 23:00
        bool flagged = false;
        for (const Step& st : c.steps) {
            svc.clock.advance(st.advance);
            const Answer a =
                svc.post("GetGameMain", classicReport("phone-l", 1000, st.each, st.each, st.start));
            ASSERT_EQ(a.status, 200) << c.what;
            flagged = flagged || a.body()["cheat"].asBool();
        }
        EXPECT_FALSE(flagged) << c.what;
    }
}

TEST(Classic, CountersGoingDownOnAKnownDayAreStillBackwards) {
    TestService svc;
    svc.post("GetVersionAndNotice", infoOf("phone-m"));
    svc.clock.set(kNoon);
    svc.post("GetGameMain", classicReport("phone-m", 1000, 5, 5, 1));
    svc.post("GetGameMain", classicReport("phone-m", 1000, 0, 0, 2));  // the first date cleared them
    EXPECT_FALSE(svc.post("GetGameMain", classicReport("phone-m", 1000, 20, 20, 3)).body()["cheat"].asBool());
    EXPECT_TRUE(svc.post("GetGameMain", classicReport("phone-m", 1000, 10, 10, 4)).body()["cheat"].asBool());
}

TEST(Classic, NoticeClaimGoodsReportsPrizesOfEndedMatches) {
    TestService svc;
    const Json::Value raw = infoOf("winner");
    EXPECT_EQ(svc.post("NoticeClaimGoods", raw).body()["result"].asInt(), 0);
    ASSERT_EQ(svc.post("GetGameTaskMatch", matchReport("winner", 7, 900, 300)).status, 200);
    ASSERT_EQ(svc.post("GetGameTaskMatch", matchReport("runner", 7, 900, 100)).status, 200);
    ASSERT_EQ(svc.post("GetGameTaskMatch", matchReport("third", 7, 900, 50)).status, 200);
    EXPECT_EQ(svc.post("NoticeClaimGoods", raw).body()["result"].asInt(), 0);
    svc.clock.advance(3600);  // match 7 is over
    EXPECT_EQ(svc.post("NoticeClaimGoods", raw).body()["result"].asInt(), 1);
    EXPECT_EQ(svc.post("NoticeClaimGoods", infoOf("runner")).body()["result"].asInt(), 1);
    EXPECT_EQ(svc.post("NoticeClaimGoods", infoOf("third")).body()["result"].asInt(), 0);
    // Settling happens once.
    int64_t grants = 0;
    svc.inspect([&](service::StoreTx& tx) { grants = tx.waitingGrants(tx.accountByDevice("winner")->id); });
    EXPECT_EQ(grants, 1);
}

namespace {

// A classic report as the game sends it now: its counters dated, the generation its save holds.
Json::Value datedReport(const std::string& device, int coin, int earnEach, int betEach, int start,
                        const std::string& date, int gen, bool lost = false) {
    Json::Value r = classicReport(device, coin, earnEach, betEach, start);
    r["classic"]["client_time"] = date;
    r["classic"]["save_gen"] = gen;
    if (lost) r["classic"]["save_lost"] = 1;
    return r;
}

}  // namespace

// A relaunch reports what it reported before: the day's counters count once, however often they come.
TEST(Classic, TheSameDaysCountersCountOnceHoweverOftenTheyArrive) {
    for (const bool dated : {false, true}) {
        SCOPED_TRACE(dated ? "dated counters" : "undated counters (older devices)");
        TestService svc;
        Json::Value report = classicReport("phone-t", 1000, 0, 0, 3);
        report["classic"]["earn_coin"][0] = 20;
        report["classic"]["win_times"][0] = 1;
        report["classic"]["bet_coin"][0] = 8;
        if (dated) report["classic"]["client_time"] = "2030-06-01";
        for (int i = 0; i < 3; ++i) {
            svc.clock.advance(60);
            ASSERT_EQ(svc.post("GetGameMain", report).status, 200);
            svc.inspect([&](service::StoreTx& tx) {
                const auto state = tx.classicState(tx.accountByDevice("phone-t")->id);
                EXPECT_EQ(state->earnTotal, 20) << "report " << i;
                EXPECT_EQ(state->betTotal, 8) << "report " << i;
            });
        }
        // The next day's counters count afresh.
        svc.clock.advance(24 * 3600);
        report["classic"]["earn_coin"][0] = 5;
        report["classic"]["bet_coin"][0] = 2;
        if (dated) report["classic"]["client_time"] = "2030-06-02";
        ASSERT_EQ(svc.post("GetGameMain", report).status, 200);
        svc.inspect([&](service::StoreTx& tx) {
            const auto state = tx.classicState(tx.accountByDevice("phone-t")->id);
            EXPECT_EQ(state->earnTotal, 25);
            EXPECT_EQ(state->betTotal, 10);
        });
    }
}

// A save lost, deleted or rolled back is declared or shown by its generation, not punished: the service
// gives back the last report it took (coins and counters, set, not added) and flags nothing. Only a
// device that holds the newest generation and still goes backwards is flagged.
TEST(Classic, ALostOrOlderSaveGetsTheLastReportBackAndNoFlag) {
    struct Case {
        const char* what;
        Json::Value report;  // after the two reports below were taken
        bool restored;
        bool flagged;
    };
    const std::string today = "2030-06-01";
    const Case cases[] = {
        {"a declared loss", datedReport("phone-s", 0, 0, 0, 0, "", 0, true), true, false},
        {"both files deleted: a fresh save", datedReport("phone-s", 0, 0, 0, 0, "", 0), true, false},
        {"a data dir restored from before the last report", datedReport("phone-s", 1000, 0, 0, 0, today, 1),
         true, false},
        {"the last answer lost, play gone on", datedReport("phone-s", 1190, 11, 11, 12, today, 1), false,
         false},
        {"counters lowered on the newest generation", datedReport("phone-s", 1196, 1, 1, 12, today, 2), false,
         true},
        {"a generation the service never gave", datedReport("phone-s", 1196, 1, 1, 12, today, 9), false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestService svc;
        ASSERT_EQ(svc.post("GetVersionAndNotice", infoOf("phone-s")).body()["coin"].asInt(), 1000);
        const Answer first = svc.post("GetGameMain", datedReport("phone-s", 1000, 0, 0, 0, "", 0));
        ASSERT_EQ(first.body()["save_gen"].asInt(), 1);
        svc.clock.advance(180);
        // 1000 + the day's bonus of 200, 8 × 10 won and 8 × 6 staked over 12 rounds: 1232 would be
        // explained; the device has 1196.
        const Answer second = svc.post("GetGameMain", datedReport("phone-s", 1196, 10, 6, 12, today, 1));
        ASSERT_EQ(second.body()["save_gen"].asInt(), 2);
        ASSERT_FALSE(second.body()["cheat"].asBool());

        svc.clock.advance(180);
        const Answer a = svc.post("GetGameMain", c.report);
        ASSERT_EQ(a.status, 200);
        EXPECT_EQ(a.body()["cheat"].asBool(), c.flagged);
        EXPECT_EQ(a.body().isMember("restore"), c.restored);
        if (!c.restored) continue;
        const Json::Value& restore = a.body()["restore"];
        EXPECT_EQ(restore["coin"].asInt(), 1196);
        EXPECT_EQ(restore["earn_coin"][3].asInt(), 10);
        EXPECT_EQ(restore["bet_coin"][7].asInt(), 6);
        EXPECT_EQ(restore["start"].asInt(), 12);
        EXPECT_EQ(restore["client_time"].asString(), today);
        EXPECT_EQ(a.body()["save_gen"].asInt(), 2);
        // Asked again (the answer lost), the same state again: nothing paid twice.
        const Answer again = svc.post("GetGameMain", c.report);
        EXPECT_EQ(again.body()["restore"], restore);
        // The device takes it and goes on; nothing the loss reported entered the tallies.
        svc.clock.advance(180);
        const Answer after = svc.post("GetGameMain", datedReport("phone-s", 1196 + 4, 11, 6, 13, today, 2));
        EXPECT_FALSE(after.body()["cheat"].asBool());
        EXPECT_FALSE(after.body().isMember("restore"));
        EXPECT_EQ(after.body()["save_gen"].asInt(), 3);
        svc.inspect([&](service::StoreTx& tx) {
            const auto state = tx.classicState(tx.accountByDevice("phone-s")->id);
            EXPECT_EQ(state->earnTotal, 8 * 11);
            EXPECT_EQ(state->betTotal, 8 * 6);
        });
    }
}

// A loss found on a later day: the last report's coins and the day its counters were of (the answer's
// own date then clears them on the device); the new day's bonus comes apart, in its own member.
TEST(Classic, ARestoreOnALaterDayKeepsItsCountersDayAndTheBonusApart) {
    TestService svc;
    svc.post("GetVersionAndNotice", infoOf("phone-p"));
    svc.post("GetGameMain", datedReport("phone-p", 1000, 0, 0, 0, "", 0));
    svc.post("GetGameMain", datedReport("phone-p", 1100, 10, 6, 12, "2030-06-01", 1));
    svc.clock.advance(24 * 3600);
    const Answer a = svc.post("GetGameMain", datedReport("phone-p", 0, 0, 0, 0, "", 0, true));
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.body()["restore"]["coin"].asInt(), 1100);
    EXPECT_EQ(a.body()["login_bonus"].asInt(), 200);
    EXPECT_EQ(a.body()["restore"]["client_time"].asString(), "2030-06-01");
    EXPECT_FALSE(a.body()["cheat"].asBool());
}

TEST(Classic, AMalformedDateOrGenerationIsRefused) {
    TestService svc;
    for (const Json::Value& value :
         {Json::Value("yesterday"), Json::Value(20300601), Json::Value("2030-13-45")}) {
        Json::Value r = datedReport("phone-x", 0, 0, 0, 0, "", 0);
        r["classic"]["client_time"] = value;
        EXPECT_EQ(svc.post("GetGameMain", r).status, 400) << value;
    }
    for (const Json::Value& value : {Json::Value(-1), Json::Value("1"), Json::Value(2.5)}) {
        Json::Value r = datedReport("phone-x", 0, 0, 0, 0, "", 0);
        r["classic"]["save_gen"] = value;
        EXPECT_EQ(svc.post("GetGameMain", r).status, 400) << value;
    }
    Json::Value r = datedReport("phone-x", 0, 0, 0, 0, "", 0);
    r["classic"]["save_lost"] = 2;
    EXPECT_EQ(svc.post("GetGameMain", r).status, 400);
}

TEST(Classic, EachBodyIsReadOnItsOwnWhateverTheSameThreadReadBefore) {
    TestService svc(testConfigJson(), 1);  // one serving thread reads every body below
    const Json::Value report = classicReport("phone-alone", 0);
    ASSERT_EQ(svc.post("GetGameMain", report).status, 200);
    Json::Value noInfo = report;
    noInfo.removeMember("info");
    Json::Value noEarn = report;
    noEarn["classic"].removeMember("earn_coin");
    Json::Value shortBet = report;
    shortBet["classic"]["bet_coin"].resize(7);
    const std::string text = service::compactJson(report);
    struct Case {
        const char* what;
        std::string body;
        const char* message;
    } cases[] = {
        {"info gone", service::compactJson(noInfo), "missing \"info\""},
        {"earn_coin gone", service::compactJson(noEarn), "missing classic.earn_coin"},
        {"bet_coin one short", service::compactJson(shortBet), "classic.bet_coin is not an array of 8 integers"},
        {"info twice", "{\"info\":{}," + text.substr(1), "malformed JSON"},
    };
    for (const Case& c : cases) {
        const Answer refused = svc.postText("GetGameMain", c.body);
        EXPECT_EQ(refused.status, 400) << c.what;
        EXPECT_EQ(refused.json["Error"]["message"].asString(), c.message) << c.what;
        // The whole report again is taken as ever.
        const Answer again = svc.postText("GetGameMain", text);
        EXPECT_EQ(again.status, 200) << c.what;
        EXPECT_FALSE(again.body()["cheat"].asBool()) << c.what;
    }
}
