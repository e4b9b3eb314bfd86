#include "server/game/PoolGuard.h"

#include <algorithm>
#include <cmath>

#include "rules/OddsEngine.h"
#include "rules/OddsModel.h"

namespace service {

namespace {

// Odds models (kinds of round) of the engine's draw lists.
constexpr int kModelLittle = 7, kModelBarSmall = 8, kModelBarBig = 9, kModelLucky = 10, kModelEventEnd = 12,
              kModelSelHigh = 13, kModelSelLow = 14, kModelCount = 15;
constexpr int kLuckyLamp = 17;

// Every index the engine's weighted walk can return (r = 1 .. 100: the first index whose running
// sum reaches r); -1 stands for "no choice".
template <std::size_t N>
std::vector<int> walkResults(const std::array<int, N>& weights) {
    std::vector<int> out;
    for (int r = 1; r <= 100; ++r) {
        const int pick = rules::weightedIndex(weights, r);
        if (std::find(out.begin(), out.end(), pick) == out.end()) out.push_back(pick);
    }
    return out;
}

void markKind(std::array<bool, kLampCount>& lamps, int kind) {
    for (int l = 0; l < kLampCount; ++l)
        if (lampKind(l) == kind) lamps[static_cast<size_t>(l)] = true;
}

// The odds engine's own ranking, rank by rank.
std::array<int, kSymbolCount> rankBy(const std::array<int, kSymbolCount>& stakes, bool big) {
    std::array<int, kSymbolCount> symbol{};
    for (int rank = 0; rank < kSymbolCount; ++rank)
        symbol[static_cast<size_t>(rank)] =
            big ? rules::fruitByMaxWin(stakes, rank) : rules::fruitByMinWin(stakes, rank);
    return symbol;
}

bool consecutiveFrom(const std::vector<int>& lamps) {
    for (size_t j = 1; j < lamps.size(); ++j)
        if (lamps[j] != (lamps[0] + static_cast<int>(j)) % kLampCount) return false;
    return true;
}

// Three or four distinct lamps of one size (all big or all small), the lucky lamps excluded.
bool oneSize(const std::vector<int>& lamps) {
    const int parity = lampKind(lamps[0]) % 2;
    for (int l : lamps) {
        const int kind = lampKind(l);
        if (kind < 0 || kind >= 16 || kind % 2 != parity) return false;
    }
    return true;
}

}  // namespace

std::array<int, kSymbolCount> rankByBigWin(const std::array<int, kSymbolCount>& stakes) {
    return rankBy(stakes, true);
}

std::array<int, kSymbolCount> rankBySmallWin(const std::array<int, kSymbolCount>& stakes) {
    return rankBy(stakes, false);
}

PoolOdds::PoolOdds(const Json::Value& model) : wins_(poolWinDistribution(model)) {
    // Keys missing: the device plays a model the service does not hold, so only the shapes are judged.
    for (const char* key :
         {"gains", "model", "little_pic", "lucky_pic", "start", "end", "cat", "sel_high", "sel_low", "plane"})
        if (!model.isObject() || !model.isMember(key) || model[key].empty()) return;
    known_ = true;
    const Json::Value& gains = model["gains"];
    const auto gain = [&](const char* name) {
        return gains.isObject() && gains[name].isInt() ? int64_t{gains[name].asInt()} : int64_t{0};
    };
    const int64_t normal = gain("normal");
    slack_ = 2 * std::max<int64_t>(0, normal + normal * gain("more") / 100 - gain("first"));
    // A model that does not read (the rules' one validation) deals no kind of round: no single lamp
    // is taken, only the shapes event items force.
    rules::OddsModel odds;
    std::string error;
    if (!rules::readOddsModel(model, odds, error)) return;
    std::array<bool, kModelCount> drawn{};
    for (const rules::OddsEntry& entry : odds.types) {
        for (size_t m = 0; m < drawn.size(); ++m)
            if (entry.min[m] != 0 || entry.max[m] - entry.min[m] > 0) drawn[m] = true;
        TypeWeights w;
        w.littlePic = walkResults(entry.littlePic);
        w.luckyPic = walkResults(entry.luckyPic);
        w.end = walkResults(entry.end);
        w.cat = walkResults(entry.cat);
        w.selHigh = walkResults(entry.selHigh);
        w.selHighLow = entry.lowRatio;
        w.selLow = walkResults(entry.selLow);
        w.selLowHigh = entry.highRatio;
        w.plane = walkResults(entry.plane);
        types_.push_back(std::move(w));
    }
    // Normal rounds to a big lamp of apple .. seven, and to the bars.
    for (int m = 0; m < kModelLittle; ++m)
        if (drawn[static_cast<size_t>(m)]) markKind(fixedLamps_, 2 * m);
    if (drawn[kModelBarSmall]) markKind(fixedLamps_, 15);
    if (drawn[kModelBarBig]) markKind(fixedLamps_, 14);
    for (const TypeWeights& w : types_) {
        if (drawn[kModelLittle])
            for (int i : w.littlePic) markKind(fixedLamps_, i < 0 ? 1 : 2 * i + 1);
        if (drawn[kModelLucky])
            for (int i : w.luckyPic)
                if (i == 3) fixedLamps_[kLuckyLamp] = true;
        // The plane's target (an event item forces a plane in any cycle).
        for (int a : w.plane) {
            if (a >= 0 && a < 7) markKind(fixedLamps_, 2 * a);
            if (a == 7) markKind(fixedLamps_, 15);
            if (a == 8) markKind(fixedLamps_, 14);
        }
        // The cat lands on a small lamp and the device sends the first big lamp of its symbol.
        if (drawn[kModelEventEnd]) {
            const std::vector<int>& ends = w.end;
            if (std::find(ends.begin(), ends.end(), 0) != ends.end())
                for (int i : w.cat) {
                    if (i < 0 || i >= kSymbolCount) continue;
                    for (int l = 0; l < kLampCount; ++l)
                        if (lampKind(l) == 2 * i) {
                            fixedLamps_[static_cast<size_t>(l)] = true;
                            break;
                        }
                }
        }
    }
    selHigh_ = drawn[kModelSelHigh];
    selLow_ = drawn[kModelSelLow];
}

bool PoolOdds::singleLamp(int lamp, const std::array<int, kSymbolCount>& stakes) const {
    if (!known_) return lampKind(lamp) >= 0;
    if (fixedLamps_[static_cast<size_t>(lamp)]) return true;
    const int kind = lampKind(lamp);
    if (kind >= 16) return false;
    const int symbol = kind / 2;
    const bool big = kind % 2 == 0;
    // Select high and low pick a symbol by what the stakes would win, then its big or small lamp.
    const std::array<int, kSymbolCount> high = rankByBigWin(stakes), low = rankBySmallWin(stakes);
    for (const TypeWeights& w : types_) {
        if (selHigh_ && (big ? w.selHighLow <= 100 : w.selHighLow >= 2))
            for (int rank : w.selHigh)
                if (rank >= 0 && rank < kSymbolCount && high[static_cast<size_t>(rank)] == symbol)
                    return true;
        if (selLow_ && (big ? w.selLowHigh >= 2 : w.selLowHigh <= 100))
            for (int rank : w.selLow)
                if (rank >= 0 && rank < kSymbolCount && low[static_cast<size_t>(rank)] == symbol) return true;
    }
    return false;
}

std::string PoolOdds::refusal(const std::vector<int>& lamps,
                              const std::array<int, kSymbolCount>& stakes) const {
    switch (lamps.size()) {
        case 0:  // nothing, or an event without a run
            return {};
        case 1:
            return singleLamp(lamps[0], stakes) ? std::string()
                                                : "the pool's odds model never stops on that lamp";
        case 3:
        case 4:
            // A train sends its lamps from its first one on; a three or four its lamps in any order.
            if (consecutiveFrom(lamps) || oneSize(lamps)) return {};
            return "lamps that are neither a train nor a three or four of one size";
        default:
            return "no round lights that many lamps";
    }
}

std::string runShape(const std::vector<int>& lamps) {
    if (lamps.empty()) return "none";
    if (lamps.size() == 1) return "single";
    if (lamps.size() != 3 && lamps.size() != 4) return "";
    if (consecutiveFrom(lamps)) return "train";
    if (!oneSize(lamps)) return "";
    return std::string(lampKind(lamps[0]) % 2 == 0 ? "big " : "small ") +
           (lamps.size() == 3 ? "three" : "four");
}

int64_t aheadAllowance(int64_t rounds, int64_t topCost, int64_t slack) {
    const double topWins = 3.0 + 1.5 * std::log10(static_cast<double>(std::max<int64_t>(rounds, 1)));
    return slack + static_cast<int64_t>(std::ceil(topWins * static_cast<double>(kTopMultiple * topCost)));
}

bool farAhead(int64_t won, int64_t staked, int64_t rounds, int64_t topCost, int64_t slack) {
    return won - staked > aheadAllowance(rounds, topCost, slack);
}

}  // namespace service
