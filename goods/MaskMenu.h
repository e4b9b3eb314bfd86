// The row menus of the prize and goods lists: a full-window overlay that repeats the touched row and
// slides a bar with two buttons out from under it. While it is up it takes every touch: the buttons
// first, any other touch closes it without an action. RowMenu is that mechanism; MaskMenu (prizes:
// detail and exchange) and MaskMenuItem (goods: detail and buy, or detail and use) choose the buttons,
// the row copy's second text and what a button does once the bar is back.
#pragma once

#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/scene/Layer.h"
#include "goods/ItemTypes.h"
#include "goods/PrizeTypes.h"

namespace engine {
class Menu;
class MenuItem;
}  // namespace engine
class MenuItemLayer;

class RowMenu : public engine::Layer {
public:
    static constexpr int kBarTag = 100;
    static constexpr int kTouchPriority = -129, kButtonPriority = -130;
    static constexpr float kSlideSeconds = 0.2f;

    void onEnter() override;
    bool onTouchBegan(const engine::Touch& touch) override;

    // Slides the bar back under the row (once), then menuActionCallBack.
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

protected:
    struct RowCopy {
        std::string imageUrl;
        std::string name;
        const char* nameFallback;
        std::string second;
        const char* secondFallback;
    };
    // The overlay, the bar and the row copy. With no buttons no menu is made and the bar stays under
    // the row.
    bool initMenu(const std::string& name, int id, float y, const std::vector<engine::MenuItem*>& buttons,
                  const RowCopy& copy);
    // A button pressed: remembers which and closes.
    void choose(int clickIndex);
    // The chosen action, after the bar is back; the overlay is still in place.
    virtual void onChosen(int clickIndex) = 0;

private:
    void buildBar(const std::vector<engine::MenuItem*>& buttons);
    void buildRowCopy(const RowCopy& copy);

    float posY_ = 0;
    int index_ = 0;
    std::string prizeName_;
    int clickIndex_ = 0;
    int menuHideY_ = 0;
    bool closing_ = false;
    engine::RefPtr<engine::Menu> menu_;
};

// The prize row's menu: detail (the prize's detail page) and exchange (after the player confirmed
// the price, the prize handed to the Java side's login entry; disabled for a prize that cannot be
// exchanged now).
// Asks "确定用<price>兑换“<name>”吗？" on parent; OK hands the prize to the Java side's login entry.
void confirmExchange(engine::Node* parent, const std::string& name, int id, const std::string& price);

class MaskMenu : public RowMenu {
public:
    // y: the window y of the row's lower edge.
    static MaskMenu* create(const _PrizeList& row, int prizeId, float y);
    bool init(const _PrizeList& row, int prizeId, float y);
    using engine::Layer::init;

    void onDetailClicked(engine::Ref* sender);
    void onBuyClicked(engine::Ref* sender);

    engine::MenuItem* getDetailItem() const { return detail_; }
    engine::MenuItem* getExchangeItem() const { return exchange_; }

    MaskMenu() = default;

protected:
    void onChosen(int clickIndex) override;

private:
    engine::MenuItem* detail_ = nullptr;
    engine::MenuItem* exchange_ = nullptr;
    std::string price_;  // "5000彩蛋", as the list shows it
};

// The goods row's menu: on the shop tab detail and buy, on the my-goods tab detail and use. Buy and
// use go to the goods centre handed over at creation (it holds the list this menu sits on; none: the
// two buttons do nothing).
class MaskMenuItem : public RowMenu {
public:
    static MaskMenuItem* create(const _ItemList& row, int goodsId, float y, int tab, MenuItemLayer* centre);
    bool init(const _ItemList& row, int goodsId, float y, int tab, MenuItemLayer* centre);
    using engine::Layer::init;

    void onDetailClicked(engine::Ref* sender);
    void onBuyClicked(engine::Ref* sender);
    void onUseClicked(engine::Ref* sender);

    engine::MenuItem* getDetailItem() const { return detail_; }
    // The buy button on the shop tab, the use button on the my-goods tab.
    engine::MenuItem* getActionItem() const { return action_; }

    MaskMenuItem() = default;

protected:
    void onChosen(int clickIndex) override;

private:
    MenuItemLayer* centre_ = nullptr;
    engine::MenuItem* detail_ = nullptr;
    engine::MenuItem* action_ = nullptr;
};
