// Scene-file loaders of the lobby classes, each named after its class with "Loader", and the opening
// of a mode's lobby over its play table.
#pragma once

#include "engine/scenefile/NodeLoader.h"
#include "lobby/MenuBaseLayer.h"
#include "lobby/MenuClassicLayer.h"
#include "lobby/MenuMatchLayer.h"
#include "lobby/MenuPoolLayer.h"

using MenuBaseLayerLoader = engine::ClassNodeLoader<MenuBaseLayer>;
using MenuClassicLayerLoader = engine::ClassNodeLoader<MenuClassicLayer>;
using MenuMatchLayerLoader = engine::ClassNodeLoader<MenuMatchLayer>;
using MenuPoolLayerLoader = engine::ClassNodeLoader<MenuPoolLayer>;

class GameScene;

namespace MenuLayers {
// Pushes the scene's mode's lobby ("MenuBaseLayer" registered as the base class) with a 0.5 s fade;
// a mode other than 0, 1 and 2 opens nothing.
void openLobby(GameScene& scene);
}  // namespace MenuLayers
