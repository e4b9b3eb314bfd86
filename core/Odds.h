// The odds engine: decides every round (a run type and its target lamps) before any lamp moves.
// Rounds come in cycles; each cycle draws its kinds of round ("odds models") from lists of
// guaranteed and optional draws built from an odds model (built in, or supplied by the game service),
// with the gains type chosen at the cycle start by the player's running gains. The cycle counter, the
// draw lists, the gains counter and the model in use live in the current mode's save file through
// GameData. Pending event items from the "charge_event" file force the next rounds.
#pragma once

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/GameTypes.h"

// A draw list: (odds model, count) entries in order. The lists grow cycle after cycle and are kept
// in every save-file write, so they are held as a persistent balanced tree by position (an implicit
// treap whose nodes are never changed once built): picking and taking an entry by position costs
// O(log n), and a copy, such as the one a deferred save-file member keeps, costs O(1).
class DrawList {
public:
    using Entry = std::pair<int, int>;  // (odds model, count)

    std::size_t size() const;
    bool empty() const { return !root_; }
    void clear() { root_.reset(); }
    void pushBack(int model, int count);
    // The entry at `index` (below size()); its count drops by one and it leaves the list at 0.
    // Returns its model.
    int takeAt(std::size_t index);
    // The entries in order.
    std::vector<Entry> entries() const;

private:
    struct Node;
    using Ptr = std::shared_ptr<const Node>;
    static std::size_t sizeOf(const Ptr& node);
    static Ptr make(Entry entry, std::uint32_t priority, Ptr left, Ptr right);
    static Ptr merge(const Ptr& a, const Ptr& b);
    static Ptr take(const Ptr& node, std::size_t index, int& model);

    Ptr root_;
    // Tree shape only: its own sequence, never the game's random generator.
    std::uint64_t priorities_ = 0x9e3779b97f4a7c15ULL;
};

class Odds {
public:
    using Draws = std::vector<std::pair<int, int>>;  // (odds model, count)

    static Odds* sharedOdds();
    static void purgeOdds();
    static bool isSharedOdds();
    // The built-in odds object as one compact JSON text.
    static const char* builtInOddsText();

    virtual ~Odds();
    // The stored "odds" (else the built-in object), "cur_run" created as 0; false only when no object.
    bool init();
    // The service's odds object; used from the next cycle start on. Non-objects are ignored.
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

    virtual _RUNTYPE getRunType() const { return runType_; }
    virtual void setRunType(_RUNTYPE type) { runType_ = type; }
    virtual _GAINSTYPE getGainsType() const { return gainsType_; }
    virtual void setGainsType(_GAINSTYPE type) { gainsType_ = type; }
    virtual int getOddsModel() const { return oddsModel_; }
    virtual void setOddsModel(int model) { oddsModel_ = model; }
    virtual int getTotalRun() const { return totalRun_; }
    virtual void setTotalRun(int total) { totalRun_ = total; }
    virtual int getCatRatio() const { return catRatio_; }
    virtual void setCatRatio(int ratio) { catRatio_ = ratio; }
    virtual int getLowRatio() const { return lowRatio_; }
    virtual void setLowRatio(int ratio) { lowRatio_ = ratio; }
    virtual int getHighRatio() const { return highRatio_; }
    virtual void setHighRatio(int ratio) { highRatio_ = ratio; }
    virtual int getRatioPlane() const { return ratioPlane_; }
    virtual void setRatioPlane(int ratio) { ratioPlane_ = ratio; }
    virtual int getMinRun() const { return minRun_; }
    virtual void setMinRun(int run) { minRun_ = run; }

    // --- building blocks of a round ---
    void setRunTypeAndRet();
    // Reads every key of the object in order; false at the first missing, empty or malformed one
    // (what was read before it stays in force).
    bool initOdds(const Json::Value& odds);
    bool parseGains(const Json::Value& gains);
    bool parseOddsModel(const Json::Value& model);
    bool parseLittlePic(const Json::Value& weights);
    bool parseLuckyPic(const Json::Value& weights);
    bool parseEventStart(const Json::Value& weights);
    bool parseEventEnd(const Json::Value& weights);
    bool parseCat(const Json::Value& cat);
    bool parseSelHigh(const Json::Value& selHigh);
    bool parseSelLow(const Json::Value& selLow);
    bool parsePlane(const Json::Value& plane);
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

    const std::vector<int>& getTargets() const { return targets_; }
    // The lists as they stand (copied out: O(n)); their lengths without copying.
    Draws getMinList() const { return minList_.entries(); }
    Draws getMaxList() const { return maxList_.entries(); }
    std::size_t getMinListSize() const { return minList_.size(); }
    std::size_t getMaxListSize() const { return maxList_.size(); }
    const Json::Value& getOddsJson() const { return oddsObject_; }

private:
    Odds() = default;
    // The entry of the current gains type; null when the key holds no such entry.
    const Json::Value* entryOf(const Json::Value& key) const;
    bool parseWeights(const Json::Value& key, std::size_t length, std::vector<int>& into);
    void setNothing(const char* why);
    // One lamp of the kind as the single target of a normal run; nothing when no lamp has it.
    void setNormalTarget(int kind);
    int chooseLampOfKind(int kind);
    // Picks `count` distinct lamps of `lamps` by a partial shuffle and appends them to the targets.
    void pickDistinct(std::vector<int> lamps, int count);

    std::vector<int> targets_;
    _RUNTYPE runType_ = RUNTYPE_NOTHING;
    Json::Value oddsObject_;
    std::vector<int> gains_;
    std::vector<int> model_;
    std::vector<int> littlePic_;
    std::vector<int> luckyPic_;
    std::vector<int> start_;
    std::vector<int> end_;
    std::vector<int> cat_;
    std::vector<int> selHigh_;
    std::vector<int> selLow_;
    std::vector<int> plane_;
    _GAINSTYPE gainsType_ = GAINSTYPE_NORMAL;
    int oddsModel_ = 0;
    int totalRun_ = 0;
    int catRatio_ = 1;
    int lowRatio_ = 0;
    int highRatio_ = 0;
    int ratioPlane_ = 1;
    DrawList minList_;
    DrawList maxList_;
    int minRun_ = 0;
    // The game state the draw lists were read from: they are read once from each, then kept here
    // and written back every round (the file's copy is what they were when last written).
    unsigned listsReadFrom_ = 0;
};
