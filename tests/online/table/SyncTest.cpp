// Classic and match reports and the claimable-goods check against canned answers: what each answer
// member changes, what a malformed one leaves alone, and when requests are sent.
#include <gtest/gtest.h>
#include <json/reader.h>

#include "app/GameScene.h"
#include "app/Router.h"
#include "app/VisibleRect.h"
#include "core/GameData.h"
#include "engine/scene/Scene.h"
#include "tests/online/table/TableFixture.h"
#include "ui/POPDialog.h"

namespace table_test {
namespace {

// The parser's verdict is dropped, so a body that is not JSON shows up only as failing
// expectations in the caller. In jsoncpp a missing member of a const value reads as null, and null
// as 0 or an empty string.
Json::Value parse(const std::string& text) {
    Json::Value v;
    Json::Reader().parse(text, v);
    return v;
}

// Adds nothing to the base fixture; it gives the plain tests a suite name of their own, apart from
// the parameterised suites below.
class Sync : public TableTest {};

// Opening the table sends the report by itself, so the test makes no update call and expects
// exactly one request.
TEST_F(Sync, FreshClassicTableReportsZerosAndAMissingFirstCoin) {
    ASSERT_NE(open(MODETYPE_CLASSIC), nullptr);
    ASSERT_TRUE(settle());
    ASSERT_EQ(service->count("GetGameMain"), 1);
    const Json::Value sent = parse(service->bodies("GetGameMain")[0]);
    // Root form: the Java side's members stay at the top.
    EXPECT_EQ(sent["info"]["device_id"].asString(), "table-test-device");
    const Json::Value& classic = sent["classic"];
    for (const char* name : {"earn_coin", "bet_coin", "win_times"}) {
        // The size is asserted before the values because the loop over a missing array would run
        // zero times and pass.
        ASSERT_EQ(classic[name].size(), 8u) << name;
        for (const Json::Value& v : classic[name]) EXPECT_EQ(v.asInt(), 0) << name;
    }
    // The count guards the loop below: an event left out of the report would read as null, hence
    // as 0, and its two checks would still pass.
    ASSERT_EQ(classic["evt"].size(), 7u);
    for (const char* e :
         {"xiaosanyuan", "xiaosixi", "dasanyuan", "dasixi", "kaihuoche", "dahuoche", "xiaomao"}) {
        EXPECT_EQ(classic["evt"][e]["nub"].asInt(), 0) << e;
        EXPECT_EQ(classic["evt"][e]["coin"].asInt(), 0) << e;
    }
    EXPECT_EQ(classic["thansize"]["earn_coin"].asInt(), 0);
    EXPECT_EQ(classic["thansize"]["win_times"].asInt(), 0);
    EXPECT_EQ(classic["first_coin"].asInt(), 1);
    EXPECT_EQ(classic["start"].asInt(), 0);
    EXPECT_EQ(classic["coin"].asInt(), 0);
    EXPECT_TRUE(classic["odds_id"].isString());
    EXPECT_TRUE(classic["notice_id"].isString());
    EXPECT_TRUE(classic.isMember("cur_gains"));
    EXPECT_TRUE(classic.isMember("cur_run"));
    // The id belongs to the match report, which the next test reads; a classic report must not
    // carry one.
    EXPECT_FALSE(classic.isMember("id"));
}

// Opening the match sends the first report and the explicit call the second. The second body is
// the one examined, since it is built after the bonus and coins are set.
TEST_F(Sync, MatchReportCarriesTheMatchAndNoCoin) {
    ASSERT_NE(open(MODETYPE_MATCH, 37), nullptr);
    data()->setTotalBonus(640);
    data()->setCoin(90);
    table->netUpdateMatch(0);
    ASSERT_TRUE(settle());
    ASSERT_EQ(service->count("GetGameTaskMatch"), 2);
    const Json::Value match = parse(service->bodies("GetGameTaskMatch")[1])["match"];
    EXPECT_EQ(match["id"].asInt(), 37);
    EXPECT_EQ(match["total_bonus"].asInt(), 640);
    EXPECT_EQ(match["match_coin"].asInt(), 90);
    // Opening the table counted one entry of this match.
    EXPECT_EQ(match["enter"].asInt(), 1);
    // The table's coins travel as match_coin here; a plain coin member is what the classic report
    // uses for its own balance.
    EXPECT_FALSE(match.isMember("coin"));
    EXPECT_EQ(match["win_times"].size(), 8u);
}

// One periodic request: the service method it calls, its period in seconds, and how many calls are
// expected once the table has opened and settled. Only the goods check has 0 for that count.
struct TimerCase {
    const char* name;
    _MODETYPE mode;
    const char* method;
    float interval;
    int atEntry;
};

class SyncTimer : public TableTest, public ::testing::WithParamInterface<TimerCase> {};

// The reports go at once on first entry (the goods check waits for its first minute); returning from
// a pushed screen sends nothing and restarts the timer from zero.
TEST_P(SyncTimer, FirstEntrySendsAtOnceAndAReturnDoesNot) {
    const TimerCase& c = GetParam();
    // A match table needs a match id, and 8 is an arbitrary one; the other modes are opened with
    // 0.
    ASSERT_NE(open(c.mode, c.mode == MODETYPE_MATCH ? 8 : 0), nullptr);
    ASSERT_TRUE(settle());
    EXPECT_EQ(service->count(c.method), c.atEntry);
    // Half a period passes before the table is covered, so a timer that kept its progress would
    // differ from one that restarts. With 180 s, the old timer would fire about 90 s after the
    // return, well inside the 179 s waited next.
    h.advance(c.interval / 2);
    h.director().pushScene(engine::Scene::create());
    h.frames(2);
    h.director().popScene();
    h.frames(2);
    ASSERT_TRUE(settle());
    EXPECT_EQ(service->count(c.method), c.atEntry);
    h.advance(c.interval - 1);
    ASSERT_TRUE(settle());
    EXPECT_EQ(service->count(c.method), c.atEntry);
    // Crosses the restarted period with half a second to spare: 179 + 1.5 = 180.5 s for the
    // classic report, 19 + 1.5 = 20.5 s for the match. Exactly one more request must have gone.
    h.advance(1.5f);
    ASSERT_TRUE(settle());
    EXPECT_EQ(service->count(c.method), c.atEntry + 1);
}

// The case names become test name suffixes, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, SyncTimer,
    ::testing::Values(TimerCase{"ClassicEvery180s", MODETYPE_CLASSIC, "GetGameMain", 180, 1},
                      TimerCase{"MatchEvery20s", MODETYPE_MATCH, "GetGameTaskMatch", 20, 1},
                      TimerCase{"GoodsCheckEvery60s", MODETYPE_POOL, "NoticeClaimGoods", 60, 0}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(Sync, GoodsWaitingMakesTheGoodsButtonBlinkUntilOpened) {
    service->answer("NoticeClaimGoods", R"({"Body":{"result":1}})");
    ASSERT_NE(open(MODETYPE_CLASSIC), nullptr);
    // The goods check does not go out on entry, so the test asks for it directly instead of
    // waiting a minute.
    table->netNotificationGetGoods(0);
    ASSERT_TRUE(settle());
    engine::Node* normal = table->getMenuBet()->getChildByTag(ModeBaseLayer::kTagGoodsNormal);
    engine::Node* lit = table->getMenuBet()->getChildByTag(ModeBaseLayer::kTagGoodsLit);
    std::vector<bool> seen;
    // Each step is one blink period, so the pair flips once per pass, starting with the lit
    // button. Exactly one of the two is visible at every step; both or neither would overlap the
    // images or leave a gap.
    for (int i = 0; i < 4; ++i) {
        h.advance(0.2f);
        EXPECT_NE(normal->isVisible(), lit->isVisible());
        seen.push_back(lit->isVisible());
    }
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false}));
    // A second "waiting" answer keeps the same 0.2 s blink.
    table->netNotificationGetGoods(0);
    ASSERT_TRUE(settle());
    // Opened on the claims, where the waiting goods are.
    int openedOn = -1;
    // The hook stands in for the real goods screen: it records the requested tab and hands back an
    // empty scene, so the test sees where the click leads without building that screen.
    Router::hooks().tabScenes["goods centre"] = [&openedOn](int tab) -> engine::Scene* {
        openedOn = tab;
        return engine::Scene::create();
    };
    table->onItemClicked(nullptr);
    EXPECT_EQ(openedOn, 2);
    h.advance(0.5f);
    EXPECT_TRUE(normal->isVisible());
    EXPECT_FALSE(lit->isVisible());
}

TEST_F(Sync, NoGoodsWaitingLeavesTheButtonAlone) {
    service->answer("NoticeClaimGoods", R"({"Body":{"result":0}})");
    ASSERT_NE(open(MODETYPE_CLASSIC), nullptr);
    table->netNotificationGetGoods(0);
    ASSERT_TRUE(settle());
    h.advance(0.5f);
    EXPECT_TRUE(table->getMenuBet()->getChildByTag(ModeBaseLayer::kTagGoodsNormal)->isVisible());
    EXPECT_FALSE(table->getMenuBet()->getChildByTag(ModeBaseLayer::kTagGoodsLit)->isVisible());
}

// What one answer should leave behind. The coin gain is counted on top of 500, while egg is the
// final figure, 3 when untouched. The cheat value is the flag afterwards, given that the test
// raises it beforehand.
struct ClassicCase {
    const char* name;
    const char* answer;
    int coinGain;
    bool popup;
    bool cheat;
    int egg;
};

class ClassicAnswer : public TableTest, public ::testing::WithParamInterface<ClassicCase> {};

TEST_P(ClassicAnswer, AppliesOnlyWellFormedMembers) {
    const ClassicCase& c = GetParam();
    service->answer("GetGameMain", c.answer);
    // The report leaves as soon as the table opens. Holding its answer gives the test time to set
    // known coins, eggs and flag; otherwise the answer could land first and be overwritten by the
    // setup.
    service->hold("GetGameMain");
    ASSERT_NE(open(MODETYPE_CLASSIC), nullptr);
    data()->setCoin(500);
    data()->setEgg(3);
    // Raised beforehand so that clearing the flag and leaving it alone give different results.
    GameScene::sharedGameScene()->setUserCheat(true);
    service->release("GetGameMain");
    ASSERT_TRUE(settle());
    EXPECT_EQ(data()->getCoin(), 500 + c.coinGain);
    const auto popups = popupTexts(ModeBaseLayer::kTagClosePopup);
    if (c.popup) {
        ASSERT_EQ(popups.size(), 1u);
        // The dialog names the same amount that was added, so coinGain serves both checks: a bonus
        // of 200 gives 700 coins and a text with 200 in it.
        EXPECT_EQ(popups[0], std::string(VisibleRect::getLoginBonusA()) + std::to_string(c.coinGain) +
                                 VisibleRect::getLoginBonusB());
    } else {
        EXPECT_TRUE(popups.empty());
    }
    EXPECT_EQ(GameScene::sharedGameScene()->getUserCheat(), c.cheat);
    EXPECT_EQ(data()->getEgg(), c.egg);
}

// The flag separates two kinds of answer. A readable Body without a boolean true in cheat clears
// it, even when cheat is absent or is text; an answer with no Body, or one cut off mid-object,
// leaves it raised. Coins and eggs change only for numbers, and a bonus only when above zero.
INSTANTIATE_TEST_SUITE_P(
    Table, ClassicAnswer,
    ::testing::Values(
        ClassicCase{"LoginBonusAddsCoinsAndAPopup", R"({"Body":{"login_bonus":200,"cheat":false}})", 200,
                    true, false, 3},
        ClassicCase{"LoginBonusZeroShowsNothing", R"({"Body":{"login_bonus":0}})", 0, false, false, 3},
        ClassicCase{"NegativeLoginBonusShowsNothing", R"({"Body":{"login_bonus":-50}})", 0, false, false, 3},
        ClassicCase{"LoginBonusAsTextIsIgnored", R"({"Body":{"login_bonus":"200"}})", 0, false, false, 3},
        ClassicCase{"CheatAsTextClearsTheFlag", R"({"Body":{"cheat":"true"}})", 0, false, false, 3},
        ClassicCase{"CheatTrueSetsTheFlag", R"({"Body":{"cheat":true,"egg":41}})", 0, false, true, 41},
        ClassicCase{"EggAsTextIsIgnored", R"({"Body":{"egg":"41"}})", 0, false, false, 3},
        ClassicCase{"NoBodyChangesNothing", R"({"ClientTime":"2026-12-23 20:00:00"})", 0, false, true, 3},
        ClassicCase{"UnparsableAnswerChangesNothing", R"({"Body":{"egg":)", 0, false, true, 3}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(Sync, ClassicAnswerArrivingAfterAModeChangeIsDropped) {
    // Each member would leave a visible trace if applied: 700 coins, 99 eggs, a raised flag and a
    // bonus dialog.
    service->answer("GetGameMain", R"({"Body":{"login_bonus":200,"egg":99,"cheat":true}})");
    service->hold("GetGameMain");
    ASSERT_NE(open(MODETYPE_CLASSIC), nullptr);
    data()->setCoin(500);
    // Only the scene's mode changes; the classic table stays open, so the late answer still
    // reaches it and has to be dropped on the mode alone.
    GameScene::sharedGameScene()->setModeType(MODETYPE_MATCH);
    service->release("GetGameMain");
    ASSERT_TRUE(settle());
    EXPECT_EQ(data()->getCoin(), 500);
    EXPECT_NE(data()->getEgg(), 99);
    EXPECT_FALSE(GameScene::sharedGameScene()->getUserCheat());
    EXPECT_TRUE(popupTexts(ModeBaseLayer::kTagClosePopup).empty());
    // The scene object is shared, so its mode is put back to match the open table before the
    // fixture tears down.
    GameScene::sharedGameScene()->setModeType(MODETYPE_CLASSIC);
}

// The service's copy of a lost save is set on the table only with nothing at stake; one that comes
// while stakes are placed waits for the next report. A malformed copy changes no coin.
TEST_F(Sync, ARestoreIsSetOnlyWithNothingAtStake) {
    // Adjacent literals join into one JSON text. Most figures are distinct, so a value stored
    // under the wrong counter or index is noticed.
    const char* restore =
        R"({"Body":{"save_gen":7,"restore":{"coin":1196,"earn_coin":[1,2,3,4,5,6,7,8],"bet_coin":[0,0,0,9,0,0,0,0],)"
        R"("win_times":[1,0,0,0,0,0,0,0],"start":12,"thansize":{"earn_coin":5,"win_times":1},)"
        R"("evt":{"xiaomao":{"nub":2,"coin":30}},"client_time":"2026-12-23"}},"ClientTime":"2026-12-23 20:00:00"})";
    service->answer("GetGameMain", restore);
    ASSERT_NE(open(MODETYPE_CLASSIC), nullptr);
    ASSERT_TRUE(settle());
    // The table opened at rest: set, said, and the generation kept.
    EXPECT_EQ(data()->getCoin(), 1196);
    // The arrays are indexed by fruit from 0: earn_coin at 7 is its last entry, 8, and bet_coin at
    // 3 is its only non-zero one, 9.
    EXPECT_EQ(data()->getCountTask("earn_coin", 7), 8);
    EXPECT_EQ(data()->getCountTask("bet_coin", 3), 9);
    EXPECT_EQ(data()->getCountStart(), 12);
    EXPECT_EQ(data()->getCountThanSizeNub(), 1);
    // The event named xiaomao in the report is kept locally under evt_cat_coin.
    EXPECT_EQ(data()->getCount("evt_cat_coin"), 30);
    EXPECT_EQ(data()->readIntDataByKey("save_gen"), 7);
    EXPECT_EQ(popupTexts(ModeBaseLayer::kTagClosePopup),
              std::vector<std::string>{VisibleRect::getSaveRestored(1196)});

    // Stakes on the table: nothing changes until the next report.
    data()->setCoin(100);
    // Moves the stored generation away from the 7 in the answer. If a deferred restore still saved
    // the generation, it would read 7 below and not 6.
    data()->saveDataByKey("save_gen", 6);
    // Five coins staked out of 100 leave 95, the figure that must survive the deferred restore.
    data()->onBetClicked(FRUIT_APPLE, 5);
    table->netUpdateClassic(0);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(h.hasLog("save restore deferred: a round is on the table"));
    EXPECT_EQ(data()->getCoin(), 95);
    EXPECT_EQ(data()->readIntDataByKey("save_gen"), 6);
    // Takes the stakes off the table. The service repeats the same canned answer, and this time
    // nothing stands in its way.
    data()->revertBetCoinBonus();
    table->netUpdateClassic(0);
    ASSERT_TRUE(settle());
    EXPECT_EQ(data()->getCoin(), 1196);

    // The coin figure is text, so the balance stays at 1196, yet the new generation is still
    // stored: save_gen is taken independently of whether the copy could be used.
    service->answer("GetGameMain", R"({"Body":{"save_gen":8,"restore":{"coin":"999999"}}})");
    table->netUpdateClassic(0);
    ASSERT_TRUE(settle());
    EXPECT_EQ(data()->getCoin(), 1196);
    EXPECT_EQ(data()->readIntDataByKey("save_gen"), 8);
}

TEST_F(Sync, FailedClassicRequestChangesNothing) {
    // Has to come before the table opens, because opening sends the report that is meant to fail.
    service.reset();  // nothing listens any more
    ASSERT_NE(open(MODETYPE_CLASSIC), nullptr);
    data()->setCoin(321);
    ASSERT_TRUE(settle(15));
    EXPECT_TRUE(h.hasLog("response failed"));
    EXPECT_EQ(data()->getCoin(), 321);
    EXPECT_TRUE(popupTexts(ModeBaseLayer::kTagClosePopup).empty());
}

// Here coins and egg are both final figures, not gains; an answer that changes nothing leaves the
// 700 and 10 set by the test.
struct MatchCase {
    const char* name;
    const char* answer;
    int coins;
    int egg;
    bool over;
    bool cheatPopup;
};

class MatchAnswer : public TableTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(MatchAnswer, AppliesCoinsScoreAndStatus) {
    const MatchCase& c = GetParam();
    service->answer("GetGameTaskMatch", c.answer);
    // Held for the same reason as in the classic cases: the figures must be in place before the
    // entry report is answered.
    service->hold("GetGameTaskMatch");
    ASSERT_NE(open(MODETYPE_MATCH, 12), nullptr);
    data()->setCoin(700);
    data()->setEgg(10);
    service->release("GetGameTaskMatch");
    ASSERT_TRUE(settle());
    EXPECT_EQ(data()->getCoin(), c.coins);
    EXPECT_EQ(data()->getEgg(), c.egg);
    const auto over = popupTexts(ModeBaseLayer::kTagClosePopup);
    EXPECT_EQ(over.size(), c.over ? 1u : 0u);
    if (c.over && !over.empty()) {
        EXPECT_EQ(over[0], VisibleRect::getMatchOver());
    }
    // The cheat notice has a tag of its own, so it is counted apart from the match-over dialog.
    EXPECT_EQ(popupTexts(ModeBaseLayer::kTagCheatPopup).size(), c.cheatPopup ? 1u : 0u);
}

// Status 2 ends the match and suppresses the cheat notice; with status 1 the notice shows. When
// is_change is a boolean true, match_gold replaces the coins and score the eggs, each only if
// present: 300 and 5 turn 700 and 10 into 300 and 5, while a lone score of 120 leaves the 700.
INSTANTIATE_TEST_SUITE_P(
    Table, MatchAnswer,
    ::testing::Values(MatchCase{"OverWithCheatShowsOnlyMatchOver", R"({"Body":{"status":2,"cheat":true}})",
                                700, 10, true, false},
                      MatchCase{"CheatWhileRunningShowsTheFlag", R"({"Body":{"status":1,"cheat":true}})", 700,
                                10, false, true},
                      MatchCase{"ChangeWithOnlyScoreSetsTheScore",
                                R"({"Body":{"status":1,"match":{"is_change":true,"score":120}}})", 700, 120,
                                false, false},
                      MatchCase{"ChangeSetsGoldAndScore",
                                R"({"Body":{"match":{"is_change":true,"match_gold":300,"score":5}}})", 300, 5,
                                false, false},
                      MatchCase{"NoChangeKeepsLocalFigures",
                                R"({"Body":{"match":{"is_change":false,"match_gold":300,"score":5}}})", 700,
                                10, false, false},
                      MatchCase{"ChangeAsTextKeepsLocalFigures",
                                R"({"Body":{"match":{"is_change":"true","match_gold":300,"score":5}}})", 700,
                                10, false, false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(Sync, SecondMatchOverStacksAndTheTopOneLeaves) {
    int left = 0;
    // Replaces the move to the main menu with a counter, so leaving can be counted without
    // building the menu.
    Router::hooks().openMainMenu = [&](int) { ++left; };
    service->answer("GetGameTaskMatch", R"({"Body":{"status":2}})");
    ASSERT_NE(open(MODETYPE_MATCH, 12), nullptr);
    ASSERT_TRUE(settle());
    // The entry report has already brought one match-over dialog; this second report brings
    // another on top of it.
    table->netUpdateMatch(0);
    ASSERT_TRUE(settle());
    const auto over = popupTexts(ModeBaseLayer::kTagClosePopup);
    ASSERT_EQ(over.size(), 2u);
    EXPECT_EQ(over[0], over[1]);
    POPDialog* top = nullptr;
    // Later children overwrite earlier ones, so the loop ends with the last dialog in the child
    // list.
    for (engine::Node* child : table->getChildren())
        if (auto* d = dynamic_cast<POPDialog*>(child)) top = d;
    ASSERT_NE(top, nullptr);
    top->onOkClicked(top->getOkItem());
    EXPECT_EQ(left, 1);
    // Confirming also releases the shared game data, so the test reads no figures from it after
    // this point.
    EXPECT_FALSE(GameData::isSharedGameData());
    // The hook captures a local counter by reference and outlives the test body unless it is
    // cleared here.
    Router::hooks().openMainMenu = {};
}

}  // namespace
}  // namespace table_test

namespace table_test {
namespace {

// Every table request carries the device key; the log lines show the body without it.
TEST_F(Sync, LoggedRequestBodiesHideTheDeviceKey) {
    ASSERT_NE(open(MODETYPE_POOL), nullptr);
    ASSERT_TRUE(settle());
    data()->setCoin(10);
    data()->onBetClicked(FRUIT_APPLE, 1);
    // A coin is staked first so that the start has a bet to send.
    table->onStartClicked(nullptr);
    ASSERT_TRUE(settle());
    table->netUpdateMatch(0);
    table->netUpdateClassic(0);
    ASSERT_TRUE(settle());
    // Proves the key really was in the request; without this, its absence from the log would show
    // nothing.
    EXPECT_NE(service->bodies("LotteryPool")[0].find("table-test-key-0123456789"), std::string::npos);
    int posts = 0;
    for (const std::string& line : h.logLines()) {
        EXPECT_EQ(line.find("table-test-key-0123456789"), std::string::npos) << line;
        // Request lines come in two shapes: pool ones begin with "post pool", the others contain "
        // post : ". Calling rfind with position 0 tests the prefix alone.
        if (line.rfind("post pool", 0) == 0 || line.find(" post : ") != std::string::npos) ++posts;
    }
    // Guards against a vacuous pass: if nothing had been logged, the loop above would find no key
    // either.
    EXPECT_GE(posts, 4);
    EXPECT_TRUE(h.hasLog("<hidden>"));
}

struct HostileCase {
    const char* name;
    _MODETYPE mode;
    const char* method;
    const char* answer;
};

class HostileAnswer : public TableTest, public ::testing::WithParamInterface<HostileCase> {};

// Members of the wrong shape are ignored one by one: nothing is applied, nothing breaks, the table
// stays usable.
TEST_P(HostileAnswer, WrongShapesChangeNothing) {
    const HostileCase& c = GetParam();
    service->answer(c.method, c.answer);
    ASSERT_NE(open(c.mode, c.mode == MODETYPE_MATCH ? 6 : 0), nullptr);
    ASSERT_TRUE(settle());
    // The figures are set after the entry answer has been handled, and a further request then
    // draws the same bad answer, so any change shows against known values.
    data()->setCoin(500);
    data()->setEgg(4);
    if (c.mode == MODETYPE_CLASSIC) table->netUpdateClassic(0);
    if (c.mode == MODETYPE_MATCH) table->netUpdateMatch(0);
    // The pool has no report to repeat, so a one-coin round is staked and started to draw the bad
    // answer.
    if (c.mode == MODETYPE_POOL) {
        data()->onBetClicked(FRUIT_LEMON, 1);
        table->onStartClicked(nullptr);
    }
    ASSERT_TRUE(settle());
    // In the pool case the stake left the balance when it was placed, 500 - 1 = 499, and the bad
    // ticket figure of "1000" must not replace it.
    EXPECT_EQ(data()->getCoin(), c.mode == MODETYPE_POOL ? 499 : 500);
    // For the pool this also shows that an unusable answer starts no round.
    EXPECT_EQ(data()->getGameStatus(), GAMESTATUS_IDLE);
    EXPECT_EQ(table->getChildByTag(ModeBaseLayer::kTagCheatPopup), nullptr);
    // The welcome notice still runs.
    EXPECT_NE(table->getChildByTag(ModeBaseLayer::kTagNotice), nullptr);
}

// The bad shapes sit at every level: the whole answer, the Body, an object inside it, and single
// members. The level matters because jsoncpp treats looking up a name in an array, string or
// number as an error, so each container's type has to be checked before its members are read.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileAnswer,
    ::testing::Values(
        HostileCase{
            "ClassicMembersOfWrongTypes", MODETYPE_CLASSIC, "GetGameMain",
            R"({"Body":{"egg":[1],"notice":5,"odds":"x","login_bonus":{"n":1},"cheat":1},"ClientTime":7})"},
        HostileCase{"ClassicBodyIsAnArray", MODETYPE_CLASSIC, "GetGameMain", R"({"Body":[1,2,3]})"},
        HostileCase{"ClassicAnswerIsAString", MODETYPE_CLASSIC, "GetGameMain", R"("Body")"},
        HostileCase{"MatchMembersOfWrongTypes", MODETYPE_MATCH, "GetGameTaskMatch",
                    R"({"Body":{"match":5,"status":"2","notice":[],"cheat":"true"}})"},
        HostileCase{"MatchChangeOfWrongTypes", MODETYPE_MATCH, "GetGameTaskMatch",
                    R"({"Body":{"match":{"is_change":true,"match_gold":"9000","score":[1]}}})"},
        HostileCase{"PoolStartMembersOfWrongTypes", MODETYPE_POOL, "LotteryPool",
                    R"({"Body":{"power":"x","status":[0],"ticket":"1000","egg":{},"ratio":"9"}})"}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace table_test
