/*
 * Builds a modal form on the running scene and runs it from typed text, taps and two sets of
 * buttons. A call to open closes the form before it, lays out the new one, adds it to the scene
 * and makes it the director's text receiver, a role it gives up on leaving the scene. Typed text
 * goes into the value of the focused box, and the label is redrawn from that value. Two flags
 * steer the rest: waiting_ blocks typing and a second submit until the callback answers, and
 * finished_ ends editing for good.
 */
#include "platform/desktop/DesktopForm.h"

#include "app/VisibleRect.h"
#include "engine/base/Log.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

namespace {

constexpr int kFormTag = 0x46524d;  // on the running scene
constexpr int kFormZ = 100000;      // over every screen and pop-up
// The two menus take kFormPriority - 1, which is -1001, to come ahead of the form's own layer;
// that layer claims every touch it is offered.
constexpr int kFormPriority = -1000;
constexpr float kPanelWidth = 300, kCaptionWidth = 64, kLine = 17, kFontSize = 13;

// Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx. "内容" is six
// bytes and counts as 2, so the limits hold for Chinese text as for Latin.
size_t characters(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

engine::Label* label(const std::string& text, float size, const engine::Color3B& colour, float width = 0) {
    auto* l = engine::Label::create(text, VisibleRect::getFontType(), size, engine::Size(width, 0));
    l->setColor(colour);
    return l;
}

// The game's own buttons when their frames are loaded, else a plain coloured one.
engine::MenuItem* button(const char* frame, const char* pressed, const char* text,
                         engine::MenuCallback callback) {
    engine::SpriteFrameCache& frames = engine::SpriteFrameCache::getInstance();
    // Both frames are checked before either is used, so a button with one frame missing falls back
    // to the plain face as a whole.
    if (frames.getSpriteFrameByName(frame) && frames.getSpriteFrameByName(pressed))
        return engine::MenuItemSprite::create(engine::Sprite::createWithSpriteFrameName(frame),
                                              engine::Sprite::createWithSpriteFrameName(pressed),
                                              std::move(callback));
    // Called twice below because the normal and the pressed state each need a node of their own;
    // the lower shade, 120, is the darker pressed one.
    auto face = [text](std::uint8_t shade) {
        auto* box = engine::LayerColor::create(engine::Color4B{shade, 60, 40, 255}, 90, 30);
        auto* caption = label(text, 15, engine::Color3B::WHITE);
        caption->setPosition(45, 15);
        box->addChild(caption);
        return box;
    };
    return engine::MenuItemSprite::create(face(170), face(120), std::move(callback));
}

}  // namespace

DesktopForm* DesktopForm::open(const std::string& title, const std::string& note, std::vector<Field> fields,
                               Submit submit) {
    engine::Scene* scene = engine::Director::getInstance().getRunningScene();
    RETURN_IF(!scene, nullptr, "desktop: no screen to show the form on");
    // The old form goes before the new one is added: both would carry kFormTag, and current()
    // could then find the wrong one.
    if (DesktopForm* old = current()) old->close();
    auto* form = engine::createAutoreleased<DesktopForm>();
    // A form that fails to build is not attached to the scene, but the earlier one is closed by
    // then.
    if (!form->build(title, note, std::move(fields), std::move(submit))) return nullptr;
    scene->addChild(form, kFormZ, kFormTag);
    engine::Director::getInstance().setTextReceiver(form);
    return form;
}

DesktopForm* DesktopForm::current() {
    engine::Scene* scene = engine::Director::getInstance().getRunningScene();
    return scene ? dynamic_cast<DesktopForm*>(scene->getChildByTag(kFormTag)) : nullptr;
}

// Lays the form out from top to bottom with y as the running edge. The heights are summed first,
// since the panel is centred and its top depends on the total. Boxes keep the order of the fields,
// which is also the order in which Return moves through them.
bool DesktopForm::build(const std::string& title, const std::string& note, std::vector<Field> fields,
                        Submit onSubmit) {
    const engine::Size screen = VisibleRect::getScreenSize();
    if (!Layer::init()) return false;
    setContentSize(screen);
    // The dimming is a child of its own: a translucent layer's opacity would pass to the panel.
    addChild(engine::LayerColor::create(engine::Color4B{0, 0, 0, 150}, screen.width, screen.height), -1);
    submit_ = std::move(onSubmit);
    setTouchEnabled(true);
    setTouchPriority(kFormPriority);
    setSwallowsTouches(true);

    const float boxWidth = kPanelWidth - 30 - kCaptionWidth;
    float fieldsHeight = 0;
    // Must match the steps of the field loop below: the box is lines * 17 + 8 high, with a gap of
    // 8 after it. One line takes 33, six lines take 118.
    for (const Field& f : fields) fieldsHeight += f.lines * kLine + 8 + 8;
    auto* noteLabel = label(note, 12, engine::Color3B{120, 70, 40}, kPanelWidth - 30);
    const float noteHeight = note.empty() ? 0 : noteLabel->getContentSize().height + 8;
    // 46 is the title's share (26 + 20 in the steps below), 24 the message line's and 50 the
    // buttons'. With no note and a single one-line field that makes 46 + 0 + 33 + 24 + 50 = 153.
    const float panelHeight = 46 + noteHeight + fieldsHeight + 24 + 50;
    const float left = (screen.width - kPanelWidth) / 2, bottom = (screen.height - panelHeight) / 2;

    // The plain pop-up frame: the large one's decorated band would sit under the title.
    if (engine::SpriteFrameCache::getInstance().getSpriteFrameByName("dialog_s.png")) {
        auto* panel = engine::Sprite::createWithSpriteFrameName("dialog_s.png");
        // The frame picture is stretched to the panel's size. Title, fields and buttons are added
        // to the form and not to this sprite, or they would be stretched with it.
        panel->setScaleX(kPanelWidth / panel->getContentSize().width);
        panel->setScaleY(panelHeight / panel->getContentSize().height);
        panel->setPosition(screen.width / 2, screen.height / 2);
        addChild(panel);
    } else {
        auto* panel =
            engine::LayerColor::create(engine::Color4B{255, 248, 230, 255}, kPanelWidth, panelHeight);
        panel->setPosition(left, bottom);
        addChild(panel);
    }
    float y = bottom + panelHeight - 26;
    auto* heading = label(title, 17, engine::Color3B{150, 40, 30});
    heading->setPosition(screen.width / 2, y);
    addChild(heading);
    y -= 20;
    if (!note.empty()) {
        noteLabel->setAnchorPoint(engine::Vec2{0, 1});
        noteLabel->setPosition(left + 15, y);
        addChild(noteLabel);
        y -= noteHeight;
    }
    for (Field& f : fields) {
        const float height = f.lines * kLine + 8;
        y -= height + 8;
        Box box;
        // Kept in the layer's own coordinates, the same ones onTouchBegan converts a tap to.
        box.rect = engine::Rect(left + 15 + kCaptionWidth, y, boxWidth, height);
        auto* caption = label(f.caption, kFontSize, engine::Color3B{60, 40, 30});
        caption->setAnchorPoint(engine::Vec2{0, 1});
        caption->setPosition(left + 15, y + height - 5);
        addChild(caption);
        // Two units larger than the white box and shifted by one, so a border one unit wide shows
        // on every side. It has to be added before the white box to lie under it.
        auto* frame =
            engine::LayerColor::create(engine::Color4B{190, 150, 90, 255}, boxWidth + 2, height + 2);
        frame->setPosition(box.rect.getMinX() - 1, y - 1);
        addChild(frame);
        auto* inside = engine::LayerColor::create(engine::Color4B{255, 255, 255, 255}, boxWidth, height);
        inside->setPosition(box.rect.origin);
        addChild(inside);
        box.text = label("", kFontSize, engine::Color3B::BLACK, boxWidth - 8);
        box.text->setAnchorPoint(engine::Vec2{0, 1});
        box.text->setPosition(box.rect.getMinX() + 4, box.rect.getMaxY() - 4);
        addChild(box.text);
        // The field is moved out here, so its caption and line count have to be read above this
        // point.
        box.field = std::move(f);
        boxes_.push_back(std::move(box));
    }
    message_ = label("", 12, engine::Color3B{200, 30, 20}, kPanelWidth - 30);
    message_->setAnchorPoint(engine::Vec2{0, 1});
    message_->setPosition(left + 15, y - 6);
    addChild(message_);

    auto* ok = button("ok.png", "ok_down.png", "确定", [this](engine::Ref*) { submit(); });
    auto* cancel = button("cancel.png", "cancel_down.png", "取消", [this](engine::Ref*) { close(); });
    buttons_ = engine::Menu::create({ok, cancel});
    buttons_->alignItemsHorizontallyWithPadding(40);
    buttons_->setPosition(screen.width / 2, bottom + 30);
    buttons_->setHandlerPriority(kFormPriority - 1);
    addChild(buttons_);
    // Sits where OK and cancel are, hidden and disabled until finish() swaps the two menus.
    auto* done = button("ok.png", "ok_down.png", "确定", [this](engine::Ref*) { close(); });
    closeButton_ = engine::Menu::create({done});
    closeButton_->setPosition(screen.width / 2, bottom + 30);
    closeButton_->setHandlerPriority(kFormPriority - 1);
    closeButton_->setVisible(false);
    closeButton_->setEnabled(false);
    addChild(closeButton_);
    // Fills the labels, created empty, with their starting values and puts the caret in box 0.
    for (size_t i = 0; i < boxes_.size(); ++i) refresh(i);
    return true;
}

// The caret is added to the label's text and not to the field's value, so values() doesn't contain
// it. The index must be in range; callers check it.
void DesktopForm::refresh(size_t index) {
    Box& box = boxes_[index];
    // The caret shows which box has the keyboard.
    box.text->setString(box.field.value + (index == focus_ && !finished_ ? "|" : ""));
}

// focus_ changes before the redraw, so the old box is drawn without its caret and the new one with
// it.
void DesktopForm::setFocus(size_t index) {
    const size_t old = focus_;
    focus_ = index;
    if (old < boxes_.size()) refresh(old);
    if (focus_ < boxes_.size()) refresh(focus_);
}

// Takes the text one UTF-8 character at a time, as one call may bring several. The field is looked
// up again on each turn because Return can move the focus midway: "a\nb" typed into the first of
// two single-line boxes leaves "a" there and "b" in the second.
void DesktopForm::insertText(const std::string& utf8) {
    if (finished_ || waiting_ || focus_ >= boxes_.size()) return;
    for (size_t i = 0; i < utf8.size();) {
        Field& f = boxes_[focus_].field;
        size_t n = 1;
        while (i + n < utf8.size() && (static_cast<unsigned char>(utf8[i + n]) & 0xC0) == 0x80) ++n;
        const std::string one = utf8.substr(i, n);
        i += n;
        if (one == "\n" || one == "\r") {
            if (!f.lineBreaks) {
                // Wraps from the last box to the first; with a single box the focus stays where it
                // is.
                setFocus((focus_ + 1) % boxes_.size());
                continue;
            }
            if (characters(f.value) < f.maxChars) f.value += "\n";
            continue;
        }
        // Drops control characters such as tab. The unsigned cast matters: bytes of Chinese text
        // are 0x80 or more and could otherwise compare as negative.
        if (static_cast<unsigned char>(one[0]) < 0x20) continue;
        if (characters(f.value) >= f.maxChars) {
            // Not reached while an answer is awaited, so showMessage clearing waiting_ changes
            // nothing here.
            showMessage(f.caption + "最多" + std::to_string(f.maxChars) + "字", true);
            continue;
        }
        f.value += one;
    }
    // Redrawing the current box is enough: a box left on the way was redrawn by setFocus.
    refresh(focus_);
}

// Removes a whole character: the cut moves back over continuation bytes to the lead byte, so one
// call takes all three bytes of "内".
void DesktopForm::eraseBackward() {
    if (finished_ || waiting_ || focus_ >= boxes_.size()) return;
    std::string& v = boxes_[focus_].field.value;
    if (v.empty()) return;
    size_t cut = v.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(v[cut]) & 0xC0) == 0x80) --cut;
    v.erase(cut);
    refresh(focus_);
}

bool DesktopForm::onTouchBegan(const engine::Touch& touch) {
    const engine::Vec2 at = convertToNodeSpace(touch.location);
    for (size_t i = 0; i < boxes_.size(); ++i)
        if (!finished_ && boxes_[i].rect.containsPoint(at)) setFocus(i);
    return true;  // nothing under the form is touched while it is open
}

void DesktopForm::submit() {
    if (waiting_ || finished_) return;
    // Set before the callback runs, because the callback may answer at once through showMessage,
    // which clears it. Set afterwards, it would leave the form locked.
    waiting_ = true;
    buttons_->setEnabled(false);
    message_->setColor(engine::Color3B{60, 40, 30});
    message_->setString("正在提交…");
    if (submit_) submit_(*this, values());
}

void DesktopForm::showMessage(const std::string& text, bool error) {
    waiting_ = false;
    buttons_->setEnabled(true);
    message_->setColor(error ? engine::Color3B{200, 30, 20} : engine::Color3B{40, 120, 40});
    message_->setString(text);
}

void DesktopForm::finish(const std::string& text) {
    // Has to come first: showMessage enables the OK and cancel menu again, which is switched off
    // below.
    showMessage(text, false);
    // Set before the redraw, as refresh leaves the caret out once the form is finished.
    finished_ = true;
    for (size_t i = 0; i < boxes_.size(); ++i) refresh(i);
    buttons_->setVisible(false);
    buttons_->setEnabled(false);
    closeButton_->setVisible(true);
    closeButton_->setEnabled(true);
}

void DesktopForm::close() {
    // Alive until the end of the handler that closes it; an answer that arrives later finds no form.
    engine::RefPtr<DesktopForm> self(this);
    submit_ = nullptr;
    removeFromParentAndCleanup(true);
}

// Holds the raw text, untrimmed. Fields that share a key would share one entry, with the later box
// winning.
DesktopForm::Values DesktopForm::values() const {
    Values out;
    for (const Box& b : boxes_) out[b.field.key] = b.field.value;
    return out;
}

const std::string& DesktopForm::messageText() const {
    return message_->getString();
}

void DesktopForm::onExit() {
    engine::Director& director = engine::Director::getInstance();
    // Gives the keyboard up only if this form still has it, so a receiver installed in the
    // meantime is kept.
    if (director.getTextReceiver() == this) director.setTextReceiver(nullptr);
    engine::Layer::onExit();
}
