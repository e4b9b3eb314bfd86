// The pool lobby: the side menu, the pool ranking and the ticket shop.
#pragma once

#include "lobby/MenuBaseLayer.h"

class MenuPoolLayer : public MenuLobbyLayer {
public:
    static MenuPoolLayer* create();

    void onLotteryRankClicked(engine::Ref* sender);
    void onGetLotteryClicked(engine::Ref* sender);

    MenuPoolLayer() = default;

protected:
    engine::MenuCallback ownSelector(const std::string& name) override;
    const char* className() const override { return "MenuPoolLayer"; }
};
