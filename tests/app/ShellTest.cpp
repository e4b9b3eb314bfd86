/*
 * Exercises the app shell: layout scaling, launch and background handling, the audio switches,
 * text and path helpers, and how a game scene opens its table or menu. The fixture gives each test
 * a fresh director, and tests install Router hooks so they can watch which screen would open, and
 * in what order, without building the real one. Audio is checked through the recording backend,
 * and some outcomes through captured log lines. Hooks capture test locals by reference, so they
 * must be cleared before another test can call them. Scene tests also depend on when the
 * autorelease pool is drained and on stepping the director's main loop by hand.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/AppDelegate.h"
#include "app/GameScene.h"
#include "app/Router.h"
#include "app/VisibleRect.h"
#include "bridge/SystemData.h"
#include "engine/runtime/Director.h"
#include "engine/runtime/TransitionFade.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/scenefile/NodeLoader.h"
#include "tests/app/StateTestSupport.h"

namespace {

// Bare layer with a distinct type, so a dynamic_cast can prove that the loader passed along with
// its class name built the node.
class TestTableLayer : public engine::Layer {
public:
    static TestTableLayer* create() { return engine::createAutoreleased<TestTableLayer>(); }
};

class ShellTest : public state_test::StateTest {
protected:
    // The base set-up goes first, so the account is set only after the user defaults have been
    // loaded from this test's own directory.
    void SetUp() override {
        StateTest::SetUp();
        engine::Director::getInstance().reset();
        SystemData::sharedSystemData()->setSysAccount("7");
    }
    // Runs before the fixture's members are destroyed, so whatever the director and the pool
    // release here can still log into the capture and use the temporary directory.
    void TearDown() override {
        Router::reset();
        engine::Director::getInstance().reset();
        engine::AutoreleasePool::current().drain();
    }
    // Both opening tests expect this scene file to give a node tagged 77; the mode test also
    // expects it to be a TestTableLayer with a child tagged 5.
    const std::string fixture = std::string(KESTROVA_APP_FIXTURES) + "/TestTable.ccbi";
};

TEST_F(ShellTest, LayoutScalesDesignUnitsByTheWindow) {
    // At 320 by 480 the offsets come back unchanged, and percentages are taken of the window: 50%
    // of 480 is 240 and 25% of 320 is 80.
    engine::Director::getInstance().setDesignResolutionSize(320, 480);
    EXPECT_FLOAT_EQ(VisibleRect::offsetWidth(66), 66);
    EXPECT_FLOAT_EQ(VisibleRect::offsetHeight(120), 120);
    EXPECT_FLOAT_EQ(VisibleRect::percentagePosY(50), 240);
    EXPECT_FLOAT_EQ(VisibleRect::percentagePosX(25), 80);
    EXPECT_EQ(VisibleRect::getScreenSize(), engine::Size(320, 480));
    EXPECT_FLOAT_EQ(VisibleRect::getFontSize(), 15);
    EXPECT_EQ(VisibleRect::getTitleFontSize(), 30);
    // Doubling the width doubles the offset, 66 * 640 / 320 = 132, but the title font goes from 30
    // to 40, so it does not scale in proportion.
    engine::Director::getInstance().setDesignResolutionSize(640, 960);
    EXPECT_FLOAT_EQ(VisibleRect::offsetWidth(66), 132);
    EXPECT_EQ(VisibleRect::getTitleFontSize(), 40);
    // The visible rectangle is measured once and its points derive from it.
    const engine::Rect r = VisibleRect::getVisibleRect();
    EXPECT_GT(r.size.width, 0);
    EXPECT_EQ(VisibleRect::center(),
              engine::Vec2(r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2));
    EXPECT_EQ(VisibleRect::rightTop(), engine::Vec2(r.origin.x + r.size.width, r.origin.y + r.size.height));
    EXPECT_EQ(VisibleRect::left(), engine::Vec2(r.origin.x, r.origin.y + r.size.height / 2));
    EXPECT_EQ(VisibleRect::bottom(), engine::Vec2(r.origin.x + r.size.width / 2, r.origin.y));
}

TEST_F(ShellTest, LaunchPicksTheAssetLineAndFixesTheDesign) {
    // Read before launch sets the design size. Both limits below are strict: a width of 640
    // expects the hd line and 320 the sd line.
    const float width = VisibleRect::getVisibleRect().size.width;
    AppDelegate app;
    bool opened = false;
    Router::hooks().openLogo = [&] { opened = true; };
    EXPECT_TRUE(app.applicationDidFinishLaunching());
    Router::reset();
    const char* expected = width > 640   ? "use retina files(no 2048*1536), 768*1024"
                           : width > 320 ? "use hd files, 640*960"
                                         : "use sd files, 320*480";
    EXPECT_TRUE(log.has(expected));
    // Unlike the logged line, these expected values do not vary with the measured width.
    EXPECT_EQ(app.getResourceDirectory(), "sd");
    EXPECT_EQ(engine::Director::getInstance().getWinSize(), engine::Size(320, 480));
    EXPECT_DOUBLE_EQ(engine::Director::getInstance().getAnimationInterval(), 1.0 / 60);
    EXPECT_TRUE(opened);
}

TEST_F(ShellTest, BackgroundPausesDirectorAndMusicAndForegroundResumes) {
    AppDelegate app;
    app.applicationDidFinishLaunching();
    VisibleRect::setIsOpenMusic(true);
    ASSERT_EQ(audio()->musicState(), engine::RecordingAudioBackend::MusicState::Playing);
    // Started before the switch to the background, so that an effect is already playing when the
    // music is paused.
    const unsigned effect = VisibleRect::playEffect(AUDIO_EFFECT_ROUND, true);
    engine::Director::getInstance().onEnterBackground();
    EXPECT_TRUE(engine::Director::getInstance().isPaused());
    EXPECT_EQ(audio()->musicState(), engine::RecordingAudioBackend::MusicState::Paused);
    engine::Director::getInstance().onEnterForeground();
    EXPECT_FALSE(engine::Director::getInstance().isPaused());
    EXPECT_EQ(audio()->musicState(), engine::RecordingAudioBackend::MusicState::Playing);
    // Effects are not touched by the lifecycle.
    EXPECT_FALSE(audio()->effects().back().stopped);
    EXPECT_EQ(audio()->effects().back().id, effect);
}

TEST_F(ShellTest, EffectsPlayFromTheTableAndNotWhenSwitchedOff) {
    VisibleRect::playalleffict(true);
    const struct {
        _AUDIO_EFFECT effect;
        const char* file;
    } table[] = {
        {AUDIO_EFFECT_APPLE_L, "audio/apple_l.ogg"},     {AUDIO_EFFECT_BAR_S, "audio/bar_s.ogg"},
        {AUDIO_EFFECT_BUTTON, "audio/button.ogg"},       {AUDIO_EFFECT_GOODLUCK, "audio/goodluck.ogg"},
        {AUDIO_EFFECT_ROUND, "audio/round.ogg"},         {AUDIO_EFFECT_PRESS_APPLE, "audio/press_apple.ogg"},
        {AUDIO_EFFECT_PRESS_BAR, "audio/press_bar.ogg"}, {AUDIO_EFFECT_ZHA, "audio/zha.ogg"}};
    for (const auto& row : table) {
        EXPECT_NE(VisibleRect::playEffect(row.effect), 0u);
        EXPECT_EQ(audio()->effects().back().file, row.file);
    }
    // A looping effect is still playing when effects are switched off, which shows that the switch
    // stops running sounds as well as refusing new ones.
    const unsigned looping = VisibleRect::playEffect(AUDIO_EFFECT_ROUND, true);
    VisibleRect::playalleffict(false);
    EXPECT_TRUE(audio()->effects().back().stopped);
    EXPECT_NE(looping, 0u);
    // The count shows that a refused effect never reaches the backend; the returned id of 0 alone
    // would not prove that.
    const std::size_t played = audio()->effects().size();
    EXPECT_EQ(VisibleRect::playEffect(AUDIO_EFFECT_BELL_L), 0u);
    EXPECT_EQ(audio()->effects().size(), played);
    // Effects are on again, so the 0 for number 46 must come from the number itself and not from
    // the switch.
    VisibleRect::playalleffict(true);
    EXPECT_EQ(VisibleRect::playEffect(static_cast<_AUDIO_EFFECT>(46)), 0u);
}

TEST_F(ShellTest, MusicSwitchRestartsTheBackgroundMusic) {
    VisibleRect::setIsOpenMusic(false);
    EXPECT_EQ(audio()->musicState(), engine::RecordingAudioBackend::MusicState::Stopped);
    // Asking for music while it is switched off stays silent, but the file and loop flag are
    // remembered: switching on then plays BG2.ogg, looping.
    VisibleRect::playGameBackgroundMusic("audio/BG2.ogg", true);
    EXPECT_EQ(audio()->musicState(), engine::RecordingAudioBackend::MusicState::Stopped);
    VisibleRect::setIsOpenMusic(true);
    EXPECT_EQ(audio()->musicState(), engine::RecordingAudioBackend::MusicState::Playing);
    EXPECT_EQ(audio()->musicFile(), "audio/BG2.ogg");
    EXPECT_TRUE(audio()->musicLoops());
    // Stops the background music too, despite its name.
    VisibleRect::exitallplayEffect();
    EXPECT_EQ(audio()->musicState(), engine::RecordingAudioBackend::MusicState::Stopped);
}

TEST_F(ShellTest, TextsAndImageNames) {
    EXPECT_STREQ(VisibleRect::getNoNetwork(), "下载失败，请检查网络！");
    EXPECT_EQ(VisibleRect::getMatchOver(), "比赛已经结束啦！\r\n请退出游戏确认您的最终排名吧！");
    // rfind with position 0 can match only at the start, so a result of 0 means the text begins
    // with this heading.
    EXPECT_EQ(VisibleRect::getRulePool().rfind("彩池模式规则", 0), 0u);
    EXPECT_NE(VisibleRect::getRulePool().find("95%"), std::string::npos);
    EXPECT_EQ(VisibleRect::getAgreementText().rfind("奖品授权与兑奖申明", 0), 0u);
    EXPECT_NE(VisibleRect::getAgreementText().find("中华人民共和国"), std::string::npos);
    EXPECT_STREQ(VisibleRect::getLogShopMatchCoin(), "比赛币商城");
    EXPECT_STREQ(VisibleRect::getFontType(), "Helvetica");
    EXPECT_EQ(VisibleRect::inttostr(-305), "-305");
    EXPECT_EQ(VisibleRect::getImageName("http://h/a/b/c.png"), "c.png");
    EXPECT_EQ(VisibleRect::getImageName("a/b/c.png"), "c.png");
    // The name is whatever follows the last slash. Without a slash the result is empty and a line
    // is logged, and getImagePath then also returns an empty string instead of the bare pictures
    // directory.
    EXPECT_EQ(VisibleRect::getImageName("c.png"), "");
    EXPECT_TRUE(log.has("Can not find '/'!!"));
    EXPECT_EQ(VisibleRect::getImagePath("x/p.png"), dir.path() + "pictures/p.png");
    EXPECT_EQ(VisibleRect::getImagePath("p.png"), "");
    EXPECT_FALSE(VisibleRect::fileIsExsit(dir.path() + "p.png"));
    // An existing directory does not count as a file.
    EXPECT_FALSE(VisibleRect::fileIsExsit(dir.path()));
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before the next check.
    std::ofstream(dir.path() + "p.png") << "x";
    EXPECT_TRUE(VisibleRect::fileIsExsit(dir.path() + "p.png"));
}

TEST_F(ShellTest, TheSharedSceneIsTheNewestAndSurvivesAnOlderOnesEnd) {
    engine::RefPtr<GameScene> older = GameScene::create(MODETYPE_CLASSIC);
    engine::RefPtr<GameScene> newer = GameScene::create(MODETYPE_MATCH, 37, true, "rules");
    EXPECT_EQ(GameScene::sharedGameScene(), newer.get());
    EXPECT_EQ(newer->getMatchID(), 37);
    EXPECT_TRUE(newer->getProps());
    EXPECT_EQ(newer->getStrRule(), "rules");
    EXPECT_FALSE(newer->getUserCheat());
    EXPECT_FALSE(newer->getBackClicked());
    older.reset();
    // Dropping the RefPtr may leave a reference in the autorelease pool, so the older scene is
    // sure to be gone only after the drain. Its end must not clear the shared pointer, which by
    // now names the newer scene.
    engine::AutoreleasePool::current().drain();
    EXPECT_EQ(GameScene::sharedGameScene(), newer.get());
    newer.reset();
    engine::AutoreleasePool::current().drain();
    EXPECT_FALSE(GameScene::isSharedGameScene());
}

TEST_F(ShellTest, OpeningAModeDropsTheGameStateAndLoadsItsTable) {
    int dropped = 0, opened = 0;
    Router::hooks().dropGameState = [&] { ++dropped; };
    Router::hooks().openPlayTable = [&](GameScene& scene) {
        ++opened;
        EXPECT_EQ(dropped, 1);  // the game state goes first
        scene.openModeCCBI(fixture, "TestTableLayer", engine::ClassNodeLoader<TestTableLayer>::loader());
    };
    engine::Scene* scene = GameScene::scene(MODETYPE_POOL);
    ASSERT_NE(scene, nullptr);
    // The hook has already run when scene() returns, so the table can be checked without stepping
    // the main loop.
    EXPECT_EQ(opened, 1);
    GameScene* router = GameScene::sharedGameScene();
    ASSERT_EQ(scene->getChildrenCount(), 1u);
    EXPECT_EQ(scene->getChildren()[0], router);
    engine::Node* table = router->getChildByTag(77);
    ASSERT_NE(table, nullptr);
    EXPECT_NE(dynamic_cast<TestTableLayer*>(table), nullptr);
    EXPECT_NE(table->getChildByTag(5), nullptr);
    Router::reset();

    // A file that yields nothing leaves the router empty.
    router->openModeCCBI(std::string(KESTROVA_APP_FIXTURES) + "/missing.ccbi", "TestTableLayer",
                         engine::ClassNodeLoader<TestTableLayer>::loader());
    // The one child is the table loaded earlier; the failed load adds nothing beside it.
    EXPECT_EQ(router->getChildrenCount(), 1u);
    // A mode with no table opens nothing.
    engine::RefPtr<GameScene> odd = GameScene::create(static_cast<_MODETYPE>(5));
    EXPECT_EQ(odd->getChildrenCount(), 0u);
}

TEST_F(ShellTest, OpeningTheMenuPushesItsSceneThroughAFade) {
    engine::Director::getInstance().runWithScene(GameScene::scene(MODETYPE_CLASSIC));
    // One step makes the first scene current before the menu is pushed; the step after the push
    // brings in the transition.
    engine::Director::getInstance().mainLoop(1.0f / 60);
    GameScene::sharedGameScene()->openMenuCCBI(fixture, "TestTableLayer",
                                               engine::ClassNodeLoader<TestTableLayer>::loader());
    engine::Director::getInstance().mainLoop(1.0f / 60);
    // Only 1/60 s of the 0.5 s fade can have passed, so the running scene is still the transition
    // and not yet the menu.
    auto* fade = dynamic_cast<engine::TransitionFade*>(engine::Director::getInstance().getRunningScene());
    ASSERT_NE(fade, nullptr);
    EXPECT_FLOAT_EQ(fade->getDuration(), 0.5f);
    EXPECT_EQ(engine::Director::getInstance().getSceneCount(), 2u);
    // Here the loaded node sits directly under the incoming scene, whereas a mode's table hangs
    // under the GameScene.
    EXPECT_NE(fade->getInScene()->getChildByTag(77), nullptr);
}

}  // namespace
