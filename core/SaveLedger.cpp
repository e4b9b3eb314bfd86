/*
 * Maps the rules' ledger calls onto named entries of GameData, keeping no copy of a value here, so
 * each read asks the store again. Enum values are turned into key names by two small helpers.
 */
#include "core/SaveLedger.h"

#include <cstdint>
#include <string>

#include "app/SaveSettings.h"
#include "core/GameData.h"

using rules::clampToInt;

int SaveLedger::absent() const {
    return saveAbsent();
}
int SaveLedger::coin() {
    return data_.getCoin();
}

// The amount is masked here, before the raw key is written; the other setters hand GameData plain
// numbers.
void SaveLedger::setCoin(int coin) {
    data_.setIntForKey("coin", saveMaskEnc(coin));
    data_.flush();
}

int SaveLedger::totalBonus() {
    return data_.getTotalBonus();
}
void SaveLedger::setTotalBonus(int total) {
    data_.setTotalBonus(total);
}

namespace {
const char* counterKey(rules::Counter counter) {
    switch (counter) {
        case rules::Counter::Start:
            return "start";
        case rules::Counter::ThanNub:
            return "than_nub";
        case rules::Counter::ThanCoin:
            break;
    }
    return "than_coin";
}

// Tied to the order of kDailyCounters: reordering that array would make each counter read
// another's entry.
const char* dailyName(rules::Daily counter) {
    return counter == rules::Daily::EarnCoin  ? SaveLedger::kDailyCounters[0]
           : counter == rules::Daily::BetCoin ? SaveLedger::kDailyCounters[1]
                                              : SaveLedger::kDailyCounters[2];
}
}  // namespace

int SaveLedger::count(rules::Counter counter) {
    return data_.getCount(counterKey(counter));
}
void SaveLedger::setCount(rules::Counter counter, int n) {
    data_.setCount(counterKey(counter), n);
}
int SaveLedger::daily(rules::Daily counter, int fruit) {
    return data_.getCountTask(dailyName(counter), fruit);
}

void SaveLedger::setDaily(rules::Daily counter, int fruit, int n) {
    data_.setCountTask(dailyName(counter), fruit, n);
}

// An event outside the name table is ignored, as it has no key. The coin sum is made in 64 bits
// before clamping: 2147483647 + 10 would overflow an int.
void SaveLedger::addEvent(int event, int coins) {
    if (event < 0 || event >= rules::kEventCount) return;
    const std::string name = std::string("evt_") + rules::kEventNames[event];
    data_.setCount(name + "_nub", data_.getCount(name + "_nub") + 1);
    data_.setCount(name + "_coin", clampToInt(std::int64_t{data_.getCount(name + "_coin")} + coins));
}

// A missing entry reads as the value absent() returns, so a caller can compare the two.
int SaveLedger::gains() {
    return data_.getIntForKey("cur_gains", saveAbsent());
}
void SaveLedger::setGains(int gains) {
    data_.saveDataByKey("cur_gains", gains);
}
