/*
 * Guards the back key and the scene pushes of the play tables' root layers. The entry flag rises
 * once the transition has finished, and keyBackClicked then accepts one press per entry. Game
 * state is asked for through isSharedGameData first, so a press or click without one is handled
 * too.
 */
#include "online/ModeRootLayer.h"

#include <cstring>

#include "app/Router.h"
#include "core/GameData.h"
#include "engine/base/Log.h"

ModeRootLayer::ModeRootLayer() {
    setKeypadEnabled(true);
    setOnEnter(false);
}

void ModeRootLayer::onEnter() {
    engine::Layer::onEnter();
    // Each entry clears the flag, so a press accepted earlier does not block the key.
    setBackClicked(false);
}

void ModeRootLayer::onEnterTransitionDidFinish() {
    engine::Layer::onEnterTransitionDidFinish();
    setOnEnter(true);
}

void ModeRootLayer::keyBackClicked() {
    if (!getOnEnter() || getBackClicked()) return;
    if (!GameData::isSharedGameData()) return;
    GameData* data = GameData::sharedGameData();
    if (data->getGameStatus() == GAMESTATUS_PLAYING || data->getShowGuide()) return;
    engine::log("back key: leave the play table");
    setBackClicked(true);
    goBackMainMenu();
}

bool ModeRootLayer::roundRuns() {
    return GameData::isSharedGameData() && GameData::sharedGameData()->getGameStatus() == GAMESTATUS_PLAYING;
}

void ModeRootLayer::pushCoinShop(const char* logLine) {
    if (roundRuns()) return;
    engine::log("%s", logLine);
    Router::pushNamedScene("coin shop");
}

bool ModeRootLayer::named(const char* selectorName, const char* name) {
    return selectorName && std::strcmp(selectorName, name) == 0;
}
