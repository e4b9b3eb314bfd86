/*
 * Runs the menu pushed over a play table: the side panel with its buttons and sound switches, and
 * the base of the lobby around it. Names in the scene file are turned into bound members and
 * callbacks while it is read; onNodeLoaded then gives the nested panels a pointer to their lobby.
 * The closing buttons and the back key go by one popScene flag, the lobby's. Each onEnter sets the
 * switches from VisibleRect, and a press changes VisibleRect, the shown item and UserDefaults
 * together.
 */
#include "lobby/MenuBaseLayer.h"

#include <map>

#include "app/GameScene.h"
#include "app/Router.h"
#include "app/VisibleRect.h"
#include "core/GameData.h"
#include "engine/base/Log.h"
#include "engine/resource/UserDefaults.h"
#include "engine/runtime/Director.h"
#include "engine/runtime/TransitionFade.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Scene.h"
#include "ui/POPDialog.h"
#include "ui/TipsLayer.h"

namespace {

void pushFaded(engine::Scene* scene) {
    if (scene) engine::Director::getInstance().pushScene(engine::TransitionFade::create(0.5f, scene));
}

void setShown(engine::MenuItem* shown, engine::MenuItem* hidden) {
    shown->setVisible(true);
    hidden->setVisible(false);
}

}  // namespace

// --- MenuBaseLayer: the side-menu panel ---

MenuBaseLayer* MenuBaseLayer::create() {
    return engine::createAutoreleased<MenuBaseLayer>();
}

bool MenuBaseLayer::init() {
    if (!Layer::init()) return false;
    setTouchEnabled(true);
    // The layer takes touches at -129 and its menu at -130. With the order reversed the layer,
    // which claims and swallows every touch, would take the presses meant for the buttons.
    setTouchPriority(kTouchPriority);
    setSwallowsTouches(true);
    return true;
}

// The map holds method pointers, not objects, so one static copy serves all panels; the returned
// callback adds the instance by capturing this. The keys are what gets compared, not the method
// names: onMenuEffectOnClicked leads to onMenuEfectOnClicked.
engine::MenuCallback MenuBaseLayer::onResolveMenuItemSelector(engine::Ref*, const char* selectorName) {
    using Handler = void (MenuBaseLayer::*)(engine::Ref*);
    static const std::map<std::string, Handler> handlers = {
        {"onCloseClicked", &MenuBaseLayer::onCloseClicked},
        {"onMenuItemClicked", &MenuBaseLayer::onMenuItemClicked},
        {"onHelpClicked", &MenuBaseLayer::onHelpClicked},
        {"onAboutClicked", &MenuBaseLayer::onAboutClicked},
        {"onHistoryClicked", &MenuBaseLayer::onHistoryClicked},
        {"onMainMenuClicked", &MenuBaseLayer::onMainMenuClicked},
        {"onExitClicked", &MenuBaseLayer::onExitClicked},
        {"onMenuMusicOnClicked", &MenuBaseLayer::onMenuMusicOnClicked},
        {"onMenuMusicOffClicked", &MenuBaseLayer::onMenuMusicOffClicked},
        {"onMenuEffectOnClicked", &MenuBaseLayer::onMenuEfectOnClicked},
        {"onMenuEffectOffClicked", &MenuBaseLayer::onMenuEfectOffClicked},
    };
    // Checked before the lookup, because find would build a std::string from the null pointer.
    if (!selectorName) return {};
    const auto it = handlers.find(selectorName);
    if (it == handlers.end()) return {};
    const Handler handler = it->second;
    return [this, handler](engine::Ref* sender) { (this->*handler)(sender); };
}

// The macro picks up memberName and node from the parameters, so these two names must stay. A name
// that no line takes ends in false.
bool MenuBaseLayer::onAssignMember(engine::Ref*, const char* memberName, engine::Node* node) {
    ENGINE_BIND_MEMBER("_nodeMenu", engine::Menu, nodeMenu_);
    ENGINE_BIND_MEMBER("_menuMusicOn", engine::MenuItem, menuMusicOn_);
    ENGINE_BIND_MEMBER("_menuMusicOff", engine::MenuItem, menuMusicOff_);
    ENGINE_BIND_MEMBER("_menuEffectOn", engine::MenuItem, menuEffectOn_);
    ENGINE_BIND_MEMBER("_menuEffectOff", engine::MenuItem, menuEffectOff_);
    return false;
}

bool MenuBaseLayer::onTouchBegan(const engine::Touch&) {
    return true;
}

void MenuBaseLayer::onEnter() {
    Layer::onEnter();
    // Served before the layer's own catch-all.
    if (nodeMenu_) nodeMenu_->setHandlerPriority(kMenuTouchPriority);
    showSwitches();
}

void MenuBaseLayer::onEnterTransitionDidFinish() {
    Layer::onEnterTransitionDidFinish();
    setOnEnter(true);
}

void MenuBaseLayer::showSwitches() {
    // A lobby binds no switches itself but also comes through here from its onEnter, and leaves at
    // this point; so does a panel with one of the four items missing.
    if (!menuMusicOn_ || !menuMusicOff_ || !menuEffectOn_ || !menuEffectOff_) return;
    VisibleRect* rect = VisibleRect::sharedVisibleRect();
    musicOnOff_ = rect->getIsOpenMusic();
    effectOnOff_ = rect->getIsOpenMusicEffict();
    if (musicOnOff_)
        setShown(menuMusicOn_.get(), menuMusicOff_.get());
    else
        setShown(menuMusicOff_.get(), menuMusicOn_.get());
    if (effectOnOff_)
        setShown(menuEffectOn_.get(), menuEffectOff_.get());
    else
        setShown(menuEffectOff_.get(), menuEffectOn_.get());
}

MenuBaseLayer* MenuBaseLayer::lobby() {
    return lobby_ ? lobby_ : this;
}

namespace {

// Hands the lobby to every side-menu panel read into it.
void handLobbyToPanels(engine::Node* node, MenuBaseLayer* lobby) {
    // Visits descendants at any depth but not the starting node, so the lobby's own lobby_ stays
    // null and lobby() gives the lobby itself.
    for (engine::Node* child : node->getChildren()) {
        if (auto* panel = dynamic_cast<MenuBaseLayer*>(child)) panel->setLobby(lobby);
        handLobbyToPanels(child, lobby);
    }
}

}  // namespace

void MenuBaseLayer::popLobby() {
    MenuBaseLayer* owner = lobby();
    if (owner->getPopScene()) return;
    engine::Director& director = engine::Director::getInstance();
    // A pop asked for while the lobby fades in would land on the fade, not on the lobby.
    RETURN_IF(director.isInTransition(), , "lobby: no pop while a scene change runs");
    // Set after the transition check, so a refused pop can be tried again, and before popScene, so
    // a second request finds it set.
    owner->setPopScene(true);
    director.popScene();
}

void MenuBaseLayer::onCloseClicked(engine::Ref*) {
    popLobby();
}

void MenuBaseLayer::onMenuItemClicked(engine::Ref*) {
    Router::pushNamedScene(SceneName::GoodsCentre);
}

void MenuBaseLayer::onHelpClicked(engine::Ref*) {
    pushFaded(Tips::scene("", 2));
}

void MenuBaseLayer::onAboutClicked(engine::Ref*) {
    pushFaded(Tips::scene("", 3));
}

void MenuBaseLayer::onHistoryClicked(engine::Ref*) {
    Router::pushNamedScene(SceneName::RoundHistory);
}

// Shares the flag with popLobby, so only the first of closing and going to the main menu takes
// effect. The mode is read before anything is torn down, because openMainMenu needs it at the end;
// without a table scene it is classic.
void MenuBaseLayer::onMainMenuClicked(engine::Ref*) {
    MenuBaseLayer* owner = lobby();
    if (owner->getPopScene()) return;
    owner->setPopScene(true);
    GameScene* scene = GameScene::sharedGameScene();
    const int mode = scene ? static_cast<int>(scene->getModeType()) : MODETYPE_CLASSIC;
    if (GameData::isSharedGameData()) GameData::sharedGameData()->revertBetCoinBonus();
    GameData::purgeGameData();
    // The lobby goes and the main menu takes the play table's place: a table left under the main menu
    // would stay alive, and with it the mode every screen asks for.
    engine::Director& director = engine::Director::getInstance();
    // With the lobby over the table the count is 2, and the pop leaves the table for openMainMenu
    // to replace. A lone scene is not popped.
    if (director.getSceneCount() > 1) director.popScene();
    Router::openMainMenu(mode);
}

void MenuBaseLayer::onExitClicked(engine::Ref*) {
    engine::Node* parent = getParent();
    if (!parent) return;
    if (POPDialog* dialog = POPDialog::create(ePopPosExitSideMenu, ePopTypeSmall, ePopStyleOkCancel,
                                              VisibleRect::getExitGame()))
        parent->addChild(dialog);
}

// The On item is the one visible while music is on, so pressing it turns music off and brings up
// the Off item. The saved value is the reverse of musicOnOff_: switch_music becomes true as music
// goes off.
void MenuBaseLayer::onMenuMusicOnClicked(engine::Ref*) {
    VisibleRect::setIsOpenMusic(false);
    musicOnOff_ = false;
    if (menuMusicOn_ && menuMusicOff_) setShown(menuMusicOff_.get(), menuMusicOn_.get());
    engine::UserDefaults::getInstance().setBoolForKey("switch_music", true);
}

void MenuBaseLayer::onMenuMusicOffClicked(engine::Ref*) {
    VisibleRect::setIsOpenMusic(true);
    musicOnOff_ = true;
    if (menuMusicOn_ && menuMusicOff_) setShown(menuMusicOn_.get(), menuMusicOff_.get());
    engine::UserDefaults::getInstance().setBoolForKey("switch_music", false);
}

// Follows the music pair: pressing On leaves effectOnOff_ false and switch_effect true.
void MenuBaseLayer::onMenuEfectOnClicked(engine::Ref*) {
    VisibleRect::playalleffict(false);
    effectOnOff_ = false;
    if (menuEffectOn_ && menuEffectOff_) setShown(menuEffectOff_.get(), menuEffectOn_.get());
    engine::UserDefaults::getInstance().setBoolForKey("switch_effect", true);
}

void MenuBaseLayer::onMenuEfectOffClicked(engine::Ref*) {
    VisibleRect::playalleffict(true);
    effectOnOff_ = true;
    if (menuEffectOn_ && menuEffectOff_) setShown(menuEffectOn_.get(), menuEffectOff_.get());
    engine::UserDefaults::getInstance().setBoolForKey("switch_effect", false);
}

// --- MenuLobbyLayer: what the three lobbies share ---

bool MenuLobbyLayer::init() {
    if (!MenuBaseLayer::init()) return false;
    setKeypadEnabled(true);
    setOnEnter(false);
    return true;
}

void MenuLobbyLayer::onNodeLoaded(engine::Node* node, engine::NodeLoader*) {
    if (node != this) return;
    ENGINE_ASSERT_BOX(nodeMenu_, className());
    // The panels are read in by now: each is told which lobby it closes.
    handLobbyToPanels(this, this);
}

bool MenuLobbyLayer::onAssignMember(engine::Ref*, const char* memberName, engine::Node* node) {
    ENGINE_BIND_MEMBER("_nodeMenu", engine::Menu, nodeMenu_);
    return false;
}

// There is no fallback to the panel's map: onCloseClicked asked of the lobby gives an empty
// callback unless ownSelector knows it.
engine::MenuCallback MenuLobbyLayer::onResolveMenuItemSelector(engine::Ref*, const char* selectorName) {
    return selectorName ? ownSelector(selectorName) : engine::MenuCallback{};
}

void MenuLobbyLayer::onEnter() {
    MenuBaseLayer::onEnter();
    setBackClicked(false);
}

void MenuLobbyLayer::keyBackClicked() {
    // onEnter does not reset onEnter_, so when the lobby comes back from under a pushed screen it
    // is the transition check in popLobby that holds the key back.
    if (!getOnEnter() || getPopScene()) return;
    setBackClicked(true);
    popLobby();
}
