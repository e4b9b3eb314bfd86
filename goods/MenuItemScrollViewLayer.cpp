#include "goods/MenuItemScrollViewLayer.h"

#include "goods/DetailScene.h"

MenuItemScrollViewLayer* MenuItemScrollViewLayer::create(_MenuItemDetail* item, int sceneIndex) {
    return engine::createAutoreleased<MenuItemScrollViewLayer>(item, sceneIndex);
}

bool MenuItemScrollViewLayer::init(_MenuItemDetail* item, int) {
    // Every goods page is laid out as a prize, whatever index it was opened with.
    return ScrollViewLayer::init(item, DetailScene::kPrizePage);
}
