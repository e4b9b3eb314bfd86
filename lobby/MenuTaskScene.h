// The egg tasks: the daily tasks whose reward is eggs. The device does not judge them: it reports its
// play counters ("GetCaidanTask") and shows the list and states the service answers; a task whose
// eggs are ready has a collect button, and collecting ("ReceiveCaidanTask") sets the egg total the
// service answers and fetches the list again at the same scroll position.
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
class HttpResponse;
}  // namespace engine

// One task.
struct _TaskList {
    int id = 0;
    std::string type;  // icon "icon_task_" + type + ".png"
    int state = 0;     // 1 done, 2 not done, 3 eggs ready to collect
    std::string egg;
    std::string tit;
    std::string condition;
    std::string present;
};

// The wrapper: reads "ccb/Eggtask.ccbi" (loader "EggTaskLayer") and loads the list.
class MenuTaskScene : public engine::Layer {
public:
    static constexpr int kLayerTag = 100;
    // None when the scene file yields nothing.
    static engine::Scene* scene();
    static MenuTaskScene* create();
    bool init() override;

    MenuTaskScene() = default;
};

class MenuTaskLayer : public engine::Layer, public engine::SelectorResolver {
public:
    static constexpr int kTableTag = 101;
    static constexpr const char* kPollKey = "updateTask";
    static constexpr const char* kListTag = "TASK";
    static constexpr const char* kCollectTag = "TASKEGG";
    static constexpr int kPopupZ = 1000;

    static MenuTaskLayer* create();
    bool init() override;

    engine::MenuCallback onResolveMenuItemSelector(engine::Ref* target, const char* selectorName) override;
    void onEnter() override;
    void keyBackClicked() override;

    // Spinner, the list request, the poll that builds the table from its answer.
    void loadTableVeiw();
    // Collects the eggs of a task; the list comes back at scrollY. Ignored while a collect is on the
    // wire.
    void loadTaskEgg(int taskId, int scrollY);
    // The GetCaidanTask body: the base info's "info" and the play counters of the game state.
    static std::string getTaskInfo();
    void initTaskVec(const Json::Value& rows);
    // Reads the collect answer's "result" and "egg" (0 when absent) and empties the kept answer.
    void initEggTaskVec();
    void onBackClicked(engine::Ref* sender);

    virtual int getPrevPosY() const { return prevPosY_; }
    virtual void setPrevPosY(int y) { prevPosY_ = y; }
    virtual engine::Node* getCoinNode() const { return coinNode_.get(); }
    virtual void setCoinNode(engine::Node* node) { coinNode_ = node; }
    LIST_DOWNLOAD_ACCESSORS(list_)
    virtual int getDownloadEgg() const { return downloadEgg_; }
    virtual void setDownloadEgg(int result) { downloadEgg_ = result; }
    virtual int getDownloadEggNum() const { return downloadEggNum_; }
    virtual void setDownloadEggNum(int eggs) { downloadEggNum_ = eggs; }
    virtual bool getPopScene() const { return popScene_; }
    virtual void setPopScene(bool popped) { popScene_ = popped; }
    virtual bool getFirstGuide() const { return firstGuide_; }
    virtual void setFirstGuide(bool offered) { firstGuide_ = offered; }

    const std::vector<_TaskList>& tasks() const { return tasks_; }
    bool isCollecting() const { return collecting_; }

    MenuTaskLayer();

private:
    void collectCompleted(engine::HttpResponse* response);
    void buildTable();

    std::vector<_TaskList> tasks_;
    ListDownload list_;
    engine::RefPtr<engine::Node> coinNode_;
    int prevPosY_;
    int downloadEgg_ = 0;
    int downloadEggNum_ = 0;
    bool popScene_ = false;
    bool firstGuide_ = false;
    bool collecting_ = false;
};

// The task table: a MyTableView (child kTableViewTag) with this layer as source and delegate.
class MenuTaskTableViewLayer : public engine::Layer,
                               public engine::TableViewDataSource,
                               public engine::TableViewDelegate {
public:
    static constexpr int kTableViewTag = 804;
    static constexpr int kFrameTag = 1000, kIconTag = 1001, kStateTag = 1002, kEggTag = 1003,
                         kTitleTag = 1004, kConditionTag = 1005, kPresentTag = 1006;
    // Design units from the row frame's edge to the inside of its rim.
    static constexpr float kFrameRim = 5;

    // Copies the list; scrollY is the container's y to open at (the save file's absent value: the top);
    // tasks collects a task's eggs (it holds this table, so it outlives it; none: nothing is collected).
    static MenuTaskTableViewLayer* create(const std::vector<_TaskList>& list, int scrollY,
                                          MenuTaskLayer* tasks);
    bool init(const std::vector<_TaskList>& list, int scrollY, MenuTaskLayer* tasks);
    using engine::Layer::init;

    virtual int getTopID() const { return topID_; }
    virtual void setTopID(int id) { topID_ = id; }
    virtual int getTableIndex() const { return tableIndex_; }
    virtual void setTableIndex(int index) { tableIndex_ = index; }
    virtual int getPrevPosY() const { return prevPosY_; }
    virtual void setPrevPosY(int y) { prevPosY_ = y; }

    // Collects the task through the task layer and hides the table meanwhile.
    void onGetEggClicked(int taskId);

    engine::Size cellSizeForTable(engine::TableView* table) override;
    engine::TableViewCell* tableCellAtIndex(engine::TableView* table, unsigned idx) override;
    unsigned numberOfCellsInTableView(engine::TableView* table) override;
    // Only a row whose eggs are ready collects.
    void tableCellTouched(engine::TableView* table, engine::TableViewCell* cell) override;

    engine::TableView* getTableView() const;

    MenuTaskTableViewLayer() = default;

private:
    MenuTaskLayer* tasks_ = nullptr;
    std::vector<_TaskList> list_;
    int topID_ = 0;
    int tableIndex_ = -1;
    int prevPosY_ = 0;
};
