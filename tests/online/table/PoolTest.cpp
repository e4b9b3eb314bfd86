// Pool mode's round trips against canned answers: the lamps reported for each kind of round, one
// start or guess on the wire at a time, and what each start, guess and init answer changes.
#include <gtest/gtest.h>
#include <json/reader.h>

#include "app/GameScene.h"
#include "app/VisibleRect.h"
#include "core/GameData.h"
#include "tests/online/table/TableFixture.h"
#include "ui/POPDialog.h"

namespace table_test {
namespace {

// Plays pool mode against a service that returns whatever answer a test sets for a request name. A
// test sets the answer, presses start or guess through the table's handler, lets settle() finish
// the round trip, and then compares the game state, the pop-ups and the body that was sent. The
// answer has to be in place before the press, or before release() when the request is held.
// Displayed egg and pool figures are checked apart from the kept ones (the Tmp getters), since the
// answers differ in which of them they change.
Json::Value parse(const std::string& text) {
    Json::Value v;
    Json::Reader().parse(text, v);
    return v;
}

// A missing or null array gives an empty list, so an absent field shows up as a failed comparison
// and not as a crash.
std::vector<int> ints(const Json::Value& array) {
    std::vector<int> out;
    for (const Json::Value& v : array) out.push_back(v.asInt());
    return out;
}

// The meaning of values depends on the type: start lamp and length for the two trains, the lamps
// themselves for the other types.
struct LampCase {
    const char* name;
    _RUNTYPE type;
    std::vector<int> values;
    std::vector<int> expected;
};

class PoolLamps : public ::testing::TestWithParam<LampCase> {};

// The conversion is a static function of the outcome alone, so these cases need neither a table
// nor a service. The ring has 24 lamps, 0 to 23: a train from 22 with length 3 passes 23 and goes
// on at 0.
TEST_P(PoolLamps, OutcomeBecomesTheLampsTheServicePrices) {
    const LampCase& c = GetParam();
    EXPECT_EQ(ints(TableSync::poolResultLamps({c.type, c.values})), c.expected);
}

// Lamp 4 is the small watermelon (kind 9); its big lamp kind 8 is first found at lamp 3. Lamp 0 is a
// big apple (kind 0): no lamp has kind -1, so the cat reports 24.
INSTANTIATE_TEST_SUITE_P(
    Table, PoolLamps,
    ::testing::Values(LampCase{"SmallTrainWrapsRoundTheRing", RUNTYPE_KAIHUOCHE, {22, 3}, {22, 23, 0}},
                      LampCase{"BigTrainFromItsFirstLamp", RUNTYPE_DAHUOCHE, {9, 4}, {9, 10, 11, 12}},
                      LampCase{"TrainWithoutLengthSendsNothing", RUNTYPE_KAIHUOCHE, {5}, {}},
                      LampCase{"PlaneSendsItsLastLamp", RUNTYPE_PLANE, {3, 7, 15}, {15}},
                      LampCase{"PlaneWithoutLampsSendsNothing", RUNTYPE_PLANE, {}, {}},
                      LampCase{"CatOnASmallLampSendsItsBigLamp", RUNTYPE_CAT, {4}, {3}},
                      LampCase{"CatOnKindZeroSends24", RUNTYPE_CAT, {0}, {24}},
                      LampCase{"NormalSendsItsLamps", RUNTYPE_NORMAL, {11}, {11}},
                      LampCase{"ComboSendsEveryLamp", RUNTYPE_XSY, {2, 9, 14}, {2, 9, 14}}),
    [](const auto& param) { return std::string(param.param.name); });

class Pool : public TableTest {
protected:
    // A pool table with tickets and a stake on apple, its init answered.
    void openStaked(int tickets = 100) {
        ASSERT_NE(open(MODETYPE_POOL), nullptr);
        ASSERT_TRUE(settle());
        // Done after the init has settled, because the init answer may write the tickets itself
        // and would replace this figure.
        data()->setCoin(tickets);
        ASSERT_EQ(data()->onBetClicked(FRUIT_APPLE, 2), 1);
    }
};

TEST_F(Pool, StartBodyCarriesStakesRatioLampsAndVersions) {
    openStaked();
    // Holding the request keeps the table waiting while the body is read, so the round compared
    // below is still the one that was sent.
    service->hold("LotteryPool");
    table->onStartClicked(nullptr);
    ASSERT_TRUE(pumpUntil([&] { return service->count("LotteryPool") == 1; }));
    const Json::Value sent = parse(service->bodies("LotteryPool")[0]);
    EXPECT_EQ(sent["info"]["device_id"].asString(), "table-test-device");
    // One entry per fruit in the order of the fruit values, with 0 for fruits without a stake; the
    // 2 on apple comes first.
    EXPECT_EQ(ints(sent["pool"]["bet"]["quantity"]), (std::vector<int>{2, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(sent["pool"]["bet"]["ratio"].asInt(), 1);
    // The outcome is drawn before the request goes out, and the body reports it as lamps. It must
    // match the round the table keeps, or the service would price a different round from the one
    // shown.
    EXPECT_EQ(ints(sent["pool"]["result"]), ints(TableSync::poolResultLamps(table->getPoolRound())));
    EXPECT_TRUE(sent["common"]["odds_id"].isString());
    EXPECT_TRUE(sent["common"]["notice_id"].isString());
    service->release("LotteryPool");
}

TEST_F(Pool, SecondStartWhileTheFirstIsOnTheWireIsIgnored) {
    openStaked();
    service->hold("LotteryPool");
    table->onStartClicked(nullptr);
    // The status changes within the press itself, before a frame has run, which is what lets the
    // second press be turned away at once.
    EXPECT_EQ(table->getNetStatus(), NETSTATUS_SENT);
    const int ticketsAfterFirst = data()->getCoin();
    table->onStartClicked(nullptr);
    h.frames(10);
    ASSERT_TRUE(pumpUntil([&] { return service->count("LotteryPool") >= 1; }));
    // Extra frames after the first request has arrived give a wrongly sent second one time to show
    // up in the count.
    h.frames(10);
    EXPECT_EQ(service->count("LotteryPool"), 1);
    EXPECT_EQ(data()->getCoin(), ticketsAfterFirst);
    // Set before the release, so the held request is answered with a refusal and the table can go
    // back to idle without running lamps.
    service->answer("LotteryPool", R"({"Body":{"status":-1}})");
    service->release("LotteryPool");
    ASSERT_TRUE(settle());
    EXPECT_EQ(table->getNetStatus(), NETSTATUS_IDLE);
    // Counted again after idle, to show that the ignored press was not stored and sent later.
    EXPECT_EQ(service->count("LotteryPool"), 1);
}

TEST_F(Pool, GuessWithoutPendingWinSendsNothing) {
    openStaked();
    ASSERT_EQ(data()->getGameStatus(), GAMESTATUS_IDLE);
    h.clearLog();
    engine::Node* big = engine::Node::create();
    // The handler reads the guessed size from the tag of its sender, so a bare node with the right
    // tag can stand in for the button.
    big->setTag(BETSIZE_BIG);
    table->onThanClicked(big);
    EXPECT_TRUE(h.hasLog("wrong game status"));
    h.frames(10);
    ASSERT_TRUE(settle());
    EXPECT_EQ(service->count("LotteryPoolGuess"), 0);
    EXPECT_EQ(table->getNetStatus(), NETSTATUS_IDLE);
}

// egg and pool are the figures on display after the answer; -1 stands for the values the test puts
// there beforehand, 1 and 2.
struct StartCase {
    const char* name;
    const char* answer;
    bool runs;
    const char* popupText;  // null: no pop-up under tag 10000
    int egg;                // expected egg display, -1: unchanged
    int pool;               // expected pool display, -1: unchanged
};

class PoolStartAnswer : public Pool, public ::testing::WithParamInterface<StartCase> {};

TEST_P(PoolStartAnswer, RunsOnlyWhenTheServiceAcceptsTheRound) {
    const StartCase& c = GetParam();
    openStaked();
    // A start shows the egg figure kept from the last answer.
    data()->setTmpEgg(1);
    data()->setPool(2);
    service->answer("LotteryPool", c.answer);
    const int startsBefore = effectCount("start.ogg");
    table->onStartClicked(nullptr);
    ASSERT_TRUE(settle());
    EXPECT_EQ(table->getNetStatus(), NETSTATUS_IDLE);
    // The press plays the start sound once; an accepted round plays it again as the lamps set off.
    EXPECT_EQ(effectCount("start.ogg") - startsBefore, c.runs ? 2 : 1);
    // For an accepted round the status is left unchecked, since the lamps may still be running or
    // may already have stopped.
    if (!c.runs) {
        EXPECT_EQ(data()->getGameStatus(), GAMESTATUS_IDLE);
    }
    const auto popups = popupTexts(ModeBaseLayer::kTagClosePopup);
    if (c.popupText) {
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_EQ(popups[0], c.popupText);
    } else {
        EXPECT_TRUE(popups.empty());
    }
    // The 1 was stored as the kept egg figure and reaches the display through the start. An
    // accepted answer with egg 5 still shows 1 here, because the new figure waits, while the
    // refusal with status -2 shows its 50 and 60 at once.
    EXPECT_EQ(data()->getEgg(), c.egg < 0 ? 1 : c.egg);
    EXPECT_EQ(data()->getPool(), c.pool < 0 ? 2 : c.pool);
}

// A round runs on a numeric status of 0; the text "0", a missing status or an unknown number all
// end in idle without a pop-up. Even with status 0, power can refuse, but only when its status is
// false and a msg is present. An empty msg still refuses and brings the default text, whereas no
// msg at all lets the round run.
INSTANTIATE_TEST_SUITE_P(
    Table, PoolStartAnswer,
    ::testing::Values(
        StartCase{"AcceptedRoundRuns", R"({"Body":{"status":0,"ticket":98,"egg":5,"pool":9,"ratio":1}})",
                  true, nullptr, -1, -1},
        StartCase{"NotEnoughPoolShowsItsPopupAndFigures", R"({"Body":{"status":-2,"egg":50,"pool":60}})",
                  false, "彩池不足请重新押注！", 50, 60},
        StartCase{"NotEnoughTicketsShowsItsPopup", R"({"Body":{"status":-1}})", false, "彩券不足请重新押注！",
                  -1, -1},
        StartCase{"MissingStatusReturnsToIdle", R"({"Body":{"ticket":98}})", false, nullptr, -1, -1},
        StartCase{"UnknownStatusReturnsToIdle", R"({"Body":{"status":7}})", false, nullptr, -1, -1},
        StartCase{"StatusAsTextReturnsToIdle", R"({"Body":{"status":"0"}})", false, nullptr, -1, -1},
        StartCase{"NoBodyReturnsToIdleAndSaysTheRoundDidNotStart", R"({"Error":{"status":400}})", false,
                  "连不上服务器，本局没有开始，请稍后再试。", -1, -1},
        StartCase{"PowerTrueWithMessagePlays", R"({"Body":{"status":0,"power":{"status":true,"msg":"x"}}})",
                  true, nullptr, -1, -1},
        StartCase{"PowerFalseWithoutMessagePlays", R"({"Body":{"status":0,"power":{"status":false}}})", true,
                  nullptr, -1, -1},
        StartCase{"PowerFalseWithMessageRefuses",
                  R"({"Body":{"status":0,"power":{"status":false,"msg":"维护中"}}})", false, "维护中", -1,
                  -1},
        StartCase{"PowerFalseWithEmptyMessageShowsTheDefault",
                  R"({"Body":{"status":0,"power":{"status":false,"msg":""}}})", false,
                  "彩池模式暂未开放，请稍后再来！", -1, -1}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(Pool, AcceptedStartAppliesTicketsAndKeepsEggAndPoolForLater) {
    openStaked();
    service->answer("LotteryPool", R"({"Body":{"status":0,"ticket":98,"egg":5,"pool":9,"ratio":3}})");
    table->onStartClicked(nullptr);
    ASSERT_TRUE(settle());
    // The tickets are taken over at once, but egg and pool go to the kept figures, so the display
    // does not give the result away while the lamps run.
    EXPECT_EQ(data()->getCoin(), 98);
    EXPECT_EQ(data()->getTmpEgg(), 5);
    EXPECT_EQ(data()->getTmpPool(), 9);
    EXPECT_EQ(data()->getPoolRatio(), 3);
}

TEST_F(Pool, AStartThatCannotReachTheServiceReturnsToIdleAndSaysSo) {
    openStaked();
    // The service goes away only after openStaked(), because the init needs its answer first; the
    // start then has nobody to reach.
    service.reset();
    table->onStartClicked(nullptr);
    ASSERT_TRUE(settle(15));
    EXPECT_EQ(data()->getGameStatus(), GAMESTATUS_IDLE);
    EXPECT_EQ(table->getNetStatus(), NETSTATUS_IDLE);
    EXPECT_EQ(popupTexts(ModeBaseLayer::kTagClosePopup),
              std::vector<std::string>{"连不上服务器，本局没有开始，请稍后再试。"});
    // A second try while the pop-up is up adds no second one.
    table->poolStartNotAnswered();
    EXPECT_EQ(popupTexts(ModeBaseLayer::kTagClosePopup).size(), 1u);
}

TEST_F(Pool, NotEnoughDialogOkClearsTheStakes) {
    openStaked();
    service->answer("LotteryPool", R"({"Body":{"status":-1}})");
    table->onStartClicked(nullptr);
    ASSERT_TRUE(settle());
    POPDialog* dialog = dynamic_cast<POPDialog*>(table->getChildByTag(ModeBaseLayer::kTagClosePopup));
    ASSERT_NE(dialog, nullptr);
    // The refusal itself leaves the stakes on the table; they go when the player confirms the
    // dialog.
    EXPECT_GT(data()->getAllBet(), 0);
    dialog->onOkClicked(dialog->getOkItem());
    EXPECT_EQ(data()->getAllBet(), 0);
}

TEST_F(Pool, AnAcceptedRoundAndTheServicesGuessReachTheHistory) {
    openStaked();
    service->answer("LotteryPool", R"({"Body":{"status":0,"ticket":98,"egg":5,"pool":9,"ratio":1}})");
    table->onStartClicked(nullptr);
    ASSERT_TRUE(settle());
    // settle() covers the network part only. The round is looked up in the history once the lamps
    // have stopped.
    ASSERT_TRUE(pumpUntil([&] { return data()->getGameStatus() != GAMESTATUS_PLAYING; }, 40));
    const std::vector<rules::RoundRecord>& rounds = data()->getHistory().rounds();
    ASSERT_EQ(rounds.size(), 1u);
    EXPECT_EQ(rounds[0].mode, MODETYPE_POOL);
    EXPECT_EQ(rounds[0].run, table->getPoolRound().first);
    EXPECT_EQ(rounds[0].stakes[FRUIT_APPLE], 2);
    // The outcome is drawn and differs between runs, so the win is compared with the state instead
    // of a fixed number.
    EXPECT_EQ(rounds[0].win, data()->getBonus());
    EXPECT_EQ(rounds[0].after, 98) << "the tickets the service left; a pool win is eggs";
    // 100 tickets is the amount before the stake of 2 was taken, not the 98 left when start was
    // pressed.
    EXPECT_EQ(rounds[0].before, 100);

    // Whatever the lamps paid, a win of 40 on the table and the service's answer to a guess on small.
    data()->setBonus(40);
    data()->setGameStatus(GAMESTATUS_WIN);
    service->answer("LotteryPoolGuess", R"({"Body":{"egg":77,"pool":88,"guess":{"status":false,"nub":15}}})");
    engine::Node* small = engine::Node::create();
    small->setTag(BETSIZE_SMALL);
    table->onThanClicked(small);
    ASSERT_TRUE(settle());
    // The guess is attached to the round already recorded and does not open a new one.
    ASSERT_EQ(data()->getHistory().rounds()[0].guesses.size(), 1u);
    const rules::DoubleUpGuess& guess = data()->getHistory().rounds()[0].guesses[0];
    EXPECT_FALSE(guess.big);
    EXPECT_EQ(guess.result, 15);
    EXPECT_FALSE(guess.won);
    // The stake of a guess is the win on the table when it was made, here the 40 set above.
    EXPECT_EQ(guess.stake, 40);
}

// bonus, status and than are the values expected after the answer, starting from a win of 40 and a
// than of 0.
struct GuessCase {
    const char* name;
    const char* answer;
    int bonus;
    _GAMESTATUS status;
    int than;
};

class PoolGuessAnswer : public Pool, public ::testing::WithParamInterface<GuessCase> {};

TEST_P(PoolGuessAnswer, TheServiceDecidesTheGuess) {
    const GuessCase& c = GetParam();
    openStaked();
    data()->setBonus(40);
    // Reset, so that the case whose answer has no guess can show that the number was left alone.
    data()->setThan(0);
    data()->setGameStatus(GAMESTATUS_WIN);
    service->answer("LotteryPoolGuess", c.answer);
    engine::Node* small = engine::Node::create();
    small->setTag(BETSIZE_SMALL);
    table->onThanClicked(small);
    EXPECT_EQ(table->getNetStatus(), NETSTATUS_SENT);
    // A second press while the first guess is out sends nothing.
    table->onThanClicked(small);
    ASSERT_TRUE(settle());
    ASSERT_EQ(service->count("LotteryPoolGuess"), 1);
    const Json::Value sent = parse(service->bodies("LotteryPoolGuess")[0]);
    // Small goes out as size 0, and capital is the whole pending win; there is no partial stake.
    EXPECT_EQ(sent["guess"]["size"].asInt(), 0);
    EXPECT_EQ(sent["guess"]["capital"].asInt(), 40);
    // Won turns 40 into 80 and keeps the win pending for another guess; lost turns it into 0 and
    // returns to idle. Without a guess in the answer nothing is decided, and the 40 stay open.
    EXPECT_EQ(data()->getBonus(), c.bonus);
    EXPECT_EQ(data()->getGameStatus(), c.status);
    EXPECT_EQ(data()->getThan(), c.than);
    // These two are taken from all three answers, whatever became of the guess. The pool goes
    // straight to the display, while the egg figure is checked in the kept value.
    EXPECT_EQ(data()->getTmpEgg(), 77);
    EXPECT_EQ(data()->getPool(), 88);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PoolGuessAnswer,
    ::testing::Values(GuessCase{"WonDoublesTheWin",
                                R"({"Body":{"egg":77,"pool":88,"guess":{"status":true,"nub":4}}})", 80,
                                GAMESTATUS_WIN, 4},
                      GuessCase{"LostClearsTheWin",
                                R"({"Body":{"egg":77,"pool":88,"guess":{"status":false,"nub":15}}})", 0,
                                GAMESTATUS_IDLE, 15},
                      GuessCase{"NoGuessKeepsTheWinPending", R"({"Body":{"egg":77,"pool":88,"ratio":2}})", 40,
                                GAMESTATUS_WIN, 0}),
    [](const auto& param) { return std::string(param.param.name); });

// applied tells whether the figures of the answer reach the game state. Each answer carries the
// same 100, 20 and 3000, so only power and cheat make the difference.
struct InitCase {
    const char* name;
    const char* answer;
    bool applied;
    int closeTag;  // tag of the pop-up expected, 0 for none
};

class PoolInitAnswer : public TableTest, public ::testing::WithParamInterface<InitCase> {};

TEST_P(PoolInitAnswer, FiguresApplyOnlyWhenPlayIsAllowed) {
    const InitCase& c = GetParam();
    service->answer("LotteryPoolInit", c.answer);
    ASSERT_NE(open(MODETYPE_POOL), nullptr);
    ASSERT_TRUE(settle());
    EXPECT_EQ(data()->getCoin(), c.applied ? 100 : 0);
    // Unlike an accepted start, the init sets the displayed and the kept figures together, as
    // there is no run to wait for. When play is refused, they all stay at 0.
    EXPECT_EQ(data()->getEgg(), c.applied ? 20 : 0);
    EXPECT_EQ(data()->getTmpEgg(), c.applied ? 20 : 0);
    EXPECT_EQ(data()->getPool(), c.applied ? 3000 : 0);
    EXPECT_EQ(data()->getTmpPool(), c.applied ? 3000 : 0);
    // Both tags are checked in each case, so a pop-up of the wrong kind fails as well as a missing
    // one.
    for (int tag : {ModeBaseLayer::kTagClosePopup, ModeBaseLayer::kTagCheatPopup})
        EXPECT_EQ(popupTexts(tag).size(), tag == c.closeTag ? 1u : 0u) << tag;
    // The init body carries the versions the phone has.
    const Json::Value sent = parse(service->bodies("LotteryPoolInit")[0]);
    EXPECT_TRUE(sent["common"]["odds_id"].isString());
    EXPECT_EQ(sent["info"]["device_id"].asString(), "table-test-device");
}

// An answer without power counts as open, as the last case shows. Its cheat is the text "yes", and
// only a true boolean marks the account, so the figures apply there.
INSTANTIATE_TEST_SUITE_P(
    Table, PoolInitAnswer,
    ::testing::Values(
        InitCase{"OpenPoolAppliesFigures",
                 R"({"Body":{"ticket":100,"egg":20,"pool":3000,"power":{"status":true}}})", true, 0},
        InitCase{"ClosedPoolShowsTheMessage",
                 R"({"Body":{"ticket":100,"egg":20,"pool":3000,"power":{"status":false,"msg":"维护中"}}})",
                 false, ModeBaseLayer::kTagClosePopup},
        InitCase{"FlaggedAccountShowsTheFlag", R"({"Body":{"ticket":100,"egg":20,"pool":3000,"cheat":true}})",
                 false, ModeBaseLayer::kTagCheatPopup},
        InitCase{"CheatAsTextIsNoFlag", R"({"Body":{"ticket":100,"egg":20,"pool":3000,"cheat":"yes"}})", true,
                 0}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace table_test
