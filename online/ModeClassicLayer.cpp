/*
 * Opens the classic table's three side scenes: the scene-file reader looks up a button's handler
 * by name, and a press then leads to the coin shop, egg tasks or prize centre. The egg and prize
 * handlers ignore the press while roundRuns() is true.
 */
#include "online/ModeClassicLayer.h"

#include "app/GameScene.h"
#include "app/Router.h"
#include "app/VisibleRect.h"
#include "bridge/SystemData.h"
#include "core/GameData.h"
#include "engine/base/Log.h"
#include "ui/POPDialog.h"

ModeClassicLayer* ModeClassicLayer::create() {
    return engine::createAutoreleased<ModeClassicLayer>();
}

engine::MenuCallback ModeClassicLayer::onResolveMenuItemSelector(engine::Ref*, const char* selectorName) {
    if (named(selectorName, "onCoinAddClicked")) return bindTo(this, &ModeClassicLayer::onCoinAddClicked);
    if (named(selectorName, "onEggAddClicked")) return bindTo(this, &ModeClassicLayer::onEggAddClicked);
    if (named(selectorName, "onPrizeClicked")) return bindTo(this, &ModeClassicLayer::onPrizeClicked);
    // Any other name gets an empty callback; no base class is asked.
    return {};
}

void ModeClassicLayer::onExit() {
    // Calls the engine's layer directly, so ModeBaseLayer's own onExit override does not run here.
    engine::Layer::onExit();
    setOnEnter(false);
}

void ModeClassicLayer::onCoinAddClicked(engine::Ref*) {
    pushCoinShop("click coinAdd");
}

void ModeClassicLayer::onEggAddClicked(engine::Ref*) {
    if (roundRuns()) return;
    engine::log("click eggAdd");
    GameScene* scene = GameScene::sharedGameScene();
    if (scene && scene->getUserCheat()) {
        // A null dialog shows nothing, yet the return below still keeps the egg tasks closed.
        if (POPDialog* dialog = POPDialog::create(ePopPosNotice, ePopTypeSmall, ePopStyleOk,
                                                  VisibleRect::getStrTipsUserCheat()))
            addChild(dialog, 1, kTagCheatPopup);
        return;
    }
    Router::pushNamedScene("egg tasks");
}

void ModeClassicLayer::onPrizeClicked(engine::Ref*) {
    if (roundRuns()) return;
    // Logged after the round check, so ignored presses are not counted.
    SystemData::sharedSystemData()->logEvent(VisibleRect::getLogExchangeRewards());
    engine::log("click prize");
    Router::pushNamedScene("prize centre");
}
