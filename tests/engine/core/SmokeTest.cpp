/*
 * Boots the test harness with a new scene and checks the 320x480 design size and the running
 * scene.
 */
#include <gtest/gtest.h>

#include "engine/scene/Layer.h"
#include "tests/support/Harness.h"

TEST(Harness, BootsWithTheDesignSizeAndRunsAScene) {
    testing_support::Harness h;
    h.runScene(engine::Scene::create());
    EXPECT_EQ(h.director().getWinSize(), (engine::Size{320, 480}));
    ASSERT_NE(h.runningScene(), nullptr);
    EXPECT_TRUE(h.runningScene()->isRunning());
}
