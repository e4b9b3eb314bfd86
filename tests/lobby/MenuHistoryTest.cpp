// The round history screen from the side menu of each lobby: the rounds of the mode's save file newest
// first (none, one, fifty; a fifty-first pushed the oldest out), a drag that scrolls without opening a
// round, and a round's page with its lamps, stakes, ratio, win and double-ups as the table showed them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "app/KVFile.h"
#include "core/GameData.h"
#include "core/RoundHistory.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/scene/Sprite.h"
#include "lobby/MenuHistoryScene.h"
#include "lobby/MenuLayerLoader.h"
#include "tests/lobby/ListScreenFixture.h"

namespace {

// Record times in this file count from this midnight, one minute per round, so the minute printed
// on a row tells which round it is: round 49 reads 00:49.
constexpr long long kNewYear = 1767225600;  // 2026-01-01 00:00 UTC
// The point tapped in the side menu to reach the history, used by openHistory() and by the live
// table's test.
constexpr float kHistoryX = 160, kHistoryY = 90;

// Round i of a list: played a minute after round i - 1, i % 10 + 1 units on symbol i % 8 at ratio 10,
// one lamp lit, i coins won.
rules::RoundRecord round(int i, _MODETYPE mode = MODETYPE_CLASSIC) {
    rules::RoundRecord r;
    r.time = kNewYear + 60LL * i;
    r.mode = mode;
    // The expected figures below are worked from this line: round 0 stakes 1 unit, which at ratio
    // 10 is listed as 10 coins, and round 1 stakes 2 units, listed as 20.
    r.stakes[static_cast<std::size_t>(i % 8)] = i % 10 + 1;
    r.ratio = 10;
    r.run = RUNTYPE_NORMAL;
    r.lamps = {i % 24};
    r.win = i;
    // Both balances are plain markers that do not follow from the stake and the win. Round 0 ends
    // on 2000, while 1000 - 10 + 0 would be 990, so a screen that worked the balance out instead
    // of reading the record would fail.
    r.before = 1000 + i;
    r.after = 2000 + i;
    return r;
}

class MenuHistoryTest : public ListScreenTest {
protected:
    void SetUp() override {
        ListScreenTest::SetUp();
        // The screens print local time, so the zone is pinned and tzset() makes the C library take
        // it over. Without this, texts such as "01-01 00:49" would depend on the machine.
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        // Goes before the base fixture's teardown, so that the coins and rounds of one test are
        // gone when the next one starts.
        GameData::purgeGameData();
        ListScreenTest::TearDown();
    }
    // Writes the rounds straight to the save file under the history's own key, so a test needs no
    // played rounds. They are passed oldest first. A failed ASSERT leaves just this function, and
    // the calling test goes on.
    void store(_MODETYPE mode, int matchId, const std::vector<rules::RoundRecord>& rounds) {
        ASSERT_TRUE(KVFile::change(GameData::saveFileName(mode, matchId), [&](KVFile& file) {
            file.setValueForKey(RoundHistory::kKey, RoundHistory::stored(rounds));
        }));
    }
    // A table stand-in under the mode's lobby, then the history from its side menu.
    MenuHistoryLayer* openHistory(_MODETYPE mode, int matchId = 0) {
        h.runScene(engine::Scene::create());
        inMode(mode, matchId);
        game->openMenu();
        settledScene();
        h.tap(kHistoryX, kHistoryY);
        settledScene();
        return findOnStage<MenuHistoryLayer>();
    }
    static std::string text(engine::Node* parent, int tag) {
        auto* label = parent ? dynamic_cast<engine::Label*>(parent->getChildByTag(tag)) : nullptr;
        return label ? label->getString() : "<none>";
    }
    // A digit carries its value as the image it shows, so the check compares sprite frames. A
    // missing display or digit counts as not shown.
    static bool shows(engine::Node* display, int tag, const std::string& frame) {
        auto* digit = display ? dynamic_cast<engine::Sprite*>(display->getChildByTag(tag)) : nullptr;
        return digit &&
               digit->isFrameDisplayed(engine::SpriteFrameCache::getInstance().getSpriteFrameByName(frame));
    }
};

TEST_F(MenuHistoryTest, EachLobbyListsItsTablesRoundsNewestFirst) {
    // With 51 rounds stored the newest is round 50, hence 00:50 in the first row. The oldest one
    // kept is round 1: 2 units at ratio 10 make 20 coins, 1 coin won, 2001 left.
    const struct {
        _MODETYPE mode;
        int matchId;
        int stored;
        std::size_t listed;
        const char* firstRow;  // when, of the newest round
        const char* lastRun;   // figures of the oldest listed
    } cases[] = {
        {MODETYPE_CLASSIC, 0, 0, 0, "", ""},
        {MODETYPE_POOL, 0, 1, 1, "1.  01-01 00:00", "押 10   赢 0   余 2000"},
        {MODETYPE_MATCH, 7, 50, 50, "1.  01-01 00:49", "押 10   赢 0   余 2000"},
        {MODETYPE_CLASSIC, 0, 51, 50, "1.  01-01 00:50", "押 20   赢 1   余 2001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.stored << " rounds");
        std::vector<rules::RoundRecord> rounds;
        // Built in playing order, oldest first; it is the screen that lists them the other way
        // round.
        for (int i = 0; i < c.stored; ++i) rounds.push_back(round(i, c.mode));
        // A fifty-first round reaches the file as the table writes it: through the history's own cap.
        RoundHistory kept;
        for (const rules::RoundRecord& r : rounds) kept.add(r);
        store(c.mode, c.matchId, kept.rounds());

        MenuHistoryLayer* history = openHistory(c.mode, c.matchId);
        ASSERT_NE(history, nullptr);
        ASSERT_EQ(history->rows().size(), c.listed);
        ASSERT_NE(history->getEmptyLabel(), nullptr);
        // The label exists with and without rounds and its visibility alone changes, whereas the
        // table view is not built at all for an empty history.
        EXPECT_EQ(history->getEmptyLabel()->isVisible(), c.listed == 0);
        if (c.listed == 0) {
            EXPECT_EQ(history->getTableView(), nullptr);
        } else {
            engine::TableView* table = history->getTableView();
            ASSERT_NE(table, nullptr);
            EXPECT_EQ(history->numberOfCellsInTableView(table), c.listed);
            engine::TableViewCell* newest = table->cellAtIndex(0);
            ASSERT_NE(newest, nullptr);
            EXPECT_EQ(text(newest, MenuHistoryLayer::kWhenTag), c.firstRow);
            EXPECT_EQ(text(newest, MenuHistoryLayer::kRunTag), "单灯");
            // The oldest listed: round 0, or round 1 once the fifty-first pushed round 0 out.
            EXPECT_EQ(history->rows().back().time, kNewYear + 60LL * (c.stored - static_cast<int>(c.listed)));
            // Asked of the data source directly, because cellAtIndex() gives a cell only while its
            // row is on screen, and the fiftieth row of a list standing at its top is not.
            engine::TableViewCell* oldest =
                history->tableCellAtIndex(table, static_cast<unsigned>(c.listed - 1));
            EXPECT_EQ(text(oldest, MenuHistoryLayer::kFiguresTag), c.lastRun);
        }
        h.back();
        settledScene();
        EXPECT_EQ(h.director().getSceneCount(), 2u) << "back to the lobby";
        h.back();
        settledScene();
    }
}

TEST_F(MenuHistoryTest, ADragScrollsTheListAndATapOpensTheRoundAsTheTableShowedIt) {
    std::vector<rules::RoundRecord> rounds;
    for (int i = 0; i < 50; ++i) rounds.push_back(round(i));
    // The newest round: a train over lamps 22, 23, 0 with two double-ups, 5 units on the bar at x100.
    rules::RoundRecord& train = rounds.back();
    train.run = RUNTYPE_KAIHUOCHE;
    train.lamps = {22, 23, 0};
    // 12 units on the seven and 5 on the bar make 17 units, 1700 coins at ratio 100. 4321 - 1700 =
    // 2621 is the balance set below, as the last double-up lost the win.
    train.stakes = {0, 0, 0, 0, 0, 0, 12, 5};
    train.ratio = 100;
    train.win = 7500;
    // Each guess holds whether it was on big, the number drawn, whether it won and the coins put
    // on it. The first wins and doubles 7500 to 15000, which the second then loses.
    train.guesses = {{true, 14, true, 7500}, {false, 3, false, 15000}};
    train.before = 4321;
    train.after = 2621;
    store(MODETYPE_CLASSIC, 0, rounds);

    MenuHistoryLayer* history = openHistory(MODETYPE_CLASSIC);
    ASSERT_NE(history, nullptr);
    engine::TableView* table = history->getTableView();
    ASSERT_NE(table, nullptr);
    const float before = table->getContentOffset().y;
    // The finger goes down and up over rows, so a release taken for a tap would push a round's
    // page and make the scene count 4.
    h.drag(160, 150, 160, 330, 0.4f);
    h.frames(30);
    EXPECT_NE(table->getContentOffset().y, before) << "the list scrolled";
    EXPECT_EQ(h.director().getSceneCount(), 3u) << "a drag opens no round";
    // The same way back, with twice the frames to come to rest, since the tap below counts on the
    // newest round lying at y 370 again.
    h.drag(160, 330, 160, 150, 0.4f);
    h.frames(60);

    // The top row is the newest round.
    h.tap(160, 370);
    settledScene();
    auto* page = findOnStage<MenuHistoryDetailLayer>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(h.director().getSceneCount(), 4u);
    EXPECT_EQ(page->getTitle()->getString(), "第 1 局   01-01 00:49");
    for (int lamp = 0; lamp < 24; ++lamp) {
        // A lamp's lit picture is tagged lamp + 24, so lamp 0 is node 24 and lamp 23 is node 47.
        // All of them exist and visibility tells which are lit.
        engine::Node* lit = page->getRing()->getChildByTag(lamp + 24);
        ASSERT_NE(lit, nullptr);
        EXPECT_EQ(lit->isVisible(), lamp == 22 || lamp == 23 || lamp == 0) << "lamp " << lamp;
    }
    // Stakes as the table's displays show them: units (tag 2f) and tens (2f + 1).
    EXPECT_TRUE(shows(page->getStakes(), 2 * FRUIT_77, "num_led_s_b_2.png"));
    EXPECT_TRUE(shows(page->getStakes(), 2 * FRUIT_77 + 1, "num_led_s_b_1.png"));
    EXPECT_TRUE(shows(page->getStakes(), 2 * FRUIT_BAR, "num_led_s_b_5.png"));
    EXPECT_TRUE(shows(page->getStakes(), 2 * FRUIT_BAR + 1, "num_led_s_b_0.png"));
    // A symbol without a stake shows a 0, not an empty display.
    EXPECT_TRUE(shows(page->getStakes(), 2 * FRUIT_APPLE, "num_led_s_b_0.png"));
    // 7500 won, 2621 left: digits from the units up.
    const char* win[] = {"0", "0", "5", "7", "0", "0"};
    const char* left[] = {"1", "2", "6", "2", "0", "0"};
    for (int place = 0; place < 6; ++place) {
        // The win display keeps the round's own 7500 although the second double-up lost it. Six
        // places are drawn with their leading zeros, so it reads 007500.
        EXPECT_TRUE(shows(page->getWin(), place, std::string("num_led_s_a_") + win[place] + ".png")) << place;
        EXPECT_TRUE(shows(page->getCoin(), place, std::string("num_led_s_a_") + left[place] + ".png"))
            << place;
    }
    // The ratio pictures are tagged with the ratio itself, and just the one in force is visible.
    EXPECT_TRUE(page->getRatio()->getChildByTag(100)->isVisible());
    EXPECT_FALSE(page->getRatio()->getChildByTag(10)->isVisible());
    EXPECT_FALSE(page->getRatio()->getChildByTag(1)->isVisible());
    EXPECT_EQ(text(page->getInfo(), MenuHistoryDetailLayer::kRunLine), "跑灯：开火车");
    EXPECT_EQ(text(page->getInfo(), MenuHistoryDetailLayer::kStakeLine), "押注 1700 金币（倍率 x100）");
    EXPECT_EQ(text(page->getInfo(), MenuHistoryDetailLayer::kCoinLine), "之前 4321   之后 2621");
    EXPECT_EQ(text(page->getInfo(), MenuHistoryDetailLayer::kFirstGuessLine), "比倍 1：押大 7500，开 14，赢");
    EXPECT_EQ(text(page->getInfo(), MenuHistoryDetailLayer::kFirstGuessLine + 1),
              "比倍 2：押小 15000，开 3，输");

    h.back();
    settledScene();
    // The same object as before: the list stayed on the stack under the page and was not built
    // anew.
    EXPECT_EQ(findOnStage<MenuHistoryLayer>(), history) << "back to the list";
}

TEST_F(MenuHistoryTest, ARoundsPageNamesItsModesCoinsAndDrawsAPoolWinInEggDigits) {
    // Round 3 stakes 4 units at ratio 10, so the amount is 40 in each mode and the word for the
    // coins is what changes.
    const struct {
        _MODETYPE mode;
        const char* winFamily;
        const char* coinFamily;
        const char* stakeLine;
    } cases[] = {
        {MODETYPE_CLASSIC, "s_a", "s_a", "押注 40 金币（倍率 x10）"},
        {MODETYPE_MATCH, "s_a", "s_a", "押注 40 比赛币（倍率 x10）"},
        {MODETYPE_POOL, "s_c", "s_f", "押注 40 彩券（倍率 x10）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        // The page is run without a lobby or a save file: the record and the number for its title
        // are all it is given here.
        h.runScene(MenuHistoryDetailLayer::scene(round(3, c.mode), 2));
        auto* page = findOnStage<MenuHistoryDetailLayer>();
        ASSERT_NE(page, nullptr);
        ASSERT_NE(page->getCoinCaption(), nullptr);
        // Captions are tagged with their mode. The loop walks the enum from classic to pool, so
        // each value in that range needs a caption.
        for (int m = MODETYPE_CLASSIC; m <= MODETYPE_POOL; ++m)
            EXPECT_EQ(page->getCoinCaption()->getChildByTag(m)->isVisible(), m == c.mode) << m;
        EXPECT_TRUE(shows(page->getWin(), 0, std::string("num_led_") + c.winFamily + "_3.png"));
        EXPECT_TRUE(shows(page->getCoin(), 0, std::string("num_led_") + c.coinFamily + "_3.png"));  // 2003
        EXPECT_EQ(text(page->getInfo(), MenuHistoryDetailLayer::kStakeLine), c.stakeLine);
        EXPECT_EQ(page->getTitle()->getString(), "第 2 局   01-01 00:03");
    }
}

TEST_F(MenuHistoryTest, ALiveTableShowsTheRoundItJustEnded) {
    h.runScene(engine::Scene::create());
    inMode(MODETYPE_CLASSIC);
    GameData* data = GameData::sharedGameData();
    data->setCoin(300);
    ASSERT_EQ(data->onBetClicked(FRUIT_BELL, 3), 1);
    {
        const GameData::Batch oneWrite;
        ASSERT_EQ(data->onStartClicked(), 0);
        // The lamp is given, not drawn, which fixes the result: 3 units on the bell at x20 win 60,
        // and 300 - 3 + 60 leaves the 357 expected in the row.
        data->beginRound({RUNTYPE_NORMAL, {9}}, RoundStakes::current());  // the big bell, x20
    }
    data->finishOpenRound();
    game->openMenu();
    settledScene();
    h.tap(kHistoryX, kHistoryY);
    settledScene();
    MenuHistoryLayer* history = findOnStage<MenuHistoryLayer>();
    ASSERT_NE(history, nullptr);
    ASSERT_EQ(history->rows().size(), 1u);
    EXPECT_EQ(history->rows()[0].win, 60);
    EXPECT_EQ(history->rows()[0].lamps, std::vector<int>{9});
    EXPECT_EQ(text(history->getTableView()->cellAtIndex(0), MenuHistoryLayer::kFiguresTag),
              "押 3   赢 60   余 357");
}

}  // namespace
