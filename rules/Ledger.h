// Where the rules keep what outlives a round: the coins, the running totals and counters, and the
// odds engine's cycle. The rules read and write them only through these calls, in the order the
// game has always made them, so the game can keep its save file the one place they live (each call
// there is a read or a write of the file's store), while the odds lab and the service keep them in
// a plain object (PlainBook).
#pragma once

#include <string>

#include "rules/DrawList.h"
#include "rules/GameTypes.h"

namespace rules {

struct OddsModel;

// Counters kept as plain integers.
enum class Counter {
    Start,     // "start": rounds started
    ThanNub,   // "than_nub": double-ups won
    ThanCoin,  // "than_coin": coins the double-up added
};
// Per-symbol daily counters.
enum class Daily { EarnCoin, BetCoin, WinTimes };

// The seven events of the round counters "evt_<name>_nub" / "evt_<name>_coin".
constexpr int kEventCount = 7;
extern const char* const kEventNames[kEventCount];

class Ledger {
public:
    virtual ~Ledger() = default;
    // The value no coin or counter takes, returned for what was never stored.
    virtual int absent() const = 0;
    virtual int coin() = 0;
    virtual void setCoin(int coin) = 0;
    virtual int totalBonus() = 0;
    virtual void setTotalBonus(int total) = 0;
    virtual int count(Counter counter) = 0;
    virtual void setCount(Counter counter, int n) = 0;
    virtual int daily(Daily counter, int fruit) = 0;
    virtual void setDaily(Daily counter, int fruit, int n) = 0;
    // One more round of event `event` that won `coins` (both counters).
    virtual void addEvent(int event, int coins) = 0;
    // The odds engine's gains counter "cur_gains"; absent() when never stored.
    virtual int gains() = 0;
    virtual void setGains(int gains) = 0;
};

// The odds engine's own keys.
class CycleBook {
public:
    virtual ~CycleBook() = default;
    virtual int absent() const = 0;
    // "cur_run": absent() when never stored.
    virtual int curRun() = 0;
    virtual void setCurRun(int run) = 0;
    virtual int gains() = 0;
    virtual void setGains(int gains) = 0;
    virtual int gainsType() = 0;  // 0 when never stored
    virtual void setGainsType(int type) = 0;
    // A model's "id", when it has one, as "odds_id".
    virtual void setOddsId(const std::string& id) = 0;
    // The model in use, as "odds" (the object is shared, not copied).
    virtual void storeModel(const OddsModel& model) = 0;
    // The draw lists after a round's draw ("min", "max", "min_run").
    virtual void saveLists(const DrawList& min, const DrawList& max, int minRun) = 0;
    // The first pending event item (0 to 10), -1 when none; `take` uses it up.
    virtual int pendingItem() = 0;
    virtual int takeItem() = 0;
};

// Both in plain fields: a fresh save file with no event items. One per player or replication.
class PlainBook final : public Ledger, public CycleBook {
public:
    static constexpr int kAbsent = -1999999999;
    int absent() const override { return kAbsent; }
    int coin() override { return coin_; }
    void setCoin(int coin) override { coin_ = coin; }
    int totalBonus() override { return totalBonus_; }
    void setTotalBonus(int total) override { totalBonus_ = total; }
    int count(Counter c) override { return counts_[static_cast<int>(c)]; }
    void setCount(Counter c, int n) override { counts_[static_cast<int>(c)] = n; }
    int daily(Daily c, int fruit) override {
        return fruit >= 0 && fruit < FRUIT_COUNT ? daily_[static_cast<int>(c)][fruit] : 0;
    }
    void setDaily(Daily c, int fruit, int n) override {
        if (fruit >= 0 && fruit < FRUIT_COUNT) daily_[static_cast<int>(c)][fruit] = n;
    }
    void addEvent(int event, int coins) override {
        if (event < 0 || event >= kEventCount) return;
        ++eventNub_[event];
        eventCoin_[event] += coins;
    }
    int gains() override { return gains_; }
    void setGains(int gains) override { gains_ = gains; }
    int curRun() override { return curRun_; }
    void setCurRun(int run) override { curRun_ = run; }
    int gainsType() override { return gainsType_; }
    void setGainsType(int type) override { gainsType_ = type; }
    void setOddsId(const std::string&) override {}
    void storeModel(const OddsModel&) override {}
    void saveLists(const DrawList&, const DrawList&, int) override {}
    int pendingItem() override { return -1; }
    int takeItem() override { return -1; }

    int eventNub(int event) const { return eventNub_[event]; }
    long long eventCoin(int event) const { return eventCoin_[event]; }

private:
    int coin_ = 0;
    int totalBonus_ = 0;
    int counts_[3] = {};
    int daily_[3][FRUIT_COUNT] = {};
    int eventNub_[kEventCount] = {};
    long long eventCoin_[kEventCount] = {};
    int gains_ = kAbsent;
    int curRun_ = kAbsent;
    int gainsType_ = 0;
};

}  // namespace rules
