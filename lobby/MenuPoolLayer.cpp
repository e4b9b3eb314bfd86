/*
 * Ties the pool lobby's own two buttons to their scenes: ownSelector turns a selector name into a
 * callback, and the callback pushes the ranking or the shop.
 */
#include "lobby/MenuPoolLayer.h"

#include "app/Router.h"

MenuPoolLayer* MenuPoolLayer::create() {
    return engine::createAutoreleased<MenuPoolLayer>();
}

engine::MenuCallback MenuPoolLayer::ownSelector(const std::string& name) {
    if (name == "onLotteryRankClicked") return [this](engine::Ref* s) { onLotteryRankClicked(s); };
    if (name == "onGetLotteryClicked") return [this](engine::Ref* s) { onGetLotteryClicked(s); };
    // Empty for a name this lobby does not own.
    return {};
}

void MenuPoolLayer::onLotteryRankClicked(engine::Ref*) {
    Router::pushNamedScene(SceneName::Ranking);
}

void MenuPoolLayer::onGetLotteryClicked(engine::Ref*) {
    Router::pushNamedScene(SceneName::CoinShop);
}
