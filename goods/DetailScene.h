// The prize centre's read-only detail screen: one scene file for three pages, a prize (100,
// "GetPrizeDetail"), an exchange record (101, "ExchangePrizeDetail") and the player's stored account and
// delivery data (102, no request). The scene holds which page and which id and hands both to the page
// layer it reads (DetailLayer); the goods detail (MenuItemDetailScene) is the prize page of the same file.
#pragma once

#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"

namespace engine {
class NodeLoader;
}  // namespace engine

class DetailLayer;

// The scene wrapper: reads "ccb/PrizeDetail.ccbi"; holds which page and which id.
class DetailScene : public engine::Layer {
public:
    static constexpr int kPrizePage = 100, kRecordPage = 101, kUserPage = 102;

    static engine::Scene* scene(int sceneIndex, int id);
    static DetailScene* create();
    bool init() override;

    // Both are handed on to the page the scene holds.
    virtual int getSceneIndex() const { return sceneIndex_; }
    virtual void setSceneIndex(int index);
    virtual int getCurItemIndex() const { return curItemIndex_; }
    virtual void setCurItemIndex(int index);

    DetailScene() = default;

protected:
    // A new scene holding a new Host (this class or a subclass) on that page and id.
    template <class Host>
    static engine::Scene* hostScene(int sceneIndex, int id) {
        Host* layer = Host::create();
        if (!layer) return nullptr;
        engine::Scene* scene = engine::Scene::create();
        scene->addChild(layer);
        layer->setSceneIndex(sceneIndex);
        layer->setCurItemIndex(id);
        return scene;
    }

    // Reads "ccb/PrizeDetail.ccbi" with `loader` registered under "DetailLayer" and adds the layer.
    bool readPage(engine::NodeLoader* loader);

private:
    DetailLayer* page_ = nullptr;  // a child of this scene
    int sceneIndex_ = 0;
    int curItemIndex_ = 0;
};
