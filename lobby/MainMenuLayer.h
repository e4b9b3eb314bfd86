// The home screen: a carousel of three mode pictures (classic, match, pool), one window width apart on
// a strip the player drags or steps with two arrows; tapping the picture in view opens that mode. The
// back key and the back button ask to confirm leaving, or suggest the daily match to a new player.
#pragma once

#include <vector>

#include "engine/base/Ref.h"
#include "engine/scene/Layer.h"
#include "engine/scenefile/SceneFileRoles.h"

namespace engine {
class Menu;
class SpriteFrame;
}  // namespace engine

class MainMenuLayer : public engine::Layer,
                      public engine::SelectorResolver,
                      public engine::MemberVariableAssigner {
public:
    static constexpr int kDialogTag = 1000;
    static constexpr float kMoveSeconds = 0.2f;
    static constexpr float kFrameSeconds = 0.2f;
    // Coins above which the back key offers to leave instead of suggesting the daily match.
    static constexpr int kHintCoins = 100;

    // Reads "ccb/MainMenu.ccbi", replaces the running scene with it through a 0.5 s fade and shows page
    // `index`; starts the menu music when music is on.
    static void gotoMainmenu(int index);
    static MainMenuLayer* create();
    bool init() override;

    bool onAssignMember(engine::Ref* target, const char* memberName, engine::Node* node) override;
    engine::MenuCallback onResolveMenuItemSelector(engine::Ref* target, const char* selectorName) override;

    // Strip x = -index * window width, with that page's background and arrows; ActionOver stays.
    void showByIndex(int index);

    void onArrowLeftClicked(engine::Ref* sender);
    void onArrowRightClicked(engine::Ref* sender);
    void MyGoodsClick(engine::Ref* sender);
    void ModeselectClickback(engine::Ref* sender);
    void actionFinisedCallBack();
    void onGetFreeCoinClickedOK();
    void onGetFreeCoinClickedCancel();
    // A picture's hit rectangle: centred on its position, its content size.
    static engine::Rect rect(engine::Node* node);

    void onEnter() override;
    void onExit() override;
    bool onTouchBegan(const engine::Touch& touch) override;
    void onTouchMoved(const engine::Touch& touch) override;
    void onTouchEnded(const engine::Touch& touch) override;
    void onTouchCancelled(const engine::Touch& touch) override;
    void keyBackClicked() override;

    virtual bool getActionOver() const { return actionOver_; }
    virtual void setActionOver(bool over) { actionOver_ = over; }

    engine::Node* getNodeMode() const { return nodeMode_.get(); }
    engine::Node* getNodeBg() const { return nodeBg_.get(); }
    engine::Menu* getMenuArrow() const { return menuArrow_.get(); }
    std::size_t frameCount() const { return frames_.size(); }

    MainMenuLayer() = default;

protected:
    ~MainMenuLayer() override;

private:
    void openMode(int page);
    void moveStripTo(float x);
    // Page 0 to 2: its background alone, and only the arrows that can step from it; else nothing.
    void showPage(int page);

    engine::RefPtr<engine::Menu> menuArrow_;
    engine::RefPtr<engine::Node> nodeBg_;
    engine::RefPtr<engine::Node> nodeMode_;
    std::vector<engine::RefPtr<engine::SpriteFrame>> frames_;
    engine::Vec2 pressPoint_;
    // The current touch has strayed beyond the tap slop.
    bool dragged_ = false;
    bool actionOver_ = true;
};
