// The prize row's menu: a full-window overlay that repeats the touched row and slides a bar with two
// buttons out from under it, detail (the prize's detail page) and exchange (the prize handed to the
// Java side's login entry; disabled for a prize that cannot be exchanged now). While it is up it takes
// every touch: the buttons first, any other touch closes it without an action.
#pragma once

#include <string>

#include "engine/base/Ref.h"
#include "engine/scene/Layer.h"
#include "goods/PrizeTypes.h"

namespace engine {
class Menu;
class MenuItem;
}  // namespace engine

class MaskMenu : public engine::Layer {
public:
    static constexpr int kBarTag = 100;
    static constexpr int kTouchPriority = -129, kButtonPriority = -130;
    static constexpr float kSlideSeconds = 0.2f;

    // y: the window y of the row's lower edge.
    static MaskMenu* create(const _PrizeList& row, int prizeId, float y);
    bool init(const _PrizeList& row, int prizeId, float y);
    using engine::Layer::init;

    void onEnter() override;
    void onExit() override;
    bool onTouchBegan(const engine::Touch& touch) override;

    void onDetailClicked(engine::Ref* sender);
    void onBuyClicked(engine::Ref* sender);
    // Slides the bar back under the row, then menuActionCallBack.
    void DisplayMenuCancelAction();
    // Runs the chosen button's action and removes the overlay.
    void menuActionCallBack();

    virtual float getPosY() const { return posY_; }
    virtual void setPosY(float y) { posY_ = y; }
    virtual int getIndex() const { return index_; }
    virtual void setIndex(int index) { index_ = index; }
    virtual std::string getPrizeName() const { return prizeName_; }
    virtual void setPrizeName(const std::string& name) { prizeName_ = name; }
    virtual int getClickIndex() const { return clickIndex_; }
    virtual void setClickIndex(int index) { clickIndex_ = index; }
    virtual int getMenuHideY() const { return menuHideY_; }
    virtual void setMenuHideY(int y) { menuHideY_ = y; }

    engine::MenuItem* getDetailItem() const { return detail_; }
    engine::MenuItem* getExchangeItem() const { return exchange_; }

    MaskMenu() = default;

private:
    void buildBar(bool exchangeable);
    void buildRowCopy(const _PrizeList& row);

    float posY_ = 0;
    int index_ = 0;
    std::string prizeName_;
    int clickIndex_ = 0;
    int menuHideY_ = 0;
    bool closing_ = false;
    engine::RefPtr<engine::Menu> menu_;
    engine::MenuItem* detail_ = nullptr;
    engine::MenuItem* exchange_ = nullptr;
};
