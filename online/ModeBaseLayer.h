// The play table shared by the three modes: lamp ring, bet buttons, start, the big/small guess, the
// bet-ratio switch, the LED displays, the notice ticker and the bouncing hint button. Button presses
// become calls on GameData; each round is decided by Odds and played by the run dispatcher (child 212).
// The mode's online traffic (the classic (180 s) and match (20 s) reports, the claimable-goods check
// (60 s) and the three pool round trips) is sent by its TableSync, which hands each answer over decoded
// (as its TableSyncListener); a pool round in flight is its PoolRound's. The table applies what the
// answers say to its controls (ModeBaseLayerSync.cpp, ModeBaseLayerPool.cpp).
//
// Built by the scene-file reader inside a mode layer (ModeClassicLayer, ...), which derives from this
// class for its member binding and selector resolution but replaces the stage entry.
#pragma once

#include <json/value.h>

#include <functional>
#include <string>

#include "app/GameTypes.h"
#include "core/PlayTableHost.h"
#include "engine/base/Ref.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scenefile/SceneFileRoles.h"
#include "online/PoolRound.h"
#include "online/TableAnswers.h"
#include "online/TableSync.h"

namespace engine {
class HttpClient;
class HttpResponse;
class Scene;
}  // namespace engine

class ModeBaseLayer : public engine::Layer,
                      public engine::SelectorResolver,
                      public engine::MemberVariableAssigner,
                      public PlayTableHost,
                      public TableSyncListener {
public:
    // Child tags the table adds to itself.
    static constexpr int kTagNotice = 619;
    static constexpr int kTagRunLights = 212;
    static constexpr int kTagGuide = 804;
    static constexpr int kTagPropRefused = 900;
    static constexpr int kTagClosePopup = 10000;
    static constexpr int kTagCheatPopup = 10001;
    // Children of "_menuBet": the goods button's two faces and the rule button.
    static constexpr int kTagGoodsNormal = 14;
    static constexpr int kTagGoodsLit = 15;
    static constexpr int kTagRule = 320;

    static constexpr float kClassicSyncInterval = 180;
    static constexpr float kMatchSyncInterval = 20;
    static constexpr float kGoodsCheckInterval = 60;
    static constexpr float kHoldInterval = 0.3f;
    static constexpr float kHoldThreshold = 0.5f;
    static constexpr float kBlinkInterval = 0.2f;

    // Shown when the service closes pool mode with an empty message (a dialog needs a text).
    static constexpr const char* kPoolClosedDefaultText = TableAnswers::kPoolClosedDefaultText;

    static ModeBaseLayer* create();
    bool init() override;

    virtual bool getOnEnter() const { return onEnter_; }
    virtual void setOnEnter(bool value) { onEnter_ = value; }
    virtual bool getBackClicked() const { return backClicked_; }
    virtual void setBackClicked(bool value) { backClicked_ = value; }
    virtual bool getFlash() const { return flash_; }
    virtual void setFlash(bool value) { flash_ = value; }
    virtual float getTickIndex() const { return tickIndex_; }
    virtual void setTickIndex(float value) { tickIndex_ = value; }
    virtual int getNodeTag() const { return nodeTag_; }
    virtual void setNodeTag(int value) { nodeTag_ = value; }
    virtual _NETSTATUS getNetStatus() const { return pool_.netStatus(); }
    virtual void setNetStatus(_NETSTATUS value) { pool_.setNetStatus(value); }
    virtual bool getNetInit() const { return netInit_; }
    virtual void setNetInit(bool value) { netInit_ = value; }

    // --- scene-file roles ---
    engine::MenuCallback onResolveMenuItemSelector(engine::Ref* target, const char* selectorName) override;
    engine::ControlCallback onResolveControlSelector(engine::Ref* target, const char* selectorName) override;
    bool onAssignMember(engine::Ref* target, const char* memberName, engine::Node* node) override;

    void onEnter() override;
    void onExit() override;

    // --- buttons ---
    void onThanClicked(engine::Ref* sender);
    void onBetRatioClicked(engine::Ref* sender);
    void onStartClicked(engine::Ref* sender);
    void onMenuClicked(engine::Ref* sender);
    void onItemClicked(engine::Ref* sender);
    void onRuleClicked(engine::Ref* sender);
    void onGetCoinClicked(engine::Ref* sender);
    void onGetMatchCoinClicked(engine::Ref* sender);
    void onGetEggClicked(engine::Ref* sender);
    void onGetTicketClicked(engine::Ref* sender);
    void onBetFruitClicked(engine::Ref* sender, int event);
    void onThanArrowClicked(engine::Ref* sender, int event);

    // --- hint button ---
    void displayJumpMenu(bool show, int item);
    // Called with 0 after bets and ratio presses, and with 3 by a run that ends with a win.
    void setJumpMenu(int item) override;
    int getDisplayItemTag() const;
    // The coin shower of a win.
    void playCoinFalls(int n) override;

    // --- goods button blink ---
    void getGoodsInit();
    void flashGetGoods(float dt);
    void stopGetGoods();

    // --- hold-to-bet ---
    void onBetFruitInit();
    void updateOnBetFruit(float dt);

    // --- pop-up callbacks ---
    void goBackMainMenu();
    void callbackMatchOver();
    void poolCloseTipsCallback();
    void poolDonotRunCallback();

    // --- classic and match reports, claimable goods (sent by the table's sync part) ---
    void netUpdateClassic(float dt);
    void netNotificationGetGoods(float dt);
    void netUpdateMatch(float dt);

    // --- pool round trips: the pool round sends, the table shows what the answer made of it ---
    void netUpdatePoolInit();
    void runPoolInit(const TableAnswers::PoolInit& answer) override;
    void netUpdatePoolStart(const RoundResult& outcome);
    void runPoolStart(const TableAnswers::PoolStart& answer) override;
    // The pool start got no usable answer: the round did not run, and the player is told.
    void poolStartNotAnswered();
    void netUpdatePoolGuess(_BETSIZE size);
    void runPoolGuess(const TableAnswers::PoolGuess& answer) override;

    const Json::Value& getNoticeJson() const { return noticeJson_; }
    const Json::Value& getOddsJson() const { return oddsJson_; }
    const RoundResult& getPoolRound() const { return pool_.outcome(); }

    // Bound members (null until the scene file binds them).
    engine::Node* getNodeFruitPlate() const { return nodeFruitPlate_.get(); }
    engine::Menu* getJumpMenu() const { return jumpMenu_.get(); }
    engine::Menu* getMenuBet() const { return menuBet_.get(); }
    engine::Node* getNodeThanArrow() const { return nodeThanArrow_.get(); }
    engine::Node* getNodeGlobalEggPool() const { return nodeGlobalEggPool_.get(); }
    engine::Node* getNodeBet() const { return nodeBet_.get(); }
    // The face of the bet-ratio switch tagged 1, 10 or 100; null for another value.
    engine::MenuItem* getMenuBetRatio(int ratio) const {
        return ratio == 1     ? menuBetRatiox1_.get()
               : ratio == 10  ? menuBetRatiox10_.get()
               : ratio == 100 ? menuBetRatiox100_.get()
                              : nullptr;
    }

    ModeBaseLayer() = default;

protected:
    ~ModeBaseLayer() override;
    // Adds a pop-up of the game's dialog with the table as target; nothing when the dialog refuses
    // the text.
    void addPopup(int position, int type, int style, const std::string& text, void (ModeBaseLayer::*ok)(),
                  int z, int tag);
    void addCheatPopup();

private:
    // --- what the answers change (called by the sync part) ---
    void onClassicReport(const TableAnswers::ClassicReport& report) override;
    void onMatchReport(const TableAnswers::MatchReport& report) override;
    void onGoodsCheck(const TableAnswers::GoodsCheck& check) override;
    void onPoolStartFailed(bool reachedTable) override;
    // Applies a present notice / odds model and keeps both as the table's JSON.
    void applyNoticeAndOdds(const TableAnswers::NoticeAndOdds& both, const char* noticeLog,
                            const char* oddsLog);
    // Shows what the service or its silence made of a pool start (closed: the text when pool mode is
    // closed), and a closed pool at its init.
    void showPoolVerdict(PoolRound::Verdict verdict, const TableAnswers::PoolClosed* closed);
    void playRound(const RoundResult& outcome);
    // The odds engine's round for this start, kept in the save file as the open round.
    RoundResult decideRound();
    void showOnlyRatioFace(int ratio);

    engine::RefPtr<engine::Node> nodeFruitPlate_;
    engine::RefPtr<engine::Node> nodeNubBet_;
    engine::RefPtr<engine::Node> nodeNubBonus_;
    engine::RefPtr<engine::Node> nodeNubThan_;
    engine::RefPtr<engine::Node> nodeNubEgg_;
    engine::RefPtr<engine::Node> nodeNubCoin_;
    engine::RefPtr<engine::Node> nodeNubPool_;
    engine::RefPtr<engine::Node> nodeNotice_;
    engine::RefPtr<engine::Node> nodeGlobalEggPool_;
    engine::RefPtr<engine::Node> nodeThanArrow_;
    engine::RefPtr<engine::MenuItem> menuBetRatiox1_;
    engine::RefPtr<engine::MenuItem> menuBetRatiox10_;
    engine::RefPtr<engine::MenuItem> menuBetRatiox100_;
    engine::RefPtr<engine::Menu> jumpMenu_;
    engine::RefPtr<engine::Menu> menuBet_;
    engine::RefPtr<engine::Node> nodeBet_;

    Json::Value noticeJson_;
    Json::Value oddsJson_;
    bool onEnter_ = false;
    bool backClicked_ = false;
    bool flash_ = false;
    float tickIndex_ = 0;
    int nodeTag_ = 0;
    bool netInit_ = true;
    // The table's traffic with the service, and the pool round it sends.
    TableSync sync_{*this, *this};
    PoolRound pool_{sync_};
};
