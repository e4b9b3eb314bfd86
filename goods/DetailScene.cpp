/*
 * Reads the detail scene file with the page loader it is given, and passes the kind of page and
 * the id on to the layer it gets. The scene is created before either value is known, so both
 * arrive afterwards through the setters, which store the value and forward it.
 */
#include "goods/DetailScene.h"

#include "engine/base/Log.h"
#include "engine/scenefile/NodeLoaderLibrary.h"
#include "engine/scenefile/SceneFileReader.h"
#include "goods/DetailLayer.h"

namespace {

constexpr int kLayerTag = 100;

}  // namespace

engine::Scene* DetailScene::scene(int sceneIndex, int id) {
    return hostScene<DetailScene>(sceneIndex, id);
}

DetailScene* DetailScene::create() {
    return engine::createAutoreleased<DetailScene>();
}

bool DetailScene::init() {
    return Layer::init() && readPage(DetailLayerLoader::loader());
}

bool DetailScene::readPage(engine::NodeLoader* loader) {
    engine::NodeLoaderLibrary* library = engine::NodeLoaderLibrary::newDefaultLibrary();
    library->registerNodeLoader("DetailLayer", loader);
    engine::RefPtr<engine::SceneFileReader> reader(engine::SceneFileReader::create(library));
    auto* layer = dynamic_cast<DetailLayer*>(reader->readNodeGraphFromFile("ccb/PrizeDetail.ccbi", this));
    RETURN_IF(!layer, false, "DetailScene: no ccb/PrizeDetail.ccbi");
    addChild(layer, 0, kLayerTag);
    page_ = layer;
    // During init both are still 0; hostScene sets the real ones after create returns, and they
    // reach the page through the setters.
    page_->setSceneIndex(sceneIndex_);
    page_->setCurIndex(curItemIndex_);
    return true;
}

void DetailScene::setSceneIndex(int index) {
    sceneIndex_ = index;
    if (page_) page_->setSceneIndex(index);
}

void DetailScene::setCurItemIndex(int index) {
    curItemIndex_ = index;
    if (page_) page_->setCurIndex(index);
}
