#include "apps/game/GameWiring.h"

#include "lobby/MainMenuLayer.h"
#include "online/ModeBaseLayer.h"

namespace GameWiring {

void install() {
    // The play table's ways back (the back key, the close pop-up) land on the carousel page of its mode.
    ModeBaseLayer::setMainMenuOpener([](int mode) { MainMenuLayer::gotoMainmenu(mode); });
}

}  // namespace GameWiring
