/*
 * Answers the classic lobby's own two buttons, with the rest coming from MenuLobbyLayer, which
 * passes ownSelector a non-null name. The coin button goes straight to its screen, while the egg
 * button first looks at the table scene's cheat flag.
 */
#include "lobby/MenuClassicLayer.h"

#include "app/GameScene.h"
#include "app/Router.h"
#include "app/VisibleRect.h"
#include "ui/POPDialog.h"

MenuClassicLayer* MenuClassicLayer::create() {
    return engine::createAutoreleased<MenuClassicLayer>();
}

engine::MenuCallback MenuClassicLayer::ownSelector(const std::string& name) {
    if (name == "onGetEggClicked") return [this](engine::Ref* s) { onGetEggClicked(s); };
    if (name == "onGetCoinClicked") return [this](engine::Ref* s) { onGetCoinClicked(s); };
    return {};
}

void MenuClassicLayer::onGetEggClicked(engine::Ref*) {
    GameScene* scene = GameScene::sharedGameScene();
    if (scene && scene->getUserCheat()) {
        // The tag marks a notice that is already up, so repeated presses do not stack a second
        // one.
        if (getChildByTag(kCheatPopupTag)) return;
        if (POPDialog* dialog = POPDialog::create(ePopPosNotice, ePopTypeSmall, ePopStyleOk,
                                                  VisibleRect::getStrTipsUserCheat()))
            addChild(dialog, 1, kCheatPopupTag);
        return;
    }
    Router::pushNamedScene(SceneName::EggTasks);
}

void MenuClassicLayer::onGetCoinClicked(engine::Ref*) {
    Router::pushNamedScene(SceneName::CoinShop);
}
