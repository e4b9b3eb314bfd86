// The first-run guide on the real classic table: who may see it (a new classic player, each step
// once), what a touch does at each step, a first stake refused for want of coins, and the "guide"
// file that remembers the steps.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/GameScene.h"
#include "app/KVFile.h"
#include "app/Router.h"
#include "bridge/SystemData.h"
#include "core/GameData.h"
#include "online/Guide.h"
#include "tests/online/table/TableFixture.h"
#include "ui/POPDialog.h"

namespace table_test {
namespace {

class GuideTest : public TableTest {
protected:
    void TearDown() override {
        KVFile::purgeKVFile();
        TableTest::TearDown();
    }
    // A new player: the service's first grant is pending on the classic file.
    void newClassicPlayer(int coins) {
        ASSERT_TRUE(
            GameData::grantFirstCoin(SystemData::sharedSystemData()->getUserProfile("classic"), coins));
    }
    Guide* guide() {
        return table ? dynamic_cast<Guide*>(table->getChildByTag(ModeBaseLayer::kTagGuide)) : nullptr;
    }
    int stored(int step) {
        KVFile* file = KVFile::sharedKVFile(Guide::kFile);
        const int value = file ? file->getIntForKey(std::to_string(step), 0) : -1;
        KVFile::purgeKVFile();
        return value;
    }
    void touchGuide() { h.tap(160, 240); }
    // A pushed screen and back: the table enters the stage again.
    void leaveAndComeBack() {
        h.director().pushScene(engine::Scene::create());
        h.frames(2);
        h.director().popScene();
        h.frames(2);
    }
    int pushes(SceneKey name) { return pushed_[name]; }
    void countPushes(SceneKey name) {
        Router::hooks().scenes[name] = [this, name]() -> engine::Scene* {
            ++pushed_[name];
            return engine::Scene::create();
        };
    }

private:
    std::map<SceneKey, int> pushed_;
};

TEST_F(GuideTest, ANewClassicPlayerGetsStepOneAndItsTouchStakesOneUnitOnEverySymbol) {
    newClassicPlayer(500);
    ASSERT_NE(open(MODETYPE_CLASSIC), nullptr);
    ASSERT_NE(guide(), nullptr);
    EXPECT_EQ(guide()->getShowID(), 1);
    EXPECT_TRUE(data()->getShowGuide());
    const int ratio = data()->getBetRatio();
    const int coins = data()->getCoin();
    touchGuide();
    for (int f = 0; f < FRUIT_COUNT; ++f) EXPECT_EQ(data()->getBetByFruit(static_cast<_FRUIT>(f)), 1) << f;
    EXPECT_EQ(data()->getCoin(), coins - FRUIT_COUNT * ratio);
    EXPECT_EQ(stored(1), 1);
    // The same guide now shows step 2; its touch starts the round.
    ASSERT_NE(guide(), nullptr);
    EXPECT_EQ(guide()->getShowID(), 2);
    EXPECT_NE(guide()->getChildByTag(Guide::kPictureTag), nullptr);
    EXPECT_EQ(data()->getGameStatus(), GAMESTATUS_IDLE);
    touchGuide();
    EXPECT_EQ(guide(), nullptr);
    EXPECT_EQ(stored(2), 1);
    EXPECT_EQ(data()->getGameStatus(), GAMESTATUS_PLAYING);
    EXPECT_FALSE(data()->getShowGuide());
}

TEST_F(GuideTest, TheHintWaitsUnseenUnderTheLoginBonusUntilTheBonusIsDismissed) {
    service->answer("GetGameMain", R"({"Body":{"login_bonus":200}})");
    newClassicPlayer(500);
    ASSERT_NE(open(MODETYPE_CLASSIC), nullptr);
    ASSERT_TRUE(settle());
    ASSERT_NE(guide(), nullptr);
    auto* bonus = dynamic_cast<POPDialog*>(table->getChildByTag(ModeBaseLayer::kTagClosePopup));
    ASSERT_NE(bonus, nullptr);
    EXPECT_FALSE(guide()->isVisible());
    bonus->onOkClicked(nullptr);
    h.frames(2);
    ASSERT_NE(guide(), nullptr);
    EXPECT_TRUE(guide()->isVisible());
    EXPECT_EQ(guide()->getShowID(), 1) << "the hint is still to be seen";
}

TEST_F(GuideTest, BackDismissesTheHintWithoutItsActionAndTheTableKeepsThePress) {
    newClassicPlayer(500);
    ASSERT_NE(open(MODETYPE_CLASSIC), nullptr);
    ASSERT_NE(guide(), nullptr);
    engine::Scene* table = h.runningScene();
    const int coins = data()->getCoin();
    h.back();
    h.frames(2);
    EXPECT_EQ(guide(), nullptr);
    EXPECT_EQ(stored(1), 1) << "dismissed counts as shown";
    EXPECT_EQ(data()->getAllBet(), 0) << "no stake";
    EXPECT_EQ(data()->getCoin(), coins);
    EXPECT_EQ(data()->getGameStatus(), GAMESTATUS_IDLE);
    EXPECT_FALSE(data()->getShowGuide());
    EXPECT_EQ(h.runningScene(), table) << "the press closed the hint only, not the table";
    EXPECT_FALSE(h.hasLog("back key: leave the play table"));
    EXPECT_EQ(h.director().getSceneCount(), 1u);
}

TEST_F(GuideTest, OnceStepOneWasShownTheTableOffersStepFiveWhichOpensThePrizeCentre) {
    countPushes("prize centre");
    newClassicPlayer(500);
    // Step 1 was shown on an earlier visit.
    ASSERT_TRUE(KVFile::change(Guide::kFile, [](KVFile& file) { file.setIntForKey("1", 1); }));
    ASSERT_NE(open(MODETYPE_CLASSIC), nullptr);
    ASSERT_NE(guide(), nullptr);
    EXPECT_EQ(guide()->getShowID(), 5);
    touchGuide();
    EXPECT_EQ(pushes("prize centre"), 1);
    EXPECT_EQ(guide(), nullptr);
    EXPECT_EQ(stored(5), 1);
    // Every step offered so far is done: nothing more on this table.
    leaveAndComeBack();
    EXPECT_EQ(guide(), nullptr);
}

TEST_F(GuideTest, ARefusedFirstStakeOpensOneShopAndEndsTheGuideWithoutARound) {
    countPushes("coin shop");
    newClassicPlayer(3);
    ASSERT_NE(open(MODETYPE_CLASSIC), nullptr);
    data()->setBetRatio(1);
    ASSERT_NE(guide(), nullptr);
    touchGuide();
    EXPECT_EQ(pushes("coin shop"), 1);
    EXPECT_EQ(guide(), nullptr);
    EXPECT_FALSE(data()->getShowGuide());
    EXPECT_EQ(data()->getAllBet(), 3);
    EXPECT_EQ(data()->getCoin(), 0);
    h.frames(5);
    EXPECT_EQ(data()->getGameStatus(), GAMESTATUS_IDLE);
    EXPECT_EQ(pushes("coin shop"), 1);
}

TEST_F(GuideTest, NoStepOutsideClassicModeOrWithTheSwitchOffOrWithoutAGameState) {
    // No game state: none, and none is built.
    ASSERT_FALSE(GameData::isSharedGameData());
    EXPECT_EQ(Guide::create(1), nullptr);
    EXPECT_FALSE(GameData::isSharedGameData());
    // Classic, switch off (no first grant applied): none, also on the table.
    ASSERT_NE(open(MODETYPE_CLASSIC), nullptr);
    EXPECT_EQ(guide(), nullptr);
    for (int step = 1; step <= 7; ++step) EXPECT_EQ(Guide::create(step), nullptr) << step;
    // Match and pool, switch on: none.
    for (_MODETYPE mode : {MODETYPE_MATCH, MODETYPE_POOL}) {
        ASSERT_NE(open(mode, mode == MODETYPE_MATCH ? 4 : 0), nullptr);
        EXPECT_EQ(guide(), nullptr);
        data()->setGuide(true);
        for (int step = 1; step <= 7; ++step) EXPECT_EQ(Guide::create(step), nullptr) << mode << " " << step;
    }
}

TEST_F(GuideTest, EachStepShowsOnceUntilTheGuideFileIsDeleted) {
    ASSERT_NE(open(MODETYPE_CLASSIC), nullptr);
    data()->setGuide(true);
    for (int step = 1; step <= 7; ++step) {
        engine::RefPtr<Guide> g(Guide::create(step));
        ASSERT_NE(g, nullptr) << step;
        g->setGuideID();
        EXPECT_EQ(Guide::create(step), nullptr) << step;
    }
    EXPECT_EQ(Guide::create(0), nullptr);
    EXPECT_EQ(Guide::create(8), nullptr);
    testing_support::removeSave(h.dataDir() + Guide::kFile);
    for (int step = 1; step <= 7; ++step) EXPECT_NE(Guide::create(step), nullptr) << step;
}

TEST_F(GuideTest, TheGuideTakesEveryTouchWhileItIsShown) {
    newClassicPlayer(500);
    ASSERT_NE(open(MODETYPE_CLASSIC), nullptr);
    ASSERT_NE(guide(), nullptr);
    // The start button under the guide: the touch goes to the guide, which stakes (step 1) instead.
    tapNode(table->getMenuBet()->getChildByTag(2));
    EXPECT_EQ(data()->getGameStatus(), GAMESTATUS_IDLE);
    EXPECT_EQ(data()->getAllBet(), FRUIT_COUNT);
}

}  // namespace
}  // namespace table_test
