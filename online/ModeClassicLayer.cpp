/*
 * Handles the back key and the buttons of the three play-table root layers. When a scene file is
 * read, a button's selector name is matched against fixed strings and answered with a closure that
 * calls the layer's handler. The handlers ignore presses while a round runs and otherwise push a
 * named scene through the Router, except that a flagged user asking for eggs gets a dialog
 * instead. The back key depends on two flags: one opens it when the entry transition has finished,
 * the other closes it after the first accepted press until the layer is entered again.
 */
#include "online/ModeClassicLayer.h"

#include <cstring>

#include "app/GameScene.h"
#include "app/Router.h"
#include "app/VisibleRect.h"
#include "bridge/SystemData.h"
#include "core/GameData.h"
#include "engine/base/Log.h"
#include "online/ModeMatchLayer.h"
#include "online/ModePoolLayer.h"
#include "ui/POPDialog.h"

namespace {

// The null test comes first because strcmp must not be given a null pointer.
bool named(const char* selectorName, const char* name) {
    return selectorName && std::strcmp(selectorName, name) == 0;
}

// The closure holds a plain pointer and does not keep the layer alive, so it must not be called
// after the layer has gone.
template <class T>
engine::MenuCallback bindTo(T* layer, void (T::*method)(engine::Ref*)) {
    return [layer, method](engine::Ref* sender) { (layer->*method)(sender); };
}

}  // namespace

// --- shared root behaviour ------------------------------------------------------------------------------

ModeRootLayer::ModeRootLayer() {
    setKeypadEnabled(true);
    // The back key stays blocked from construction until the entry transition reports its end.
    setOnEnter(false);
}

void ModeRootLayer::onEnter() {
    engine::Layer::onEnter();
    // Entering the layer again re-arms the back key for one more press.
    setBackClicked(false);
}

void ModeRootLayer::onEnterTransitionDidFinish() {
    engine::Layer::onEnterTransitionDidFinish();
    setOnEnter(true);
}

void ModeRootLayer::keyBackClicked() {
    if (!getOnEnter() || getBackClicked()) return;
    // Without game data neither the round nor the guide can be asked about, so the press is
    // dropped.
    if (!GameData::isSharedGameData()) return;
    GameData* data = GameData::sharedGameData();
    if (data->getGameStatus() == GAMESTATUS_PLAYING || data->getShowGuide()) return;
    engine::log("back key: leave the play table");
    // Set before leaving, so that a second press during the way out is refused by the first check.
    setBackClicked(true);
    goBackMainMenu();
}

// Missing game data counts as no running round, so the buttons then still work.
bool ModeRootLayer::roundRuns() {
    return GameData::isSharedGameData() && GameData::sharedGameData()->getGameStatus() == GAMESTATUS_PLAYING;
}

void ModeRootLayer::pushCoinShop(const char* logLine) {
    if (roundRuns()) return;
    engine::log("%s", logLine);
    Router::pushNamedScene("coin shop");
}

// --- classic ------------------------------------------------------------------------------------------

ModeClassicLayer* ModeClassicLayer::create() {
    return engine::createAutoreleased<ModeClassicLayer>();
}

engine::MenuCallback ModeClassicLayer::onResolveMenuItemSelector(engine::Ref*, const char* selectorName) {
    if (named(selectorName, "onCoinAddClicked")) return bindTo(this, &ModeClassicLayer::onCoinAddClicked);
    if (named(selectorName, "onEggAddClicked")) return bindTo(this, &ModeClassicLayer::onEggAddClicked);
    if (named(selectorName, "onPrizeClicked")) return bindTo(this, &ModeClassicLayer::onPrizeClicked);
    // An unknown name gives an empty callback. The strings must match the names used in the scene
    // file, so renaming a method here does not require renaming its string.
    return {};
}

void ModeClassicLayer::onExit() {
    engine::Layer::onExit();
    // After leaving the stage the back key is blocked again until the next entry transition has
    // finished.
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
        // The return below applies even when no dialog could be made, so a flagged user does not
        // reach the egg tasks either way.
        if (POPDialog* dialog = POPDialog::create(ePopPosNotice, ePopTypeSmall, ePopStyleOk,
                                                  VisibleRect::getStrTipsUserCheat()))
            addChild(dialog, 1, kTagCheatPopup);
        return;
    }
    Router::pushNamedScene("egg tasks");
}

void ModeClassicLayer::onPrizeClicked(engine::Ref*) {
    if (roundRuns()) return;
    // The event is reported after the round check, so presses that are ignored are not counted.
    SystemData::sharedSystemData()->logEvent(VisibleRect::getLogExchangeRewards());
    engine::log("click prize");
    Router::pushNamedScene("prize centre");
}

// --- match --------------------------------------------------------------------------------------------

ModeMatchLayer* ModeMatchLayer::create() {
    return engine::createAutoreleased<ModeMatchLayer>();
}

engine::MenuCallback ModeMatchLayer::onResolveMenuItemSelector(engine::Ref*, const char* selectorName) {
    // The scene file's name and the method's name differ here; the string is the one that has to
    // match the file.
    if (named(selectorName, "onMatchCoinAddClicked"))
        return bindTo(this, &ModeMatchLayer::onMatchCoinClicked);
    if (named(selectorName, "onRankClicked")) return bindTo(this, &ModeMatchLayer::onRankClicked);
    return {};
}

void ModeMatchLayer::onMatchCoinClicked(engine::Ref*) {
    pushCoinShop("click matchCoinAdd");
}

void ModeMatchLayer::onRankClicked(engine::Ref*) {
    if (roundRuns()) return;
    SystemData::sharedSystemData()->logEvent(VisibleRect::getLogRankMatch());
    engine::log("click rank");
    Router::pushNamedScene("ranking");
}

// --- pool ---------------------------------------------------------------------------------------------

ModePoolLayer* ModePoolLayer::create() {
    return engine::createAutoreleased<ModePoolLayer>();
}

engine::MenuCallback ModePoolLayer::onResolveMenuItemSelector(engine::Ref*, const char* selectorName) {
    if (named(selectorName, "onTicketAddClicked")) return bindTo(this, &ModePoolLayer::onTicketAddClicked);
    // The match root answers the same selector name with its own method, so the two rankings can
    // log differently: this one reports no event to SystemData.
    if (named(selectorName, "onRankClicked")) return bindTo(this, &ModePoolLayer::onRankClicked);
    return {};
}

void ModePoolLayer::onTicketAddClicked(engine::Ref*) {
    pushCoinShop("click ticketAdd");
}

void ModePoolLayer::onRankClicked(engine::Ref*) {
    if (roundRuns()) return;
    engine::log("click poolRank");
    Router::pushNamedScene("ranking");
}
