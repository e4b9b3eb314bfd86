/*
 * Shows a long text in a scrollable box as a scene of its own, with a back button and, if asked
 * for, agree and decline. The create() variants all go through make(), which fills in the text,
 * target and selectors before init() builds the layout from them. push() wraps the finished dialog
 * in a new scene on the director's stack. Every button ends in leave(), which pops that scene and
 * then tells the target which choice was made.
 */
#include "ui/ScrollDialog.h"

#include "app/VisibleRect.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Scene.h"
#include "engine/scene/ScrollView.h"
#include "engine/scene/Sprite.h"

namespace {

const engine::Color3B kPressedTint{166, 166, 166};
// One heading for rules, match details and the agreement alike: the callers give no title.
const char* const kTitle = "详细说明";
const engine::Color3B kTitleColour{255, 208, 64};
constexpr float kTitleFontSize = 20;

// A button of one frame: as it is normally, tinted while pressed.
engine::MenuItem* frameButton(const char* frame, engine::MenuCallback callback) {
    // The normal and the pressed state each need their own sprite, since the tint is set on the
    // sprite and not on the shared frame.
    auto* pressed = engine::Sprite::createWithSpriteFrameName(frame);
    pressed->setColor(kPressedTint);
    return engine::MenuItemSprite::create(engine::Sprite::createWithSpriteFrameName(frame), pressed,
                                          std::move(callback));
}

}  // namespace

// The fields are set before init() because init() reads them: the text is measured there, and the
// target and selectors decide which buttons exist.
ScrollDialog* ScrollDialog::make(const std::string& text, engine::Ref* target, Selector back, Selector agree,
                                 Selector decline) {
    auto* dialog = new ScrollDialog();
    dialog->setStrTips(text);
    dialog->target_ = target;
    dialog->backSelector_ = back;
    dialog->agreeSelector_ = agree;
    dialog->declineSelector_ = decline;
    if (!dialog->init()) {
        // Gives up the reference from new; on success autorelease() takes over that duty instead,
        // so the caller must add the dialog to a parent or retain it.
        dialog->release();
        return nullptr;
    }
    dialog->autorelease();
    return dialog;
}

ScrollDialog* ScrollDialog::create(const std::string& text) {
    return make(text, nullptr, nullptr, nullptr, nullptr);
}

ScrollDialog* ScrollDialog::create(const std::string& text, engine::Ref* target, Selector backSelector) {
    return make(text, target, backSelector, nullptr, nullptr);
}

// Two selectors mean agree and decline, one means back. The back button is still shown here, but
// it closes the dialog without calling the target.
ScrollDialog* ScrollDialog::create(const std::string& text, engine::Ref* target, Selector agreeSelector,
                                   Selector declineSelector) {
    return make(text, target, nullptr, agreeSelector, declineSelector);
}

void ScrollDialog::push(ScrollDialog* dialog) {
    // A create() that failed arrives here as null, and the scene on show then stays.
    if (!dialog) return;
    auto* scene = engine::Scene::create();
    scene->addChild(dialog);
    engine::Director::getInstance().pushScene(scene);
}

void ScrollDialog::PopScrollDialog(const std::string& text) {
    push(create(text));
}

void ScrollDialog::PopScrollDialog(const std::string& text, engine::Ref* target, Selector backSelector) {
    push(create(text, target, backSelector));
}

void ScrollDialog::PopScrollDialog(const std::string& text, engine::Ref* target, Selector agreeSelector,
                                   Selector declineSelector) {
    push(create(text, target, agreeSelector, declineSelector));
}

// The children are created and measured first and added at the end, so the drawing order can be
// read in one place.
bool ScrollDialog::init() {
    if (!Layer::init()) return false;
    const engine::Size win = engine::Director::getInstance().getWinSize();

    // A missing frame leaves an empty sprite (the engine logs it); the dialog still works.
    auto* backdrop = engine::Sprite::createWithSpriteFrameName("tips_bg.png");
    backdrop->setPosition(win.width / 2, win.height / 2);
    backdrop_ = backdrop;
    auto* frame = engine::Sprite::createWithSpriteFrameName("UIMATCH_UI_BOX.png");
    frame->setPosition(win.width / 2, win.height / 2);
    frame->setScale(1.5f, 2.35f);

    // Centred in the band between the frame's top and the window's.
    const float frameTop = frame->getPositionY() + frame->getContentSize().height * frame->getScaleY() / 2;
    // Example for the position below: with a window 480 high and a scaled frame 423 high centred
    // at 240, the frame's top is 451.5 and the title sits at (451.5 + 480) / 2 = 465.75.
    title_ = engine::Label::create(kTitle, VisibleRect::getFontType(), kTitleFontSize);
    title_->setColor(kTitleColour);
    title_->setPosition(win.width / 2, (frameTop + win.height) / 2);

    back_ = frameButton("back.png", [this](engine::Ref* sender) { onBackClicked(sender); });
    back_->setPosition(win.width * 88 / 100, win.height * 94 / 100);
    std::vector<engine::MenuItem*> items{back_};
    // Without a target the choice could not be reported, so no agree button appears. Decline is
    // nested inside: a decline selector without an agree selector gives no button.
    if (target_ && agreeSelector_) {
        agree_ = frameButton("btn_agree.png", [this](engine::Ref* sender) { onAgreeClicked(sender); });
        agree_->setPosition(VisibleRect::percentagePosX(20), VisibleRect::percentagePosY(3));
        items.push_back(agree_);
        if (declineSelector_) {
            decline_ =
                frameButton("btn_decline.png", [this](engine::Ref* sender) { onDeclineClicked(sender); });
            decline_->setPosition(VisibleRect::percentagePosX(80), VisibleRect::percentagePosY(3));
            items.push_back(decline_);
        }
    }
    // Built after the optional buttons, so the list holds one, two or three items.
    menu_ = engine::Menu::createWithArray(items);
    menu_->setPosition(0, 0);
    menu_->setContentSize(win);

    const float width = VisibleRect::offsetWidth(270);
    const float viewHeight = VisibleRect::offsetHeight(380);
    // The width is fixed for wrapping and the height of 0 leaves it open, so the label grows with
    // its text and can be measured next.
    label_ = engine::Label::create(getStrTips(), VisibleRect::getFontType(), VisibleRect::getFontSize(),
                                   engine::Size(width, 0), engine::TextHAlign::Left);
    label_->setColor(engine::Color3B{0, 0, 0});
    label_->setAnchorPoint({0, 0});
    label_->setPosition(0, 0);
    // Decides both the starting offset and whether touch is on. With viewHeight 380, a text of
    // 1000 puts the container at -620 and can scroll; a text of 200 puts it at 180 and cannot. The
    // upper edge is at 380 in both cases.
    const float textHeight = label_->getContentSize().height;

    // The label sits in a container of exactly its size, so moving the container scrolls the text.
    auto* container = engine::Node::create();
    container->setContentSize(engine::Size(width, textHeight));
    container->setAnchorPoint({0, 0});
    container->addChild(label_);

    scrollView_ = engine::ScrollView::create(engine::Size(width, viewHeight), container);
    scrollView_->setAnchorPoint({0, 0});
    // Both by the width scale, as the layout has always been.
    scrollView_->setPosition(VisibleRect::offsetWidth(25), VisibleRect::offsetWidth(42));
    scrollView_->setContentSize(container->getContentSize());
    scrollView_->setDirection(engine::ScrollDirection::Vertical);
    // The first line at the top of the view.
    container->setPosition(0, viewHeight - textHeight);
    // Nothing to scroll when the text fits.
    scrollView_->setTouchEnabled(textHeight > viewHeight);

    // Children added later are drawn over earlier ones, so the backdrop goes in first, then the
    // frame, with title, buttons and text on top.
    addChild(backdrop);
    addChild(frame);
    addChild(title_);
    addChild(menu_);
    addChild(scrollView_);
    return true;
}

void ScrollDialog::leave(Selector selector) {
    // The selector may push or pop scenes itself; this dialog stays alive until the handler ends.
    engine::RefPtr<ScrollDialog> self(this);
    // Popped before the selector runs: if the selector pushes a scene of its own, a later pop
    // would take away that one instead of this dialog's.
    engine::Director::getInstance().popScene();
    if (target_ && selector) (target_->*selector)();
}

// With no back selector set, as in the text-only and the agree/decline variants, leave() just pops
// the scene.
void ScrollDialog::onBackClicked(engine::Ref*) {
    leave(backSelector_);
}
void ScrollDialog::onAgreeClicked(engine::Ref*) {
    leave(agreeSelector_);
}
void ScrollDialog::onDeclineClicked(engine::Ref*) {
    leave(declineSelector_);
}
