/*
 * Builds the modal message box and carries out what its buttons stand for. init lays everything
 * out from the frame's scaled size, so text and buttons follow whichever frame the type selects. A
 * click runs the action chosen by position_, then the target's selector, and removes the dialog
 * last. The screens and the target are plain pointers set after create, and they are tested for
 * null when a button is clicked, not earlier.
 */
#include "ui/POPDialog.h"

#include "app/VisibleRect.h"
#include "bridge/SystemData.h"
#include "core/GameData.h"
#include "engine/base/Log.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Sprite.h"
#include "ui/PopupScreens.h"

namespace {

const char* frameForType(int type) {
    switch (type) {
        case ePopTypeDialog:
            return "dialog.png";
        case ePopTypeMatchBox:
            return "UIMATCH_UI_BOX.png";
        default:
            return "dialog_s.png";
    }
}

void endGame() {
    // Sound effects are stopped before the director is told to end.
    VisibleRect::exitallplayEffect();
    engine::log("exit game");
    engine::Director::getInstance().end();
}

}  // namespace

POPDialog* POPDialog::create(int position, int type, int style, const std::string& text) {
    return engine::createAutoreleased<POPDialog>(position, type, style, text);
}

POPDialog* POPDialog::create(int position, int type, int style, const std::string& text, engine::Ref* target,
                             Selector okSelector) {
    POPDialog* dialog = create(position, type, style, text);
    // An empty text gives no dialog, so there may be nothing to set the target on, and the caller
    // gets null back.
    if (dialog) {
        dialog->setTarget(target);
        dialog->setCallFuncOK(okSelector);
    }
    return dialog;
}

bool POPDialog::init(int position, int type, int style, const std::string& text) {
    if (!Layer::init()) return false;
    // Tested before any child is made, so a refused dialog has built nothing.
    RETURN_IF(text.empty(), false, "POPDialog: empty text, no dialog");
    setPOPPos(position);

    // A missing frame leaves an empty sprite (the engine logs it): the dialog still works.
    auto* mask = engine::Sprite::createWithSpriteFrameName("mask.png");
    mask->setAnchorPoint({0, 0});
    mask->setPosition(0, 0);
    addChild(mask);

    const engine::Size screen = VisibleRect::getScreenSize();
    auto* frame = engine::Sprite::createWithSpriteFrameName(frameForType(type));
    frame->setAnchorPoint({0.5f, 0.5f});
    frame->setPosition(screen.width / 2, screen.height / 2);
    if (type == ePopTypeMatchBox) frame->setScale(1.46f, 2.3f);
    addChild(frame);
    // Read after the match box scaling above. The content size does not include the scale, so w
    // and h are multiplied by sx and sy: a 200 x 100 match box frame covers 292 x 230.
    const float sx = frame->getScaleX();
    const float sy = frame->getScaleY();
    const float w = frame->getContentSize().width;
    const float h = frame->getContentSize().height;
    const float x = frame->getPositionX();
    const float y = frame->getPositionY();

    // The same split as the default case of frameForType: an unknown type gets the small frame and
    // its margins. That frame is never scaled, so its width is used below without sx.
    const bool small = type != ePopTypeDialog && type != ePopTypeMatchBox;
    const float boxWidth =
        small ? w - 2 * VisibleRect::offsetWidth(20) : w * sx - 2 * VisibleRect::offsetWidth(24);
    const float boxHeight = h * sy - VisibleRect::offsetHeight(88);
    // The margins can exceed the frame, for instance when its picture is missing and the size is
    // 0, so both sides are held at 0 or more.
    auto* label = engine::Label::create(text, VisibleRect::getFontType(), VisibleRect::getFontSize(),
                                        engine::Size(std::max(boxWidth, 0.0f), std::max(boxHeight, 0.0f)),
                                        engine::TextHAlign::Left);
    label->setAnchorPoint({0.5f, 0.5f});
    label->setPosition(x, y);
    label->setColor(engine::Color3B{0, 0, 255});
    addChild(label);

    auto* okNormal = engine::Sprite::createWithSpriteFrameName("ok.png");
    auto* okDown = engine::Sprite::createWithSpriteFrameName("ok_down.png");
    // One button height above the frame's lower edge. With y 160, a scaled height of 230 and a
    // button 40 high, the centre is at 160 - 115 + 40 = 85.
    const float buttonY = y - h * sy * 0.5f + okNormal->getContentSize().height;
    ok_ = engine::MenuItemSprite::create(okNormal, okDown,
                                         [this](engine::Ref* sender) { onOkClicked(sender); });
    ok_->setAnchorPoint({0.5f, 0.5f});
    // The two buttons sit a quarter of the frame's width either side of its centre: for x 240 and
    // a scaled width of 292, at 167 and 313.
    ok_->setPosition(x - w * sx * 0.25f, buttonY);

    cancel_ = engine::MenuItemSprite::create(engine::Sprite::createWithSpriteFrameName("cancel.png"),
                                             engine::Sprite::createWithSpriteFrameName("cancel_down.png"),
                                             [this](engine::Ref* sender) { onCancelClicked(sender); });
    cancel_->setAnchorPoint({0.5f, 0.5f});
    cancel_->setPosition(x + w * sx * 0.25f, buttonY);

    // Cancel is hidden rather than left out, so cancel_ is set in both styles. A style other than
    // ePopStyleOk shows the pair.
    if (style == ePopStyleOk) {
        ok_->setPositionX(x);
        cancel_->setVisible(false);
    }

    menu_ = engine::Menu::create({ok_, cancel_});
    menu_->setAnchorPoint({0, 0});
    menu_->setPosition(0, 0);
    addChild(menu_);

    setTouchEnabled(true);
    setTouchPriority(kTouchPriority);
    setSwallowsTouches(true);
    return true;
}

void POPDialog::onEnter() {
    Layer::onEnter();
    // The buttons are served before the dialog's own catch-all.
    menu_->setHandlerPriority(kMenuTouchPriority);
}

void POPDialog::onExit() {
    Layer::onExit();
}

bool POPDialog::onTouchBegan(const engine::Touch&) {
    return true;
}

void POPDialog::onOkClicked(engine::Ref*) {
    engine::log("click ok");
    okAction();
    finish(okSelector_);
}

void POPDialog::onCancelClicked(engine::Ref*) {
    engine::log("click cancel");
    cancelAction();
    finish(cancelSelector_);
}

void POPDialog::finish(Selector selector) {
    // Keeps this dialog alive until the end of the handler, whatever the selector or the removal does.
    engine::RefPtr<POPDialog> self(this);
    // The selector runs while the dialog is still attached to its parent, and after the fixed
    // action, so it sees that action's effects.
    if (target_ && selector) (target_->*selector)();
    removeFromParentAndCleanup(true);
}

// Positions without a case here, such as ePopPosMatchOver, ePopPosTipsCallback and ePopPosNotice,
// do nothing of their own: their effect comes from the selector alone.
void POPDialog::okAction() {
    switch (position_) {
        case ePopPosDefault:
            engine::log("ePopPosDefault");
            break;
        case ePopPosForceUpdate:
            // The forced update does not go on to the notice, unlike the optional one below.
            if (updateOffer_) updateOffer_->initLogodownload(true);
            break;
        case ePopPosUpdate:
            if (updateOffer_) {
                updateOffer_->initLogodownload(false);
                updateOffer_->initShowNoticeInfo();
            }
            break;
        case ePopPosJoinMatch:
            engine::log("Match Show");
            if (matchJoin_) matchJoin_->joinMatch();
            break;
        case ePopPosNoNetwork:
            engine::log("Network IS ok");
            endGame();
            break;
        case ePopPosExitSideMenu:
            // The order matters: the bet, coin and bonus revert needs the GameData that the next
            // line purges, and both stores are purged before the game ends.
            if (GameData::isSharedGameData()) GameData::sharedGameData()->revertBetCoinBonus();
            GameData::purgeGameData();
            SystemData::purgeSystemData();
            endGame();
            break;
        case ePopPosExitMainMenu:
            // Leaving from the main menu is handed to SystemData; endGame is not called from here.
            SystemData::sharedSystemData()->onMainmenuExitGame();
            break;
        default:
            break;
    }
}

void POPDialog::cancelAction() {
    switch (position_) {
        case ePopPosDefault:
            engine::log("ePopPosDefault");
            break;
        case ePopPosUpdate:
            // Declining the optional update still leads on to the notice, as accepting it does. A
            // forced update has no case here, so Cancel then does no more than call its selector
            // and close.
            if (updateOffer_) updateOffer_->initShowNoticeInfo();
            break;
        case ePopPosJoinMatch:
            engine::log("Match Show");
            break;
        default:
            break;
    }
}
