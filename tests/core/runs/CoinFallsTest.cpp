/*
 * Checks the coin shower shown after a win: how many coins an amount produces and which sound goes
 * with it, where the coins start, how they spin and fall, and who holds them afterwards. A manager
 * makes all its coins on creation, but they move only once it is in the running scene and the
 * harness clock advances. The number of coins is random within a range, so each test seeds srand48
 * before creating a manager when it relies on a random draw. The tests keep their own references
 * to the manager and its coins, which lets them look at both after they have left the scene.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "core/CoinFalls.h"
#include "core/CoinFallsManager.h"
#include "engine/action/Animation.h"
#include "tests/core/runs/RunTestSupport.h"

namespace runs_test {
namespace {

class CoinFallsTest : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        scene_ = engine::Scene::create();
        h.runScene(scene_.get());
        // Sounds started during set-up are dropped, so the effect lists compared later hold only
        // what a test itself caused.
        audio()->clear();
    }
    void TearDown() override {
        scene_.reset();
        RunTest::TearDown();
    }
    // Each coin gets a reference of its own, so it can still be read after landing. A child of
    // another type becomes a null entry instead of being skipped, which is why the tests check for
    // null.
    std::vector<engine::RefPtr<CoinFalls>> coinsOf(engine::Node* manager) {
        std::vector<engine::RefPtr<CoinFalls>> coins;
        for (engine::Node* child : manager->getChildren())
            coins.emplace_back(dynamic_cast<CoinFalls*>(child));
        return coins;
    }
    engine::RefPtr<engine::Scene> scene_;
};

TEST_F(CoinFallsTest, CoinCountAndSoundFollowTheSizeOfTheWin) {
    // The amounts sit on both sides of each limit: 10 and 11, 100 and 101, 1000 and 1001. A sound
    // of -1 means that none may start, as for 0 and -5, which still give one coin.
    const struct {
        int amount, least, most, sound;
    } cases[] = {{1, 3, 4, 18},        {10, 3, 4, 18},      {11, 10, 19, 19},
                 {100, 10, 19, 19},    {101, 100, 149, 20}, {1000, 100, 149, 20},
                 {1001, 200, 249, 21}, {0, 1, 1, -1},       {-5, 1, 1, -1}};
    for (const auto& c : cases) {
        // One seed could hit a valid count by luck, so eight draws are checked against the limits
        // of each amount.
        for (long seed : {1L, 2L, 3L, 4L, 5L, 6L, 7L, 8L}) {
            SCOPED_TRACE(testing::Message() << c.amount << " seed " << seed);
            srand48(seed);
            audio()->clear();
            engine::RefPtr<CoinFallsManager> manager = CoinFallsManager::create(c.amount);
            ASSERT_NE(manager.get(), nullptr);
            EXPECT_GE(manager->getCoinCount(), c.least);
            EXPECT_LE(manager->getCoinCount(), c.most);
            EXPECT_EQ(manager->getCreatedCount(), manager->getCoinCount());
            EXPECT_EQ(static_cast<int>(manager->getChildrenCount()), manager->getCoinCount());
            EXPECT_EQ(effects(), c.sound < 0 ? std::vector<int>{} : std::vector<int>{c.sound});
        }
    }
}

TEST_F(CoinFallsTest, EveryCountOfARangeOccurs) {
    std::map<int, int> seen;
    srand48(11);
    // With ten possible counts, the chance that 400 draws miss a given one is 0.9 to the power of
    // 400, practically zero, and the fixed seed makes the outcome repeatable. Ten different keys
    // with 10 as the lowest and 19 as the highest leave no gap between them.
    for (int i = 0; i < 400; ++i)
        seen[engine::RefPtr<CoinFallsManager>(CoinFallsManager::create(50))->getCoinCount()]++;
    EXPECT_EQ(seen.size(), 10u);
    EXPECT_EQ(seen.begin()->first, 10);
    EXPECT_EQ(seen.rbegin()->first, 19);
}

TEST_F(CoinFallsTest, CoinsFallInBatchesFromAboveTheTopToTheLineNearTheBottom) {
    srand48(3);
    engine::RefPtr<CoinFallsManager> manager = CoinFallsManager::create(5000);
    const auto coins = coinsOf(manager.get());
    ASSERT_GE(coins.size(), 200u);
    // The map sorts by height, so the loop below meets the lowest batch first: 470, then 500, 530
    // and so on. Coins of one batch must have exactly the same float height to share a key.
    std::map<float, int> batches;  // start height -> coins
    for (const auto& coin : coins) {
        ASSERT_NE(coin.get(), nullptr);
        EXPECT_GE(coin->getPositionX(), 50);
        EXPECT_LT(coin->getPositionX(), 250);
        batches[coin->getPositionY()]++;
    }
    float expectedY = 470;
    int total = 0;
    for (const auto& [y, n] : batches) {
        EXPECT_FLOAT_EQ(y, expectedY);
        expectedY += 30;
        total += n;
        // The running total reaches the number of coins only at the highest batch, so every lower
        // batch must be a full one of 3 or 4.
        if (total < static_cast<int>(coins.size())) {
            EXPECT_TRUE(n == 3 || n == 4) << "batch at " << y;
        } else {
            EXPECT_LE(n, 4) << "the last batch takes what is left";
        }
    }

    // Each coin lands on y = 130 and goes; the n-th one after 1 + 0.01 n seconds.
    scene_->addChild(manager.get());
    // The start is read before the clock moves. The first coin lands at 1.01 s, so it is still
    // falling at 1.0 s and gone at 1.05 s.
    const engine::Vec2 firstStart = coins.front()->getPosition();
    h.advance(1.0f);
    EXPECT_NE(coins.front()->getParent(), nullptr);
    EXPECT_FLOAT_EQ(coins.front()->getPositionX(), firstStart.x) << "a straight fall";
    EXPECT_LT(coins.front()->getPositionY(), firstStart.y);
    EXPECT_GT(coins.front()->getPositionY(), 130);
    h.advance(0.05f);
    EXPECT_EQ(coins.front()->getParent(), nullptr);
    EXPECT_FLOAT_EQ(coins.front()->getPositionY(), 130);
    const float last = 1.0f + 0.01f * static_cast<float>(coins.size());
    // Stops 0.05 s before the last landing. With 220 coins that landing is at 3.2 s; 1.05 s have
    // passed, so advancing 2.1 s reaches 3.15 s, and the next 0.1 s goes past it.
    h.advance(last - 1.05f - 0.05f);
    EXPECT_NE(coins.back()->getParent(), nullptr);
    h.advance(0.1f);
    EXPECT_EQ(coins.back()->getParent(), nullptr);
}

TEST_F(CoinFallsTest, CoinsShareTheCachedFramesAndSpinThroughAllNine) {
    srand48(5);
    engine::RefPtr<CoinFallsManager> manager = CoinFallsManager::create(1001);
    const auto& cache = engine::SpriteFrameCache::getInstance();
    const auto coins = coinsOf(manager.get());
    for (const auto& coin : coins) {
        ASSERT_NE(coin.get(), nullptr);
        EXPECT_EQ(coin->getSpriteFrame(), cache.getSpriteFrameByName("coin_1.png")) << "shows frame 1";
        for (int n = 0; n < CoinFalls::kFrameCount; ++n)
            ASSERT_EQ(coin->getFrame(n),
                      cache.getSpriteFrameByName("coin_" + std::to_string(n + 1) + ".png"));
        // The spin is found by its tag, and the cast proves that it repeats without end rather
        // than stopping after one turn.
        auto* spin = dynamic_cast<engine::RepeatForever*>(coin->getActionByTag(CoinFalls::kSpinTag));
        ASSERT_NE(spin, nullptr);
    }
    scene_->addChild(manager.get());
    // 0.1 s a frame: after 0.45 s the fifth frame shows, and all coins show the same one.
    h.advance(0.45f);
    for (const auto& coin : coins)
        EXPECT_EQ(coin->getSpriteFrame(), cache.getSpriteFrameByName("coin_5.png"));
    // At 0.95 s the nine frames, 0.9 s in all, have been shown once and the second turn is on
    // frame 1. Both checks come before the first landing at 1.01 s, so every coin is still
    // spinning.
    h.advance(0.5f);
    for (const auto& coin : coins)
        EXPECT_EQ(coin->getSpriteFrame(), cache.getSpriteFrameByName("coin_1.png"));
}

TEST_F(CoinFallsTest, LandedCoinsAreFreedAndTheEmptyManagerLeavesTheTable) {
    srand48(9);
    engine::RefPtr<CoinFallsManager> manager = CoinFallsManager::create(1001);
    const auto coins = coinsOf(manager.get());
    scene_->addChild(manager.get());
    // Waits until the last coin is due, plus 0.1 s, so that frame rounding cannot leave it in the
    // air.
    h.advance(1.0f + 0.01f * static_cast<float>(coins.size()) + 0.1f);
    EXPECT_EQ(manager->getChildrenCount(), 0u);
    for (const auto& coin : coins) {
        EXPECT_EQ(coin->getParent(), nullptr);
        EXPECT_EQ(coin->referenceCount(), 1u) << "only the test still holds the coin";
        EXPECT_EQ(coin->getNumberOfRunningActions(), 0u);
    }
    // The manager is still expected to hold no coins here, and it gets one more frame to take
    // itself off the scene.
    h.frames(1);
    EXPECT_EQ(manager->getParent(), nullptr);
    EXPECT_EQ(manager->referenceCount(), 1u);
}

TEST_F(CoinFallsTest, ManagerLeavingTheStageRemovesEveryCoin) {
    srand48(4);
    engine::RefPtr<CoinFallsManager> manager = CoinFallsManager::create(500);
    const auto coins = coinsOf(manager.get());
    scene_->addChild(manager.get());
    // No coin has landed after 0.5 s, so every coin must go because the manager leaves, not
    // because its own fall ended.
    h.advance(0.5f);
    manager->removeFromParent();
    EXPECT_EQ(manager->getChildrenCount(), 0u);
    for (const auto& coin : coins) {
        EXPECT_EQ(coin->getParent(), nullptr);
        EXPECT_EQ(coin->referenceCount(), 1u);
    }
}

TEST_F(CoinFallsTest, WithoutTheCoinSheetNoCoinIsMadeAndNothingBreaks) {
    engine::SpriteFrameCache::getInstance().removeSpriteFrames();
    engine::RefPtr<CoinFallsManager> manager = CoinFallsManager::create(50);
    // The wanted count is still drawn from the range for 50, while the created count stays 0. The
    // two differ only when coins cannot be made.
    EXPECT_GE(manager->getCoinCount(), 10);
    EXPECT_EQ(manager->getCreatedCount(), 0);
    EXPECT_TRUE(h.hasLog("coin frames missing"));
    EXPECT_EQ(CoinFalls::create(engine::Vec2{1, 2}), nullptr);
    scene_->addChild(manager.get());
    h.frames(2);
    EXPECT_EQ(manager->getParent(), nullptr) << "an empty shower does not stay on the table";
}

}  // namespace
}  // namespace runs_test
