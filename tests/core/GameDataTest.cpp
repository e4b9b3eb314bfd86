/*
 * Drives the shared game state through stakes, rounds, double-ups, grants and restarts, and checks
 * the live values together with the save file they leave. A test usually takes its state from
 * fresh, which sets the coins and then clears the recorded log and sounds, so that later checks
 * see only what the test causes. Purging the state makes the next sharedGameData call start from
 * the file, so a test purges before it removes or rewrites a save. The crash tests go further and
 * put back the file as it was before the purge, so nothing written on release can help the
 * restart.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "app/GameScene.h"
#include "app/KVFile.h"
#include "app/Router.h"
#include "app/SaveFile.h"
#include "app/SaveSettings.h"
#include "app/VisibleRect.h"
#include "bridge/SystemData.h"
#include "core/GameData.h"
#include "engine/base/Ref.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/resource/Texture2D.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Sprite.h"
#include "tests/app/StateTestSupport.h"

namespace {

// A game state on a fresh writable dir for account "7", classic mode unless a test opens another.
class GameDataTest : public state_test::StateTest {
protected:
    // The account has to be set before the first state is made, because the file name is built
    // from it: "7" gives "a7classic". Effects are switched on since many tests compare the sounds
    // played.
    void SetUp() override {
        StateTest::SetUp();
        SystemData::sharedSystemData()->setSysAccount("7");
        engine::UserDefaults::getInstance().setBoolForKey("switch_effect", false);
        VisibleRect::sharedVisibleRect()->setIsOpenMusicEffict(true);
    }
    // The state goes first, while its scene is still held. Resetting the router drops hooks that
    // refer to a test's local variables.
    void TearDown() override {
        GameData::purgeGameData();
        Router::reset();
        scene_.reset();
        engine::AutoreleasePool::current().drain();
    }
    // A GameScene of the mode with no play table registered: only the mode and match matter here.
    void enterMode(_MODETYPE mode, int matchID = 0) {
        // scene_ holds its own reference, so draining the pool does not free the new scene. A live
        // game state keeps the file it was opened with, so purge it before expecting the file of
        // the new mode.
        scene_ = GameScene::create(mode, matchID, false, "");
        engine::AutoreleasePool::current().drain();
    }
    // This does not purge: a state that is already live keeps its stakes, bonus and status. Loops
    // that need a clean state purge it themselves first.
    GameData* fresh(int coin) {
        GameData* data = GameData::sharedGameData();
        data->setCoin(coin);
        audio()->clear();
        log.clear();
        return data;
    }
    std::string file(const std::string& name) const { return dir.path() + name; }
    // Reads the disk and not the live state, so a check on the result also shows that the write
    // has already happened.
    Json::Value stored(const std::string& name) {
        std::ifstream in(file(name), std::ios::binary);
        Json::Value store;
        SaveFile::decode(std::string(std::istreambuf_iterator<char>(in), {}), store);
        return store;
    }
    engine::RefPtr<GameScene> scene_;
};

TEST_F(GameDataTest, RandomNeverLeavesItsRange) {
    // Draws within 64 of 2^31 round up to b + 1 in single precision; they must stay at b.
    const long top = 2147483647L;
    // The draw 1073741824 is half of 2^31, so in 1..100 it gives 1 + 50 = 51. A range of one
    // value, 0..0, must give that value even for the top draw.
    const struct {
        long draw;
        int a, b, expected;
    } cases[] = {
        {0, 1, 100, 1},       {top, 1, 100, 100},        {top - 63, 0, 23, 23},
        {top, 0, 0, 0},       {1073741824L, 1, 100, 51}, {top, 11, 20, 20},
        {top - 200, 0, 1, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(randomInRange(c.draw, c.a, c.b), c.expected) << c.draw;
    // A fixed seed makes the 20000 draws the same on each run.
    srand48(5);
    for (int i = 0; i < 20000; ++i) {
        const int r = GameData::getRandom(0, 23);
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 23);
    }
}

TEST_F(GameDataTest, ClassicFileIsNamedByAccountAndStoresTheCoinMasked) {
    GameData* data = fresh(250);
    EXPECT_EQ(data->getFileName(), "a7classic");
    // The coin is compared through enc, as the file never shows the plain 250 under this key. The
    // two ids are expected to be "init" in a file that no service answer has touched.
    EXPECT_EQ(stored("a7classic")["coin"].asInt(), GameData::enc(250));
    EXPECT_EQ(stored("a7classic")["odds_id"].asString(), "init");
    EXPECT_EQ(stored("a7classic")["notice_id"].asString(), "init");
}

TEST_F(GameDataTest, MatchFileCarriesTheMatchIdAndCountsEntries) {
    enterMode(MODETYPE_MATCH, 37);
    GameData* data = GameData::sharedGameData();
    EXPECT_EQ(data->getFileName(), "a7match37");
    EXPECT_EQ(data->getCount("enter"), 1);
    // The entry counter lives in the match file: the state opened after this purge reads the 1 and
    // makes it 2.
    GameData::purgeGameData();
    EXPECT_TRUE(log.has("release game data"));
    EXPECT_EQ(GameData::sharedGameData()->getCount("enter"), 2);
    enterMode(MODETYPE_POOL);
    GameData::purgeGameData();
    EXPECT_EQ(GameData::sharedGameData()->getFileName(), "a7pool");
}

TEST_F(GameDataTest, StakeIsRefusedAtOneHundredUnitsOnASymbol) {
    GameData* data = fresh(100000);
    // One press of 10 above, eight here and nine of 1 give 10 + 80 + 9 = 99 units. The next unit
    // would reach 100 and is refused, with neither stake nor coins changed.
    EXPECT_EQ(data->onBetClicked(FRUIT_BELL, 10), 1);
    for (int i = 0; i < 8; ++i) ASSERT_EQ(data->onBetClicked(FRUIT_BELL, 10), 1);
    for (int i = 0; i < 9; ++i) ASSERT_EQ(data->onBetClicked(FRUIT_BELL, 1), 1);
    EXPECT_EQ(data->getBetByFruit(FRUIT_BELL), 99);
    // Drops the sounds of the accepted presses, so the list compared below holds just the one of
    // the refused press.
    audio()->clear();
    EXPECT_EQ(data->onBetClicked(FRUIT_BELL, 1), 0);
    EXPECT_EQ(data->getBetByFruit(FRUIT_BELL), 99);
    EXPECT_TRUE(log.has("bet full"));
    EXPECT_EQ(effects(), std::vector<std::string>{"audio/button.ogg"});
    EXPECT_EQ(data->getCoin(), 100000 - 99);
}

TEST_F(GameDataTest, StakeNeedsTheCoinsOfUnitsTimesRatio) {
    struct Case {
        int coin;
        int result;
        int coinAfter;
        bool shop;
    };
    // At ratio 10 one unit costs 10 coins: 10 coins just cover it and leave 0, while 9 do not and
    // stay as they are.
    for (const Case c : {Case{5, 0, 5, true}, Case{10, 1, 0, false}, Case{9, 0, 9, true}}) {
        GameData::purgeGameData();
        GameData* data = fresh(c.coin);
        int shopOpened = 0;
        // The hook counts the calls and gives no scene. It holds a reference to this pass's
        // counter, so each pass installs its own.
        Router::hooks().scenes["coin shop"] = [&] {
            ++shopOpened;
            return static_cast<engine::Scene*>(nullptr);
        };
        data->setBetRatio(10);
        EXPECT_EQ(data->onBetClicked(FRUIT_APPLE, 1), c.result) << c.coin;
        EXPECT_EQ(data->getCoin(), c.coinAfter);
        EXPECT_EQ(shopOpened, c.shop ? 1 : 0);
        EXPECT_EQ(log.has("not enough coin"), c.shop);
        EXPECT_EQ(effects(), std::vector<std::string>{c.shop ? "audio/button.ogg" : "audio/press_apple.ogg"});
        // The file must agree with the live coins after a refusal as well as after a stake.
        EXPECT_EQ(stored("a7classic")["coin"].asInt(), GameData::enc(c.coinAfter));
    }
}

TEST_F(GameDataTest, NoStakeWhilePlaying) {
    GameData* data = fresh(100);
    data->setGameStatus(GAMESTATUS_PLAYING);
    EXPECT_EQ(data->onBetClicked(FRUIT_BAR, 1), 0);
    EXPECT_TRUE(log.has("playing"));
    EXPECT_EQ(data->getCoin(), 100);
    // The refusals of a start differ by code: -1 while a round is playing, -2 with no stake to
    // play, -3 with too few coins.
    EXPECT_EQ(data->onStartClicked(), -1);
}

TEST_F(GameDataTest, StakeAfterARoundClearsTheTableAndCollectsTheBonus) {
    GameData* data = fresh(100);
    data->onBetClicked(FRUIT_APPLE, 3);
    data->onBetClicked(FRUIT_BAR, 2);
    ASSERT_EQ(data->onStartClicked(), 0);
    EXPECT_TRUE(data->getQuickStart());
    // Sets by hand what a won round would leave, so the test does not depend on where a round
    // lands.
    data->setBonus(40);
    data->setCurBonus(40);
    data->setGameStatus(GAMESTATUS_WIN);
    EXPECT_EQ(data->onBetClicked(FRUIT_LEMON, 1), 1);
    EXPECT_FALSE(data->getQuickStart());
    EXPECT_EQ(data->getBetByFruit(FRUIT_APPLE), 0);
    EXPECT_EQ(data->getBetByFruit(FRUIT_BAR), 0);
    EXPECT_EQ(data->getBetByFruit(FRUIT_LEMON), 1);
    EXPECT_EQ(data->getBonus(), 0);
    EXPECT_EQ(data->getCurBonus(), 0);
    // The five units were paid before the start, the 40 is collected by the new stake, and that
    // stake costs 1: 95 + 40 - 1 = 134.
    EXPECT_EQ(data->getCoin(), 100 - 5 + 40 - 1);
}

TEST_F(GameDataTest, StartReStakesTheLastRoundAndRefusesWithTooFewCoins) {
    GameData* data = fresh(30);
    data->setBetRatio(10);
    // With no stake placed and no earlier round to repeat, there is nothing to play.
    EXPECT_EQ(data->onStartClicked(), -2);
    EXPECT_TRUE(log.has("none bet"));
    data->onBetClicked(FRUIT_ORANGE, 1);
    ASSERT_EQ(data->onStartClicked(), 0);
    EXPECT_EQ(data->getGameStatus(), GAMESTATUS_PLAYING);
    EXPECT_EQ(data->getCoin(), 20);  // paid when placed, not again
    data->setGameStatus(GAMESTATUS_IDLE);
    ASSERT_EQ(data->onStartClicked(), 0);  // same stakes again
    EXPECT_EQ(data->getCoin(), 10);
    data->setGameStatus(GAMESTATUS_IDLE);
    ASSERT_EQ(data->onStartClicked(), 0);
    EXPECT_EQ(data->getCoin(), 0);
    // The coins are at 0 and the same stake costs 10. The start first collects the bonus of 5,
    // then finds that 5 is too few.
    data->setGameStatus(GAMESTATUS_WIN);
    data->setBonus(5);
    data->setCurBonus(5);
    EXPECT_EQ(data->onStartClicked(), -3);
    EXPECT_TRUE(log.has("not enough coin"));
    // The bonus was collected; nothing was charged; the caller clears the table.
    EXPECT_EQ(data->getCoin(), 5);
    EXPECT_EQ(data->getBonus(), 0);
    // Those stakes were already played, so clearing them must not refund them: the coins stay at
    // 5.
    data->revertBetCoinBonus();
    EXPECT_EQ(data->getAllBet(), 0);
    EXPECT_EQ(data->getCoin(), 5);
    // Only the three accepted starts count, and each added 1 x 10 to the coins staked on the
    // orange.
    EXPECT_EQ(data->getCountStart(), 3);
    EXPECT_EQ(data->getCountTask("bet_coin", FRUIT_ORANGE), 30);
}

TEST_F(GameDataTest, RevertRefundsUnplayedStakes) {
    GameData* data = fresh(100);
    data->setBetRatio(10);
    data->onBetClicked(FRUIT_STAR, 2);
    data->onBetClicked(FRUIT_77, 3);
    EXPECT_EQ(data->getCoin(), 50);
    // No round was started, so the whole price comes back: (2 + 3) x 10 = 50.
    data->revertBetCoinBonus();
    EXPECT_EQ(data->getCoin(), 100);
    EXPECT_EQ(data->getAllBet(), 0);
}

TEST_F(GameDataTest, ThanCoinGrowsByWhatTheDoubleUpAdded) {
    GameData* data = fresh(1000);
    data->onBetClicked(FRUIT_APPLE, 1);
    const struct {
        // The start adds bonus minus curBonus to a running total: 0, then 40 - 10 = 30, then 20 -
        // 20 = 0 more, then 80 - 10 = 70 more, which makes 100.
        int bonus, curBonus, thanCoin;
    } rounds[] = {{0, 0, 0}, {40, 10, 30}, {20, 20, 30}, {80, 10, 100}};
    for (const auto& r : rounds) {
        // The idle status lets the next start through, and the single apple unit is staked again
        // each time.
        data->setGameStatus(GAMESTATUS_IDLE);
        data->setBonus(r.bonus);
        data->setCurBonus(r.curBonus);
        ASSERT_EQ(data->onStartClicked(), 0);
        EXPECT_EQ(data->getCountThanSizeCoin(), r.thanCoin);
        EXPECT_EQ(stored("a7classic")["than_coin"].asInt(), r.thanCoin);
    }
}

TEST_F(GameDataTest, DoubleUpWinsExactlyWhenTheDrawIsThirtyOrLess) {
    GameData* data = fresh(0);
    int wins = 0, losses = 0;
    for (long seed = 1; seed <= 120; ++seed) {
        // Seeding twice with the same value lets the test see the draw beforehand: onThanClicked
        // then takes the same first number, and the test knows whether it must win.
        srand48(seed);
        const int draw = randomInRange(lrand48(), 1, 100);
        srand48(seed);
        // Odd seeds guess big and even ones small, so both guesses meet wins and losses.
        const _BETSIZE guess = seed % 2 ? BETSIZE_BIG : BETSIZE_SMALL;
        data->setGameStatus(GAMESTATUS_WIN);
        data->setBonus(10);
        data->setCurBonus(10);
        audio()->clear();
        data->onThanClicked(guess);
        // Numbers from 11 to 20 are big and 1 to 10 small. The shown number has to fit the
        // outcome: it agrees with the guess on a win and contradicts it on a loss.
        const bool agrees = (guess == BETSIZE_BIG) == (data->getThan() >= 11);
        if (draw <= 30) {
            ++wins;
            EXPECT_EQ(data->getBonus(), 20);
            EXPECT_EQ(data->getGameStatus(), GAMESTATUS_WIN);
            EXPECT_TRUE(agrees);
            EXPECT_EQ(effects(), std::vector<std::string>{"audio/eff_get2.ogg"});
        } else {
            ++losses;
            EXPECT_EQ(data->getBonus(), 0);
            EXPECT_EQ(data->getCurBonus(), 0);
            EXPECT_EQ(data->getGameStatus(), GAMESTATUS_IDLE);
            EXPECT_FALSE(agrees);
            EXPECT_EQ(effects(), std::vector<std::string>{"audio/goodluck.ogg"});
        }
        EXPECT_GE(data->getThan(), 1);
        EXPECT_LE(data->getThan(), 20);
    }
    // Guards the test itself: a run of seeds that hardly reached one of the branches would prove
    // little.
    EXPECT_GT(wins, 10);
    EXPECT_GT(losses, 10);
    EXPECT_EQ(data->getCountThanSizeNub(), wins);
    // With no win pending, a guess is turned away with a log line.
    data->setGameStatus(GAMESTATUS_IDLE);
    log.clear();
    data->onThanClicked(BETSIZE_BIG);
    EXPECT_TRUE(log.has("wrong game status"));
}

// Half of 7 is not whole, so presses move 3 and 4 in turn. The bonus stays between 0 and twice the
// win, 14, and a press at either end moves nothing. Bonus and coins together remain 107
// throughout.
TEST_F(GameDataTest, ArrowsMoveHalfTheWinEachWay) {
    GameData* data = fresh(100);
    data->setGameStatus(GAMESTATUS_WIN);
    data->setBonus(7);
    data->setCurBonus(7);
    const struct {
        _THANARROW arrow;
        int bonus, coin;
    } presses[] = {
        {THANARROW_DOWN, 4, 103}, {THANARROW_DOWN, 0, 107}, {THANARROW_DOWN, 0, 107}, {THANARROW_UP, 3, 104},
        {THANARROW_UP, 7, 100},   {THANARROW_UP, 10, 97},   {THANARROW_UP, 14, 93},   {THANARROW_UP, 14, 93},
    };
    for (const auto& p : presses) {
        data->onThanArrowClicked(p.arrow);
        EXPECT_EQ(data->getBonus(), p.bonus);
        EXPECT_EQ(data->getCoin(), p.coin);
    }
    // Without a win to split, the arrows are refused even though the status was never changed from
    // the win.
    data->setCurBonus(0);
    log.clear();
    data->onThanArrowClicked(THANARROW_UP);
    EXPECT_TRUE(log.has("wrong game status"));
}

TEST_F(GameDataTest, ANewPlayerGetsTheFirstCoinsAndTheGuide) {
    // A first_coin above 0 is added to whatever coins are stored, 200 + 1000 = 1200, and turns the
    // guide on. A 0 or a missing value adds nothing and shows no guide.
    const struct {
        int coin;       // < 0: no "coin" stored
        int firstCoin;  // < 0: no "first_coin" stored
        int expected;
        bool guide;
    } cases[] = {{-1, 1000, 1000, true},
                 {200, 1000, 1200, true},
                 {200, 0, 200, false},
                 {-1, -1, 0, false},
                 {300, -1, 300, false}};
    for (const auto& c : cases) {
        // Purge before removing the file, or the old state could write it again afterwards.
        GameData::purgeGameData();
        testing_support::removeSave(file("a7classic"));
        KVFile* kv = KVFile::sharedKVFile("a7classic");
        if (c.coin >= 0) kv->setCoin(c.coin);
        if (c.firstCoin >= 0) kv->setIntForKey("first_coin", c.firstCoin);
        // The KVFile is put away before the game state opens, so the state starts from what was
        // stored.
        KVFile::purgeKVFile();
        GameData* data = GameData::sharedGameData();
        EXPECT_EQ(data->getCoin(), c.expected);
        EXPECT_EQ(data->getGuide(), c.guide);
        EXPECT_EQ(stored("a7classic")["coin"].asInt(), GameData::enc(c.expected));
        if (c.firstCoin >= 0) {
            // The 0 marks the grant as paid, so the next opening does not add it again.
            EXPECT_EQ(data->getIntForKey("first_coin", saveAbsent()), 0);
        }
    }
}

// An older save holds the plain number under "bet_coin_3". Reading the counter moves it to
// "bet_coin_3enc" in masked form and removes the plain key, so the value is not counted twice.
TEST_F(GameDataTest, OldUnmaskedCounterIsTakenOverMasked) {
    KVFile* kv = KVFile::sharedKVFile("a7classic");
    kv->setIntForKey("bet_coin_3", 500);
    KVFile::purgeKVFile();
    GameData* data = GameData::sharedGameData();
    EXPECT_EQ(data->getCountTask("bet_coin", 3), 500);
    EXPECT_TRUE(data->getValueForKey("bet_coin_3").isNull());
    // The move is made in the live state first, so the file is looked at only after a flush.
    data->flush();
    const Json::Value store = stored("a7classic");
    EXPECT_FALSE(store.isMember("bet_coin_3"));
    EXPECT_EQ(store["bet_coin_3enc"].asInt(), GameData::enc(500));
    EXPECT_EQ(data->getCountTask("bet_coin", 3), 500);
    // Symbols outside 0..7 are ignored.
    data->setCountTask("bet_coin", 8, 9);
    EXPECT_EQ(data->getCountTask("bet_coin", 8), 0);
    // The refused write must not leave a key behind either.
    EXPECT_FALSE(data->getValueForKey("bet_coin_8enc").isInt());
}

TEST_F(GameDataTest, DailyCountersResetOnlyOnANewDate) {
    GameData* data = fresh(0);
    // Covers the three daily counters for the eight symbols, 24 values in all.
    auto setAll = [&](int n) {
        for (const char* name : {"earn_coin", "bet_coin", "win_times"})
            for (int f = 0; f < 8; ++f) data->setCountTask(name, f, n);
    };
    auto sum = [&] {
        int s = 0;
        for (const char* name : {"earn_coin", "bet_coin", "win_times"})
            for (int f = 0; f < 8; ++f) s += data->getCountTask(name, f);
        return s;
    };
    setAll(3);
    // No date is stored yet, so the first valid time counts as a new day. Only the date part is
    // kept, so the hour plays no role in the comparison.
    data->parseAndSaveServerTime(Json::Value("2026-12-23 10:00:00"));
    EXPECT_EQ(sum(), 0);
    EXPECT_EQ(stored("a7classic")["ClientTime"].asString(), "2026-12-23");
    setAll(3);
    data->parseAndSaveServerTime(Json::Value("2026-12-23 23:59:59"));  // same date
    // An empty text, a number and a null carry no date. They must neither reset the counters nor
    // replace the stored date, so the sum stays 24 x 3 = 72.
    data->parseAndSaveServerTime(Json::Value(""));
    data->parseAndSaveServerTime(Json::Value(17));
    data->parseAndSaveServerTime(Json::Value());
    EXPECT_EQ(sum(), 24 * 3);
    data->parseAndSaveServerTime(Json::Value("2026-12-24 00:00:01"));
    EXPECT_EQ(sum(), 0);
    for (int f = 0; f < 8; ++f)
        EXPECT_EQ(stored("a7classic")["win_times_" + std::to_string(f) + "enc"].asInt(), GameData::enc(0));
}

TEST_F(GameDataTest, CoinGrantReachesTheLiveGameState) {
    GameData* data = fresh(100);
    // The grant has to go into the live state: were it only in the file, the state's next write
    // would overwrite it. The stake below forces such a write, and 150 - 1 = 149 shows that the
    // grant survived.
    EXPECT_TRUE(GameData::grantCoins("a7classic", 50));
    EXPECT_EQ(data->getCoin(), 150);
    data->onBetClicked(FRUIT_APPLE, 1);  // the state writes its file again
    EXPECT_EQ(stored("a7classic")["coin"].asInt(), GameData::enc(149));
    GameData::purgeGameData();
    // Without a live state the grant goes through the file, negative amounts included.
    EXPECT_TRUE(GameData::grantCoins("a7classic", -40));
    EXPECT_EQ(stored("a7classic")["coin"].asInt(), GameData::enc(109));
    // The grant must not leave the shared KVFile open behind it.
    EXPECT_FALSE(KVFile::isSharedKVFile());
}

TEST_F(GameDataTest, DisplaysShowEachDigitFromTheFamilyFrames) {
    auto& renderer = engine::Director::getInstance().getRenderer();
    const std::uint8_t pixel[4] = {255, 255, 255, 255};
    engine::RefPtr<engine::Texture2D> texture = engine::Texture2D::createWithPixels(renderer, 1, 1, pixel);
    ASSERT_TRUE(texture);
    auto& cache = engine::SpriteFrameCache::getInstance();
    // The frames share one pixel of texture but are separate objects, so comparing pointers tells
    // which family and digit a place shows.
    for (const char* family : {"s_a", "s_b", "s_c", "b_a", "s_f", "s_g"})
        for (int d = 0; d < 10; ++d)
            cache.addSpriteFrame(engine::SpriteFrame::create(texture, engine::Rect(0, 0, 1, 1)),
                                 std::string("num_led_") + family + "_" + std::to_string(d) + ".png");
    auto frame = [&](const char* family, int d) {
        return cache.getSpriteFrameByName(std::string("num_led_") + family + "_" + std::to_string(d) +
                                          ".png");
    };
    auto display = [](int places) {
        engine::Node* node = engine::Node::create();
        // The tag is the decimal place, with 0 for the units.
        for (int i = 0; i < places; ++i) node->addChild(engine::Sprite::create(), 0, i);
        return engine::RefPtr<engine::Node>(node);
    };
    auto shown = [](engine::Node* node, int tag) {
        return static_cast<engine::Sprite*>(node->getChildByTag(tag))->getSpriteFrame();
    };
    // The stake display has two places for each of the eight symbols. The 12 units on FRUIT_77
    // therefore show as 2 at tag 12 and 1 at tag 13.
    auto bet = display(16), coin = display(4), bonus = display(3), than = display(2);
    GameData* data = fresh(0);
    // The two displays given as null are absent, and setting their values must still work.
    data->initNode(bet, coin, nullptr, bonus, than, nullptr);
    data->setCoin(4071);
    data->onBetClicked(FRUIT_77, 10);
    data->onBetClicked(FRUIT_77, 2);
    data->setBonus(905);  // more places than the display has: the top digit is dropped
    data->setThan(7);
    EXPECT_EQ(shown(coin, 0), frame("s_a", 9));  // 4071 - 12 = 4059
    EXPECT_EQ(shown(coin, 1), frame("s_a", 5));
    EXPECT_EQ(shown(coin, 2), frame("s_a", 0));
    EXPECT_EQ(shown(coin, 3), frame("s_a", 4));
    EXPECT_EQ(shown(bet, 12), frame("s_b", 2));
    EXPECT_EQ(shown(bet, 13), frame("s_b", 1));
    EXPECT_EQ(shown(bonus, 0), frame("s_a", 5));
    EXPECT_EQ(shown(bonus, 2), frame("s_a", 9));
    EXPECT_EQ(shown(than, 0), frame("b_a", 7));
    EXPECT_EQ(shown(than, 1), frame("b_a", 0));  // leading places show 0
    data->setEgg(3);                             // no egg display: skipped
    // No place shows a sign: -7 must not read as 7.
    data->setCoin(-7);
    for (int tag = 0; tag < 4; ++tag) EXPECT_EQ(shown(coin, tag), frame("s_a", 0));
    cache.removeSpriteFrames();
    // Purged here while the display nodes it was given are still held by this test's own
    // references.
    GameData::purgeGameData();
    engine::AutoreleasePool::current().drain();
}

}  // namespace

// --- what a kill leaves ---

class CrashTest : public GameDataTest {
protected:
    // The raw bytes, not decoded, so that a damaged file can be read and compared too.
    std::string bytes(const std::string& name) {
        std::ifstream in(file(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The game killed now: the file stays as last written, nothing is released. The next game state
    // starts from it.
    GameData* restartAfterKill(const std::string& name = "a7classic") {
        // The image is taken before the purge, because releasing a state may write the file, which
        // a killed game could not do.
        const std::string image = bytes(name);
        GameData::purgeGameData();
        // The temporary stream closes at the end of this statement, so the old bytes are on disk
        // before the next state reads them.
        std::ofstream(file(name), std::ios::binary | std::ios::trunc) << image;
        log.clear();
        return GameData::sharedGameData();
    }
    int counterSum(GameData* data, const char* name) {
        int sum = 0;
        for (int f = 0; f < 8; ++f) sum += data->getCountTask(name, f);
        return sum;
    }
};

TEST_F(CrashTest, ARoundCutShortIsPaidOnceAtTheNextStart) {
    struct Case {
        const char* name;
        RoundResult round;
        std::vector<std::pair<_FRUIT, int>> stakes;
        int ratio, catRatio, planeRatio;
        // The number of scoring steps already applied when the kill comes. In the small three one
        // step pays 50 of the 450, so the restart must add just 400, while with none applied it
        // adds the whole.
        int scoredBeforeKill;
        // The total the round pays, before or after the kill. Three units on the bell at ratio 10
        // and odds of 20 give 600.
        int win;
        const char* event;
    } cases[] = {
        {"big bell", {RUNTYPE_NORMAL, {9}}, {{FRUIT_BELL, 3}}, 10, 1, 1, 0, 600, nullptr},
        {"lucky lamp", {RUNTYPE_NORMAL, {17}}, {{FRUIT_BELL, 3}}, 10, 1, 1, 0, 0, nullptr},
        {"a normal round scored but not ended",
         {RUNTYPE_NORMAL, {22}},
         {{FRUIT_BAR, 1}},
         1,
         1,
         1,
         1,
         50,
         nullptr},
        // 1 x 5 x 10 + 2 x 10 x 10 + 1 x 20 x 10, the first lamp scored before the kill.
        {"small three, one lamp in",
         {RUNTYPE_XSY, {0, 8, 3}},
         {{FRUIT_APPLE, 1}, {FRUIT_ORANGE, 2}, {FRUIT_WMELON, 1}},
         10,
         1,
         1,
         1,
         450,
         "xiao_sanyuan"},
        {"small three, none in",
         {RUNTYPE_XSY, {0, 8, 3}},
         {{FRUIT_APPLE, 1}, {FRUIT_ORANGE, 2}, {FRUIT_WMELON, 1}},
         10,
         1,
         1,
         0,
         450,
         "xiao_sanyuan"},
        // Cars on 21, 22, 23: big bell 20 + small bar 50 + big bar 120.
        {"small train",
         {RUNTYPE_KAIHUOCHE, {21, 3, 17}},
         {{FRUIT_BELL, 1}, {FRUIT_BAR, 1}},
         1,
         1,
         1,
         0,
         190,
         "kaihuoche"},
        // The cat on the small bell pays the big bell: 2 x 20 x 3.
        {"cat", {RUNTYPE_CAT, {19}}, {{FRUIT_BELL, 2}}, 1, 3, 1, 0, 120, "cat"},
        // Lands on the big seven: 1 x 40 x 10 x 2.
        {"plane", {RUNTYPE_PLANE, {3, 7, 11}}, {{FRUIT_77, 1}}, 10, 1, 2, 0, 800, nullptr},
        {"nothing", {RUNTYPE_NOTHING, {}}, {{FRUIT_APPLE, 4}}, 1, 1, 1, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameData::purgeGameData();
        testing_support::removeSave(file("a7classic"));
        GameData* data = fresh(1000);
        // Gives the gains counter a known start, so that it later equals the win minus the cost.
        data->saveDataByKey("cur_gains", 0);
        data->setBetRatio(c.ratio);
        int cost = 0;
        for (auto [fruit, n] : c.stakes) {
            ASSERT_EQ(data->onBetClicked(fruit, n), 1);
            cost += n * c.ratio;
        }
        RoundStakes stakes = RoundStakes::current();
        // The ratios are replaced after the current stakes are taken, so the case decides them.
        // The same stakes serve for beginRound and for scoring.
        stakes.catRatio = c.catRatio;
        stakes.planeRatio = c.planeRatio;
        {
            // Taking the stakes and recording the round belong in one write: a kill between the
            // two would leave paid stakes with no round to complete. The batch ends with this
            // block, before any step is scored.
            const GameData::Batch oneWrite;  // as the table starts a round
            ASSERT_EQ(data->onStartClicked(), 0);
            data->beginRound(c.round, stakes);
        }
        for (int step = 0; step < c.scoredBeforeKill; ++step)
            applyScoreStep(*data, scoreRound(c.round, stakes), step, stakes);

        data = restartAfterKill();
        // For the big bell this is 1000 - 30 + 600 = 1570.
        EXPECT_EQ(data->getCoin(), 1000 - cost + c.win);
        EXPECT_EQ(data->getBonus(), 0);
        EXPECT_EQ(data->getGameStatus(), GAMESTATUS_IDLE);
        EXPECT_EQ(data->getTotalBonus(), c.win);
        // A round of nothing scores nothing, the gains counter included.
        EXPECT_EQ(data->getIntForKey("cur_gains", -1), c.round.first == RUNTYPE_NOTHING ? 0 : c.win - cost);
        EXPECT_EQ(counterSum(data, "earn_coin"), c.win);
        EXPECT_EQ(counterSum(data, "bet_coin"), cost);
        if (c.event) {
            EXPECT_EQ(data->getCount(std::string("evt_") + c.event + "_nub"), 1);
            EXPECT_EQ(data->getCount(std::string("evt_") + c.event + "_coin"), c.win);
        }
        // The record of the open round is gone once it is completed, which is what keeps the
        // second restart below from paying again.
        EXPECT_FALSE(stored("a7classic").isMember("table"));
        // Completed once: a second start finds nothing left to pay.
        data = restartAfterKill();
        EXPECT_EQ(data->getCoin(), 1000 - cost + c.win);
        EXPECT_EQ(data->getTotalBonus(), c.win);
    }
}

TEST_F(CrashTest, NothingAtStakeIsLostOrMadeByAKill) {
    struct Case {
        const char* name;
        _MODETYPE mode;
        std::function<void(GameData*)> play;  // from 1000 coins at ratio 1
        // A value below 0 means the coins must be the same as just before the kill.
        int coinAfterRestart;
        int thanCoin;
    } cases[] = {
        {"unplayed stakes come back", MODETYPE_CLASSIC,
         [](GameData* d) {
             // Five units at ratio 10 cost 50, and the restart gives the 50 back because no round
             // was started.
             d->setBetRatio(10);
             d->onBetClicked(FRUIT_APPLE, 3);
             d->onBetClicked(FRUIT_BAR, 2);
         },
         1000, 0},
        {"a pending win is collected", MODETYPE_CLASSIC,
         [](GameData* d) {
             d->onBetClicked(FRUIT_BAR, 1);
             const GameData::Batch oneWrite;
             d->onStartClicked();
             d->beginRound({RUNTYPE_NORMAL, {22}}, RoundStakes::current());
             d->finishOpenRound();
         },
         1000 - 1 + 50, 0},
        {"a doubled win is collected with what the double-up added", MODETYPE_CLASSIC,
         [](GameData* d) {
             d->onBetClicked(FRUIT_BAR, 1);
             const GameData::Batch oneWrite;
             d->onStartClicked();
             d->beginRound({RUNTYPE_NORMAL, {22}}, RoundStakes::current());
             d->finishOpenRound();
             // The bar paid 50, so a bonus of 100 holds 50 from the double-up. The restart
             // collects all 100 and adds those 50 to the double-up total.
             d->setBonus(100);  // as a won double-up leaves it
         },
         1000 - 1 + 100, 50},
        {"a lost double-up stays lost", MODETYPE_CLASSIC,
         [](GameData* d) {
             d->onBetClicked(FRUIT_BAR, 1);
             {
                 // This batch ends before the guesses, so they are written as they happen and not
                 // held back with the round.
                 const GameData::Batch oneWrite;
                 d->onStartClicked();
                 d->beginRound({RUNTYPE_NORMAL, {22}}, RoundStakes::current());
                 d->finishOpenRound();
             }
             // A fixed seed keeps the run repeatable. Wins double the bonus, and the guesses go on
             // until a loss brings it to 0.
             srand48(1);
             while (d->getBonus() != 0) d->onThanClicked(BETSIZE_BIG);
         },
         -1, 0},
        {"stakes already played are not refunded", MODETYPE_CLASSIC,
         [](GameData* d) {
             d->onBetClicked(FRUIT_APPLE, 5);
             const GameData::Batch oneWrite;
             d->onStartClicked();
             // Lamp 17 pays nothing here, so the five coins are simply spent and the restart
             // leaves 995.
             d->beginRound({RUNTYPE_NORMAL, {17}}, RoundStakes::current());
             d->finishOpenRound();
         },
         1000 - 5, 0},
        {"match coins alike", MODETYPE_MATCH, [](GameData* d) { d->onBetClicked(FRUIT_LEMON, 7); }, 1000, 0},
        // Tickets belong to the service, whose next answer sets them.
        {"pool tickets are left to the service", MODETYPE_POOL,
         [](GameData* d) { d->onBetClicked(FRUIT_LEMON, 7); }, 1000 - 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameData::purgeGameData();
        // The mode has to be set before the state is made, since the state takes its file from it.
        // The id 5 appears only in the match file's name.
        enterMode(c.mode, 5);
        const std::string name = c.mode == MODETYPE_MATCH  ? "a7match5"
                                 : c.mode == MODETYPE_POOL ? "a7pool"
                                                           : "a7classic";
        testing_support::removeSave(file(name));
        GameData* data = fresh(1000);
        c.play(data);
        const int before = data->getCoin();
        data = restartAfterKill(name);
        EXPECT_EQ(data->getCoin(), c.coinAfterRestart < 0 ? before : c.coinAfterRestart);
        EXPECT_EQ(data->getBonus(), 0);
        EXPECT_EQ(data->getAllBet(), 0);
        // A collected win without a double-up must leave this total at 0.
        EXPECT_EQ(data->getCountThanSizeCoin(), c.thanCoin);
        EXPECT_FALSE(stored(name).isMember("table"));
    }
}

TEST_F(GameDataTest, ARaiseTheCoinsCannotCoverIsRefused) {
    const struct {
        // From a win of 7 the first raise costs 3 and the second 4. With 3 coins the first passes
        // and leaves 0, and the next two are refused. With 100 coins the third press does nothing
        // because the bonus is already at 14, which is not a lack of coins.
        int coin;
        int bonusAfter[3], coinAfter[3];
        bool refused[3];
    } cases[] = {
        {0, {7, 7, 7}, {0, 0, 0}, {true, true, true}},
        {3, {10, 10, 10}, {0, 0, 0}, {false, true, true}},
        {100, {10, 14, 14}, {97, 93, 93}, {false, false, false}},
    };
    for (const auto& c : cases) {
        GameData* data = fresh(c.coin);
        data->setGameStatus(GAMESTATUS_WIN);
        data->setBonus(7);
        data->setCurBonus(7);
        // The state lives on from case to case, so the step is set back to make each case begin
        // with the raise of 3.
        data->setGuessStep(0);
        for (int press = 0; press < 3; ++press) {
            log.clear();
            audio()->clear();
            data->onThanArrowClicked(THANARROW_UP);
            EXPECT_EQ(data->getBonus(), c.bonusAfter[press]) << c.coin << " press " << press;
            EXPECT_EQ(data->getCoin(), c.coinAfter[press]) << c.coin << " press " << press;
            EXPECT_EQ(log.has("not enough coin"), c.refused[press]) << c.coin << " press " << press;
            if (c.refused[press]) {
                EXPECT_EQ(effects(),
                          std::vector<std::string>{VisibleRect::getEffectFile(AUDIO_EFFECT_BUTTON)});
            }
        }
        EXPECT_GE(data->getCoin(), 0);
    }
}

TEST_F(GameDataTest, TheFirstGrantIsInTheCoinsAtOnceAndPaidOnce) {
    // Received with no game state: other screens see it in the coins straight away.
    ASSERT_TRUE(GameData::grantFirstCoin("a7classic", 1000));
    KVFile* kv = KVFile::sharedKVFile("a7classic");
    ASSERT_NE(kv, nullptr);
    EXPECT_EQ(kv->getCoin(), 1000);
    // Put away before the game state opens the same save.
    KVFile::purgeKVFile();
    GameData* data = GameData::sharedGameData();
    EXPECT_EQ(data->getCoin(), 1000);
    EXPECT_TRUE(data->getGuide());
    // The coins were added when the grant arrived, so the state finds 0 here and must not add them
    // again, yet it still shows the guide this once.
    EXPECT_EQ(data->getIntForKey("first_coin", saveAbsent()), 0);
    GameData::purgeGameData();
    EXPECT_EQ(GameData::sharedGameData()->getCoin(), 1000);
    EXPECT_FALSE(GameData::sharedGameData()->getGuide());
    // Received while the classic table is open: added once, and the state's next write keeps it.
    ASSERT_TRUE(GameData::grantFirstCoin("a7classic", 300));
    EXPECT_EQ(GameData::sharedGameData()->getCoin(), 1300);
    GameData::purgeGameData();
    EXPECT_EQ(GameData::sharedGameData()->getCoin(), 1300);
}

TEST_F(CrashTest, ADamagedSaveIsRecoveredNotReset) {
    // Empties the list of lost files that earlier tests may have left, so the checks below see
    // only this test's.
    SaveFile::takeLostFiles();
    GameData* data = fresh(500);
    data->onBetClicked(FRUIT_APPLE, 1);
    GameData::purgeGameData();
    const std::string good = bytes("a7classic");
    // Half of the bytes, as a write cut short would leave them.
    std::ofstream(file("a7classic"), std::ios::binary | std::ios::trunc) << good.substr(0, good.size() / 2);

    data = GameData::sharedGameData();
    EXPECT_EQ(data->getCoin(), 500);  // the apple stake came back too
    EXPECT_TRUE(log.has("read file [" + file("a7classic") + "] recovered from its previous generation"));
    // The damaged bytes are kept beside the save and not thrown away. A save that could be
    // recovered is not reported as lost.
    EXPECT_EQ(bytes("a7classic.damaged"), good.substr(0, good.size() / 2));
    EXPECT_TRUE(SaveFile::takeLostFiles().empty());

    // Nothing good left: an empty start, and the player is to be told.
    GameData::purgeGameData();
    // With the previous generation damaged as well, there is nothing to fall back on.
    for (const char* name : {"a7classic", "a7classic.prev"})
        std::ofstream(file(name), std::ios::binary | std::ios::trunc) << "cut";
    data = GameData::sharedGameData();
    EXPECT_EQ(data->getCoin(), 0);
    EXPECT_EQ(SaveFile::takeLostFiles(), std::vector<std::string>{file("a7classic")});
    // The name with ".damaged" is already taken by the first case, so the second copy gets a
    // number and does not overwrite it.
    EXPECT_EQ(bytes("a7classic.damaged-1"), "cut");
}
