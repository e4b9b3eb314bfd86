// The odds engine of the play table: a facade over the rules' odds engine (rules/OddsEngine.h) that
// keeps its cycle in the current mode's save file through GameData (the cycle counter, the draw
// lists, the gains counter, the model in use) and its pending event items in the "charge_event"
// file, and says in the log what each round decided. The model is checked once when it comes in:
// one from the game service that does not read is refused and the one in use kept.
#pragma once

#include <json/value.h>

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/GameTypes.h"
#include "core/DrawListText.h"
#include "core/LogTrace.h"
#include "rules/DrawList.h"
#include "rules/OddsEngine.h"

using rules::DrawList;

class Odds {
public:
    using Draws = std::vector<std::pair<int, int>>;  // (odds model, count)

    static Odds* sharedOdds();
    static void purgeOdds();
    static bool isSharedOdds();
    // The built-in odds object as one compact JSON text.
    static const char* builtInOddsText();
    // Appends a draw list as the save file stores it, [[model,count],...]: the bytes the JSON
    // library's compact writer gives for that array, written without building it.
    static void writeDrawsJson(const DrawList& draws, std::string& out);

    virtual ~Odds();
    // The stored "odds" (else, or when it does not read, the built-in object), "cur_run" created as 0.
    bool init();
    // The service's odds object, used from the next cycle start on. One that does not read is
    // refused (logged) and the one in use kept.
    void setOddsJson(const Json::Value& odds);
    // Decides the next round.
    RoundResult run();

    int getCrtRunID();
    void setCrtRunID(int id);
    int getCrtGainsValue();
    void setCrtGainsValue(int value);

    // Pending event items of the "charge_event" file.
    bool isCharged();
    _ODDSMODEL getChargeModel();
    // Uses up the first pending item; -1 when none.
    int getChargeEvt();

    static int getRandom(int a, int b);

    virtual _RUNTYPE getRunType() const { return state_.runType; }
    virtual void setRunType(_RUNTYPE type) { state_.runType = type; }
    virtual _GAINSTYPE getGainsType() const { return state_.gainsType; }
    virtual void setGainsType(_GAINSTYPE type) { state_.gainsType = type; }
    virtual int getOddsModel() const { return state_.oddsModel; }
    virtual void setOddsModel(int model) { state_.oddsModel = model; }
    virtual int getTotalRun() const { return state_.totalRun; }
    virtual void setTotalRun(int total) { state_.totalRun = total; }
    virtual int getCatRatio() const { return state_.catRatio; }
    virtual void setCatRatio(int ratio) { state_.catRatio = ratio; }
    virtual int getLowRatio() const { return state_.lowRatio; }
    virtual void setLowRatio(int ratio) { state_.lowRatio = ratio; }
    virtual int getHighRatio() const { return state_.highRatio; }
    virtual void setHighRatio(int ratio) { state_.highRatio = ratio; }
    virtual int getRatioPlane() const { return state_.planeRatio; }
    virtual void setRatioPlane(int ratio) { state_.planeRatio = ratio; }
    virtual int getMinRun() const { return state_.minRun; }
    virtual void setMinRun(int run) { state_.minRun = run; }

    // --- building blocks of a round ---
    void setRunTypeAndRet();
    // Reads the object's keys for the current cycle; false (logged, nothing read) when it does not read.
    bool initOdds(const Json::Value& odds);
    void resetOddsRun();
    void readModelFromFile();
    void saveModelToFile();
    // The model of the round; -1 (logged) when both draw lists are empty.
    int getModelByOdds();
    int getModel(DrawList& list);
    // Index of the weight chosen by one draw of 1..100; -1 when the weights never reach it.
    static int getOddsByRandom(const std::vector<int>& weights);
    int getFruitByMinWin(int rank);
    int getFruitByMaxWin(int rank);
    void setModelNormal();
    void setModelLucky();
    void setEventStart();
    void setEventEnd();
    void setSanYuanSiXi(int count, _FRUITVALUE size);
    void setCat();
    void setPlane();
    void setSelHigh();
    void setSelLow();

    const std::vector<int>& getTargets() const { return state_.targets; }
    // The lists as they stand (copied out: O(n)); their lengths without copying.
    Draws getMinList() const { return state_.minList.entries(); }
    Draws getMaxList() const { return state_.maxList.entries(); }
    std::size_t getMinListSize() const { return state_.minList.size(); }
    std::size_t getMaxListSize() const { return state_.maxList.size(); }
    const Json::Value& getOddsJson() const { return *state_.model->json; }

private:
    // The save files' side of the rules' odds engine.
    class Book final : public rules::CycleBook {
    public:
        int absent() const override;
        int curRun() override;
        void setCurRun(int run) override;
        int gains() override;
        void setGains(int gains) override;
        int gainsType() override;
        void setGainsType(int type) override;
        void setOddsId(const std::string& id) override;
        void storeModel(const rules::OddsModel& model) override;
        void saveLists(const DrawList& min, const DrawList& max, int minRun) override;
        int pendingItem() override;
        int takeItem() override;

    private:
        // The lists' texts kept from one write to the next.
        std::shared_ptr<DrawListText> minText_ = std::make_shared<DrawListText>();
        std::shared_ptr<DrawListText> maxText_ = std::make_shared<DrawListText>();
    };

    Odds() = default;
    // The rules' context with the live stakes.
    rules::OddsContext context();

    rules::OddsState state_;
    Book book_;
    LogTrace trace_;
    // The game shares the process generator with its runs.
    rules::Rand48 random_ = rules::Rand48::process();
    std::array<int, FRUIT_COUNT> bets_{};
    // The game state the draw lists were read from: they are read once from each, then kept here
    // and written back every round (the file's copy is what they were when last written).
    unsigned listsReadFrom_ = 0;
};
