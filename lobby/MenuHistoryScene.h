// The player's last rounds at the current mode's table ("最近战绩"): the history the table keeps in
// its save file (the live game state's while a table is open, else the mode's file), newest first, in
// a MyTableView; a tapped row opens the round as the table showed it: the ring with the lamps it lit,
// the stakes over the symbols, the ratio, the win and the coins (MenuHistoryDetailLayer).
#pragma once

#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/scene/Label.h"
#include "engine/scene/Layer.h"
#include "engine/scene/TableView.h"
#include "engine/scenefile/SceneFileRoles.h"
#include "rules/RoundRecord.h"

namespace engine {
class Scene;
}

class MenuHistoryLayer : public engine::Layer,
                         public engine::SelectorResolver,
                         public engine::MemberVariableAssigner,
                         public engine::TableViewDataSource,
                         public engine::TableViewDelegate {
public:
    static constexpr int kLayerTag = 100, kTableTag = 101;
    static constexpr int kFrameTag = 1000, kWhenTag = 1001, kRunTag = 1002, kFiguresTag = 1003;

    // Reads "ccb/MenuHistory.ccbi" with the rounds of the current mode's table; none when the scene
    // file yields nothing.
    static engine::Scene* scene();
    static MenuHistoryLayer* create();
    bool init() override;

    engine::MenuCallback onResolveMenuItemSelector(engine::Ref* target, const char* selectorName) override;
    bool onAssignMember(engine::Ref* target, const char* memberName, engine::Node* node) override;
    void keyBackClicked() override;
    void onBackClicked(engine::Ref* sender);

    // Shows the rounds, given oldest first as the table keeps them.
    void showRounds(const std::vector<rules::RoundRecord>& rounds);
    // Newest first, as listed.
    const std::vector<rules::RoundRecord>& rows() const { return rows_; }
    engine::TableView* getTableView() const;
    engine::Label* getEmptyLabel() const { return emptyLabel_.get(); }

    engine::Size cellSizeForTable(engine::TableView* table) override;
    engine::TableViewCell* tableCellAtIndex(engine::TableView* table, unsigned idx) override;
    unsigned numberOfCellsInTableView(engine::TableView* table) override;
    void tableCellTouched(engine::TableView* table, engine::TableViewCell* cell) override;

    MenuHistoryLayer() = default;

private:
    engine::RefPtr<engine::Label> emptyLabel_;
    std::vector<rules::RoundRecord> rows_;
    bool popScene_ = false;
};

class MenuHistoryDetailLayer : public engine::Layer,
                               public engine::SelectorResolver,
                               public engine::MemberVariableAssigner {
public:
    static constexpr int kLayerTag = 100;
    // Tags of the text lines in the inner area, from the top.
    static constexpr int kRunLine = 1, kStakeLine = 2, kCoinLine = 3, kFirstGuessLine = 10;

    // Reads "ccb/MenuHistoryDetail.ccbi" showing the round; `number` is its place in the list (1 the
    // newest). None when the scene file yields nothing.
    static engine::Scene* scene(const rules::RoundRecord& round, int number);
    static MenuHistoryDetailLayer* create();
    bool init() override;

    engine::MenuCallback onResolveMenuItemSelector(engine::Ref* target, const char* selectorName) override;
    bool onAssignMember(engine::Ref* target, const char* memberName, engine::Node* node) override;
    void keyBackClicked() override;
    void onBackClicked(engine::Ref* sender);

    void showRound(const rules::RoundRecord& round, int number);

    engine::Node* getRing() const { return ring_.get(); }
    engine::Node* getStakes() const { return stakes_.get(); }
    engine::Node* getWin() const { return win_.get(); }
    engine::Node* getCoin() const { return coin_.get(); }
    // The coin, match-coin and ticket captions, tagged by mode.
    engine::Node* getCoinCaption() const { return coinCaption_.get(); }
    engine::Node* getRatio() const { return ratio_.get(); }
    engine::Node* getInfo() const { return info_.get(); }
    engine::Label* getTitle() const { return title_.get(); }

    MenuHistoryDetailLayer() = default;

private:
    engine::RefPtr<engine::Label> title_;
    engine::RefPtr<engine::Node> ring_, stakes_, win_, coin_, coinCaption_, ratio_, info_;
    bool popScene_ = false;
};

namespace history_text {
// "12-31 23:59", in local time.
std::string when(long long time);
// The run type as the player knows it ("开火车", "小三元", ...).
std::string runName(int run);
}  // namespace history_text
