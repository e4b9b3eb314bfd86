/*
 * Picks the scene file and root loader for the game scene's mode and has the scene open them. The
 * base class loader is registered first, so it is in place before a lobby file that may need it is
 * read.
 */
#include "lobby/MenuLayerLoader.h"

#include "app/GameScene.h"

namespace MenuLayers {

void openLobby(GameScene& scene) {
    GameScene::registerBaseLoader("MenuBaseLayer", [] { return MenuBaseLayerLoader::loader(); });
    switch (scene.getModeType()) {
        case MODETYPE_CLASSIC:
            scene.openMenuCCBI("ccb/MenuClassic.ccbi", "MenuClassicLayer", MenuClassicLayerLoader::loader());
            break;
        case MODETYPE_MATCH:
            scene.openMenuCCBI("ccb/MenuMatch.ccbi", "MenuMatchLayer", MenuMatchLayerLoader::loader());
            break;
        case MODETYPE_POOL:
            scene.openMenuCCBI("ccb/MenuPool.ccbi", "MenuPoolLayer", MenuPoolLayerLoader::loader());
            break;
    }
}

}  // namespace MenuLayers
