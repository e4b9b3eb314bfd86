// An odds model read and checked once: every key the odds engine reads, for each of the three gains
// types, as plain numbers; and the object itself, shared and never copied, since the game stores it
// as it came. One validation for everyone who takes a model in (the game from the service, the odds
// lab, the service's config and its console): a model either reads whole or is refused with a
// message naming its key.
#pragma once

#include <json/value.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "rules/GameTypes.h"

namespace rules {

constexpr int kGainsTypeCount = 3;

// What one gains type's entries of the keys hold.
struct OddsEntry {
    std::array<int, ODDSMODEL_COUNT> min{};  // guaranteed draws of each odds model per cycle
    std::array<int, ODDSMODEL_COUNT> max{};
    int total = 0;  // rounds per cycle
    std::array<int, 7> littlePic{};
    std::array<int, 4> luckyPic{};
    std::array<int, 8> start{};
    std::array<int, 2> end{};
    std::array<int, 7> cat{};
    bool hasCatRatio = false;
    int catRatio = 1;
    std::array<int, 8> selHigh{};
    int lowRatio = 0;  // chance in percent that select high takes the small lamp
    std::array<int, 8> selLow{};
    int highRatio = 0;  // chance in percent that select low keeps the big lamp
    std::array<int, 9> plane{};
    bool hasPlaneRatio = false;
    int planeRatio = 1;
};

struct OddsModel {
    bool hasId = false;
    std::string id;
    int first = 0, normal = 0, more = 0, less = 0;  // "gains"
    std::array<OddsEntry, kGainsTypeCount> types{};
    // The object as given (unknown keys included); what the game stores under "odds".
    std::shared_ptr<const Json::Value> json;
};

// Limits of a model that reads.
namespace limits {
constexpr int kDepth = 8;  // nesting of arrays and objects, the top object being 1
constexpr int kIdLength = 64;
constexpr int kGains = 1000000000;  // |first|, normal
constexpr int kPercentOver = 1000;  // "more", "less"
constexpr int kCount = 10000;       // one min or max count
constexpr int kTotal = 100000;      // rounds per cycle
constexpr int kRatio = 100;         // cat and plane ratios, from 1
}  // namespace limits

// Reads and checks the model. False with a message naming the first key that does not read; `out`
// is then unchanged.
bool readOddsModel(const Json::Value& json, OddsModel& out, std::string& error);
// The same on a JSON text, parsed strictly with its nesting bounded (never throws).
bool readOddsModelText(const std::string& text, OddsModel& out, std::string& error);
// Strict JSON with nesting bounded: a text nested past the limit is refused, not thrown at.
bool parseJsonBounded(const std::string& text, Json::Value& out, std::string& error,
                      int depth = limits::kDepth);

// The built-in odds object: one compact text, keys in the given order, no "id".
const char* builtInOddsText();
// It, read once.
const std::shared_ptr<const OddsModel>& builtInOddsModel();

// Index of the first weight whose running sum (in 64 bits) reaches r; -1 when none does.
template <std::size_t N>
int weightedIndex(const std::array<int, N>& weights, int r) {
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < N; ++i) {
        sum += weights[i];
        if (sum >= r) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace rules
