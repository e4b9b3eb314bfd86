// The ranking screen: one ranking from the service, the match's ("GetMatchRank") or the pool's
// ("LotteryPoolRank"), in a MyTableView with the player's own row in red. Which one is asked for
// follows from the given match id and the current mode; the classic mode asks for none.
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

// One row.
struct _RankList {
    std::string num;
    std::string name;
    std::string fraction;
    int myself = 0;
};

// The wrapper: reads "ccb/MenuRank.ccbi" and loads the ranking of matchId.
class MenuRankScene : public engine::Layer {
public:
    static constexpr int kLayerTag = 100;
    // None when the scene file yields nothing.
    static engine::Scene* scene(int matchId);
    static MenuRankScene* create(int matchId);
    bool init(int matchId);
    using engine::Layer::init;

    MenuRankScene() = default;
};

class MenuRankLayer : public engine::Layer,
                      public engine::SelectorResolver,
                      public engine::MemberVariableAssigner,
                      public engine::NodeLoaderListener {
public:
    static constexpr int kTableTag = 101;
    static constexpr const char* kPollKey = "updateRank";

    static MenuRankLayer* create();
    bool init() override;

    bool onAssignMember(engine::Ref* target, const char* memberName, engine::Node* node) override;
    engine::MenuCallback onResolveMenuItemSelector(engine::Ref* target, const char* selectorName) override;
    void onNodeLoaded(engine::Node* node, engine::NodeLoader* loader) override;
    void onEnter() override;
    void keyBackClicked() override;

    void loadTableVeiw(int matchId);
    void initRankVec(const Json::Value& rows);
    void onBackClicked(engine::Ref* sender);

    virtual engine::Node* getRankNode() const { return rankNode_.get(); }
    virtual void setRankNode(engine::Node* node) { rankNode_ = node; }
    LIST_DOWNLOAD_ACCESSORS(list_)
    virtual bool getPopScene() const { return popScene_; }
    virtual void setPopScene(bool popped) { popScene_ = popped; }

    const std::vector<_RankList>& rows() const { return rows_; }

    MenuRankLayer() = default;

private:
    engine::RefPtr<engine::Node> rankNode_;
    std::vector<_RankList> rows_;
    ListDownload list_;
    bool popScene_ = false;
};

class MenuRankTableViewLayer : public engine::Layer,
                               public engine::TableViewDataSource,
                               public engine::TableViewDelegate {
public:
    static constexpr int kTableViewTag = 1;
    static constexpr int kFrameTag = 1000, kNumTag = 1001, kNameTag = 1002, kScoreTag = 1003;

    static MenuRankTableViewLayer* create(const std::vector<_RankList>& rows);
    bool init(const std::vector<_RankList>& rows);
    using engine::Layer::init;

    virtual int getTableIndex() const { return tableIndex_; }
    virtual void setTableIndex(int index) { tableIndex_ = index; }

    engine::Size cellSizeForTable(engine::TableView* table) override;
    engine::TableViewCell* tableCellAtIndex(engine::TableView* table, unsigned idx) override;
    unsigned numberOfCellsInTableView(engine::TableView* table) override;
    void tableCellTouched(engine::TableView*, engine::TableViewCell*) override {}

    engine::TableView* getTableView() const;

    MenuRankTableViewLayer() = default;

private:
    std::vector<_RankList> rows_;
    int tableIndex_ = -1;
};
