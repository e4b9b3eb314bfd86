// The goods centre: three tabs over one screen, the goods shop (0), my goods (1) and the goods to
// claim (2), each list fetched from the service every time its tab opens. Buying, using and claiming
// a row send one request each; the answer is announced in a pop-up and the tab shown is fetched again.
// A claim credits its coins, match coins or tickets to the local save at once (through the live game
// state when it holds that file); a used event item adds one to its counter in "charge_event", which
// the odds engine turns into that event on a later round.
//
// While an action is on the wire the tabs do not respond and the list shown is locked, so nothing can
// start a second request whose answer would replace the first one's. A claim credits from a copy of
// the row taken when it was sent, in the answer's own callback (which arrives even when the screen
// has been left), and at most once.
#pragma once

#include <json/value.h>

#include <optional>
#include <string>
#include <vector>

#include "bridge/ServiceDownload.h"
#include "engine/scenefile/NodeLoader.h"
#include "goods/CentreTabs.h"
#include "goods/ItemTypes.h"

namespace engine {
class HttpResponse;
class Scene;
}  // namespace engine

// The scene wrapper: reads "ccb/MenuItem.ccbi" and holds the tab to open first.
class MenuItemScene : public engine::Layer {
public:
    static constexpr int kLayerTag = 100;

    // tab: 0 the shop (main menu, side menu), 2 the claims (the play table's goods button).
    static engine::Scene* scene(int tab);
    static MenuItemScene* create(int tab);
    bool init(int tab);
    using engine::Layer::init;

    virtual int getTabIndex() const { return tabIndex_; }
    virtual void setTabIndex(int tab) { tabIndex_ = tab; }

    MenuItemScene() = default;

private:
    int tabIndex_ = 0;
};

class MenuItemLayer : public CentreTabsLayer {
public:
    static constexpr int kLoadingTag = 100, kShopTableTag = 101, kMineTableTag = 102, kClaimTableTag = 103,
                         kEmptyLabelTag = 104;  // 104 + tab
    static constexpr int kSuccessZ = 107, kFailureZ = 108;
    static constexpr float kEmptyLabelWidth = 200;
    static constexpr const char* kPolls[3] = {"updatePrize", "updateMyPrize", "updateMore"};

    static MenuItemLayer* create();
    bool init() override;
    void onEnter() override;
    // The tab shown when the centre first enters, handed over by its scene (the shop unless told).
    void setFirstTab(int tab) { firstTab_ = tab; }

    // Empties every list and fetches tab's.
    void loadTableVeiw(int tab) override;
    void prizeListDownload(int tab);
    // Reads a list answer of tab into its list (and the egg count).
    void initPrizeVec(int tab, const Json::Value& answer);
    // An action answer: "result" and "content" (buy and claim); a use's "type" and "bigevent" too.
    // Every field is reset first, so an answer without "result" is a failure.
    void inititemVec(const Json::Value& answer);
    void inituseitemVec(const Json::Value& answer);
    // After a successful claim: the claimed row's coins into the matching save file.
    void getitemhandler();
    // After a successful use: an event item's counter in "charge_event".
    void useitemhandler();
    // The row menus' and claim buttons' actions, by goods or grant id; an id not in the tab's list
    // sends nothing.
    void BuyItem(int id);
    void UseItem(int id);
    void GetItem(int id);
    // The turning "loading.png" alone.
    void displayLoadingAction();

    virtual int getItemgetIndex() const { return itemgetIndex_; }
    virtual void setItemgetIndex(int index) { itemgetIndex_ = index; }
    virtual std::string getDownloadString() const { return downloadString_; }
    virtual void setDownloadString(const std::string& text) { downloadString_ = text; }
    virtual int getDownloadItem() const { return downloadItem_; }
    virtual void setDownloadItem(int result) { downloadItem_ = result; }
    virtual int getItemType() const { return itemType_; }
    virtual void setItemType(int type) { itemType_ = type; }
    virtual int getItemid() const { return itemid_; }
    virtual void setItemid(int id) { itemid_ = id; }

    const std::vector<_ItemList>& goodsList() const { return lists_[ITEM_SHOP]; }
    const std::vector<_ItemList>& myGoodsList() const { return lists_[ITEM_MINE]; }
    const std::vector<_ItemList>& claimList() const { return lists_[ITEM_CLAIM]; }
    bool isActionInFlight() const { return actionInFlight_; }

    MenuItemLayer() = default;

protected:
    const char* screenName() const override { return "MenuItemLayer"; }
    bool tabsLocked() const override { return actionInFlight_; }

private:
    int firstTab_ = ITEM_SHOP;
    void showLoadedList(int tab);
    // The row with this id in tab's list, or -1.
    int findRow(int tab, int id) const;
    void sendAction(const char* method, const char* tag, Json::Value members, int tab);
    void postAction();
    void actionAnswered(const std::string& tag, engine::HttpResponse* response);
    void lockList(int tab, bool hide);
    void popUp(const std::string& text, int z);

    std::vector<_ItemList> lists_[3];
    ServiceDownload action_;
    // The action on the wire, kept to be asked once more, unchanged, after a lost answer.
    struct SentAction {
        std::string method, tag, body;
        bool retried = false;
    };
    SentAction sent_;
    std::optional<_ItemList> claimed_;
    bool actionInFlight_ = false;
    bool entered_ = false;
    int itemgetIndex_ = 0;
    std::string downloadString_;
    int downloadItem_ = 0;
    int itemType_ = 0;
    int itemid_ = 0;
};

using MenuItemLayerLoader = engine::ClassNodeLoader<MenuItemLayer>;
