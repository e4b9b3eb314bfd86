/*
 * Binds the pool table's two button names to their handlers, which push the coin shop or the
 * ranking scene unless a round is running.
 */
#include "online/ModePoolLayer.h"

#include "app/Router.h"
#include "engine/base/Log.h"

ModePoolLayer* ModePoolLayer::create() {
    return engine::createAutoreleased<ModePoolLayer>();
}

engine::MenuCallback ModePoolLayer::onResolveMenuItemSelector(engine::Ref*, const char* selectorName) {
    if (named(selectorName, "onTicketAddClicked")) return bindTo(this, &ModePoolLayer::onTicketAddClicked);
    if (named(selectorName, "onRankClicked")) return bindTo(this, &ModePoolLayer::onRankClicked);
    return {};
}

void ModePoolLayer::onTicketAddClicked(engine::Ref*) {
    // No round check is needed here: pushCoinShop makes it before it logs or pushes anything.
    pushCoinShop("click ticketAdd");
}

void ModePoolLayer::onRankClicked(engine::Ref*) {
    if (roundRuns()) return;
    engine::log("click poolRank");
    Router::pushNamedScene("ranking");
}
