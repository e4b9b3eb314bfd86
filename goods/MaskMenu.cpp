#include "goods/MaskMenu.h"

#include "app/VisibleRect.h"
#include "bridge/SystemData.h"
#include "engine/action/ActionInstant.h"
#include "engine/action/ActionInterval.h"
#include "engine/runtime/Director.h"
#include "engine/runtime/TransitionFade.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Sprite.h"
#include "goods/DetailLayer.h"
#include "goods/PrizeTables.h"

namespace {

enum { kNoClick = 0, kDetailClick = 1, kExchangeClick = 2 };

float offsetWidth(float x) {
    return VisibleRect::offsetWidth(x);
}
float offsetHeight(float y) {
    return VisibleRect::offsetHeight(y);
}

}  // namespace

MaskMenu* MaskMenu::create(const _PrizeList& row, int prizeId, float y) {
    return engine::createAutoreleased<MaskMenu>(row, prizeId, y);
}

bool MaskMenu::init(const _PrizeList& row, int prizeId, float y) {
    if (!Layer::init()) return false;
    setPrizeName(row.name);
    setPosY(y);
    setIndex(prizeId);
    setClickIndex(kNoClick);
    setMenuHideY(0);
    setTouchEnabled(true);
    if (auto* mask = engine::Sprite::createWithSpriteFrameName("mask.png")) {
        mask->setAnchorPoint({0, 0});
        mask->setPosition(0, 0);
        addChild(mask);
    }
    buildBar(row.visible);
    buildRowCopy(row);
    return true;
}

void MaskMenu::buildBar(bool exchangeable) {
    auto* bar = engine::Node::create();
    auto* state = engine::Sprite::createWithSpriteFrameName("UIprice_state.png");
    const float s = state ? state->getContentSize().height : 0;
    const float y0 = posY_ - s + offsetHeight(2);
    setMenuHideY(static_cast<int>(y0 + s + offsetHeight(10)));
    bar->setPosition(offsetWidth(15), static_cast<float>(menuHideY_));
    if (state) {
        state->setAnchorPoint({0, 0});
        state->setPosition(0, 0);
        bar->addChild(state);
    }
    auto* detail = engine::MenuItemImage::createWithFrameNames(
        "UIprice_detail_btn.png", "UIprice_detail_btn_down.png", "",
        [this](engine::Ref* sender) { onDetailClicked(sender); });
    detail->setAnchorPoint({0, 0});
    detail->setPosition(offsetWidth(20), offsetHeight(30));
    engine::MenuItemImage* exchange =
        exchangeable ? engine::MenuItemImage::createWithFrameNames(
                           "UIprice_exchage_txt.png", "UIprice_exchage_txt_down.png", "",
                           [this](engine::Ref* sender) { onBuyClicked(sender); })
                     : engine::MenuItemImage::createWithFrameNames(
                           "UIprice_exchage_no.png", "UIprice_exchage_no.png", "UIprice_exchage_no.png", {});
    exchange->setAnchorPoint({0, 0});
    exchange->setPosition(offsetWidth(200), offsetHeight(30));
    if (!exchangeable) exchange->setEnabled(false);
    detail_ = detail;
    exchange_ = exchange;
    engine::Menu* menu = engine::Menu::create({detail, exchange});
    menu->setPosition(0, 0);
    menu_ = menu;
    bar->addChild(menu);
    addChild(bar, 0, kBarTag);
    // The bar slides down out from under the row.
    bar->runAction(engine::MoveTo::create(kSlideSeconds, engine::Vec2(offsetWidth(15), y0)));
}

void MaskMenu::buildRowCopy(const _PrizeList& row) {
    auto* copy = engine::Node::create();
    copy->setPosition(offsetWidth(21), posY_);
    engine::Size background(offsetWidth(290), offsetHeight(70));
    if (auto* bg = engine::Sprite::createWithSpriteFrameName("UIprice_bg.png")) {
        bg->setAnchorPoint({0, 0});
        background = bg->getContentSize();
        copy->addChild(bg);
    }
    if (engine::Node* picture = PrizeRows::picture(row.imageUrl, background)) copy->addChild(picture);
    const float x = offsetWidth(15) + offsetWidth(80);
    const engine::Color3B blue{0, 0, 255};
    copy->addChild(PrizeRows::label(row.name, "Prize Name NULL!!", x, offsetHeight(30), blue));
    copy->addChild(PrizeRows::label(row.needEgg, "Pay Egg NULL!!", x, offsetHeight(10), blue));
    addChild(copy, 1);
}

void MaskMenu::onEnter() {
    // The buttons are served before the overlay, and the overlay before anything under it.
    setTouchPriority(kTouchPriority);
    setSwallowsTouches(true);
    if (menu_) menu_->setHandlerPriority(kButtonPriority);
    Layer::onEnter();
}

void MaskMenu::onExit() {
    Layer::onExit();
}

bool MaskMenu::onTouchBegan(const engine::Touch&) {
    DisplayMenuCancelAction();
    return true;
}

void MaskMenu::onDetailClicked(engine::Ref*) {
    setClickIndex(kDetailClick);
    DisplayMenuCancelAction();
}

void MaskMenu::onBuyClicked(engine::Ref*) {
    setClickIndex(kExchangeClick);
    DisplayMenuCancelAction();
}

void MaskMenu::DisplayMenuCancelAction() {
    // One close: a second touch during the slide back must not run the action twice.
    if (closing_) return;
    engine::Node* bar = getChildByTag(kBarTag);
    if (!bar) return;
    closing_ = true;
    bar->stopAllActions();
    bar->runAction(engine::Sequence::create(
        {engine::MoveTo::create(kSlideSeconds,
                                engine::Vec2(bar->getPositionX(), static_cast<float>(menuHideY_))),
         engine::CallFunc::create([this] { menuActionCallBack(); })}));
}

void MaskMenu::menuActionCallBack() {
    engine::RefPtr<MaskMenu> keep(this);
    if (clickIndex_ == kDetailClick) {
        if (engine::Scene* scene = DetailScene::scene(DetailScene::kPrizePage, index_))
            engine::Director::getInstance().pushScene(engine::TransitionFade::create(0.5f, scene));
    } else if (clickIndex_ == kExchangeClick) {
        SystemData::sharedSystemData()->entryLogin(prizeName_, index_);
    }
    removeFromParentAndCleanup(true);
}
