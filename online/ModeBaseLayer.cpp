/*
 * Runs the play table shared by the classic, match and pool modes. Names from the scene file are
 * resolved to handlers, a handler passes the press on to GameData, and a started round is given to
 * the dispatcher child that runs the lamps. onEnter adds the children, hands the number nodes to
 * GameData and starts the mode's timers; onExit stops those timers. The game state may be purged
 * while the layer still exists, on the way to the main menu, so handlers ask isSharedGameData,
 * directly or through gameIsRunning, before they touch it.
 */
#include "online/ModeBaseLayer.h"

#include <json/reader.h>

#include <map>

#include "app/GameScene.h"
#include "app/Router.h"
#include "app/SaveFile.h"
#include "app/VisibleRect.h"
#include "bridge/SystemData.h"
#include "core/GameData.h"
#include "core/Odds.h"
#include "engine/action/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/resource/UserDefaults.h"
#include "engine/runtime/Director.h"
#include "engine/runtime/TransitionFade.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Scene.h"
#include "online/Notice.h"
#include "online/TableRuns.h"
#include "ui/POPDialog.h"
#include "ui/ScrollDialog.h"

namespace {

constexpr const char* kWelcomeNotice =
    "{\"id\":\"0\",\"detail\":[{\"color\":{\"r\":0,\"g\":255,\"b\":0},\"chars\":\"欢迎光临，祝您游戏愉快！\"}"
    "]}";

// Timers are scheduled and unscheduled by these keys, so a key must stay unique within the layer.
constexpr const char* kKeyClassicSync = "netUpdateClassic";
constexpr const char* kKeyMatchSync = "netUpdateMatch";
constexpr const char* kKeyGoodsCheck = "netNotificationGetGoods";
constexpr const char* kKeyHold = "updateOnBetFruit";
constexpr const char* kKeyBlink = "flashGetGoods";
constexpr int kJumpActionTag = 7001;

// Falls back to the classic mode when there is no game scene, so callers need no test of their
// own.
_MODETYPE currentMode() {
    GameScene* scene = GameScene::sharedGameScene();
    return scene ? scene->getModeType() : MODETYPE_CLASSIC;
}

// True while the lamps run, and once the game state is gone (the table is on its way out): a press
// then must not build a new game state behind the next screen.
bool gameIsRunning() {
    return !GameData::isSharedGameData() || GameData::sharedGameData()->getGameStatus() == GAMESTATUS_PLAYING;
}

// A sender that is no node gives -1, which the range test on the fruits turns away and the ratio
// switch leaves to its default.
int tagOf(engine::Ref* sender) {
    auto* node = dynamic_cast<engine::Node*>(sender);
    return node ? node->getTag() : -1;
}

// The guide's steps start a round and open the egg tasks on this table, its parent while they run.
engine::Node* makeGuide(int step, ModeBaseLayer* table) {
    return Router::makeGuide(
        step, {[table] { table->onStartClicked(nullptr); }, [table] { table->onGetEggClicked(nullptr); }});
}

}  // namespace

ModeBaseLayer* ModeBaseLayer::create() {
    return engine::createAutoreleased<ModeBaseLayer>();
}

bool ModeBaseLayer::init() {
    return engine::Layer::init();
}

ModeBaseLayer::~ModeBaseLayer() = default;

// --- scene-file roles -------------------------------------------------------------------------------

engine::MenuCallback ModeBaseLayer::onResolveMenuItemSelector(engine::Ref*, const char* selectorName) {
    using Handler = void (ModeBaseLayer::*)(engine::Ref*);
    // Built once, at the first lookup. Buttons that share a handler are told apart by the sender's
    // tag: "onBigClicked" and "onSmallClicked" both end in onThanClicked, which reads the bet size
    // from the tag.
    static const std::map<std::string, Handler> handlers = {
        {"onBigClicked", &ModeBaseLayer::onThanClicked},
        {"onSmallClicked", &ModeBaseLayer::onThanClicked},
        {"onBetRatiox1Clicked", &ModeBaseLayer::onBetRatioClicked},
        {"onBetRatiox10Clicked", &ModeBaseLayer::onBetRatioClicked},
        {"onBetRatiox100Clicked", &ModeBaseLayer::onBetRatioClicked},
        {"onStartClicked", &ModeBaseLayer::onStartClicked},
        {"onMenuClicked", &ModeBaseLayer::onMenuClicked},
        {"onItemAClicked", &ModeBaseLayer::onItemClicked},
        {"onItemBClicked", &ModeBaseLayer::onItemClicked},
        {"onRuleClicked", &ModeBaseLayer::onRuleClicked},
        {"onGetCoinClicked", &ModeBaseLayer::onGetCoinClicked},
        {"onMatchCoinClicked", &ModeBaseLayer::onGetMatchCoinClicked},
        {"onGetEggClicked", &ModeBaseLayer::onGetEggClicked},
        {"onGetTicketClicked", &ModeBaseLayer::onGetTicketClicked},
    };
    if (!selectorName) return {};
    const auto it = handlers.find(selectorName);
    // A name outside the table gives an empty callback, not an error.
    if (it == handlers.end()) return {};
    const Handler handler = it->second;
    // The callback holds a bare pointer to this layer and must not be called after the layer is
    // gone.
    return [this, handler](engine::Ref* sender) { (this->*handler)(sender); };
}

// Controls report the kind of touch besides the sender, which a hold on a fruit needs. The name
// selects the handler only; the fruit itself comes from the sender's tag, so the tags in the scene
// file must match the _FRUIT values.
engine::ControlCallback ModeBaseLayer::onResolveControlSelector(engine::Ref*, const char* selectorName) {
    if (!selectorName) return {};
    static const char* const fruits[] = {"onAppleClicked", "onOrangeClicked", "onLemonClicked",
                                         "onBellClicked",  "onWMelonClicked", "onStarClicked",
                                         "on77Clicked",    "onBarClicked"};
    const std::string name = selectorName;
    for (const char* fruit : fruits)
        if (name == fruit)
            return [this](engine::Ref* sender, int event) { onBetFruitClicked(sender, event); };
    if (name == "onLeftClicked" || name == "onRightClicked")
        return [this](engine::Ref* sender, int event) { onThanArrowClicked(sender, event); };
    return {};
}

// A member the scene file does not name stays null, which is why the nodes are tested before use
// further down.
bool ModeBaseLayer::onAssignMember(engine::Ref*, const char* memberName, engine::Node* node) {
    ENGINE_BIND_MEMBER("_nodeFruitPlate", engine::Node, nodeFruitPlate_);
    ENGINE_BIND_MEMBER("_nodeNubBet", engine::Node, nodeNubBet_);
    ENGINE_BIND_MEMBER("_nodeNubBonus", engine::Node, nodeNubBonus_);
    ENGINE_BIND_MEMBER("_nodeNubThan", engine::Node, nodeNubThan_);
    ENGINE_BIND_MEMBER("_nodeNubEgg", engine::Node, nodeNubEgg_);
    ENGINE_BIND_MEMBER("_nodeNubCoin", engine::Node, nodeNubCoin_);
    ENGINE_BIND_MEMBER("_nodeNubPool", engine::Node, nodeNubPool_);
    ENGINE_BIND_MEMBER("_nodeNotice", engine::Node, nodeNotice_);
    ENGINE_BIND_MEMBER("_nodeGlobalEggPool", engine::Node, nodeGlobalEggPool_);
    ENGINE_BIND_MEMBER("_nodeThanArrow", engine::Node, nodeThanArrow_);
    ENGINE_BIND_MEMBER("_menuBetRatiox1", engine::MenuItem, menuBetRatiox1_);
    ENGINE_BIND_MEMBER("_menuBetRatiox10", engine::MenuItem, menuBetRatiox10_);
    ENGINE_BIND_MEMBER("_menuBetRatiox100", engine::MenuItem, menuBetRatiox100_);
    ENGINE_BIND_MEMBER("_jumpMenu", engine::Menu, jumpMenu_);
    ENGINE_BIND_MEMBER("_menuBet", engine::Menu, menuBet_);
    ENGINE_BIND_MEMBER("_nodeBet", engine::Node, nodeBet_);
    return false;
}

// --- stage --------------------------------------------------------------------------------------------

void ModeBaseLayer::onEnter() {
    engine::Layer::onEnter();
    // Without the notice node nothing below happens: no game state is set up and no timer starts.
    if (!nodeNotice_) return;
    // Opening the table (the game state built, the odds set up, the first report) is one write.
    const GameData::Batch oneWrite;

    // The node's position is taken as its centre, so half the size is subtracted to get the
    // corner: at (320, 900) with a size of 400 x 40 the clip starts at (120, 880).
    const engine::Vec2& at = nodeNotice_->getPosition();
    const engine::Size& size = nodeNotice_->getContentSize();
    const engine::Rect clip(at.x - size.width / 2, at.y - size.height / 2, size.width, size.height);
    // Children are looked up by tag first, so entering the layer again, as after a pushed screen,
    // adds no second notice, dispatcher or guide.
    if (!getChildByTag(kTagNotice)) {
        Json::Value welcome;
        Json::Reader().parse(kWelcomeNotice, welcome);
        noticeJson_ = welcome;
        if (Notice* notice = Notice::create(noticeJson_, clip)) addChild(notice, 0, kTagNotice);
    }
    if (!getChildByTag(kTagRunLights)) {
        if (engine::Node* runs = TableRuns::createDispatcher(nodeFruitPlate_.get(), this))
            addChild(runs, 0, kTagRunLights);
    }

    // The number nodes are handed over before init(), so that init() already has them to work
    // with.
    GameData* data = GameData::sharedGameData();
    data->initNode(nodeNubBet_.get(), nodeNubCoin_.get(), nodeNubEgg_.get(), nodeNubBonus_.get(),
                   nodeNubThan_.get(), nodeNubPool_.get());
    data->init();
    // A damaged or missing save file: say whether its previous generation took its place or nothing
    // could (then the report declares the loss and the service may give the last reported state back).
    const bool lost = !SaveFile::takeLostFiles().empty();
    // Both lists are taken before the test, so one pop-up covers both. If some files were lost and
    // others recovered, the loss is what the player is told.
    const bool recovered = !SaveFile::takeRecoveredFiles().empty();
    if (lost || recovered)
        addPopup(ePopPosDefault, ePopTypeSmall, ePopStyleOk,
                 lost ? VisibleRect::getSaveLost() : VisibleRect::getSaveRecovered(), nullptr, 2, -1);

    if (!getChildByTag(kTagGuide)) {
        // Once step 1 has been shown makeGuide returns none for it, and step 5 gets its turn. One
        // guide at a time sits under kTagGuide.
        engine::Node* guide = makeGuide(1, this);
        if (!guide) guide = makeGuide(5, this);
        if (guide) addChild(guide, 0, kTagGuide);
    }

    switch (currentMode()) {
        case MODETYPE_CLASSIC:
            SystemData::sharedSystemData()->logEvent(VisibleRect::getLogModeClassic());
            if (nodeGlobalEggPool_) nodeGlobalEggPool_->setVisible(false);
            if (menuBet_)
                if (engine::Node* rule = menuBet_->getChildByTag(kTagRule)) rule->setVisible(false);
            // netInit_ allows one direct sync per layer, so the first report does not wait for the
            // timer. A later entry restarts the timer alone.
            if (netInit_) {
                netInit_ = false;
                netUpdateClassic(1.0f);
            }
            schedule([this](float dt) { netUpdateClassic(dt); }, kKeyClassicSync, kClassicSyncInterval);
            break;
        case MODETYPE_MATCH:
            SystemData::sharedSystemData()->logEvent(VisibleRect::getLogModeMatch());
            if (nodeGlobalEggPool_) nodeGlobalEggPool_->setVisible(false);
            if (netInit_) {
                netInit_ = false;
                netUpdateMatch(1.0f);
            }
            schedule([this](float dt) { netUpdateMatch(dt); }, kKeyMatchSync, kMatchSyncInterval);
            engine::UserDefaults::getInstance().setBoolForKey("isentermatch", true);
            break;
        case MODETYPE_POOL:
            SystemData::sharedSystemData()->logEvent(VisibleRect::getLogModePool());
            if (nodeThanArrow_) {
                // Tags 0 and 1 are the arrows, which onThanArrowClicked ignores in the pool mode;
                // they are hidden and the sign under tag 2 is shown.
                for (int tag : {0, 1})
                    if (engine::Node* arrow = nodeThanArrow_->getChildByTag(tag)) arrow->setVisible(false);
                if (engine::Node* sign = nodeThanArrow_->getChildByTag(2)) sign->setVisible(true);
            }
            if (netInit_) {
                netInit_ = false;
                // This mode makes one request at the first entry and starts no sync timer here.
                netUpdatePoolInit();
            }
            break;
    }
    // The goods check runs whatever the mode, next to the mode's own sync.
    schedule([this](float dt) { netNotificationGetGoods(dt); }, kKeyGoodsCheck, kGoodsCheckInterval);
}

void ModeBaseLayer::onExit() {
    // The keys of both sync timers are dropped without asking which mode started one. The hold
    // timer goes too, or a finger still down could go on staking after the table has left the
    // stage.
    unschedule(kKeyClassicSync);
    unschedule(kKeyMatchSync);
    unschedule(kKeyGoodsCheck);
    unschedule(kKeyHold);
    // The odds are dropped with the table, while the game state is left alone here; it is purged
    // on the way to the main menu.
    Odds::purgeOdds();
    engine::Layer::onExit();
}

// --- staking ------------------------------------------------------------------------------------------

void ModeBaseLayer::onBetFruitClicked(engine::Ref* sender, int event) {
    if (gameIsRunning()) return;
    nodeTag_ = tagOf(sender);
    // The touch only starts the hold timer. The stake is laid either by updateOnBetFruit, once the
    // hold has passed kHoldThreshold, or by the release below. So a short tap stakes one unit when
    // the finger lifts, and sliding off the button before the threshold stakes nothing.
    if (event == engine::kControlEventTouchDown || event == engine::kControlEventTouchDragInside)
        schedule([this](float dt) { updateOnBetFruit(dt); }, kKeyHold, kHoldInterval);
    if (event == engine::kControlEventTouchUpInside || event == engine::kControlEventTouchDragExit) {
        if (event == engine::kControlEventTouchUpInside && tickIndex_ < kHoldThreshold && nodeTag_ >= 0 &&
            nodeTag_ < FRUIT_COUNT)
            GameData::sharedGameData()->onBetClicked(static_cast<_FRUIT>(nodeTag_), 1);
        // Done on release and on sliding out alike, so that the next press measures its hold from
        // 0.
        unschedule(kKeyHold);
        onBetFruitInit();
    }
    // The stake may have changed coin and bonus, so the hint is worked out again.
    setJumpMenu(0);
}

void ModeBaseLayer::onBetFruitInit() {
    tickIndex_ = 0;
}

// Called every kHoldInterval while the button is held. tickIndex_ adds up the time passed; above
// kHoldThreshold each call stakes again until onBetClicked returns 0 or the finger lifts.
void ModeBaseLayer::updateOnBetFruit(float dt) {
    if (!GameData::isSharedGameData()) return;
    tickIndex_ += dt;
    if (tickIndex_ <= kHoldThreshold) return;
    if (nodeTag_ < 0 || nodeTag_ >= FRUIT_COUNT) return;
    GameData* data = GameData::sharedGameData();
    const auto fruit = static_cast<_FRUIT>(nodeTag_);
    // Tens are asked for as long as they stay below 100: a stake of 89 goes to 99, and one of 85
    // goes to 95 and then on by ones. From 90 a step of ten would give 100.
    const int n = data->getBetByFruit(fruit) <= 89 ? 10 : 1;
    if (data->onBetClicked(fruit, n) == 0) {
        unschedule(kKeyHold);
        onBetFruitInit();
    }
}

// A ratio other than 1, 10 or 100 would hide all three faces and leave the player nothing to
// press.
void ModeBaseLayer::showOnlyRatioFace(int ratio) {
    if (menuBetRatiox1_) menuBetRatiox1_->setVisible(ratio == 1);
    if (menuBetRatiox10_) menuBetRatiox10_->setVisible(ratio == 10);
    if (menuBetRatiox100_) menuBetRatiox100_->setVisible(ratio == 100);
}

void ModeBaseLayer::onBetRatioClicked(engine::Ref* sender) {
    VisibleRect::playEffect(AUDIO_EFFECT_BUTTON);
    if (gameIsRunning()) return;
    GameData* data = GameData::sharedGameData();
    const GameData::Batch oneWrite;
    // Comes before the new ratio is set, so the revert still works under the old one.
    data->revertBetCoinBonus();
    // The tag is the ratio on the pressed face, and the case sets the next one: 1 to 10, 10 to
    // 100, 100 back to 1. Face and setBetRatio must change together, because the next press goes
    // by the face alone.
    switch (tagOf(sender)) {
        case 1:
            showOnlyRatioFace(10);
            data->setBetRatio(10);
            break;
        case 10:
            showOnlyRatioFace(100);
            data->setBetRatio(100);
            break;
        case 100:
            showOnlyRatioFace(1);
            data->setBetRatio(1);
            break;
        default:
            break;
    }
    setJumpMenu(0);
}

// --- rounds -------------------------------------------------------------------------------------------

void ModeBaseLayer::playRound(const RoundResult& outcome) {
    if (!TableRuns::run(getChildByTag(kTagRunLights), outcome)) {
        // Without a dispatcher no run could end the round: it is scored unseen and the table given back.
        engine::log("no run dispatcher on the table");
        GameData::sharedGameData()->finishOpenRound();
    }
}

// The outcome is fixed and entered in GameData, with the stakes of this moment, before a lamp
// moves. playRound depends on that order: without a dispatcher it calls finishOpenRound, which
// needs the open round.
RoundResult ModeBaseLayer::decideRound() {
    const RoundResult outcome = Odds::sharedOdds()->run();
    GameData::sharedGameData()->beginRound(outcome, RoundStakes::current());
    return outcome;
}

void ModeBaseLayer::onStartClicked(engine::Ref*) {
    // Unlike the stake buttons, this does not ask gameIsRunning. In the classic and match modes a
    // press during a run goes on to data->onStartClicked(), whose return value decides whether a
    // round begins.
    if (!GameData::isSharedGameData()) return;
    GameData* data = GameData::sharedGameData();
    // Tested before anything is changed, so a press on an empty table leaves the guess step and
    // the game status as they were.
    if (data->getAllBet() == 0) {
        addPopup(ePopPosDefault, ePopTypeSmall, ePopStyleOk, VisibleRect::getNobet(), nullptr, 0, -1);
        return;
    }
    VisibleRect::playEffect(AUDIO_EFFECT_START);
    data->setGuessStep(0);
    // The stakes charged and the round decided reach the file in one write.
    const GameData::Batch oneWrite;
    switch (currentMode()) {
        case MODETYPE_CLASSIC: {
            // 0 means the start was accepted and a round is decided; -3 has the stakes reverted;
            // other values do nothing more here.
            const int r = data->onStartClicked();
            if (r == -3) data->revertBetCoinBonus();
            if (r == 0) playRound(decideRound());
            break;
        }
        case MODETYPE_MATCH: {
            const int r = data->onStartClicked();
            if (r == -3) data->revertBetCoinBonus();
            if (r != 0) break;
            GameScene* scene = GameScene::sharedGameScene();
            // The start was already accepted when this is tested, so a refusal has to undo it:
            // quick start off, status back to idle, stakes reverted. If the status stayed at
            // playing, gameIsRunning would go on blocking the buttons with no lamps running. With
            // no game scene the test is passed over and the round is played.
            if (Odds::sharedOdds()->isCharged() && scene && !scene->getProps()) {
                addPopup(ePopPosNotice, ePopTypeSmall, ePopStyleOk, VisibleRect::getStrTipsNotUseEvent(),
                         nullptr, 1, kTagPropRefused);
                data->setQuickStart(false);
                data->setGameStatus(GAMESTATUS_IDLE);
                data->revertBetCoinBonus();
            } else {
                playRound(decideRound());
            }
            break;
        }
        case MODETYPE_POOL:
            // The lamps run only once the service accepts the round.
            pool_.start();
            break;
    }
}

void ModeBaseLayer::onThanClicked(engine::Ref* sender) {
    VisibleRect::playEffect(AUDIO_EFFECT_BUTTON);
    if (!GameData::isSharedGameData()) return;
    const int tag = tagOf(sender);
    // The cast below is valid for these two tags alone.
    if (tag != BETSIZE_BIG && tag != BETSIZE_SMALL) return;
    const auto size = static_cast<_BETSIZE>(tag);
    if (currentMode() == MODETYPE_POOL) {
        // In the pool mode the guess is sent to the service and needs a won round, so another
        // status ends here. In the other modes the guess goes straight to GameData.
        if (GameData::sharedGameData()->getGameStatus() != GAMESTATUS_WIN) {
            engine::log("wrong game status");
            return;
        }
        netUpdatePoolGuess(size);
        return;
    }
    GameData::sharedGameData()->onThanClicked(size);
}

void ModeBaseLayer::onThanArrowClicked(engine::Ref* sender, int event) {
    if (gameIsRunning() || currentMode() == MODETYPE_POOL) return;
    GameData* data = GameData::sharedGameData();
    const GameData::Batch oneWrite;
    // This stands before the filter on the event, so an idle table is reverted at the first event
    // of the touch, while the arrow itself acts when the finger lifts.
    if (data->getGameStatus() == GAMESTATUS_IDLE) data->revertBetCoinBonus();
    nodeTag_ = tagOf(sender);
    if (event != engine::kControlEventTouchUpInside) return;
    if (nodeTag_ != THANARROW_UP && nodeTag_ != THANARROW_DOWN) return;
    VisibleRect::playEffect(AUDIO_EFFECT_BUTTON);
    data->onThanArrowClicked(static_cast<_THANARROW>(nodeTag_));
}

// --- hint button --------------------------------------------------------------------------------------

int ModeBaseLayer::getDisplayItemTag() const {
    // 0 means that no hint is shown, but also that the menu is absent or lacks one of its four
    // items. The first loop checks the four so that the second can use them without a test.
    if (!jumpMenu_) return 0;
    for (int tag = 1; tag <= 4; ++tag)
        if (!jumpMenu_->getChildByTag(tag)) return 0;
    for (int tag = 1; tag <= 4; ++tag)
        if (jumpMenu_->getChildByTag(tag)->isVisible()) return tag;
    return 0;
}

void ModeBaseLayer::displayJumpMenu(bool show, int item) {
    if (!jumpMenu_) return;
    for (int tag = 1; tag <= 4; ++tag)
        if (!jumpMenu_->getChildByTag(tag)) return;
    // Hiding puts the menu back at its origin, since the bounce may be cut off in mid-jump. It
    // also clears the items' own flags: getDisplayItemTag reads those and not the visibility of
    // the menu.
    if (jumpMenu_->isVisible() && !show) {
        jumpMenu_->setPosition(engine::Vec2{0, 0});
        jumpMenu_->stopAllActions();
        for (int tag = 1; tag <= 4; ++tag) jumpMenu_->getChildByTag(tag)->setVisible(false);
    } else if (!jumpMenu_->isVisible() && show) {
        // Twenty jumps in 14 seconds, 0.7 seconds each, repeated without end. The bounce starts
        // when the menu turns from hidden to visible; a change of hint on a visible menu keeps the
        // running one and does not lay a second on top.
        auto* jump = engine::JumpBy::create(14, engine::Vec2{0, 0}, VisibleRect::offsetHeight(14), 20);
        engine::Action* bounce = engine::RepeatForever::create(jump);
        bounce->setTag(kJumpActionTag);
        jumpMenu_->runAction(bounce);
    }
    jumpMenu_->setVisible(show);
    if (show && item >= 1 && item <= 4) {
        for (int tag = 1; tag <= 4; ++tag) jumpMenu_->getChildByTag(tag)->setVisible(tag == item);
        // Hint 3 brings guide step 3 with it, unless a guide is already up or the step was shown
        // before.
        if (item == 3 && !getChildByTag(kTagGuide))
            if (engine::Node* guide = makeGuide(3, this)) addChild(guide, 0, kTagGuide);
    }
}

void ModeBaseLayer::setJumpMenu(int item) {
    if (!GameData::isSharedGameData()) return;
    GameData* data = GameData::sharedGameData();
    const int shown = getDisplayItemTag();
    switch (currentMode()) {
        case MODETYPE_CLASSIC:
            // A non-zero item is shown as asked; with 0 the state decides. Hint 1 has to go before
            // hint 3 may come: at 30 coins hint 1 shows, at 200 coins with a bonus of 5 the next
            // call only hides it, and the call after that shows hint 3.
            if (item != 0) {
                if (shown != item) displayJumpMenu(true, item);
            } else if (data->getCoin() < 50) {
                if (shown != 1) displayJumpMenu(true, 1);
            } else if (data->getBonus() > 0 && shown != 1) {
                if (shown != 3) displayJumpMenu(true, 3);
            } else if (shown == 1) {
                displayJumpMenu(false, 0);
            }
            break;
        case MODETYPE_MATCH:
            // The match mode ignores item and knows one hint, 2, for fewer than 50 coins: 49 shows
            // it, 50 takes it down.
            if (data->getCoin() < 50) {
                if (shown != 2) displayJumpMenu(true, 2);
            } else if (shown == 2) {
                displayJumpMenu(false, 0);
            }
            break;
        case MODETYPE_POOL:
            break;
    }
}

void ModeBaseLayer::playCoinFalls(int n) {
    if (engine::Node* shower = TableRuns::createCoinFalls(n)) addChild(shower);
}

// --- get-more and other buttons -----------------------------------------------------------------------

void ModeBaseLayer::onGetCoinClicked(engine::Ref*) {
    if (gameIsRunning()) return;
    VisibleRect::playEffect(AUDIO_EFFECT_BUTTON);
    Router::pushNamedScene("coin shop");
    // Taken down so that it is not still bouncing when the player returns. If coins are still
    // short, the next setJumpMenu(0) brings it back.
    displayJumpMenu(false, 0);
}

void ModeBaseLayer::onGetMatchCoinClicked(engine::Ref*) {
    if (gameIsRunning()) return;
    Router::pushNamedScene("coin shop");
    displayJumpMenu(false, 0);
}

void ModeBaseLayer::onGetTicketClicked(engine::Ref*) {
    if (gameIsRunning()) return;
    Router::pushNamedScene("coin shop");
    displayJumpMenu(false, 0);
}

void ModeBaseLayer::onGetEggClicked(engine::Ref*) {
    if (gameIsRunning()) return;
    // Comes before the cheat test, so the hint goes even when the egg tasks are refused.
    displayJumpMenu(false, 0);
    GameScene* scene = GameScene::sharedGameScene();
    if (scene && scene->getUserCheat()) {
        // No callback is given, so this pop-up does not lead off the table. addCheatPopup shows
        // the same text under the same tag, but its OK goes back to the main menu.
        addPopup(ePopPosNotice, ePopTypeSmall, ePopStyleOk, VisibleRect::getStrTipsUserCheat(), nullptr, 1,
                 kTagCheatPopup);
        return;
    }
    Router::pushNamedScene("egg tasks");
}

void ModeBaseLayer::onMenuClicked(engine::Ref*) {
    if (gameIsRunning()) return;
    engine::log("click menu");
    if (GameScene* scene = GameScene::sharedGameScene()) scene->openMenu();
}

void ModeBaseLayer::onItemClicked(engine::Ref*) {
    if (gameIsRunning()) return;
    // Stops the blink and restores the plain face before the table is covered by the next screen.
    stopGetGoods();
    // On the claims: the blink said something is waiting there.
    Router::pushNamedScene("goods centre", 2);
}

void ModeBaseLayer::onRuleClicked(engine::Ref*) {
    if (gameIsRunning()) return;
    // Stays empty in the classic mode, where onEnter hides the rule button.
    std::string text;
    if (currentMode() == MODETYPE_MATCH) {
        if (GameScene* scene = GameScene::sharedGameScene()) text = scene->getStrRule();
    } else if (currentMode() == MODETYPE_POOL) {
        text = VisibleRect::getRulePool();
    }
    ScrollDialog::PopScrollDialog(text);
}

// --- goods button blink -------------------------------------------------------------------------------

void ModeBaseLayer::getGoodsInit() {
    // The first flashGetGoods flips this to false, so the blink begins with the lit face.
    flash_ = true;
}

void ModeBaseLayer::flashGetGoods(float) {
    flash_ = !flash_;
    if (!menuBet_) return;
    // Both faces are set from one flag with opposite signs, so they take turns and do not overlap.
    if (engine::Node* normal = menuBet_->getChildByTag(kTagGoodsNormal)) normal->setVisible(flash_);
    if (engine::Node* lit = menuBet_->getChildByTag(kTagGoodsLit)) lit->setVisible(!flash_);
}

void ModeBaseLayer::stopGetGoods() {
    // The timer may be stopped in either phase of the blink, so both faces are then set outright
    // instead of being flipped.
    unschedule(kKeyBlink);
    if (!menuBet_) return;
    if (engine::Node* normal = menuBet_->getChildByTag(kTagGoodsNormal)) normal->setVisible(true);
    if (engine::Node* lit = menuBet_->getChildByTag(kTagGoodsLit)) lit->setVisible(false);
}

// --- pop-ups ------------------------------------------------------------------------------------------

void ModeBaseLayer::addPopup(int position, int type, int style, const std::string& text,
                             void (ModeBaseLayer::*ok)(), int z, int tag) {
    // A null ok means a dialog without a callback; this layer is then still set as its target
    // below.
    POPDialog* dialog = ok ? POPDialog::create(position, type, style, text, this, POPDialog::selector(ok))
                           : POPDialog::create(position, type, style, text);
    if (!dialog) return;
    if (!ok) dialog->setTarget(this);
    addChild(dialog, z, tag);
}

void ModeBaseLayer::addCheatPopup() {
    addPopup(ePopPosNotice, ePopTypeSmall, ePopStyleOk, VisibleRect::getStrTipsUserCheat(),
             &ModeBaseLayer::goBackMainMenu, 1, kTagCheatPopup);
}

// The order matters. Open stakes are reverted while the game state still exists, then the state is
// purged, and the menu opens with the mode read beforehand. The test comes first because
// sharedGameData() would otherwise build a new state just to have it purged.
void ModeBaseLayer::goBackMainMenu() {
    if (GameData::isSharedGameData()) GameData::sharedGameData()->revertBetCoinBonus();
    const int mode = currentMode();
    GameData::purgeGameData();
    Router::openMainMenu(mode);
}

void ModeBaseLayer::callbackMatchOver() {
    goBackMainMenu();
}

// Leaves the table like goBackMainMenu, but does not revert the stakes first.
void ModeBaseLayer::poolCloseTipsCallback() {
    const int mode = currentMode();
    GameData::purgeGameData();
    Router::openMainMenu(mode);
}

// Resets the bets and stays on the table. With no game state there is nothing to reset, and asking
// for it would build one.
void ModeBaseLayer::poolDonotRunCallback() {
    if (GameData::isSharedGameData()) GameData::sharedGameData()->resetAllBet(0);
}
