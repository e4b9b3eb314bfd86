/*
 * Binds the Router's hooks to concrete screens and game-state calls, so code that knows only the
 * Router can open them. Each hook is a captureless lambda that does its work when invoked, so
 * installing builds no scene and reads no game state.
 */
#include "apps/game/GameWiring.h"

#include "app/Router.h"
#include "bridge/ServiceClient.h"
#include "core/GameData.h"
#include "goods/MenuItemLayer.h"
#include "goods/PrizeScene.h"
#include "lobby/MainMenuLayer.h"
#include "lobby/MatchMenuLayer.h"
#include "lobby/MenuCoinScene.h"
#include "lobby/MenuHistoryScene.h"
#include "lobby/MenuLayerLoader.h"
#include "lobby/MenuRankScene.h"
#include "lobby/MenuTaskScene.h"
#include "online/Guide.h"
#include "online/LogoLayer.h"
#include "online/ModeLayerLoader.h"
#include "ui/ScrollList.h"

namespace GameWiring {

// Safe to run from a static initialiser, as libkestrova does. A repeat call assigns the same
// entries again, but would also discard the wrapper the web build puts around openMainMenu
// afterwards.
void install() {
    RouterHooks& hooks = Router::hooks();
    hooks.openLogo = [] { LogoLayer::gotoLogo(); };
    // The table's ways back (the back key, the close pop-up) land on the carousel page of its mode.
    hooks.openMainMenu = [](int mode) { MainMenuLayer::gotoMainmenu(mode); };
    hooks.openMatchList = [] { MatchMenuLayer::gotoMatchMenu(); };
    hooks.openPlayTable = [](GameScene& scene) { ModeLayers::openPlayTable(scene); };
    hooks.openLobby = [](GameScene& scene) { MenuLayers::openLobby(scene); };
    // The callbacks arrive by value and are moved on, leaving the guide as their holder.
    hooks.makeGuide = [](int step, GuideActions actions) -> engine::Node* {
        return Guide::create(step, std::move(actions));
    };
    hooks.dropGameState = [] { GameData::purgeGameData(); };
    hooks.grantCoins = [](const std::string& fileName, int amount) {
        return GameData::grantCoins(fileName, amount);
    };
    // The shop and the ranking read the current mode (and match) themselves.
    hooks.scenes[SceneName::CoinShop] = [] { return MenuCoinScene::scene(); };
    hooks.scenes[SceneName::Ranking] = [] { return MenuRankScene::scene(0); };
    hooks.scenes[SceneName::EggTasks] = [] { return MenuTaskScene::scene(); };
    hooks.scenes[SceneName::RoundHistory] = [] { return MenuHistoryLayer::scene(); };
    hooks.scenes[SceneName::PrizeCentre] = [] { return PrizeScene::scene(); };
    hooks.tabScenes["goods centre"] = [](int tab) { return MenuItemScene::scene(tab); };
    // The address is built on opening, since install() can run before the service base URL is set,
    // as in ShowerTable::open.
    hooks.scenes[SceneName::RechargeRecords] = [] {
        return ScrollList::scene(ServiceClient::updateUrl("RechargeRecord"));
    };
}

}  // namespace GameWiring
