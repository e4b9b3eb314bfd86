/*
 * Carries one mode's match settings and loads scene files either into itself or into a new scene
 * pushed on top. Creation publishes the node as the shared instance first; init then runs
 * openMode, which has the Router drop the old game state before asking for the play table. Both
 * CCBI openers read through readCCBI, which joins the registered base loader with the caller's
 * own, and differ in where the node ends up. The shared pointer owns nothing, so it has to follow
 * the node's creation and destruction.
 */
#include "app/GameScene.h"

#include <map>

#include "app/Router.h"
#include "engine/base/Log.h"
#include "engine/runtime/Director.h"
#include "engine/runtime/TransitionFade.h"
#include "engine/scene/Scene.h"
#include "engine/scenefile/NodeLoaderLibrary.h"
#include "engine/scenefile/SceneFileReader.h"

namespace {

GameScene* sharedInstance = nullptr;

// The function-local static is built on first use, so a loader can be registered even during
// another file's static initialisation.
std::map<std::string, GameScene::LoaderFactory>& baseLoaders() {
    static std::map<std::string, GameScene::LoaderFactory> factories;
    return factories;
}

}  // namespace

GameScene::GameScene(_MODETYPE mode, int matchID, bool props, const std::string& ruleText)
    : modeType_(mode), matchID_(matchID), strRule_(ruleText), props_(props) {}

GameScene::~GameScene() {
    // A replaced GameScene can die after its successor was created; the check leaves the
    // successor's pointer alone.
    if (sharedInstance == this) sharedInstance = nullptr;
}

engine::Scene* GameScene::scene(_MODETYPE mode) {
    return scene(mode, 0, false, "");
}

engine::Scene* GameScene::scene(_MODETYPE mode, int matchID, bool props, const std::string& ruleText) {
    engine::Scene* scene = engine::Scene::create();
    GameScene* layer = create(mode, matchID, props, ruleText);
    if (scene && layer) scene->addChild(layer);
    return scene;
}

GameScene* GameScene::create(_MODETYPE mode) {
    return create(mode, 0, false, "");
}

GameScene* GameScene::create(_MODETYPE mode, int matchID, bool props, const std::string& ruleText) {
    auto* node = new GameScene(mode, matchID, props, ruleText);
    // Shared before init: the play table built by init asks for the mode and match.
    GameScene* previous = sharedInstance;
    sharedInstance = node;
    if (!node->engine::Node::init() || !node->init()) {
        // Put back before the release, so that the failed node's destructor no longer finds itself
        // shared.
        sharedInstance = previous;
        node->release();
        return nullptr;
    }
    node->autorelease();
    return node;
}

GameScene* GameScene::sharedGameScene() {
    return sharedInstance;
}

bool GameScene::isSharedGameScene() {
    return sharedInstance != nullptr;
}

bool GameScene::init() {
    openMode();
    return true;
}

void GameScene::openMode() {
    Router::dropGameState();
    // A mode outside this range gets no table, but by then the game state is dropped, and init
    // still returns true.
    if (modeType_ < MODETYPE_CLASSIC || modeType_ > MODETYPE_POOL) {
        engine::log("no play table for mode %d", static_cast<int>(modeType_));
        return;
    }
    Router::openPlayTable(*this);
}

void GameScene::openMenu() {
    Router::openLobby(*this);
}

void GameScene::registerBaseLoader(const std::string& baseClass, LoaderFactory make) {
    baseLoaders()[baseClass] = std::move(make);
}

engine::Node* GameScene::readCCBI(const std::string& file, const std::string& baseClass,
                                  const std::string& className, engine::NodeLoader* loader) {
    engine::RefPtr<engine::NodeLoader> held(loader);
    engine::RefPtr<engine::NodeLoaderLibrary> library(engine::NodeLoaderLibrary::newDefaultLibrary());
    const auto base = baseLoaders().find(baseClass);
    // An empty factory is passed over, since calling an empty std::function throws.
    if (base != baseLoaders().end() && base->second) library->registerNodeLoader(baseClass, base->second());
    if (loader) library->registerNodeLoader(className, loader);
    engine::RefPtr<engine::SceneFileReader> reader(engine::SceneFileReader::create(library));
    return reader ? reader->readNodeGraphFromFile(file, this) : nullptr;
}

void GameScene::openModeCCBI(const std::string& file, const std::string& className,
                             engine::NodeLoader* loader) {
    engine::Node* node = readCCBI(file, "ModeBaseLayer", className, loader);
    if (node) addChild(node);
}

void GameScene::openMenuCCBI(const std::string& file, const std::string& className,
                             engine::NodeLoader* loader) {
    engine::Node* node = readCCBI(file, "MenuBaseLayer", className, loader);
    // Tested before the menu scene is made, so a failed read pushes nothing.
    if (!node) return;
    engine::Scene* menu = engine::Scene::create();
    menu->addChild(node);
    engine::Director::getInstance().pushScene(engine::TransitionFade::create(0.5f, menu));
}
