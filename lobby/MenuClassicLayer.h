// The classic lobby: the side menu, the egg tasks and the coin shop.
#pragma once

#include "lobby/MenuBaseLayer.h"

class MenuClassicLayer : public MenuLobbyLayer {
public:
    static constexpr int kCheatPopupTag = 10001;

    static MenuClassicLayer* create();

    // A flagged account sees the account warning and stays in the lobby.
    void onGetEggClicked(engine::Ref* sender);
    void onGetCoinClicked(engine::Ref* sender);

    MenuClassicLayer() = default;

protected:
    engine::MenuCallback ownSelector(const std::string& name) override;
    const char* className() const override { return "MenuClassicLayer"; }
};
