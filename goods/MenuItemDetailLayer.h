// The goods detail's page layer: the prize page titled as goods, its page a MenuItemScrollViewLayer.
#pragma once

#include "engine/scenefile/NodeLoader.h"
#include "goods/DetailLayer.h"

class MenuItemDetailLayer : public DetailLayer {
public:
    static MenuItemDetailLayer* create();

    MenuItemDetailLayer() = default;

protected:
    const char* screenName() const override { return "MenuItemDetailLayer"; }
    static constexpr const char* kTitleFrame = "item_title_detail.png";
    // Only node 1: node 2 stays as the scene file sets it.
    void showTitles(bool userPage) override;
    ScrollViewLayer* makePage(_ItemDetail* item, int sceneIndex) override;
};

using MenuItemDetailLayerLoader = engine::ClassNodeLoader<MenuItemDetailLayer>;
