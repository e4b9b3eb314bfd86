// The save file's side of the rules: the coins, totals and counters the rules read and write, each
// call reading or writing the game state's store through its storage operations (so a write inside a
// GameData::Batch joins that batch's one write).
#pragma once

#include "rules/Ledger.h"

class GameData;

class SaveLedger final : public rules::Ledger {
public:
    // The daily per-symbol counters, zeroed together when the service's date changes.
    static constexpr const char* kDailyCounters[] = {"earn_coin", "bet_coin", "win_times"};

    explicit SaveLedger(GameData& data) : data_(data) {}
    int absent() const override;
    int coin() override;
    void setCoin(int coin) override;
    int totalBonus() override;
    void setTotalBonus(int total) override;
    int count(rules::Counter counter) override;
    void setCount(rules::Counter counter, int n) override;
    int daily(rules::Daily counter, int fruit) override;
    void setDaily(rules::Daily counter, int fruit, int n) override;
    void addEvent(int event, int coins) override;
    int gains() override;
    void setGains(int gains) override;

private:
    GameData& data_;
};
