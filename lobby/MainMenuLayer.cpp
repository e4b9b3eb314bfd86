/*
 * Runs the lobby's mode choice: three pages side by side in one strip, nodeMode_, whose x is 0,
 * minus one or minus two window widths. Dragging moves the strip directly and the release snaps it
 * to a page; the arrows step it by one page. Both end in moveStripTo, whose callback sets
 * actionOver_ again and has showPage match the backdrop and arrows to the page reached. While
 * actionOver_ is false, drags, taps and arrows are ignored. A tap on a mode's picture opens that
 * mode, and the back key leads to an exit or free coin dialog.
 */
#include "lobby/MainMenuLayer.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "app/GameScene.h"
#include "app/KVFile.h"
#include "app/Router.h"
#include "app/VisibleRect.h"
#include "bridge/SystemData.h"
#include "engine/action/ActionInstant.h"
#include "engine/action/ActionInterval.h"
#include "engine/action/Animation.h"
#include "engine/base/Log.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/resource/UserDefaults.h"
#include "engine/runtime/Director.h"
#include "engine/runtime/TransitionFade.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scenefile/NodeLoaderLibrary.h"
#include "engine/scenefile/SceneFileReader.h"
#include "ui/POPDialog.h"

namespace {

const char* const kModeSheet = "plist/mode/mode.plist";
// The position in this list is the mode's number throughout: the tag of its picture and backdrop,
// its page in the strip and its case in openMode.
const char* const kModeNames[3] = {"classic_", "match_", "pool_"};
constexpr int kFramesPerMode = 5;
constexpr int kAnimationTag = 0;

float windowWidth() {
    return engine::Director::getInstance().getWinSize().width;
}

// Points a touch may stray from its press point, on each axis, and still be a tap.
constexpr int kTapSlop = 4;

// The casts drop the fraction, so a stray of 4.9 points counts as 4 and is still a tap, while 5 is
// not.
bool withinTapSlop(const engine::Vec2& press, const engine::Vec2& at) {
    return std::abs(static_cast<int>(press.x - at.x)) <= kTapSlop &&
           std::abs(static_cast<int>(press.y - at.y)) <= kTapSlop;
}

// The page the strip shows (the one on the left while it is between two), -1 beyond the three.
int pageAt(float stripX, float w) {
    // With w = 320 a strip at -320 is on page 1, at -500 still on page 1 (500 / 320 = 1.56), and
    // -960 would be page 3, which gives -1.
    const int page = static_cast<int>(std::abs(static_cast<int>(stripX)) / w);
    return page >= 0 && page <= 2 ? page : -1;
}

}  // namespace

void MainMenuLayer::gotoMainmenu(int index) {
    engine::NodeLoaderLibrary* library = engine::NodeLoaderLibrary::newDefaultLibrary();
    library->registerNodeLoader("MainMenuLayer", engine::ClassNodeLoader<MainMenuLayer>::loader());
    engine::RefPtr<engine::SceneFileReader> reader(engine::SceneFileReader::create(library));
    // The cast gives null when the file does not yield this class; the new scene is then still
    // shown, but without the layer.
    auto* layer = dynamic_cast<MainMenuLayer*>(reader->readNodeGraphFromFile("ccb/MainMenu.ccbi"));
    reader = nullptr;
    if (layer) {
        // A member the scene file lacks is reported like one of the wrong kind; the screen carries on.
        ENGINE_ASSERT_BOX(layer->getMenuArrow(), "MainMenuLayer");
        ENGINE_ASSERT_BOX(layer->getNodeBg(), "MainMenuLayer");
        ENGINE_ASSERT_BOX(layer->getNodeMode(), "MainMenuLayer");
    }
    engine::Scene* scene = engine::Scene::create();
    if (layer) scene->addChild(layer);
    engine::Director::getInstance().replaceScene(engine::TransitionFade::create(0.5f, scene));
    if (layer) layer->showByIndex(index);
    if (VisibleRect::sharedVisibleRect()->getIsOpenMusic()) VisibleRect::setIsOpenMusic(true);
}

MainMenuLayer* MainMenuLayer::create() {
    return engine::createAutoreleased<MainMenuLayer>();
}

bool MainMenuLayer::init() {
    if (!Layer::init()) return false;
    auto& cache = engine::SpriteFrameCache::getInstance();
    cache.addSpriteFramesWithFile(kModeSheet);
    setKeypadEnabled(true);
    for (int i = 1; i <= kFramesPerMode; ++i) {
        for (const char* mode : kModeNames) {
            const std::string name = mode + std::to_string(i) + ".png";
            engine::SpriteFrame* frame = cache.getSpriteFrameByName(name);
            // A missing frame is logged but still stored, as null, so the positions hold: frame k
            // of mode m sits at 3 * k + m, for example "pool_4.png" (k = 3, m = 2) at 11. onEnter
            // relies on this.
            if (!frame) engine::log("MainMenuLayer: no frame %s", name.c_str());
            frames_.emplace_back(frame);
        }
    }
    return true;
}

MainMenuLayer::~MainMenuLayer() {
    menuArrow_ = nullptr;
    nodeBg_ = nullptr;
    nodeMode_ = nullptr;
    frames_.clear();
    engine::SpriteFrameCache::getInstance().removeSpriteFramesFromFile(kModeSheet);
}

bool MainMenuLayer::onAssignMember(engine::Ref*, const char* memberName, engine::Node* node) {
    ENGINE_BIND_MEMBER("_menuArrow", engine::Menu, menuArrow_);
    ENGINE_BIND_MEMBER("_nodeBg", engine::Node, nodeBg_);
    ENGINE_BIND_MEMBER("_nodeMode", engine::Node, nodeMode_);
    return false;
}

engine::MenuCallback MainMenuLayer::onResolveMenuItemSelector(engine::Ref*, const char* selectorName) {
    const std::string name = selectorName;
    if (name == "onLeftClicked") return [this](engine::Ref* s) { onArrowLeftClicked(s); };
    if (name == "onRightClicked") return [this](engine::Ref* s) { onArrowRightClicked(s); };
    if (name == "MyGoodsClick") return [this](engine::Ref* s) { MyGoodsClick(s); };
    if (name == "modeselectback") return [this](engine::Ref* s) { ModeselectClickback(s); };
    return {};
}

void MainMenuLayer::showByIndex(int index) {
    if (!nodeMode_) return;
    // Page 2 in a window 320 wide puts the strip at -640. The index is not clamped, so callers
    // must pass 0 to 2.
    nodeMode_->setPositionX(-index * windowWidth());
    // Arriving from a table on its own page: the backdrop and arrows must match that page at once.
    showPage(pageAt(nodeMode_->getPositionX(), windowWidth()));
}

void MainMenuLayer::showPage(int page) {
    if (page < 0 || page > 2) return;
    if (nodeBg_) {
        for (int i = 0; i < 3; ++i)
            if (engine::Node* bg = nodeBg_->getChildByTag(i)) bg->setVisible(i == page);
    }
    if (!menuArrow_) return;
    // The arrow left of the centre steps back, the other forward; neither shows where it cannot step.
    const float centre = windowWidth() / 2;
    for (engine::Node* arrow : menuArrow_->getChildren())
        arrow->setVisible(arrow->getPositionX() < centre ? page > 0 : page < 2);
}

void MainMenuLayer::onEnter() {
    setTouchEnabled(true);
    setTouchPriority(0);
    setSwallowsTouches(true);
    Layer::onEnter();
    if (!nodeMode_) return;
    for (int m = 0; m < 3; ++m) {
        engine::Node* picture = nodeMode_->getChildByTag(m);
        // onEnter runs again when a scene pushed over this one is popped; the tag check keeps a
        // second endless animation from being added to the same picture.
        if (!picture || picture->getActionByTag(kAnimationTag)) continue;
        std::vector<engine::SpriteFrame*> frames;
        for (int k = 0; k < kFramesPerMode; ++k) {
            engine::SpriteFrame* frame = frames_[3 * k + m].get();
            if (frame) frames.push_back(frame);
        }
        // Missing frames only shorten the loop; with none left the picture stays still.
        if (frames.empty()) continue;
        auto* forever = engine::RepeatForever::create(
            engine::Animate::create(engine::Animation::create(frames, kFrameSeconds)));
        forever->setTag(kAnimationTag);
        picture->runAction(forever);
    }
}

void MainMenuLayer::onExit() {
    Layer::onExit();
}

bool MainMenuLayer::onTouchBegan(const engine::Touch& touch) {
    pressPoint_ = touch.getLocation();
    dragged_ = false;
    return true;
}

void MainMenuLayer::onTouchMoved(const engine::Touch& touch) {
    // Once past the slop a touch is a drag, even if it comes back to where it began.
    if (!withinTapSlop(pressPoint_, touch.getLocation())) dragged_ = true;
    // The drag mark above is set even while the strip is locked, so a release after the lock has
    // ended does not pass for a tap.
    if (!actionOver_ || !nodeMode_) return;
    const float w = windowWidth();
    const float x = nodeMode_->getPositionX();
    // With w = 320, a strip at -600 and a delta of -50 would reach -650; it stops at -640.
    const float dx = touch.getDelta().x;
    // The strip follows the finger and never leaves the three pages.
    if (x + dx > 0) {
        nodeMode_->setPositionX(0);
    } else if (x + dx < -2 * w) {
        nodeMode_->setPositionX(-2 * w);
    } else {
        nodeMode_->setPositionX(x + dx);
    }
}

void MainMenuLayer::onTouchEnded(const engine::Touch& touch) {
    if (!actionOver_ || !nodeMode_) return;
    const engine::Vec2 release = touch.getLocation();
    if (!dragged_ && withinTapSlop(pressPoint_, release)) {
        // The pictures' positions are in the strip's own coordinates, so the release point is
        // converted to them, whichever page is showing. A tap that hits no picture goes on to the
        // snap.
        const engine::Vec2 local = nodeMode_->convertToNodeSpace(release);
        for (int i = 0; i < 3; ++i) {
            engine::Node* picture = nodeMode_->getChildByTag(i);
            if (picture && rect(picture).containsPoint(local)) {
                openMode(i);
                return;
            }
        }
    }
    // Snap to the nearest page; an exact half page goes to the higher index.
    const float w = windowWidth();
    const int x = static_cast<int>(nodeMode_->getPositionX());
    // x is zero or negative and % keeps its sign, so r lies between -w and 0. With w = 320, x =
    // -400 gives r = -80 and the target -320; x = -500 gives r = -180, past the half, and the
    // target -640.
    const int r = x % static_cast<int>(w);
    const float target = r <= -w / 2 ? x - r - w : x - r;
    moveStripTo(target);
}

void MainMenuLayer::onTouchCancelled(const engine::Touch&) {}

void MainMenuLayer::moveStripTo(float x) {
    // The callback runs after the move, also when the strip is already at x. nodeMode_ is not
    // checked here, so callers must do it.
    nodeMode_->runAction(
        engine::Sequence::create(engine::MoveTo::create(kMoveSeconds, engine::Vec2(x, 0)),
                                 engine::CallFunc::create([this] { actionFinisedCallBack(); })));
}

engine::Rect MainMenuLayer::rect(engine::Node* node) {
    const engine::Size size = node->getContentSize();
    // Holds for a node anchored at its centre and not scaled: at (160, 240) with size 200 x 300
    // the rectangle starts at (60, 90).
    return engine::Rect(node->getPositionX() - size.width / 2, node->getPositionY() - size.height / 2,
                        size.width, size.height);
}

void MainMenuLayer::openMode(int page) {
    switch (page) {
        case 0:
            engine::Director::getInstance().replaceScene(
                engine::TransitionFade::create(0.5f, GameScene::scene(MODETYPE_CLASSIC)));
            break;
        case 1:
            Router::openMatchList();
            break;
        case 2:
            engine::Director::getInstance().replaceScene(
                engine::TransitionFade::create(0.5f, GameScene::scene(MODETYPE_POOL)));
            break;
        default:
            break;
    }
}

void MainMenuLayer::onArrowLeftClicked(engine::Ref*) {
    if (!nodeMode_) return;
    const float w = windowWidth();
    const float x = nodeMode_->getPositionX();
    const int resting = static_cast<int>(x);
    // Steps only from a full page: with w = 320 a strip at -320 goes to 0, while one at -200,
    // between two pages, is left alone.
    if (!(x < 0) || !actionOver_ || resting % static_cast<int>(w) != 0) return;
    // Bars drags and further arrow presses until actionFinisedCallBack, so it may be cleared only
    // when a move is sure to follow.
    actionOver_ = false;
    moveStripTo(resting + w);
}

void MainMenuLayer::onArrowRightClicked(engine::Ref*) {
    if (!nodeMode_) return;
    const float w = windowWidth();
    const float x = nodeMode_->getPositionX();
    const int resting = static_cast<int>(x);
    // The last page is at -2 * w; with w = 320 a strip at -320 goes to -640 and from there no
    // further.
    if (!(x > -2 * w) || !actionOver_ || resting % static_cast<int>(w) != 0) return;
    actionOver_ = false;
    moveStripTo(resting - w);
}

void MainMenuLayer::actionFinisedCallBack() {
    // Snaps and arrow steps both end here, so the backdrop and arrows change once the strip is at
    // rest, not during the move.
    actionOver_ = true;
    if (nodeMode_) showPage(pageAt(nodeMode_->getPositionX(), windowWidth()));
}

void MainMenuLayer::MyGoodsClick(engine::Ref*) {
    Router::pushNamedScene(SceneName::GoodsCentre);
    SystemData::sharedSystemData()->logEvent(VisibleRect::getLogShopGoods());
}

void MainMenuLayer::ModeselectClickback(engine::Ref*) {
    int coins = 0;
    if (KVFile* file = KVFile::sharedKVFile(SystemData::sharedSystemData()->getUserProfile("classic"))) {
        coins = file->getCoin();
    }
    // The coins are copied out first, because the file pointer must not be used after the purge.
    // Without a file they stay 0.
    KVFile::purgeKVFile();
    const bool enteredMatch = engine::UserDefaults::getInstance().getBoolForKey("isentermatch", false);
    POPDialog* dialog = nullptr;
    // A player who has entered a match or holds more than kHintCoins gets the plain exit question;
    // exactly kHintCoins still brings the free coin offer.
    if (enteredMatch || coins > kHintCoins) {
        dialog = POPDialog::create(ePopPosExitMainMenu, ePopTypeSmall, ePopStyleOkCancel,
                                   VisibleRect::getExitGame());
    } else {
        dialog =
            POPDialog::create(ePopPosNotice, ePopTypeSmall, ePopStyleOkCancel, VisibleRect::getFreeCoin(),
                              this, POPDialog::selector(&MainMenuLayer::onGetFreeCoinClickedOK));
        if (dialog)
            dialog->setCallFuncCancel(POPDialog::selector(&MainMenuLayer::onGetFreeCoinClickedCancel));
    }
    if (dialog) addChild(dialog, 1, kDialogTag);
}

void MainMenuLayer::onGetFreeCoinClickedOK() {
    Router::openMatchList();
}

void MainMenuLayer::onGetFreeCoinClickedCancel() {
    // Turning the offer down goes on with leaving the game.
    SystemData::sharedSystemData()->onMainmenuExitGame();
}

void MainMenuLayer::keyBackClicked() {
    // While a dialog is up the back key does nothing here, so a second one is not stacked on the
    // first.
    if (getChildByTag(kDialogTag)) return;
    ModeselectClickback(this);
}
