// The goods detail: the prize page (100) of the same scene file, its layer loaded under the class
// name "DetailLayer".
#pragma once

#include "goods/DetailScene.h"

class MenuItemDetailScene : public DetailScene {
public:
    static engine::Scene* scene(int sceneIndex, int id);
    static MenuItemDetailScene* create();
    bool init() override;

    MenuItemDetailScene() = default;
};
