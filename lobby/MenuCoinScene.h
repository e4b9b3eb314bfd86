// The coin shop: sells the current mode's currency (coins, match coins or tickets). Downloads the
// mode's packages once ("GetShopGoodsList"), lists them in a MyTableView, and hands a chosen package
// to the Java side's payment entry; the new balance comes back through the Java side's calls.
#pragma once

#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/scene/Layer.h"
#include "engine/scene/TableView.h"
#include "engine/scenefile/SceneFileRoles.h"
#include "ui/ListDownload.h"

namespace engine {
class Scene;
}

// One package.
struct _CoinList {
    int id = 0;
    int money = 0;
    std::string tit;
    std::string present;
};

// What the current mode decides about the shop.
struct CoinShopMode {
    int coinType;  // request "type": 1 coins, 3 match coins, 6 tickets
    int rows;      // most rows shown
    const char* cellBackground;
    const char* iconStem;  // + row + ".png"
    int titleTag;          // child of _coinNode shown
    const char* chargeKind;
    const char* (*entryEvent)();
    const char* (*buyEvent)();
};
// The current mode's settings (classic when no game scene is live).
const CoinShopMode& coinShopMode();

// The scene wrapper: reads "ccb/MenuCoin.ccbi" and loads the table.
class MenuCoinScene : public engine::Layer {
public:
    static constexpr int kLayerTag = 100;
    // None when the scene file yields nothing.
    static engine::Scene* scene();
    static MenuCoinScene* create();
    bool init() override;

    MenuCoinScene() = default;
};

class MenuCoinLayer : public engine::Layer,
                      public engine::SelectorResolver,
                      public engine::MemberVariableAssigner,
                      public engine::NodeLoaderListener {
public:
    static constexpr int kTableTag = 101, kBalanceTag = 102;
    static constexpr const char* kPollKey = "updateCoin";

    static MenuCoinLayer* create();
    bool init() override;

    bool onAssignMember(engine::Ref* target, const char* memberName, engine::Node* node) override;
    engine::MenuCallback onResolveMenuItemSelector(engine::Ref* target, const char* selectorName) override;
    void onNodeLoaded(engine::Node* node, engine::NodeLoader* loader) override;
    void onEnter() override;
    void keyBackClicked() override;

    // Sends the request once; the poll builds the table from the answer.
    void loadTableVeiw();
    void initCoinVec(const Json::Value& rows);
    void onBackClicked(engine::Ref* sender);

    virtual int getCoinType() const { return coinType_; }
    virtual void setCoinType(int type) { coinType_ = type; }
    virtual engine::Node* getCoinNode() const { return coinNode_.get(); }
    virtual void setCoinNode(engine::Node* node) { coinNode_ = node; }
    LIST_DOWNLOAD_ACCESSORS(list_)
    virtual bool getPopScene() const { return popScene_; }
    virtual void setPopScene(bool popped) { popScene_ = popped; }

    const std::vector<_CoinList>& packages() const { return coins_; }

    MenuCoinLayer() = default;
    void onExit() override;

private:
    engine::RefPtr<engine::Node> coinNode_;
    int coinType_ = 0;
    std::vector<_CoinList> coins_;
    void showBalance();
    ListDownload list_;
    bool popScene_ = false;
};

// The package table: a MyTableView (child kTableViewTag) with this layer as source and delegate.
class MenuCoinTableViewLayer : public engine::Layer,
                               public engine::TableViewDataSource,
                               public engine::TableViewDelegate {
public:
    static constexpr int kTableViewTag = 1;
    static constexpr int kBackgroundTag = 1000, kIconTag = 1001, kBuyMenuTag = 1002, kTitleTag = 1003,
                         kPresentTag = 1005;
    // Design units from the row frame's edge to the inside of its rim.
    static constexpr float kFrameRim = 5;

    // Copies the list; none when init fails.
    static MenuCoinTableViewLayer* create(int kind, const std::vector<_CoinList>& list);
    bool init(int kind, const std::vector<_CoinList>& list);
    using engine::Layer::init;

    virtual int getTableIndex() const { return tableIndex_; }
    virtual void setTableIndex(int index) { tableIndex_ = index; }
    virtual std::string getCoinStr() const { return coinStr_; }
    virtual void setCoinStr(const std::string& text) { coinStr_ = text; }

    // Buys row i: the package's id and money go to the charge with the mode's kind (and the match id
    // in the match mode). A row past the list does nothing.
    void onBuyClicked(int i);

    engine::Size cellSizeForTable(engine::TableView* table) override;
    engine::TableViewCell* tableCellAtIndex(engine::TableView* table, unsigned idx) override;
    unsigned numberOfCellsInTableView(engine::TableView* table) override;
    void tableCellTouched(engine::TableView* table, engine::TableViewCell* cell) override;

    engine::TableView* getTableView() const;

    MenuCoinTableViewLayer() = default;

private:
    int kind_ = 1;
    std::vector<_CoinList> list_;
    int tableIndex_ = -1;
    std::string coinStr_;
};
