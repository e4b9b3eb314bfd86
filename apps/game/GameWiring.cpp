#include "apps/game/GameWiring.h"

#include "app/Router.h"
#include "core/GameData.h"
#include "lobby/MainMenuLayer.h"
#include "lobby/MatchMenuLayer.h"
#include "online/LogoLayer.h"
#include "online/ModeLayerLoader.h"

namespace GameWiring {

void install() {
    RouterHooks& hooks = Router::hooks();
    hooks.openLogo = [] { LogoLayer::gotoLogo(); };
    // The table's ways back (the back key, the close pop-up) land on the carousel page of its mode.
    hooks.openMainMenu = [](int mode) { MainMenuLayer::gotoMainmenu(mode); };
    hooks.openMatchList = [] { MatchMenuLayer::gotoMatchMenu(); };
    hooks.openPlayTable = [](GameScene& scene) { ModeLayers::openPlayTable(scene); };
    hooks.dropGameState = [] { GameData::purgeGameData(); };
    hooks.grantCoins = [](const std::string& fileName, int amount) {
        return GameData::grantCoins(fileName, amount);
    };
}

}  // namespace GameWiring
