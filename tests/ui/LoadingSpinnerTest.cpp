// The spinner a screen shows while its request is out, and the poll that ends it: the 50 s limit in
// exact frames, one build per answer, the error code logged for the other statuses.
#include <gtest/gtest.h>

#include <string>

#include "bridge/ServiceDownload.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "tests/support/Harness.h"
#include "ui/LoadingSpinner.h"

namespace {

class PollTest : public ::testing::Test {
protected:
    testing_support::Harness harness;
    // Built by an initializer that uses harness, so harness must stay declared above it: members
    // are initialised in declaration order. The scene has to be running for frames to reach the
    // layer's schedule.
    engine::Layer* screen = [this] {
        auto* scene = engine::Scene::create();
        harness.runScene(scene);
        auto* layer = engine::Layer::create();
        scene->addChild(layer);
        return layer;
    }();
    ServiceDownload download;
    // Counts the calls of the build callback given to schedulePoll.
    int built = 0;
};

TEST_F(PollTest, TimeoutIsLoggedAfterFiftySecondsOfFramesNotBefore) {
    download.setStatus(DOWNLOAD_SENT);
    ServiceScreen::displayLoadingAction(screen);
    ServiceScreen::schedulePoll(screen, download, "updateRank", [this] { ++built; });
    // At 60 frames a second the limit falls at frame 3000; 2995 frames stop just short of it and
    // the next 10 pass it.
    harness.frames(2995);  // 49.9 s
    EXPECT_FALSE(harness.hasLog("download timeout!!"));
    EXPECT_TRUE(screen->isScheduled("updateRank"));
    EXPECT_TRUE(screen->getChildByTag(ServiceScreen::kLoadingTag)->isVisible());
    harness.frames(10);  // 50.08 s
    EXPECT_EQ(harness.countLog("download timeout!!"), 1);
    EXPECT_FALSE(screen->isScheduled("updateRank"));
    EXPECT_FALSE(screen->getChildByTag(ServiceScreen::kLoadingTag)->isVisible());
    EXPECT_EQ(download.getStatus(), DOWNLOAD_SENT) << "the status stays 1";
    // The tick goes back to 0, so a later poll on the same download gets the full time again.
    EXPECT_EQ(download.getTick(), 0);
    EXPECT_EQ(built, 0);
}

TEST_F(PollTest, AnAnswerBuildsTheListOnceAndStopsThePoll) {
    download.setStatus(DOWNLOAD_SENT);
    ServiceScreen::displayLoadingAction(screen);
    ServiceScreen::schedulePoll(screen, download, "updatePrize", [this] { ++built; });
    harness.frames(30);
    download.setStatus(DOWNLOAD_RECEIVED);
    // Several frames after the answer, so a poll that went on running would build more than once.
    harness.frames(5);
    EXPECT_EQ(built, 1);
    EXPECT_FALSE(screen->isScheduled("updatePrize"));
    EXPECT_FALSE(screen->getChildByTag(ServiceScreen::kLoadingTag)->isVisible());
    EXPECT_EQ(download.getTick(), 0);
}

TEST_F(PollTest, OtherStatusesLogTheHttpErrorCodeNotTheStatus) {
    download.setErrorCode(503);
    for (int status : {DOWNLOAD_NONE, DOWNLOAD_NO_RESPONSE, DOWNLOAD_FAILED}) {
        // Without clearing, the line logged for the previous status would satisfy the check for
        // this one.
        harness.clearLog();
        download.setStatus(status);
        // No spinner was displayed in this test, so the poll must also end properly when the
        // screen has no loading child.
        ServiceScreen::schedulePoll(screen, download, "updateTask", [this] { ++built; });
        harness.frames(2);
        EXPECT_TRUE(harness.hasLog("download error! error code = 503")) << status;
        EXPECT_FALSE(harness.hasLog("download error! error code = " + std::to_string(status))) << status;
        EXPECT_FALSE(screen->isScheduled("updateTask"));
    }
    EXPECT_EQ(built, 0);
}

TEST_F(PollTest, SpinnerIsAddedOnceAndTurns) {
    ServiceScreen::displayLoadingAction(screen);
    ServiceScreen::hideLoadingAction(screen);
    // Showing it after a hide must reuse the hidden spinner, not add a second one.
    ServiceScreen::displayLoadingAction(screen);
    int spinners = 0;
    for (auto* child : screen->getChildren()) spinners += child->getTag() == ServiceScreen::kLoadingTag;
    EXPECT_EQ(spinners, 1);
    engine::Node* holder = screen->getChildByTag(ServiceScreen::kLoadingTag);
    ASSERT_EQ(holder->getChildrenCount(), 1u);
    engine::Node* sprite = holder->getChildren()[0];
    EXPECT_FLOAT_EQ(sprite->getPositionX(), 160);
    EXPECT_FLOAT_EQ(sprite->getPositionY(), 240);
    harness.frames(12);  // 0.2 s
    // 60 degrees in 12 frames is 5 a frame at a steady rate, a full turn in 72 frames or 1.2 s.
    EXPECT_NEAR(sprite->getRotation(), 60, 0.01);
}

}  // namespace
