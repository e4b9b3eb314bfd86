/*
 * Opens the goods detail through the inherited host and page reader, registering the goods page's
 * loader instead of the prize page's.
 */
#include "goods/MenuItemDetailScene.h"

#include "goods/MenuItemDetailLayer.h"

engine::Scene* MenuItemDetailScene::scene(int sceneIndex, int id) {
    return hostScene<MenuItemDetailScene>(sceneIndex, id);
}

MenuItemDetailScene* MenuItemDetailScene::create() {
    return engine::createAutoreleased<MenuItemDetailScene>();
}

bool MenuItemDetailScene::init() {
    return Layer::init() && readPage(MenuItemDetailLayerLoader::loader());
}
