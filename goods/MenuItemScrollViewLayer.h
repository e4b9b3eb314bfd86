// The goods page: always the picture, name, price and description of page 100 (no player page).
#pragma once

#include "goods/ItemTypes.h"
#include "goods/ScrollViewLayer.h"

class MenuItemScrollViewLayer : public ScrollViewLayer {
public:
    static MenuItemScrollViewLayer* create(_MenuItemDetail* item, int sceneIndex);
    bool init(_MenuItemDetail* item, int sceneIndex);
    using ScrollViewLayer::init;

    MenuItemScrollViewLayer() = default;
};
