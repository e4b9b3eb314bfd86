// The three lobbies and their side menu, pushed over a stand-in for the play table: each button's
// screen, one pop however close and back are pressed, no back during the fade-in, the switches as
// stored, the flagged account's egg button, and the stakes given back on the way to the main menu.
#include <gtest/gtest.h>

#include "app/VisibleRect.h"
#include "core/GameData.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/resource/UserDefaults.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Sprite.h"
#include "lobby/MainMenuLayer.h"
#include "lobby/MenuClassicLayer.h"
#include "lobby/MenuCoinScene.h"
#include "lobby/MenuMatchLayer.h"
#include "lobby/MenuPoolLayer.h"
#include "lobby/MenuRankScene.h"
#include "lobby/MenuTaskScene.h"
#include "tests/lobby/ListScreenFixture.h"
#include "tests/support/Boxes.h"
#include "ui/TipsLayer.h"

namespace {

// Where the generated lobby files put the buttons (design units).
constexpr float kOwnFirstY = 408, kOwnSecondY = 362;
// A point in design units, so that a test can name the button it taps.
struct At {
    float x, y;
};
constexpr At kClose{246, 356}, kGoods{160, 290}, kHelp{160, 250}, kAbout{160, 210}, kMainMenu{160, 170},
    kExit{160, 130}, kMusic{118, 40}, kEffect{202, 40};

class MenuLobbyTest : public ListScreenTest {
protected:
    void SetUp() override {
        ListScreenTest::SetUp();
        // Empty lists for the services behind the lobby's screens, so a screen opened by a button
        // finishes its loading with no rows to show.
        answer("GetCaidanTask", R"({"Body":{"task":[]}})");
        answer("GetShopGoodsList", R"({"Body":{"coin":[]}})");
        answer("GetMatchRank", R"({"Body":{"rank":[]}})");
        answer("LotteryPoolRank", R"({"Body":{"rank":[]}})");
        // Both switches are shared state that outlives a lobby, so they are turned on here and
        // again in TearDown(); the switch test changes them on its way.
        VisibleRect::setIsOpenMusic(true);
        VisibleRect::playalleffict(true);
    }
    void TearDown() override {
        GameData::purgeGameData();
        VisibleRect::setIsOpenMusic(true);
        VisibleRect::playalleffict(true);
        ListScreenTest::TearDown();
    }
    // A table stand-in as the running scene, the mode's game scene, and its lobby pushed and settled.
    void openLobby(_MODETYPE mode, int matchId = 0) {
        h.runScene(engine::Scene::create());
        inMode(mode, matchId);
        game->openMenu();
        settledScene();
        ASSERT_EQ(h.director().getSceneCount(), 2u);
    }
    // Looked up by the common base class, so one helper serves all three modes.
    MenuLobbyLayer* lobby() { return findOnStage<MenuLobbyLayer>(); }
    // Looks through the lobby's direct children, and gives null when there is no lobby or no panel
    // in it.
    MenuBaseLayer* panel() {
        MenuLobbyLayer* l = lobby();
        if (!l) return nullptr;
        for (engine::Node* child : l->getChildren())
            if (auto* p = dynamic_cast<MenuBaseLayer*>(child)) return p;
        return nullptr;
    }
    void tapAt(At at) { h.tap(at.x, at.y); }
    // The answers are delivered before settling, so a screen that asks its service on opening is
    // already served when its scene is returned.
    engine::Scene* tapAndSettle(At at) {
        tapAt(at);
        deliverAnswers();
        return settledScene();
    }
};

TEST_F(MenuLobbyTest, EachLobbyIsItsModesAndItsTwoButtonsPushTheirScreens) {
    // The check is a plain function pointer, which a lambda without captures converts to. This
    // lets each row name its own layer type although the type is a template argument.
    struct Case {
        _MODETYPE mode;
        float y;
        bool (*shows)(engine::Node*);
    } cases[] = {
        {MODETYPE_CLASSIC, kOwnFirstY,
         [](engine::Node* s) { return findChild<MenuTaskLayer>(s) != nullptr; }},
        {MODETYPE_CLASSIC, kOwnSecondY,
         [](engine::Node* s) { return findChild<MenuCoinLayer>(s) != nullptr; }},
        {MODETYPE_MATCH, kOwnFirstY, [](engine::Node* s) { return findChild<MenuRankLayer>(s) != nullptr; }},
        {MODETYPE_MATCH, kOwnSecondY, [](engine::Node* s) { return findChild<MenuCoinLayer>(s) != nullptr; }},
        {MODETYPE_POOL, kOwnFirstY, [](engine::Node* s) { return findChild<MenuRankLayer>(s) != nullptr; }},
        {MODETYPE_POOL, kOwnSecondY, [](engine::Node* s) { return findChild<MenuCoinLayer>(s) != nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " button at " << c.y);
        // A match lobby gets a match number, the other two modes run with 0.
        openLobby(c.mode, c.mode == MODETYPE_MATCH ? 7 : 0);
        MenuLobbyLayer* l = lobby();
        ASSERT_NE(l, nullptr);
        // Each cast is compared with the mode, so the right class has to be there and the two
        // others must not be.
        EXPECT_EQ(dynamic_cast<MenuClassicLayer*>(l) != nullptr, c.mode == MODETYPE_CLASSIC);
        EXPECT_EQ(dynamic_cast<MenuMatchLayer*>(l) != nullptr, c.mode == MODETYPE_MATCH);
        EXPECT_EQ(dynamic_cast<MenuPoolLayer*>(l) != nullptr, c.mode == MODETYPE_POOL);
        ASSERT_NE(panel(), nullptr);
        // True once the fade-in is over; the fade-in test below sees it false, and presses are
        // ignored until then.
        EXPECT_TRUE(l->getOnEnter());
        engine::Scene* shown = tapAndSettle({160, c.y});
        EXPECT_EQ(h.director().getSceneCount(), 3u);
        EXPECT_TRUE(c.shows(shown));
        // Back from the screen: the lobby again, still usable.
        h.back();
        settledScene();
        ASSERT_EQ(h.director().getSceneCount(), 2u);
        // The lobby is the same object as before the push, so its flags have lived through the
        // visit. A back flag still set would make it ignore the next press, which is why the flag
        // is checked and back is then pressed once more.
        EXPECT_EQ(lobby(), l);
        EXPECT_FALSE(l->getBackClicked());
        h.back();
        settledScene();
        ASSERT_EQ(h.director().getSceneCount(), 1u);
    }
    EXPECT_FALSE(h.hasLog("not available yet"));
}

TEST_F(MenuLobbyTest, HelpAndAboutPushTheirTipsPagesAndGoodsTheGoodsCentre) {
    openLobby(MODETYPE_CLASSIC);
    // Both buttons open the same layer class and the index tells the pages apart. Going back after
    // each one means the next tap falls on the lobby and not on the page.
    for (auto [at, page] : {std::pair{kHelp, 2}, std::pair{kAbout, 3}}) {
        tapAndSettle(at);
        auto* tips = findOnStage<TipsLayer>();
        ASSERT_NE(tips, nullptr);
        EXPECT_EQ(tips->getIndex(), page);
        h.back();
        settledScene();
        ASSERT_EQ(h.director().getSceneCount(), 2u);
    }
    tapAndSettle(kGoods);
    EXPECT_EQ(h.director().getSceneCount(), 3u);
    EXPECT_FALSE(h.hasLog("not available yet"));
}

TEST_F(MenuLobbyTest, CloseAndBackPopTheLobbyOnceHoweverTheyArePressed) {
    struct Case {
        const char* name;
        // Two presses for each case, in each order of the two ways out, since both must share one
        // guard: a flag kept by the panel alone would miss a back press that follows a close.
        std::vector<char> presses;  // 'c' close, 'b' back
    } cases[] = {{"close twice", {'c', 'c'}},
                 {"back twice", {'b', 'b'}},
                 {"close then back", {'c', 'b'}},
                 {"back then close", {'b', 'c'}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openLobby(MODETYPE_CLASSIC);
        // Both pointers are fetched before the presses, because after the first one the lobby may
        // no longer be found on the stage.
        MenuBaseLayer* side = panel();
        MenuLobbyLayer* l = lobby();
        ASSERT_NE(side, nullptr);
        // The handlers are called directly with no frame in between, closer together than real
        // taps could come, so the second call arrives before the first pop has settled.
        for (char press : c.presses) {
            if (press == 'c')
                side->onCloseClicked(nullptr);
            else
                l->keyBackClicked();
        }
        settledScene();
        EXPECT_EQ(h.director().getSceneCount(), 1u);
        EXPECT_FALSE(h.director().isEnded());
    }
    // The close button itself.
    openLobby(MODETYPE_POOL);
    tapAndSettle(kClose);
    EXPECT_EQ(h.director().getSceneCount(), 1u);
}

TEST_F(MenuLobbyTest, NoButtonStandsOverThePanelsBorderOrAnotherButton) {
    using namespace testing_support;
    for (_MODETYPE mode : {MODETYPE_CLASSIC, MODETYPE_MATCH, MODETYPE_POOL}) {
        SCOPED_TRACE(mode);
        openLobby(mode, mode == MODETYPE_MATCH ? 3 : 0);
        ASSERT_NE(lobby(), nullptr);
        std::vector<engine::Node*> buttons;
        engine::Sprite* frame = nullptr;
        // A std::function, because the lambda calls itself. A hidden node ends the walk with its
        // whole branch: the on and off pictures of a switch answer at the same point, and counting
        // the hidden one would report an overlap no player sees.
        const std::function<void(engine::Node*)> walk = [&](engine::Node* node) {
            if (!node->isVisible()) return;
            if (dynamic_cast<engine::MenuItem*>(node)) buttons.push_back(node);
            // The panel's frame is recognised by the picture it shows, so this check depends on
            // "menu_panel.png" staying the panel's sprite frame.
            if (auto* sprite = dynamic_cast<engine::Sprite*>(node))
                if (sprite->getSpriteFrame() ==
                    engine::SpriteFrameCache::getInstance().getSpriteFrameByName("menu_panel.png"))
                    frame = sprite;
            for (engine::Node* child : node->getChildren()) walk(child);
        };
        walk(lobby());
        ASSERT_NE(frame, nullptr);
        // A lower bound, so the loops below cannot pass on an empty or half-built lobby.
        ASSERT_GE(buttons.size(), 9u);
        const engine::Rect panelBox = worldBox(frame);
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            const engine::Rect box = worldBox(buttons[i]);
            // A button may lie wholly inside the panel, clear of its rim, or wholly outside it.
            // What fails is a box that crosses the border.
            EXPECT_TRUE(insideOf(box, panelBox, kFrameRim) || !overlap(box, panelBox))
                << describe(box) << " across " << describe(panelBox);
            // Starting at i + 1 compares each pair once and keeps a button from being compared
            // with itself.
            for (std::size_t j = i + 1; j < buttons.size(); ++j)
                EXPECT_FALSE(overlap(box, worldBox(buttons[j])))
                    << describe(box) << " and " << describe(worldBox(buttons[j]));
        }
        h.back();
        settledScene();
    }
}

TEST_F(MenuLobbyTest, ABackPressDuringTheFadeInIsIgnored) {
    h.runScene(engine::Scene::create());
    inMode(MODETYPE_MATCH, 3);
    game->openMenu();
    // A few frames start the fade without finishing it. The ASSERT after it makes sure of that, as
    // presses on a settled lobby would test something else.
    h.frames(3);
    ASSERT_TRUE(h.director().isInTransition());
    h.director().dispatchBackKey();
    MenuLobbyLayer* l = findChild<MenuLobbyLayer>(h.director().getTopScene());
    ASSERT_NE(l, nullptr);
    EXPECT_FALSE(l->getOnEnter());
    // The back key went through the director above; here the lobby and the panel are called
    // directly, so their own check of the fade-in is tested and not just the director's.
    l->keyBackClicked();
    if (MenuBaseLayer* side = findChild<MenuBaseLayer>(l)) side->onCloseClicked(nullptr);
    settledScene();
    EXPECT_EQ(h.director().getSceneCount(), 2u);
    // An early press is dropped and not kept for later: no pop is pending when the fade ends, and
    // both scenes are still there.
    EXPECT_FALSE(l->getPopScene());
    // Once it is in, back pops it.
    h.back();
    settledScene();
    EXPECT_EQ(h.director().getSceneCount(), 1u);
}

TEST_F(MenuLobbyTest, TheSwitchesShowAndStoreTheirState) {
    // As the game starts with "switch_music" stored true: the music is off.
    engine::UserDefaults::getInstance().setBoolForKey("switch_music", true);
    // The stored value has the opposite sense of the live switch, so it is negated on the way in:
    // true in the store means silent.
    VisibleRect::setIsOpenMusic(!engine::UserDefaults::getInstance().getBoolForKey("switch_music"));
    openLobby(MODETYPE_CLASSIC);
    MenuBaseLayer* side = panel();
    ASSERT_NE(side, nullptr);
    EXPECT_FALSE(side->getMenuMusicOn()->isVisible());
    EXPECT_TRUE(side->getMenuMusicOff()->isVisible());
    EXPECT_TRUE(side->getMenuEffectOn()->isVisible());
    EXPECT_FALSE(side->getMenuEffectOff()->isVisible());

    // The rows run in order and each starts from the state the one before it left. Music is off at
    // the start, so the first press turns it on and the second off again. Stored and shown are
    // opposites in each row.
    struct Press {
        const char* what;
        const char* key;
        bool stored;
        bool onShown;
        bool (*state)();
    } presses[] = {
        {"music on again", "switch_music", false, true,
         [] { return VisibleRect::sharedVisibleRect()->getIsOpenMusic(); }},
        {"music off", "switch_music", true, false,
         [] { return VisibleRect::sharedVisibleRect()->getIsOpenMusic(); }},
        {"effects off", "switch_effect", true, false,
         [] { return VisibleRect::sharedVisibleRect()->getIsOpenMusicEffict(); }},
        {"effects on", "switch_effect", false, true,
         [] { return VisibleRect::sharedVisibleRect()->getIsOpenMusicEffict(); }},
    };
    for (const Press& p : presses) {
        SCOPED_TRACE(p.what);
        const bool music = std::string(p.key) == "switch_music";
        tapAt(music ? kMusic : kEffect);
        // The default passed is the opposite of the expected value, so a press that stored nothing
        // fails here and cannot pass by its default.
        EXPECT_EQ(engine::UserDefaults::getInstance().getBoolForKey(p.key, !p.stored), p.stored);
        EXPECT_EQ(p.state(), !p.stored);
        engine::MenuItem* on = music ? side->getMenuMusicOn() : side->getMenuEffectOn();
        // The on and off items are two nodes and a press swaps their visibility. Both are checked,
        // since showing both or neither would be wrong as well.
        engine::MenuItem* off = music ? side->getMenuMusicOff() : side->getMenuEffectOff();
        EXPECT_EQ(on->isVisible(), p.onShown);
        EXPECT_EQ(off->isVisible(), !p.onShown);
    }
}

TEST_F(MenuLobbyTest, AFlaggedAccountsEggButtonShowsTheWarningAndStays) {
    openLobby(MODETYPE_CLASSIC);
    // Set after the lobby is open, so the button has to look at the flag when it is pressed; a
    // value read while the lobby was built would be too old.
    game->setUserCheat(true);
    tapAndSettle({160, kOwnFirstY});
    EXPECT_EQ(h.director().getSceneCount(), 2u);
    // No request went out, so the task screen was not even started behind the warning.
    EXPECT_EQ(requestCount("GetCaidanTask"), 0);
    auto* dialog = dynamic_cast<POPDialog*>(lobby()->getChildByTag(MenuClassicLayer::kCheatPopupTag));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getPOPPos(), ePopPosNotice);
    // A notice has nothing to decide: cancel is hidden, and OK takes the dialog away and leaves
    // the lobby where it was.
    EXPECT_FALSE(dialog->getCancelItem()->isVisible());
    tapItem(dialog->getOkItem());
    EXPECT_EQ(lobby()->getChildByTag(MenuClassicLayer::kCheatPopupTag), nullptr);
    EXPECT_EQ(h.director().getSceneCount(), 2u);
}

TEST_F(MenuLobbyTest, TheMainMenuGivesTheStakesBackAndTakesTheTablesPlace) {
    setClassicCoins(1000);
    openLobby(MODETYPE_CLASSIC);
    GameData* data = GameData::sharedGameData();
    data->setBetRatio(10);
    ASSERT_EQ(data->onBetClicked(FRUIT_BELL, 3), 1);
    ASSERT_EQ(data->onBetClicked(FRUIT_BAR, 2), 1);
    // 3 and 2 units at ratio 10 cost 50 coins, so 950 are left. The 1000 expected after the tap is
    // the opening balance with those 50 returned.
    ASSERT_EQ(data->getCoin(), 950);
    tapAndSettle(kMainMenu);
    // The shared game data is gone by now, so the coins that count are those in the save file; the
    // stakes had to be returned and written before the purge.
    EXPECT_FALSE(GameData::isSharedGameData());
    EXPECT_EQ(classicCoins(), 1000);
    EXPECT_NE(findOnStage<MainMenuLayer>(), nullptr);
    // Nothing of the table is left under the main menu.
    EXPECT_EQ(h.director().getSceneCount(), 1u);
}

TEST_F(MenuLobbyTest, ExitAsksFirstCancelStaysOkGivesTheStakesBackAndEnds) {
    setClassicCoins(500);
    // The game's end drops the bridge singleton, and with it the account the file is named after.
    const std::string file = SystemData::sharedSystemData()->getUserProfile("classic");
    openLobby(MODETYPE_CLASSIC);
    GameData* data = GameData::sharedGameData();
    data->setBetRatio(1);
    // 4 units at ratio 1 leave 496 of the 500 coins, so the 500 read back at the end proves that
    // the stake was returned.
    ASSERT_EQ(data->onBetClicked(FRUIT_APPLE, 4), 1);
    tapAt(kExit);
    auto* dialog = findChild<POPDialog>(lobby());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getPOPPos(), ePopPosExitSideMenu);
    EXPECT_TRUE(dialog->getCancelItem()->isVisible());
    // Cancel takes the dialog away and ends nothing. The second press of the exit button then
    // shows that asking once does not block asking again.
    tapItem(dialog->getCancelItem());
    EXPECT_EQ(findChild<POPDialog>(lobby()), nullptr);
    EXPECT_FALSE(h.director().isEnded());
    tapAt(kExit);
    dialog = findChild<POPDialog>(lobby());
    ASSERT_NE(dialog, nullptr);
    tapItem(dialog->getOkItem());
    EXPECT_TRUE(h.director().isEnded());
    EXPECT_FALSE(GameData::isSharedGameData());
    // Opened under the name kept from the start of the test, as the singletons that would supply
    // it are gone.
    KVFile* saved = KVFile::sharedKVFile(file);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->getCoin(), 500);
    // Drops the file object that this check opened after the game had ended; the saved pointer
    // must not be used past this line.
    KVFile::purgeKVFile();
}

}  // namespace
