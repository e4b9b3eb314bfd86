#include "bench/ShowerTable.h"

#include <cstdlib>

#include "app/GameScene.h"
#include "apps/game/GameWiring.h"
#include "bridge/ServiceClient.h"
#include "bridge/SystemData.h"
#include "core/CoinFallsManager.h"
#include "core/GameData.h"
#include "engine/resource/FileUtils.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/resource/UserDefaults.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Scene.h"
#include "online/ModeBaseLayer.h"
#include "online/ModeClassicLayer.h"

namespace bench {

namespace {

constexpr int kCoins = 249;

}  // namespace

ModeBaseLayer* findPlayTable() {
    GameScene* router = GameScene::sharedGameScene();
    if (!router || router->getChildrenCount() == 0) return nullptr;
    for (engine::Node* child : router->getChildren()[0]->getChildren()) {
        auto* table = dynamic_cast<ModeBaseLayer*>(child);
        if (table && !dynamic_cast<ModeRootLayer*>(child)) return table;
    }
    return nullptr;
}

void useTableDataDir(const std::string& assetDir, const std::string& dataDir) {
    engine::FileUtils& files = engine::FileUtils::getInstance();
    files.setResourceRoot(assetDir);
    files.setWritablePath(dataDir);
    engine::UserDefaults::getInstance().load(dataDir + "UserDefault.json");
    SystemData::sharedSystemData()->setSysAccount("bench");
    ServiceClient::setBaseUrl("http://127.0.0.1:9/TestService.svc/");
}

namespace {

// A shower of exactly 249 coins: the count of a big win is drawn between 200 and 249. The showers
// thrown away are freed here, not by the pool at the end of the next frame.
engine::RefPtr<CoinFallsManager> showerOf249() {
    engine::RefPtr<CoinFallsManager> found;
    for (int attempt = 0; attempt < 10000 && !found; ++attempt) {
        CoinFallsManager* shower = CoinFallsManager::create(5000);
        if (shower->getCreatedCount() == kCoins) found = shower;
    }
    engine::AutoreleasePool::current().drain();
    return found;
}

}  // namespace

bool ShowerTable::open(const std::string& assetDir, const std::string& dataDir, std::string* why) {
    GameWiring::install();
    useTableDataDir(assetDir, dataDir);
    // The loading screen preloads the coin sheet in the game.
    if (!engine::SpriteFrameCache::getInstance().addSpriteFramesWithFile("plist/coin/coin.plist")) {
        *why = "no coin sheet";
        return false;
    }
    engine::Director& director = engine::Director::getInstance();
    director.runWithScene(GameScene::scene(MODETYPE_CLASSIC));
    director.mainLoop(1.0f / 60);
    table_ = findPlayTable();
    if (!table_) {
        *why = "no play table in ccb/ModeClassic.ccbi";
        return false;
    }
    GameData* data = GameData::sharedGameData();
    data->setCoin(100000000);
    data->onBetClicked(FRUIT_BELL, 5);
    data->onBetClicked(FRUIT_APPLE, 3);
    srand48(7);
    return true;
}

int ShowerTable::prepareFrame(bool showers) {
    if (!showers || !table_) return 0;
    if (GameData::sharedGameData()->getGameStatus() != GAMESTATUS_PLAYING) table_->onStartClicked(nullptr);
    if (!shower_ || !shower_->getParent()) {
        shower_ = showerOf249();
        if (shower_) table_->addChild(shower_.get());
    }
    return shower_ ? static_cast<int>(shower_->getChildrenCount()) : 0;
}

void ShowerTable::close() {
    // The game state holds the displays' digit sprites: it goes before the scene and the renderer.
    shower_.reset();
    table_ = nullptr;
    GameData::purgeGameData();
}

}  // namespace bench
