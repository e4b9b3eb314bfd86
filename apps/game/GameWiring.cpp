#include "apps/game/GameWiring.h"

#include "lobby/MainMenuLayer.h"
#if __has_include("online/ModeBaseLayer.h")
#include "online/ModeBaseLayer.h"
#define KESTROVA_HAS_PLAY_TABLE 1
#endif

namespace GameWiring {

void install() {
#ifdef KESTROVA_HAS_PLAY_TABLE
    ModeBaseLayer::setMainMenuOpener([](int mode) { MainMenuLayer::gotoMainmenu(mode); });
#endif
}

}  // namespace GameWiring
