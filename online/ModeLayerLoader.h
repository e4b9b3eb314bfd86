// Scene-file loaders of the play-table classes, each named after its class with "Loader", and the
// registration that lets the scene router open the three play tables.
#pragma once

#include "engine/scenefile/NodeLoader.h"
#include "online/ModeBaseLayer.h"
#include "online/ModeClassicLayer.h"
#include "online/ModeMatchLayer.h"
#include "online/ModePoolLayer.h"

using ModeBaseLayerLoader = engine::ClassNodeLoader<ModeBaseLayer>;
using ModeClassicLayerLoader = engine::ClassNodeLoader<ModeClassicLayer>;
using ModeMatchLayerLoader = engine::ClassNodeLoader<ModeMatchLayer>;
using ModePoolLayerLoader = engine::ClassNodeLoader<ModePoolLayer>;

class GameScene;

namespace ModeLayers {
// Reads the scene's mode's play-table file into it with that mode's loader ("ModeBaseLayer"
// registered as the base class); a mode other than 0, 1 and 2 opens nothing.
void openPlayTable(GameScene& scene);
}  // namespace ModeLayers
