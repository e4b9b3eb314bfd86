/*
 * Ties the match lobby's own two buttons to their scenes: ownSelector turns a selector name into a
 * callback, and the callback pushes the ranking or the shop.
 */
#include "lobby/MenuMatchLayer.h"

#include "app/Router.h"

MenuMatchLayer* MenuMatchLayer::create() {
    return engine::createAutoreleased<MenuMatchLayer>();
}

engine::MenuCallback MenuMatchLayer::ownSelector(const std::string& name) {
    if (name == "onMatchRankClicked") return [this](engine::Ref* s) { onMatchRankClicked(s); };
    if (name == "onGetMatchcoinClicked") return [this](engine::Ref* s) { onGetMatchcoinClicked(s); };
    // Empty for a name this lobby does not own.
    return {};
}

void MenuMatchLayer::onMatchRankClicked(engine::Ref*) {
    Router::pushNamedScene(SceneName::Ranking);
}

void MenuMatchLayer::onGetMatchcoinClicked(engine::Ref*) {
    Router::pushNamedScene(SceneName::CoinShop);
}
