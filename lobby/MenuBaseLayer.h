// The mode lobbies: a full-screen menu the play table's menu button pushes over the table. Each
// carries the shared side-menu panel (MenuBaseLayer: close, goods centre, help, about, main menu,
// exit, the music and effect switches) and two buttons of its own to the mode's money and ranking
// screens (MenuLobbyLayer's subclasses). Closing pops back to the table as it was.
// The panel is a node of its own class inside the lobby's scene file; it binds the panel's names,
// the lobby binds only its own menu and buttons.
#pragma once

#include <string>

#include "engine/base/Ref.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scenefile/SceneFileRoles.h"

class MenuLobbyLayer;

class MenuBaseLayer : public engine::Layer,
                      public engine::SelectorResolver,
                      public engine::MemberVariableAssigner {
public:
    static constexpr int kTouchPriority = -129;
    static constexpr int kMenuTouchPriority = -130;

    static MenuBaseLayer* create();
    bool init() override;

    engine::MenuCallback onResolveMenuItemSelector(engine::Ref* target, const char* selectorName) override;
    bool onAssignMember(engine::Ref* target, const char* memberName, engine::Node* node) override;
    // Claims every touch, so nothing under the lobby reacts.
    bool onTouchBegan(const engine::Touch& touch) override;
    void onEnter() override;
    void onEnterTransitionDidFinish() override;

    void onCloseClicked(engine::Ref* sender);
    void onMenuItemClicked(engine::Ref* sender);
    void onHelpClicked(engine::Ref* sender);
    void onAboutClicked(engine::Ref* sender);
    // The last rounds of the mode's table.
    void onHistoryClicked(engine::Ref* sender);
    // The stakes on the table go back to the player before the game state is dropped.
    void onMainMenuClicked(engine::Ref* sender);
    // Asks before ending the game; nothing without a parent to show the question on.
    void onExitClicked(engine::Ref* sender);
    void onMenuMusicOnClicked(engine::Ref* sender);
    void onMenuMusicOffClicked(engine::Ref* sender);
    void onMenuEfectOnClicked(engine::Ref* sender);
    void onMenuEfectOffClicked(engine::Ref* sender);

    virtual bool getMusicOnOff() const { return musicOnOff_; }
    virtual void setMusicOnOff(bool on) { musicOnOff_ = on; }
    virtual bool getEffectOnOff() const { return effectOnOff_; }
    virtual void setEffectOnOff(bool on) { effectOnOff_ = on; }
    virtual bool getPopScene() const { return popScene_; }
    virtual void setPopScene(bool popped) { popScene_ = popped; }
    virtual bool getOnEnter() const { return onEnter_; }
    virtual void setOnEnter(bool entered) { onEnter_ = entered; }

    engine::Menu* getNodeMenu() const { return nodeMenu_.get(); }
    engine::MenuItem* getMenuMusicOn() const { return menuMusicOn_.get(); }
    engine::MenuItem* getMenuMusicOff() const { return menuMusicOff_.get(); }
    engine::MenuItem* getMenuEffectOn() const { return menuEffectOn_.get(); }
    engine::MenuItem* getMenuEffectOff() const { return menuEffectOff_.get(); }

    // The lobby this panel sits in, handed over by the lobby once the file is read (it holds the
    // panel, so it outlives it).
    void setLobby(MenuBaseLayer* lobby) { lobby_ = lobby; }

    MenuBaseLayer() = default;

protected:
    // Pops the lobby once: the panel and the lobby share one flag (the lobby's), so close and back
    // together never pop the play table too; nothing while a scene change runs.
    void popLobby();
    // The lobby handed over, or this layer itself (a lobby, or a panel read on its own).
    MenuBaseLayer* lobby();
    void showSwitches();

    MenuBaseLayer* lobby_ = nullptr;
    engine::RefPtr<engine::Menu> nodeMenu_;
    engine::RefPtr<engine::MenuItem> menuMusicOn_;
    engine::RefPtr<engine::MenuItem> menuMusicOff_;
    engine::RefPtr<engine::MenuItem> menuEffectOn_;
    engine::RefPtr<engine::MenuItem> menuEffectOff_;
    bool musicOnOff_ = false;
    bool effectOnOff_ = false;
    bool popScene_ = false;
    bool onEnter_ = false;
};

// What the three lobbies share: their own menu (re-registered above the layer), the back key, and
// the two own buttons each subclass resolves.
class MenuLobbyLayer : public MenuBaseLayer, public engine::NodeLoaderListener {
public:
    bool init() override;
    // A lobby file without its own menu raises the assertion box; the lobby carries on.
    void onNodeLoaded(engine::Node* node, engine::NodeLoader* loader) override;
    // The lobby binds only its own "_nodeMenu"; the panel's names belong to the panel.
    bool onAssignMember(engine::Ref* target, const char* memberName, engine::Node* node) override;
    engine::MenuCallback onResolveMenuItemSelector(engine::Ref* target, const char* selectorName) override;
    void onEnter() override;
    // Ignored during the fade-in and once the lobby is on its way out.
    void keyBackClicked() override;

    virtual bool getBackClicked() const { return backClicked_; }
    virtual void setBackClicked(bool clicked) { backClicked_ = clicked; }

    MenuLobbyLayer() = default;

protected:
    // The lobby's own two selectors.
    virtual engine::MenuCallback ownSelector(const std::string& name) = 0;
    // The source file named by the assertion box of a missing menu.
    virtual const char* className() const = 0;

private:
    bool backClicked_ = false;
};
