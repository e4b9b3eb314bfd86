// The logo screen: one-second pause, one resource per frame with the percentage label, the version
// and notice answer applied once loading is done, update offers, the notice and the no-network exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/VisibleRect.h"
#include "engine/resource/FileUtils.h"
#include "engine/scene/Label.h"
#include "lobby/MainMenuLayer.h"
#include "online/LogoLayer.h"
#include "tests/support/ScreenFixture.h"
#include "ui/TipsLayer.h"

namespace {

// Runs the logo screen frame by frame against canned answers to its single start-up request,
// GetVersionAndNotice. A test registers the answer first and calls start() second, because the
// request goes out while the screen is still in its opening pause. loadAndAnswer() then steps
// until loading is done and the request is settled, after which the logo shows a dialog or moves
// on to the tips screen or the main menu. Tests read the outcome from the stage, the log, the
// recorded requests and the saves, which they share through the ScreenTest fixture.
class LogoTest : public ScreenTest {
protected:
    // Looks the logo up on the stage instead of keeping what scene() built, so the pointer is the
    // layer that is really running.
    LogoLayer* start() {
        h.runScene(LogoLayer::scene());
        return findOnStage<LogoLayer>();
    }

    // Frames until the logo has applied the answer (stopped updating) or given up.
    void loadAndAnswer(LogoLayer* logo) {
        // Both conditions are needed: loading can finish while the answer is outstanding, and the
        // answer can arrive while resources are still loading. The two frames after it give the
        // logo time to act on the result.
        framesUntil([&] { return logo->getLoadOk() && logo->getDownloadStatus() != DOWNLOAD_SENT; });
        h.frames(2);
    }

    POPDialog* dialogOn(engine::Node* node) { return findChild<POPDialog>(node); }
};

TEST_F(LogoTest, LabelCountsOddPercentagesAndShows100OnThe52ndLoadingFrame) {
    answer("GetVersionAndNotice", R"({"Body":{}})");
    LogoLayer* logo = start();
    ASSERT_NE(logo, nullptr);
    ASSERT_NE(logo->getProgressbar(), nullptr);
    // The one-second pause: nothing loads.
    h.frames(59);
    // 59 frames of 1/60 s stop one frame short of the full second.
    EXPECT_EQ(logo->getLoadStep(), 0);
    EXPECT_EQ(logo->getResId(), 0);
    std::vector<std::string> labels;
    // A label is kept only for a frame in which the load step moved, so the index into labels
    // counts loading frames and not frames since the start.
    while (labels.size() < 52) {
        const int before = logo->getLoadStep();
        h.frames(1);
        if (logo->getLoadStep() != before) labels.push_back(logo->getProgressbar()->getString());
        // Ends the loop if the load step stops changing. The pause and 52 loading frames take
        // about 1.9 s, so 3 leaves room.
        ASSERT_LT(logo->getTickNub(), 3.0f) << "loading stalled";
    }
    // The division is on whole numbers: k = 1 gives 100 / 54 = 1, k = 2 gives 200 / 54 = 3 and k =
    // 51 gives 5100 / 54 = 94.
    for (int k = 1; k <= 51; ++k)
        EXPECT_EQ(labels[k - 1], std::to_string(k * 100 / 54) + "%") << "frame " << k;
    EXPECT_EQ(labels[0], "1%");
    EXPECT_EQ(labels[1], "3%");
    EXPECT_EQ(labels[2], "5%");
    // The last frame does not follow the formula, which would give 5200 / 54 = 96, so the label
    // jumps from 94% to 100%.
    EXPECT_EQ(labels[51], "100%");
    EXPECT_TRUE(logo->getLoadOk());
    EXPECT_TRUE(h.hasLog("loaded audio effect : audio/bg1.ogg"));
    EXPECT_TRUE(h.hasLog("loaded audio effect : audio/zha.ogg"));
    EXPECT_TRUE(h.hasLog("event.plist loaded ok!!"));
    EXPECT_TRUE(h.hasLog("prize.plist loaded ok!!"));
}

TEST_F(LogoTest, RequestsVersionAndNoticeWithTheRawBaseInfo) {
    answer("GetVersionAndNotice", R"({"Body":{}})");
    start();
    deliverAnswers();
    ASSERT_EQ(requestCount("GetVersionAndNotice"), 1);
    // A recorded request is the method name, a bar and the body, so equality shows that the base
    // info was sent unchanged.
    EXPECT_EQ(requests[0], "GetVersionAndNotice|" + side->getBaseInfo());
    // The logged body keeps the device key out of the log.
    const std::string key = side->getBaseInfo().substr(side->getBaseInfo().find("device_key"), 60);
    // Without this the absence check below would also pass when no body was logged at all.
    ASSERT_TRUE(h.hasLog("post logo : {"));
    // The text searched for starts at the member name and runs on into its value, so the name
    // followed by the placeholder does not match it.
    EXPECT_FALSE(h.hasLog(key));
    EXPECT_TRUE(h.hasLog("\"device_key\":\"<hidden>\""));
}

TEST_F(LogoTest, OptionalUpdateWithNoticeOkStartsTheUpdateThenShowsTheNotice) {
    answer("GetVersionAndNotice",
           R"({"Body":{"version":{"force":1,"content":"有新版本","url":"http:\\/\\/dl\\/a.apk"},)"
           R"("notice":{"show":1,"content":"今日公告"}}})");
    LogoLayer* logo = start();
    loadAndAnswer(logo);
    POPDialog* offer = dialogOn(logo);
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->getPOPPos(), ePopPosUpdate);
    EXPECT_TRUE(offer->getCancelItem()->isVisible());
    tapItem(offer->getOkItem());
    // Decoding the JSON leaves http:\/\/dl\/a.apk, and the logged address has no backslashes: the
    // logo strips them before using it.
    EXPECT_TRUE(h.hasLog("desktop: version update offered (optional): http://dl/a.apk"));
    auto* tips = findChild<TipsLayer>(settledScene());
    ASSERT_NE(tips, nullptr);
    EXPECT_EQ(tips->getIndex(), 1);
    EXPECT_EQ(tips->getPassstring(), "今日公告");
}

TEST_F(LogoTest, OptionalUpdateCancelShowsTheNoticeWithoutUpdating) {
    answer(
        "GetVersionAndNotice",
        R"({"Body":{"version":{"force":1,"content":"有新版本","url":"u"},"notice":{"show":1,"content":"公告"}}})");
    LogoLayer* logo = start();
    loadAndAnswer(logo);
    POPDialog* offer = dialogOn(logo);
    ASSERT_NE(offer, nullptr);
    tapItem(offer->getCancelItem());
    // The notice below must follow from either button; only OK may start the update.
    EXPECT_FALSE(h.hasLog("version update offered"));
    auto* tips = findChild<TipsLayer>(settledScene());
    ASSERT_NE(tips, nullptr);
    EXPECT_EQ(tips->getPassstring(), "公告");
}

TEST_F(LogoTest, ForcedUpdateAsksForTheUpdateAndStaysOnTheLogo) {
    answer("GetVersionAndNotice", R"({"Body":{"version":{"force":2,"content":"必须更新","url":"u\\rl"}}})");
    LogoLayer* logo = start();
    loadAndAnswer(logo);
    POPDialog* offer = dialogOn(logo);
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->getPOPPos(), ePopPosForceUpdate);
    EXPECT_FALSE(offer->getCancelItem()->isVisible());
    tapItem(offer->getOkItem());
    // The address decodes to u\rl and comes out as url, so the backslash alone is dropped and the
    // r after it is kept as a letter.
    EXPECT_TRUE(h.hasLog("desktop: version update offered (forced): url"));
    // A further second of frames would reveal a scene change; a forced update must not let the
    // player go on after OK.
    h.frames(60);
    EXPECT_NE(findOnStage<LogoLayer>(), nullptr);
    EXPECT_EQ(findOnStage<MainMenuLayer>(), nullptr);
}

TEST_F(LogoTest, NoNoticeOpensTheMainMenuOnItsFirstPage) {
    // The text is not empty, so it is the show value of 0 that keeps the tips screen away.
    answer("GetVersionAndNotice", R"({"Body":{"notice":{"show":0,"content":"x"}}})");
    LogoLayer* logo = start();
    loadAndAnswer(logo);
    auto* menu = findChild<MainMenuLayer>(settledScene());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getNodeMode()->getPositionX(), 0);
}

// The tips screen cannot show an empty notice; the player goes to the main menu instead.
TEST_F(LogoTest, EmptyNoticeTextGoesToTheMainMenuInsteadOfAnEmptyTipsScreen) {
    answer("GetVersionAndNotice", R"({"Body":{"notice":{"show":1,"content":""}}})");
    LogoLayer* logo = start();
    loadAndAnswer(logo);
    engine::Scene* scene = settledScene();
    EXPECT_NE(findChild<MainMenuLayer>(scene), nullptr);
    EXPECT_EQ(findChild<TipsLayer>(scene), nullptr);
}

TEST_F(LogoTest, NoNetworkShowsOneExitDialogAndOkEndsTheGame) {
    // Nothing listens there: the desktop side's network check fails.
    ServiceClient::setBaseUrl("http://127.0.0.1:1/TestService.svc/");
    LogoLayer* logo = start();
    framesUntil([&] { return logo->getLoadOk(); });
    // Half a second more, so that a second dialog would have time to appear before they are
    // counted.
    h.frames(30);
    POPDialog* dialog = dialogOn(logo);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getPOPPos(), ePopPosNoNetwork);
    int dialogs = 0;
    // dialogOn() yields a single pointer and cannot tell one dialog from two, so the children are
    // counted; each comparison adds 0 or 1.
    for (engine::Node* child : logo->getChildren()) dialogs += dynamic_cast<POPDialog*>(child) != nullptr;
    EXPECT_EQ(dialogs, 1);
    tapItem(dialog->getOkItem());
    EXPECT_TRUE(h.hasLog("Network IS ok"));
    EXPECT_TRUE(h.director().isEnded());
}

// Without a writable data dir no device identity can be kept, so the service would refuse the player
// and the no-network text would blame the network. A dir under a regular file cannot be made or
// written even by root, unlike one with its write bits cleared.
TEST_F(LogoTest, AnUnwritableDataDirIsNamedOnScreenAndTheServiceIsNotAsked) {
    // A good answer is ready, so staying on the logo can only come from the data dir.
    answer("GetVersionAndNotice", R"({"Body":{}})");
    // The temporary stream is closed at the end of this statement, so the file exists before a
    // path beneath it is used.
    std::ofstream(h.dataDir() + "plain-file") << "x";
    const std::string unwritable = h.dataDir() + "plain-file/data/";
    engine::FileUtils::getInstance().setWritablePath(unwritable);
    LogoLayer* logo = start();
    ASSERT_NE(logo, nullptr);
    framesUntil([&] { return logo->getLoadOk(); });
    h.frames(30);
    ASSERT_EQ(findOnStage<LogoLayer>(), logo) << "the start went on without a writable data dir";
    POPDialog* dialog = dialogOn(logo);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getPOPPos(), ePopPosNoNetwork);
    // The dialog has the same position as the no-network one, so only its label texts tell the two
    // cases apart.
    std::vector<std::string> texts;
    for (engine::Node* child : dialog->getChildren())
        if (auto* label = dynamic_cast<engine::Label*>(child)) texts.push_back(label->getString());
    EXPECT_NE(std::find(texts.begin(), texts.end(), VisibleRect::getDataDirNotWritable()), texts.end());
    EXPECT_EQ(std::find(texts.begin(), texts.end(), VisibleRect::getNoNetwork()), texts.end());
    EXPECT_STRNE(VisibleRect::getDataDirNotWritable(), VisibleRect::getNoNetwork());
    // The reason is the system's text for a path that runs through a regular file.
    EXPECT_TRUE(h.hasLog("data dir " + unwritable + " cannot be written: Not a directory"));
    EXPECT_EQ(requestCount("GetVersionAndNotice"), 0);
    EXPECT_FALSE(dialog->getCancelItem()->isVisible()) << "asking again cannot mend the data dir";
    tapItem(dialog->getOkItem());
    EXPECT_TRUE(h.director().isEnded());
}

TEST_F(LogoTest, FiftySecondsWithoutAnAnswerCountsAsNoNetwork) {
    answer("GetVersionAndNotice", R"({"Body":{}})");
    // Held before the start, or the answer could be delivered during the pause.
    hold("GetVersionAndNotice");
    LogoLayer* logo = start();
    // The answer is held back; the 50 s count from the logo's first frame.
    h.frames(49 * 60);
    // Loading is long finished at 49 s, so the logo is waiting for the answer alone and must not
    // give up yet.
    EXPECT_EQ(findChild<POPDialog>(logo), nullptr);
    EXPECT_TRUE(logo->getLoadOk());
    // 49 * 60 + 2 * 60 = 3060 frames, or 51 s, which is just past the limit.
    h.frames(2 * 60);
    POPDialog* dialog = findChild<POPDialog>(logo);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getPOPPos(), ePopPosNoNetwork);
    // The late answer changes nothing: no second dialog, no main menu.
    releaseAll();
    deliverAnswers();
    h.frames(10);
    int dialogs = 0;
    for (engine::Node* child : logo->getChildren()) dialogs += dynamic_cast<POPDialog*>(child) != nullptr;
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(findOnStage<MainMenuLayer>(), nullptr);
    // The network was checked once, not on every frame of the wait.
    EXPECT_EQ(h.countLog("game getCurNetState"), 1);
}

TEST_F(LogoTest, FailedAnswerCountsAsNoNetwork) {
    answer("GetVersionAndNotice", "oops", 500);
    LogoLayer* logo = start();
    loadAndAnswer(logo);
    POPDialog* dialog = dialogOn(logo);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getPOPPos(), ePopPosNoNetwork);
    // The status tells a refused answer from one that never came, though the player sees the same
    // dialog.
    EXPECT_EQ(logo->getDownloadStatus(), DOWNLOAD_FAILED);
}

TEST_F(LogoTest, TheFailureOffersARetryThatAsksAgainAndGoesOnWhenTheServiceAnswers) {
    answer("GetVersionAndNotice", "oops", 500);
    LogoLayer* logo = start();
    loadAndAnswer(logo);
    POPDialog* dialog = dialogOn(logo);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->getCancelItem()->isVisible()) << "a retry beside OK";
    // Still down: asked again, and the failure comes back with its retry.
    tapItem(dialog->getCancelItem());
    EXPECT_FALSE(h.director().isEnded());
    // The old dialog is gone straight after the tap, so the one found later is new and has to be
    // fetched again.
    EXPECT_EQ(dialogOn(logo), nullptr);
    loadAndAnswer(logo);
    EXPECT_EQ(requestCount("GetVersionAndNotice"), 2);
    dialog = dialogOn(logo);
    ASSERT_NE(dialog, nullptr);
    // Up now: the start goes on to the main menu.
    answer("GetVersionAndNotice", R"({"Body":{"user":{"sys_account":"kv7"}}})");
    tapItem(dialog->getCancelItem());
    framesUntil([&] { return findOnStage<MainMenuLayer>() != nullptr; });
    EXPECT_NE(findOnStage<MainMenuLayer>(), nullptr);
    // One request from the start and one for each of the two Cancel taps.
    EXPECT_EQ(requestCount("GetVersionAndNotice"), 3);
    EXPECT_EQ(h.countLog("game getCurNetState"), 3) << "the network is checked again on each try";
}

TEST_F(LogoTest, AccountAndFirstCoinAreStoredAndAnAbsentCoinStaysAbsent) {
    struct Case {
        const char* body;
        bool hasFirstCoin;
        int firstCoin;
    } cases[] = {
        {R"({"Body":{"user":{"sys_account":"neo"},"coin":300}})", true, 300},
        {R"({"Body":{"user":{"sys_account":"neo"}}})", false, 0},
        // Members of the wrong shape are ignored, not trusted.
        {R"({"Body":{"user":"neo","coin":"300","notice":7,"version":[1]}})", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Both possible accounts are cleared in each round. The first case stores 300 for neo and
        // the second expects no coin for neo, so a save left over would fail it.
        testing_support::removeSave(h.dataDir() + "aneoclassic");
        testing_support::removeSave(h.dataDir() + "atesterclassic");
        // A known account to fall back on: the third case sends the user as a plain string and
        // must leave tester in place.
        SystemData::sharedSystemData()->setSysAccount("tester");
        answer("GetVersionAndNotice", c.body);
        LogoLayer* logo = start();
        loadAndAnswer(logo);
        // True for the first two bodies, where the user is an object holding sys_account, and
        // false for the third.
        const bool renamed = std::string(c.body).find("{\"sys_account\"") != std::string::npos;
        EXPECT_EQ(SystemData::sharedSystemData()->getSysAccount(), renamed ? "neo" : "tester");
        // Fetched after the answer, because the profile depends on the account the answer may have
        // changed.
        KVFile* file = KVFile::sharedKVFile(SystemData::sharedSystemData()->getUserProfile("classic"));
        ASSERT_NE(file, nullptr);
        // Testing for null tells a coin that was never sent from a stored 0.
        EXPECT_EQ(!file->getValueForKey("first_coin").isNull(), c.hasFirstCoin);
        if (c.hasFirstCoin) {
            EXPECT_EQ(file->getIntForKey("first_coin", -1), c.firstCoin);
        }
        // In the coins at once: a match joined before classic is ever opened can pay with them.
        EXPECT_EQ(file->getCoin(), c.hasFirstCoin ? c.firstCoin : 0);
        // The shared file is let go before the next round deletes the saves, so its values do not
        // carry over.
        KVFile::purgeKVFile();
        // Lets the change to the main menu finish before the next round puts up a new logo.
        settledScene();
    }
}

TEST_F(LogoTest, AnswerArrivingBeforeLoadingEndsWaitsForTheLastResource) {
    answer("GetVersionAndNotice", R"({"Body":{"notice":{"show":0}}})");
    LogoLayer* logo = start();
    // Real time for the loopback answer, then one frame delivers it, well inside the pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    h.frames(1);
    ASSERT_EQ(logo->getDownloadStatus(), DOWNLOAD_RECEIVED);
    EXPECT_FALSE(logo->getLoadOk());
    h.frames(30);
    // About half a second has passed, still inside the pause: the answer is in, yet the menu must
    // wait for the resources.
    EXPECT_EQ(findOnStage<MainMenuLayer>(), nullptr);
    framesUntil([&] { return logo->getLoadOk(); });
    EXPECT_NE(findChild<MainMenuLayer>(settledScene()), nullptr);
}

}  // namespace

namespace {

TEST_F(LogoTest, LaunchOpensTheLogoScreenAsTheFirstScene) {
    answer("GetVersionAndNotice", R"({"Body":{}})");
    // The fixture has already set the director up; resetting it makes the launch itself supply the
    // first scene.
    h.director().reset();
    h.director().setDesignResolutionSize(320, 480);
    AppDelegate app;
    EXPECT_TRUE(app.applicationDidFinishLaunching());
    h.frames(1);
    EXPECT_NE(findOnStage<LogoLayer>(), nullptr);
    EXPECT_FALSE(h.director().isInTransition());
    // Completes the logo's request while the app object still exists.
    deliverAnswers();
}

}  // namespace
