/*
 * Binds the table's two button names from the scene file to their handlers, which open the coin
 * shop or the ranking. Both do nothing during a round: onRankClicked asks roundRuns itself,
 * pushCoinShop does so for the other.
 */
#include "online/ModeMatchLayer.h"

#include "app/Router.h"
#include "app/VisibleRect.h"
#include "bridge/SystemData.h"
#include "engine/base/Log.h"

ModeMatchLayer* ModeMatchLayer::create() {
    return engine::createAutoreleased<ModeMatchLayer>();
}

engine::MenuCallback ModeMatchLayer::onResolveMenuItemSelector(engine::Ref*, const char* selectorName) {
    if (named(selectorName, "onMatchCoinAddClicked"))
        return bindTo(this, &ModeMatchLayer::onMatchCoinClicked);
    if (named(selectorName, "onRankClicked")) return bindTo(this, &ModeMatchLayer::onRankClicked);
    // Any other name, a null one included, gives an empty callback.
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
