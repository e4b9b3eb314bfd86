/*
 * Switches a screen between three tabs whose nodes are found by tag under prizeNode_, a member
 * bound by name from the scene file. A tab button leads to switchTab(), which may refuse the
 * press, then updates the marks, slides the titles and loads the tab's content. lightIndex_ holds
 * the chosen tab and lightPreIndex_ the one before it until the switch is done. onEnter() must
 * record the titles' resting places before any slide, because each slide starts from or returns to
 * them.
 */
#include "goods/CentreTabs.h"

#include "app/VisibleRect.h"
#include "bridge/ServiceDownload.h"
#include "engine/action/ActionInstant.h"
#include "engine/action/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Label.h"

namespace {

// Visibility of the unlit marks 11-13 (first nine) and the lit bars 5-7 (last nine), by current tab.
constexpr bool kMarks[18] = {0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
const engine::Color3B kNoticeBlue{0, 115, 255};

// Guards the indexing of restPos_ and kMarks, since the current or previous index may name no tab.
bool isTab(int index) {
    return index >= 0 && index <= 2;
}

}  // namespace

bool CentreTabsLayer::init() {
    if (!Layer::init()) return false;
    setKeypadEnabled(true);
    return true;
}

bool CentreTabsLayer::onAssignMember(engine::Ref*, const char* memberName, engine::Node* node) {
    ENGINE_BIND_MEMBER("_prizeNode", engine::Node, prizeNode_);
    return false;
}

// The scene file names its button handlers as text; an unknown name gives an empty callback.
engine::MenuCallback CentreTabsLayer::onResolveMenuItemSelector(engine::Ref*, const char* selectorName) {
    const std::string name(selectorName);
    if (name == "onBackClicked") return [this](engine::Ref* s) { onBackClicked(s); };
    if (name == "onPrizeClicked") return [this](engine::Ref* s) { onPrizeClicked(s); };
    if (name == "onMyPrizeClicked") return [this](engine::Ref* s) { onMyPrizeClicked(s); };
    if (name == "onMoreClicked") return [this](engine::Ref* s) { onMoreClicked(s); };
    return {};
}

void CentreTabsLayer::onNodeLoaded(engine::Node* node, engine::NodeLoader*) {
    // The check waits for this layer's own node and ignores the other nodes reported here.
    if (node == this) ENGINE_ASSERT_BOX(prizeNode_, screenName());
}

void CentreTabsLayer::onEnter() {
    Layer::onEnter();
    if (!prizeNode_) return;
    // All three titles are checked first, so the rest positions are recorded together or not at
    // all.
    for (int i = 0; i < 3; ++i)
        if (!prizeNode_->getChildByTag(kTitleTag + i)) return;
    for (int i = 0; i < 3; ++i) restPos_[i] = prizeNode_->getChildByTag(kTitleTag + i)->getPosition();
}

// Shares the back button's handler, and with it the popScene_ latch.
void CentreTabsLayer::keyBackClicked() {
    onBackClicked(this);
}

void CentreTabsLayer::onBackClicked(engine::Ref*) {
    // A second press, or the key after the button, would otherwise pop the scene underneath as
    // well.
    if (popScene_) return;
    popScene_ = true;
    engine::Director::getInstance().popScene();
}

void CentreTabsLayer::onPrizeClicked(engine::Ref*) {
    switchTab(0);
}

void CentreTabsLayer::onMyPrizeClicked(engine::Ref*) {
    switchTab(1);
}

void CentreTabsLayer::onMoreClicked(engine::Ref*) {
    switchTab(2);
}

void CentreTabsLayer::switchTab(int tab) {
    if (tabsLocked()) return;
    // One list request at a time: while the other list tab's request is in flight, no other tab
    // responds; the tab whose own request is in flight may be pressed again (a new request).
    if (getDownloadStatus() == DOWNLOAD_SENT) {
        // lightPreIndex_ still names the tab on show, whose request is the one in flight. With tab
        // 0 loading it is 0, so presses on 1 and 2 stop here while 0 goes on.
        const bool otherListLoading = (tab == 0 && lightPreIndex_ == 1) ||
                                      (tab == 1 && lightPreIndex_ == 0) ||
                                      (tab == 2 && (lightPreIndex_ == 0 || lightPreIndex_ == 1));
        if (otherListLoading) return;
    }
    // The order matters: the slide needs the old lightPreIndex_ to know which title leaves, so it
    // is overwritten only afterwards. Pressing the current tab again makes both indexes equal,
    // which skips the slide but still reloads the content.
    setLightIndex(tab);
    setCurrentLightBar(tab, lightPreIndex_);
    setlightPreIndex(tab);
    loadTableVeiw(tab);
}

void CentreTabsLayer::setCurrentLightBar(int current, int previous) {
    if (!prizeNode_) return;
    engine::Node* marks = prizeNode_->getChildByTag(kMarksTag);
    if (!marks) return;
    // Every node used below is looked up before anything changes, so an incomplete layout leaves
    // the tabs as they were instead of half switched.
    for (int tag = kTitleTag; tag <= kLitBarTag + 2; ++tag)
        if (!prizeNode_->getChildByTag(tag)) return;
    for (int i = 0; i < 3; ++i)
        if (!marks->getChildByTag(kMarkTag + i)) return;

    if (current != previous && isTab(current) && isTab(previous)) {
        const float s = VisibleRect::offsetWidth(kSlide);
        // The sign sets the direction. From tab 0 to 1 it is positive: title 1 starts one slide
        // width to the right of its place and title 0 leaves to the left. From 2 to 0 both move
        // the other way.
        const float in = current > previous ? s : -s;
        engine::Node* incoming = prizeNode_->getChildByTag(kTitleTag + current);
        engine::Node* outgoing = prizeNode_->getChildByTag(kTitleTag + previous);
        const engine::Vec2 to = restPos_[current];
        incoming->setVisible(true);
        incoming->setPosition(to.x + in, to.y);
        incoming->runAction(
            engine::Sequence::create({engine::MoveTo::create(kSlideSeconds, to),
                                      engine::CallFunc::create([this] { titleActionCallBack(); })}));
        const engine::Vec2 from = restPos_[previous];
        // The outgoing title stays visible while it moves; titleActionCallBack() hides it and puts
        // it back at its rest position.
        outgoing->runAction(engine::Sequence::create(
            {engine::MoveTo::create(kSlideSeconds, engine::Vec2(from.x - in, from.y)),
             engine::CallFunc::create([this] { titleActionCallBack(); })}));
    }
    // The table is read by column: for tab 1 the marks use entries 1, 4 and 7 (1, 0, 1) and the
    // bars 10, 13 and 16 (0, 1, 0), so the chosen tab loses its unlit mark and gains its lit bar.
    // An index that is no tab hides all six.
    for (int i = 0; i < 3; ++i) {
        marks->getChildByTag(kMarkTag + i)->setVisible(isTab(current) && kMarks[current + 3 * i]);
        prizeNode_->getChildByTag(kLitBarTag + i)->setVisible(isTab(current) && kMarks[9 + current + 3 * i]);
    }
}

// Runs at the end of both slides of a switch, and a second run changes nothing. It goes by
// lightIndex_ and not by the tab that started the slide, so the title left visible is that of the
// latest choice.
void CentreTabsLayer::titleActionCallBack() {
    if (!prizeNode_) return;
    for (int i = 0; i < 3; ++i)
        if (!prizeNode_->getChildByTag(kTitleTag + i)) return;
    for (int i = 0; i < 3; ++i) {
        engine::Node* title = prizeNode_->getChildByTag(kTitleTag + i);
        title->setPosition(restPos_[i]);
        title->setVisible(i == lightIndex_);
    }
}

void CentreTabsLayer::resetEggTTF() {
    // The cast gives null both for a missing child and for one that is not a label, so one test
    // covers the two.
    auto* label = prizeNode_ ? dynamic_cast<engine::Label*>(prizeNode_->getChildByTag(kEggTag)) : nullptr;
    if (!label) return;
    label->setFontSize(VisibleRect::getFontSize());
    // An empty eggString_ keeps the text the label already has.
    if (!eggString_.empty()) label->setString(eggString_);
    label->setVisible(true);
}

void CentreTabsLayer::setErrTTFVisible(bool visible) {
    auto* label = prizeNode_ ? dynamic_cast<engine::Label*>(prizeNode_->getChildByTag(kErrorTag)) : nullptr;
    if (!label) return;
    label->setFontName(VisibleRect::getFontType());
    label->setFontSize(VisibleRect::getFontSize());
    label->setColor(kNoticeBlue);
    label->setVisible(visible);
}

// A hidden child is also moved 1000 units to the right. Showing it puts it at the origin, not at
// any earlier position, so children handled here must be laid out from (0, 0).
void CentreTabsLayer::showChild(int tag, bool shown) {
    engine::Node* child = getChildByTag(tag);
    if (!child) return;
    child->setVisible(shown);
    child->setPosition(shown ? 0 : 1000, 0);
}
