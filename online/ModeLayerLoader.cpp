/*
 * Picks the scene file, root class name and loader that belong to the scene's mode and has the
 * scene open them.
 */
#include "online/ModeLayerLoader.h"

#include "app/GameScene.h"

namespace ModeLayers {

void openPlayTable(GameScene& scene) {
    // Registered before any file is opened, because the root files contain a "ModeBaseLayer" node
    // that the reader must be able to build.
    GameScene::registerBaseLoader("ModeBaseLayer", [] { return ModeBaseLayerLoader::loader(); });
    switch (scene.getModeType()) {
        case MODETYPE_CLASSIC:
            scene.openModeCCBI("ccb/ModeClassic.ccbi", "ModeClassicLayer", ModeClassicLayerLoader::loader());
            break;
        case MODETYPE_MATCH:
            scene.openModeCCBI("ccb/ModeMatch.ccbi", "ModeMatchLayer", ModeMatchLayerLoader::loader());
            break;
        case MODETYPE_POOL:
            scene.openModeCCBI("ccb/ModePool.ccbi", "ModePoolLayer", ModePoolLayerLoader::loader());
            break;
    }
}

}  // namespace ModeLayers
