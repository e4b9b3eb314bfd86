/*
 * Turns a played round into JSON and back, with names in place of enum numbers for the mode and
 * the run. Writing trusts the record and spells out its values; reading checks type and range
 * member by member and stops at the first that fails, leaving its message in `why`. Both
 * directions look names up in the same two tables, so what toJson writes for a known mode or run
 * is what fromJson finds again. A record is built aside and handed over once everything has
 * passed.
 */
#include "rules/RoundRecord.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace rules {

namespace {

// The position is the run type's number: the name at index 2, "xsy", is read back as run type 2. A
// new type's name must stand at its own number, and changing a spelling makes rounds already
// stored under the old one unreadable.
constexpr const char* kRunTypeNames[] = {"none",      "normal",   "xsy",    "xsx",     "dsy",
                                         "dsx",       "event6",   "event7", "event8",  "event9",
                                         "kaihuoche", "dahuoche", "plane",  "nothing", "cat"};
constexpr int kRunTypeCount = static_cast<int>(sizeof kRunTypeNames / sizeof kRunTypeNames[0]);
constexpr const char* kModeNames[] = {"classic", "match", "pool"};

// Returns false in every case, so a check can report and leave in one return statement; a null
// `why` drops the message.
bool fail(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

// An int member, within [lo, hi].
bool intMember(const Json::Value& json, const char* key, long long lo, long long hi, long long& out,
               std::string* why) {
    // find gives null for a missing key, and the tests run in order: presence, then type, then
    // range. asInt64 throws on a value it cannot convert, so isInt64 has to come before it. `out`
    // is written after all have passed.
    const Json::Value* v = json.find(key, key + std::strlen(key));
    if (!v || !v->isInt64() || v->asInt64() < lo || v->asInt64() > hi)
        return fail(why, std::string("\"") + key + "\" is not a number in range");
    out = v->asInt64();
    return true;
}

}  // namespace

// An out-of-range number becomes "none", which reads back as run type 0, so the original number is
// lost.
const char* runTypeName(int type) {
    return type >= 0 && type < kRunTypeCount ? kRunTypeNames[type] : kRunTypeNames[0];
}

int runTypeByName(const std::string& name) {
    for (int t = 0; t < kRunTypeCount; ++t)
        if (name == kRunTypeNames[t]) return t;
    return -1;
}

// The empty name for an unknown mode matches no entry of kModeNames, so fromJson refuses a round
// written with it.
const char* modeName(int mode) {
    return mode >= MODETYPE_CLASSIC && mode <= MODETYPE_POOL ? kModeNames[mode] : "";
}

Json::Value toJson(const RoundRecord& round) {
    Json::Value j(Json::objectValue);
    j["time"] = static_cast<Json::Int64>(round.time);
    j["mode"] = modeName(round.mode);
    // The list is created before the loop so that an empty one is written as []. Without this, a
    // round with no lamps or guesses would lack the member or hold null, and fromJson insists on
    // an array.
    j["stakes"] = Json::Value(Json::arrayValue);
    for (int stake : round.stakes) j["stakes"].append(stake);
    j["ratio"] = round.ratio;
    j["run"] = runTypeName(round.run);
    j["lamps"] = Json::Value(Json::arrayValue);
    for (int lamp : round.lamps) j["lamps"].append(lamp);
    j["win"] = round.win;
    j["guesses"] = Json::Value(Json::arrayValue);
    for (const DoubleUpGuess& g : round.guesses) {
        Json::Value guess(Json::objectValue);
        guess["guess"] = g.big ? "big" : "small";
        guess["result"] = g.result;
        guess["won"] = g.won;
        guess["stake"] = g.stake;
        j["guesses"].append(guess);
    }
    j["before"] = round.before;
    j["after"] = round.after;
    return j;
}

bool fromJson(const Json::Value& json, RoundRecord& out, std::string* why) {
    if (!json.isObject()) return fail(why, "a round is not an object");
    constexpr long long kIntMin = INT32_MIN, kIntMax = INT32_MAX;
    // Filled in place of `out`, so a refusal halfway through the members leaves the caller's
    // record as it was.
    RoundRecord r;
    long long n = 0;
    if (!intMember(json, "time", 0, INT64_MAX, n, why)) return false;
    r.time = n;
    const Json::Value& mode = json["mode"];
    int m = -1;
    // A missing member reads as null, which is not a string: the loop then never runs and m stays
    // -1.
    for (int i = 0; i < 3 && mode.isString(); ++i)
        if (mode.asString() == kModeNames[i]) m = i;
    if (m < 0) return fail(why, "\"mode\" is not classic, match or pool");
    r.mode = static_cast<_MODETYPE>(m);
    const Json::Value& stakes = json["stakes"];
    if (!stakes.isArray() || stakes.size() != FRUIT_COUNT) return fail(why, "\"stakes\" is not 8 numbers");
    for (Json::ArrayIndex f = 0; f < FRUIT_COUNT; ++f) {
        if (!stakes[f].isInt() || stakes[f].asInt() < 0 || stakes[f].asInt() > 99)
            return fail(why, "a stake is not a number in 0..99");
        r.stakes[f] = stakes[f].asInt();
    }
    if (!intMember(json, "ratio", 1, 100, n, why)) return false;
    // The range test above lets 50 through, so the three permitted ratios are compared one by one.
    if (n != 1 && n != 10 && n != 100) return fail(why, "\"ratio\" is not 1, 10 or 100");
    r.ratio = static_cast<int>(n);
    // "none" is a known name with index 0 and is accepted; a missing member, a non-string and an
    // unknown name all end as -1.
    const int run = json["run"].isString() ? runTypeByName(json["run"].asString()) : -1;
    if (run < 0) return fail(why, "\"run\" is not a run type");
    r.run = static_cast<_RUNTYPE>(run);
    const Json::Value& lamps = json["lamps"];
    // An empty list passes, and so do repeated lamps; the limit is on the length, at most one
    // entry per lamp of the ring.
    if (!lamps.isArray() || lamps.size() > static_cast<Json::ArrayIndex>(Ring::kLampCount))
        return fail(why, "\"lamps\" is not a list of lamps");
    for (const Json::Value& lamp : lamps) {
        if (!lamp.isInt() || lamp.asInt() < 0 || lamp.asInt() >= Ring::kLampCount)
            return fail(why, "a lamp is not in 0..23");
        r.lamps.push_back(lamp.asInt());
    }
    if (!intMember(json, "win", 0, kIntMax, n, why)) return false;
    r.win = static_cast<int>(n);
    const Json::Value& guesses = json["guesses"];
    if (!guesses.isArray()) return fail(why, "\"guesses\" is not a list");
    for (const Json::Value& g : guesses) {
        // Looking a key up in a number, string or array is an error in the JSON library, so the
        // type is settled before the members are read.
        if (!g.isObject()) return fail(why, "a guess is not an object");
        DoubleUpGuess guess;
        const Json::Value& side = g["guess"];
        if (!side.isString() || (side.asString() != "big" && side.asString() != "small"))
            return fail(why, "\"guess\" is not big or small");
        guess.big = side.asString() == "big";
        if (!intMember(g, "result", kIntMin, kIntMax, n, why)) return false;
        guess.result = static_cast<int>(n);
        if (!g["won"].isBool()) return fail(why, "\"won\" is not true or false");
        guess.won = g["won"].asBool();
        if (!intMember(g, "stake", 0, kIntMax, n, why)) return false;
        guess.stake = static_cast<int>(n);
        r.guesses.push_back(guess);
    }
    if (!intMember(json, "before", kIntMin, kIntMax, n, why)) return false;
    r.before = static_cast<int>(n);
    if (!intMember(json, "after", kIntMin, kIntMax, n, why)) return false;
    r.after = static_cast<int>(n);
    out = std::move(r);
    return true;
}

}  // namespace rules
