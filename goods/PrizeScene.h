// The prize centre: three tabs over one screen (prizes, my prizes, more). The two list tabs are filled
// from the service the first time each is shown ("GetPrizeList", "GetMyPrizeList"); the egg count sent
// with each list shows in label 8. The Java side's "refresh_prize_list" (after an exchange) drops the
// loaded lists and loads the shown tab again.
#pragma once

#include <json/value.h>

#include <vector>

#include "engine/scenefile/NodeLoader.h"
#include "goods/CentreTabs.h"
#include "goods/PrizeTypes.h"

namespace engine {
class Scene;
}

// The scene wrapper: reads "ccb/PrizeList.ccbi", adds the guide of step 6 and loads the prize tab.
class PrizeScene : public engine::Layer {
public:
    static constexpr int kLayerTag = 100;
    static constexpr int kGuideStep = 6;
    static engine::Scene* scene();
    static PrizeScene* create();
    bool init() override;

    PrizeScene() = default;
};

class PrizeLayer : public CentreTabsLayer {
public:
    static constexpr int kLoadingTag = 100, kPrizeTableTag = 101, kMyPrizeTableTag = 102, kMoreTableTag = 103,
                         kNoRecordTag = 104;
    static constexpr const char* kPrizePoll = "updatePrize";
    static constexpr const char* kMyPrizePoll = "updateMyPrize";
    static constexpr const char* kRefreshNotice = "refresh_prize_list";

    static PrizeLayer* create();
    bool init() override;

    void loadTableVeiw(int tab) override;
    void prizeListDownload(int tab);
    // Reads an answer of the list tab into its list (and the egg count, the account and password).
    void initPrizeVec(int tab, const Json::Value& answer);
    void updateMore();
    // The spinner with the "loading..." label under it.
    void displayLoadingAction();
    void onNotificationCallback(engine::Ref* object);

    virtual bool getLoadingPrizeSuc() const { return loadingPrizeSuc_; }
    virtual void setLoadingPrizeSuc(bool loaded) { loadingPrizeSuc_ = loaded; }
    virtual bool getLoadingMyPrizeSuc() const { return loadingMyPrizeSuc_; }
    virtual void setLoadingMyPrizeSuc(bool loaded) { loadingMyPrizeSuc_ = loaded; }

    const std::vector<_PrizeList>& prizeList() const { return prizeList_; }
    const std::vector<_PrizeList>& myPrizeList() const { return myPrizeList_; }

    PrizeLayer() = default;
    ~PrizeLayer() override;

protected:
    const char* screenName() const override { return "PrizeLayer"; }

private:
    void showLoadedList(int tab);

    std::vector<_PrizeList> prizeList_;
    std::vector<_PrizeList> myPrizeList_;
    bool loadingPrizeSuc_ = false;
    bool loadingMyPrizeSuc_ = false;
};

using PrizeLayerLoader = engine::ClassNodeLoader<PrizeLayer>;
