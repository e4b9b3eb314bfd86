// The match lobby: the side menu, the match ranking and the match-coin shop.
#pragma once

#include "lobby/MenuBaseLayer.h"

class MenuMatchLayer : public MenuLobbyLayer {
public:
    static MenuMatchLayer* create();

    void onMatchRankClicked(engine::Ref* sender);
    void onGetMatchcoinClicked(engine::Ref* sender);

    MenuMatchLayer() = default;

protected:
    engine::MenuCallback ownSelector(const std::string& name) override;
    const char* className() const override { return "MenuMatchLayer"; }
};
