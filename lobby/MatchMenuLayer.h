// The match list: downloads the current matches once, shows them as horizontally paged cards in two
// tabs (all matches, my matches), and lets the player read a match's rules, join it for its entry fee
// in classic coins (decided and paid on the device), go on with a joined match, or open its ranking.
#pragma once

#include <string>
#include <vector>

#include "bridge/ServiceDownload.h"
#include "engine/base/Ref.h"
#include "engine/scene/Layer.h"
#include "engine/scene/ScrollView.h"
#include "engine/scenefile/SceneFileRoles.h"
#include "ui/PopupScreens.h"

namespace engine {
class HttpClient;
class HttpResponse;
class MenuItem;
class Sprite;
}  // namespace engine

// One match card.
struct _MatchList {
    int id = 0;
    int type = 0;
    int coin = 0;
    int first_coin = 0;
    std::string name;
    std::string start;
    std::string end;
    std::string cost;
    std::string number;
    std::string reward;
    std::string prompt;
    std::string show;
    bool props = true;
};

// The tab.
enum _MATCHTYPE {
    eMatchTypeAll = 0,
    eMatchTypeMy = 1,
};

class MatchMenuLayer : public engine::Layer,
                       public engine::SelectorResolver,
                       public engine::MemberVariableAssigner,
                       public MatchJoinScreen {
public:
    static constexpr int kMyViewTag = 301;
    static constexpr int kAllViewTag = 302;
    static constexpr int kNoMyMatchTag = 305;
    static constexpr int kNoMatchTag = 306;
    static constexpr const char* kPollKey = "updateMatch";

    // Reads "ccb/MatchMenu.ccbi" and replaces the running scene with it through a 0.5 s fade.
    static void gotoMatchMenu();
    static MatchMenuLayer* create();
    bool init() override;

    bool onAssignMember(engine::Ref* target, const char* memberName, engine::Node* node) override;
    engine::MenuCallback onResolveMenuItemSelector(engine::Ref* target, const char* selectorName) override;

    void onEnter() override;
    void keyBackClicked() override;

    void loadMatchMenuScollView();
    void httpDownloadJson(const std::string& url, const std::string& tag, const std::string& body);
    void httpJsonRequestCompleted(engine::HttpClient* client, engine::HttpResponse* response);
    void updateMatch(float dt);
    void initMatchVec();
    void createScollView(int tab);

    void onAllmatchClicked(engine::Ref* sender);
    void onMymatchClicked(engine::Ref* sender);
    void onDetailClicked(engine::Ref* sender);
    void onBackClicked(engine::Ref* sender);
    void onJoinClicked(engine::Ref* sender);
    void onGoonClicked(engine::Ref* sender);
    void onRankClicked(engine::Ref* sender);
    // OK of the join confirmation: pays the fee, grants the first match coins and enters the match.
    void joinMatch() override;

    virtual engine::Node* getMatchNode() const { return matchNode_.get(); }
    virtual void setMatchNode(engine::Node* node) { matchNode_ = node; }
    virtual int getDownloadStatus() const { return download_.getStatus(); }
    virtual void setDownloadStatus(int status) { download_.setStatus(status); }
    virtual float getTickNub() const { return download_.getTick(); }
    virtual void setTickNub(float) {}
    virtual engine::Node* getMatchPoint() const { return matchPoint_.get(); }
    virtual void setMatchPoint(engine::Node* node) { matchPoint_ = node; }
    virtual int getMatchtype() const { return matchtype_; }
    virtual void setMatchtype(int type) { matchtype_ = type; }
    virtual std::string getDownloadJson() const { return downloadJson_; }
    virtual void setDownloadJson(const std::string& json) { downloadJson_ = json; }
    virtual int getErrorCode() const { return errorCode_; }
    virtual void setErrorCode(int code) { errorCode_ = code; }
    virtual bool getBackClicked() const { return backClicked_; }
    virtual void setBackClicked(bool clicked) { backClicked_ = clicked; }
    virtual bool getFlagNet() const { return flagNet_; }
    virtual void setFlagNet(bool flag) { flagNet_ = flag; }

    const std::vector<_MatchList>& allMatches() const { return allMatch_; }
    const std::vector<_MatchList>& myMatches() const { return myMatch_; }
    engine::MenuItem* getJoinItem() const { return joinOn_.get(); }
    engine::MenuItem* getGoonItem() const { return goonOn_.get(); }
    engine::MenuItem* getRankItem() const { return rankOn_.get(); }
    engine::Sprite* getAllOnSprite() const { return allOnSprite_.get(); }
    engine::Sprite* getMyOnSprite() const { return myOnSprite_.get(); }

    MatchMenuLayer() = default;

private:
    // The record on the current page of the view with `tag`; null when the view or list is missing.
    const _MatchList* currentRecord(int tag) const;
    void enterMatch(const _MatchList& record);
    void addNoticeDialog(int position, int style, const std::string& text);
    void addCentredLabel(const char* text, int tag);

    engine::RefPtr<engine::Sprite> allOnSprite_;
    engine::RefPtr<engine::Sprite> myOnSprite_;
    engine::RefPtr<engine::MenuItem> joinOn_;
    engine::RefPtr<engine::MenuItem> goonOn_;
    engine::RefPtr<engine::MenuItem> rankOn_;
    engine::RefPtr<engine::Node> matchNode_;
    engine::RefPtr<engine::Node> matchPoint_;
    std::vector<_MatchList> allMatch_;
    std::vector<_MatchList> myMatch_;
    ServiceDownload download_;
    int matchtype_ = eMatchTypeAll;
    std::string downloadJson_;
    int errorCode_ = 0;
    bool backClicked_ = false;
    bool flagNet_ = true;
};

// The paged cards of one tab: one page per record, W x H each; the page marker follows the finger.
class MatchMenuScrollViewLayer : public engine::Layer, public engine::ScrollViewDelegate {
public:
    static constexpr int kTouchPriority = 1;
    // The marker moves one step (design units) per page, over at most this many stops.
    static constexpr float kMarkerStep = 25;
    static constexpr int kMarkerStops = 5;

    // None when building fails. The marker is not held: it belongs to the card area.
    static MatchMenuScrollViewLayer* create(const std::vector<_MatchList>& list, const engine::Size& pageSize,
                                            engine::Node* marker);
    bool init(const std::vector<_MatchList>& list, const engine::Size& pageSize, engine::Node* marker);
    using engine::Layer::init;

    virtual int getCurPage() const { return curPage_; }
    virtual void setCurPage(int page) { curPage_ = page; }

    bool onTouchBegan(const engine::Touch& touch) override;
    void onTouchEnded(const engine::Touch& touch) override;
    void onTouchCancelled(const engine::Touch& touch) override;
    void scrollViewDidScroll(engine::ScrollView*) override {}
    void scrollViewDidZoom(engine::ScrollView*) override {}
    // Snaps to a page after a touch; the page counter follows the finger's direction.
    void adjustScrollView();

    engine::ScrollView* getScrollView() const { return scrollView_; }
    const std::vector<_MatchList>& list() const { return list_; }
    int pageCount() const { return pages_; }
    // Where the marker rests on page 1: its track of at most five stops, 25 units apart, is centred
    // under the page, so one page puts it in the middle.
    float markerHomeX() const { return markerLeft_; }

    MatchMenuScrollViewLayer() = default;

private:
    std::vector<_MatchList> list_;
    int width_ = 0;
    int height_ = 0;
    int pages_ = 0;
    int curPage_ = 1;
    engine::ScrollView* scrollView_ = nullptr;
    engine::Node* marker_ = nullptr;
    float markerLeft_ = 0;
    float markerRight_ = 0;
    float pressX_ = 0;
    float releaseX_ = 0;
};
