/*
 * Builds the overlay that opens on a touched list row, and carries out what the player picks
 * there. A subclass makes its buttons and passes them to initMenu, which lays out the mask, the
 * sliding bar and a copy of the row. A button only records its click and starts the close; the
 * action runs in onChosen once the bar has slid back, and the overlay is removed after that. Prize
 * exchanges go through a confirmation dialog placed on the overlay's parent, while buying and
 * using goods go back to the goods centre by id.
 */
#include "goods/MaskMenu.h"

#include <cmath>

#include "app/VisibleRect.h"
#include "bridge/SystemData.h"
#include "engine/action/ActionInstant.h"
#include "engine/action/ActionInterval.h"
#include "engine/runtime/Director.h"
#include "engine/runtime/TransitionFade.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Sprite.h"
#include "goods/DetailScene.h"
#include "goods/MenuItemDetailScene.h"
#include "goods/MenuItemLayer.h"
#include "goods/PrizeTables.h"
#include "ui/POPDialog.h"

namespace {

// Zero has to stay the value for no choice: the close runs onChosen for every other value.
enum { kNoClick = 0, kDetailClick = 1, kBuyClick = 2, kUseClick = 3 };

float offsetWidth(float x) {
    return VisibleRect::offsetWidth(x);
}
float offsetHeight(float y) {
    return VisibleRect::offsetHeight(y);
}

engine::MenuItemImage* button(const char* normal, const char* selected, float x,
                              engine::MenuCallback callback) {
    auto* item = engine::MenuItemImage::createWithFrameNames(normal, selected, "", std::move(callback));
    item->setAnchorPoint({0, 0});
    item->setPosition(offsetWidth(x), 0);  // the bar sets the height
    return item;
}

// hostScene returns null when its layer could not be made; nothing is pushed then and the list
// stays on screen.
void pushFaded(engine::Scene* scene) {
    if (scene) engine::Director::getInstance().pushScene(engine::TransitionFade::create(0.5f, scene));
}

}  // namespace

// --- RowMenu ---

bool RowMenu::initMenu(const std::string& name, int id, float y,
                       const std::vector<engine::MenuItem*>& buttons, const RowCopy& copy) {
    if (!Layer::init()) return false;
    // The row's position must be stored before buildBar and buildRowCopy run, since both place
    // their nodes from posY_.
    setPrizeName(name);
    setPosY(y);
    setIndex(id);
    setClickIndex(kNoClick);
    setMenuHideY(0);
    setTouchEnabled(true);
    if (auto* mask = engine::Sprite::createWithSpriteFrameName("mask.png")) {
        mask->setAnchorPoint({0, 0});
        mask->setPosition(0, 0);
        addChild(mask);
    }
    buildBar(buttons);
    buildRowCopy(copy);
    return true;
}

void RowMenu::buildBar(const std::vector<engine::MenuItem*>& buttons) {
    auto* bar = engine::Node::create();
    auto* state = engine::Sprite::createWithSpriteFrameName("UIprice_state.png");
    // Without the frame the height counts as 0 and the bar still slides, only without its picture.
    const float s = state ? state->getContentSize().height : 0;
    // The open position: the bar's top edge overlaps the row's lower edge by the scaled 2. With
    // posY_ 300, a bar 60 high and offsets that scale one to one, y0 is 300 - 60 + 2 = 242.
    const float y0 = posY_ - s + offsetHeight(2);
    // The closed position, where the bar starts and where it returns to: its lower edge sits a
    // scaled 12 above the row's lower edge, 312 in the same example, so that the row copy covers
    // it. The cast drops any fraction.
    setMenuHideY(static_cast<int>(y0 + s + offsetHeight(10)));
    bar->setPosition(offsetWidth(15), static_cast<float>(menuHideY_));
    if (state) {
        state->setAnchorPoint({0, 0});
        state->setPosition(0, 0);
        bar->addChild(state);
    }
    // Added even when there are no buttons: the close looks the bar up by this tag, and without it
    // the overlay would never be removed.
    addChild(bar, 0, kBarTag);
    if (buttons.empty()) return;
    // Centred on the bar's height, so they stand clear of its rim and of the row above.
    for (engine::MenuItem* item : buttons)
        if (item) item->setPositionY(std::floor((s - item->getContentSize().height) / 2));
    engine::Menu* menu = engine::Menu::createWithArray(buttons);
    menu->setPosition(0, 0);
    menu_ = menu;
    bar->addChild(menu);
    // The bar slides down out from under the row.
    bar->runAction(engine::MoveTo::create(kSlideSeconds, engine::Vec2(offsetWidth(15), y0)));
}

void RowMenu::buildRowCopy(const RowCopy& row) {
    auto* copy = engine::Node::create();
    copy->setPosition(offsetWidth(21), posY_);
    // Stands in for the background's size when its frame is missing, so that the picture can still
    // be laid out.
    engine::Size background(offsetWidth(290), offsetHeight(70));
    if (auto* bg = engine::Sprite::createWithSpriteFrameName("UIprice_bg.png")) {
        bg->setAnchorPoint({0, 0});
        background = bg->getContentSize();
        copy->addChild(bg);
    }
    if (engine::Node* picture = PrizeRows::picture(row.imageUrl, background)) copy->addChild(picture);
    // Text positions are relative to the copy node, which already stands at the row's lower edge;
    // both labels share this left edge.
    const float x = offsetWidth(15) + offsetWidth(80);
    const engine::Color3B blue{0, 0, 255};
    copy->addChild(PrizeRows::label(row.name, row.nameFallback, x, offsetHeight(30), blue));
    copy->addChild(PrizeRows::label(row.second, row.secondFallback, x, offsetHeight(10), blue));
    // Above the bar, which is added at 0, so the bar comes out from behind the row.
    addChild(copy, 1);
}

void RowMenu::onEnter() {
    // The buttons are served before the overlay, and the overlay before anything under it.
    setTouchPriority(kTouchPriority);
    setSwallowsTouches(true);
    // There is no menu when the row came without buttons.
    if (menu_) menu_->setHandlerPriority(kButtonPriority);
    Layer::onEnter();
}

// Reached by touches the buttons did not take. The click index is still kNoClick unless a button
// was pressed before, so the overlay closes without an action.
bool RowMenu::onTouchBegan(const engine::Touch&) {
    DisplayMenuCancelAction();
    return true;
}

void RowMenu::choose(int clickIndex) {
    // A button pressed during the slide back must not change the action already chosen.
    if (closing_) return;
    setClickIndex(clickIndex);
    DisplayMenuCancelAction();
}

void RowMenu::DisplayMenuCancelAction() {
    // One close: a second touch during the slide back must not run the action twice.
    if (closing_) return;
    engine::Node* bar = getChildByTag(kBarTag);
    if (!bar) return;
    closing_ = true;
    // Ends an opening slide that is still running; otherwise two moves would pull the same bar in
    // opposite directions.
    bar->stopAllActions();
    bar->runAction(engine::Sequence::create(
        {engine::MoveTo::create(kSlideSeconds,
                                engine::Vec2(bar->getPositionX(), static_cast<float>(menuHideY_))),
         engine::CallFunc::create([this] { menuActionCallBack(); })}));
}

void RowMenu::menuActionCallBack() {
    // Removal from the parent may drop the last reference while this method is still running, so
    // one is held until it returns.
    engine::RefPtr<RowMenu> keep(this);
    // The action comes before the removal because it may need the parent, which the overlay loses
    // once it is removed.
    if (clickIndex_ != kNoClick) onChosen(clickIndex_);
    removeFromParentAndCleanup(true);
}

// --- MaskMenu ---

MaskMenu* MaskMenu::create(const _PrizeList& row, int prizeId, float y) {
    return engine::createAutoreleased<MaskMenu>(row, prizeId, y);
}

bool MaskMenu::init(const _PrizeList& row, int prizeId, float y) {
    auto* detail = button("UIprice_detail_btn.png", "UIprice_detail_btn_down.png", 20,
                          [this](engine::Ref* sender) { onDetailClicked(sender); });
    engine::MenuItemImage* exchange =
        row.visible ? button("UIprice_exchage_txt.png", "UIprice_exchage_txt_down.png", 200,
                             [this](engine::Ref* sender) { onBuyClicked(sender); })
                    : engine::MenuItemImage::createWithFrameNames(
                          "UIprice_exchage_no.png", "UIprice_exchage_no.png", "UIprice_exchage_no.png", {});
    // The disabled button is not made by button(), so its anchor and position are set here; it
    // shows one picture for every state and has no callback.
    if (!row.visible) {
        exchange->setAnchorPoint({0, 0});
        exchange->setPosition(offsetWidth(200), 0);
        exchange->setEnabled(false);
    }
    detail_ = detail;
    exchange_ = exchange;
    // The row is only borrowed for this call, so the price is copied for the confirmation that may
    // follow.
    price_ = row.needEgg;
    return initMenu(row.name, prizeId, y, {detail, exchange},
                    {row.imageUrl, row.name, "Prize Name NULL!!", row.needEgg, "Pay Egg NULL!!"});
}

void MaskMenu::onDetailClicked(engine::Ref*) {
    choose(kDetailClick);
}

void MaskMenu::onBuyClicked(engine::Ref*) {
    choose(kBuyClick);
}

// The dialog goes on the overlay's parent, not on the overlay, which is removed as soon as this
// returns.
void MaskMenu::onChosen(int clickIndex) {
    if (clickIndex == kDetailClick)
        pushFaded(DetailScene::scene(DetailScene::kPrizePage, getIndex()));
    else if (clickIndex == kBuyClick)
        confirmExchange(getParent(), getPrizeName(), getIndex(), price_);
}

namespace {

// The exchange a confirmation dialog is asking about. A child of the dialog, so it lives exactly as
// long as the question does (the row menu is gone by then).
class PendingExchange : public engine::Node {
public:
    bool init(std::string name, int id) {
        if (!Node::init()) return false;
        name_ = std::move(name);
        id_ = id;
        return true;
    }
    using engine::Node::init;
    void confirmed() { SystemData::sharedSystemData()->entryLogin(name_, id_); }

private:
    std::string name_;
    int id_ = 0;
};

}  // namespace

// Eggs cannot be taken back once a prize is on its way: the player says yes to the price first.
void confirmExchange(engine::Node* parent, const std::string& name, int id, const std::string& price) {
    if (!parent) return;
    // The list's price is "5000彩蛋"; a bare number still says what is paid.
    const bool bare = !price.empty() && price.find_first_not_of("0123456789") == std::string::npos;
    // "5000彩蛋" and "5000" both give "用5000彩蛋". An empty price gives an empty part, and the
    // question then asks about the exchange without naming a cost.
    const std::string cost = price.empty() ? std::string() : "用" + price + (bare ? "彩蛋" : "");
    POPDialog* dialog = POPDialog::create(ePopPosDefault, ePopTypeSmall, ePopStyleOkCancel,
                                          "确定" + cost + "兑换“" + name + "”吗？");
    // No dialog means no exchange: the prize is handed over only from the OK callback.
    if (!dialog) return;
    auto* pending = engine::createAutoreleased<PendingExchange>(name, id);
    dialog->addChild(pending);
    dialog->setTarget(pending);
    dialog->setCallFuncOK(POPDialog::selector(&PendingExchange::confirmed));
    parent->addChild(dialog, 10);
}

// --- MaskMenuItem ---

MaskMenuItem* MaskMenuItem::create(const _ItemList& row, int goodsId, float y, int tab,
                                   MenuItemLayer* centre) {
    return engine::createAutoreleased<MaskMenuItem>(row, goodsId, y, tab, centre);
}

bool MaskMenuItem::init(const _ItemList& row, int goodsId, float y, int tab, MenuItemLayer* centre) {
    // A plain pointer that holds no reference, so the centre has to outlive this menu.
    centre_ = centre;
    std::vector<engine::MenuItem*> buttons;
    if (tab == ITEM_SHOP) {
        detail_ = button("UIprice_detail_btn.png", "UIprice_detail_btn_down.png", 20,
                         [this](engine::Ref* sender) { onDetailClicked(sender); });
        action_ = button("Uiitem_buy_btn.png", "Uiitem_buy_btn_down.png", 200,
                         [this](engine::Ref* sender) { onBuyClicked(sender); });
    } else if (tab == ITEM_MINE) {
        detail_ = button("UIprice_detail_btn.png", "UIprice_detail_btn_down.png", 30,
                         [this](engine::Ref* sender) { onDetailClicked(sender); });
        action_ = button("Uiitem_use_btn.png", "Uiitem_use_btn_down.png", 210,
                         [this](engine::Ref* sender) { onUseClicked(sender); });
    }
    // On any other tab detail_ is still null, the list stays empty and the bar is built without a
    // menu.
    if (detail_) buttons = {detail_, action_};
    // The second text depends on the tab: row.prize is what the goods give in the shop, but the
    // owned count under my goods.
    return initMenu(row.name, goodsId, y, buttons,
                    {row.imageUrl, row.name, "Prize Name NULL!!", row.prize, "Prize IS NULL!!"});
}

void MaskMenuItem::onDetailClicked(engine::Ref*) {
    choose(kDetailClick);
}

void MaskMenuItem::onBuyClicked(engine::Ref*) {
    choose(kBuyClick);
}

void MaskMenuItem::onUseClicked(engine::Ref*) {
    choose(kUseClick);
}

// Detail is handled before the centre is checked, so it works without one. Buy and use pass the
// goods id, not a row position; the centre looks the row up itself.
void MaskMenuItem::onChosen(int clickIndex) {
    if (clickIndex == kDetailClick) {
        pushFaded(MenuItemDetailScene::scene(DetailScene::kPrizePage, getIndex()));
        return;
    }
    if (!centre_) return;
    if (clickIndex == kBuyClick) centre_->BuyItem(getIndex());
    if (clickIndex == kUseClick) centre_->UseItem(getIndex());
}
