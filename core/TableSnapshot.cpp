/*
 * Carries the table between its live state, a plain snapshot and JSON: of() and toJson() on the
 * way out, fromJson() and restoreInto() on the way back. Stakes, ratios of the bet and bonus
 * amounts are masked, while run type, lamps, scored steps and the cat, plane and pool ratios are
 * plain. Writer and reader must agree on this for each member, or a value comes back scrambled and
 * is replaced or misread.
 */
#include "core/TableSnapshot.h"

#include <algorithm>
#include <cstring>

#include "app/SaveSettings.h"

namespace {

Json::Value maskedBets(const std::array<int, FRUIT_COUNT>& bets) {
    Json::Value out(Json::arrayValue);
    for (int bet : bets) out.append(saveMaskEnc(bet));
    return out;
}

// A wrong array length drops all stakes, since the positions can't be matched to symbols; a single
// bad entry drops only itself. An unmasked 120 becomes 0 and its neighbours stay.
std::array<int, FRUIT_COUNT> unmaskedBets(const Json::Value& in) {
    std::array<int, FRUIT_COUNT> bets{};
    if (!in.isArray() || in.size() != FRUIT_COUNT) return bets;
    for (Json::ArrayIndex f = 0; f < FRUIT_COUNT; ++f) {
        // A stake outside 0..99 was never written by the table: read as none.
        const int bet = in[f].isInt() ? saveMaskDec(in[f].asInt()) : 0;
        bets[f] = bet >= 0 && bet < 100 ? bet : 0;
    }
    return bets;
}

// The isInt test must come before asInt, which throws on values it can't convert. The fallback is
// returned as given, without unmasking, so callers pass a plain number.
int maskedMember(const Json::Value& object, const char* key, int fallback) {
    const Json::Value* v = object.find(key, key + std::strlen(key));
    return v && v->isInt() ? saveMaskDec(v->asInt()) : fallback;
}

int plainMember(const Json::Value& object, const char* key, int fallback) {
    const Json::Value* v = object.find(key, key + std::strlen(key));
    return v && v->isInt() ? v->asInt() : fallback;
}

int validRatio(int ratio) {
    return ratio == 1 || ratio == 10 || ratio == 100 ? ratio : 1;
}

std::optional<OpenRound> roundFromJson(const Json::Value& r) {
    if (!r.isObject()) return std::nullopt;
    OpenRound round;
    round.result.first = static_cast<_RUNTYPE>(plainMember(r, "type", RUNTYPE_NONE_0));
    if (round.result.first == RUNTYPE_NONE_0) return std::nullopt;
    // On a const value, [] yields null for a missing key rather than adding it, so absent lamps
    // leave the list empty. Entries that aren't integers are skipped.
    if (r["lamps"].isArray())
        for (const Json::Value& lamp : r["lamps"])
            if (lamp.isInt()) round.result.second.push_back(lamp.asInt());
    round.scored = std::max(plainMember(r, "scored", 0), 0);
    round.stakes.bets = unmaskedBets(r["bet"]);
    round.stakes.betRatio = validRatio(maskedMember(r, "ratio", 1));
    round.stakes.catRatio = std::max(plainMember(r, "cat", 1), 0);
    round.stakes.planeRatio = std::max(plainMember(r, "plane", 1), 0);
    // The pool ratio has a floor of 1, while cat and plane may be 0: a stored cat of -3 reads as
    // 0, a stored pool of 0 as 1.
    round.stakes.poolRatio = std::max(plainMember(r, "pool", 1), 1);
    return round;
}

}  // namespace

std::optional<TableSnapshot> TableSnapshot::of(const rules::TableState& table, const OpenRound* round) {
    const std::array<int, FRUIT_COUNT> bets = table.bets();
    const bool staked = std::any_of(bets.begin(), bets.end(), [](int bet) { return bet != 0; });
    // With no round and no bonus, a bet of 5 gives a snapshot only while quick start is off; with
    // it on, the bet counts as already paid for.
    if (!round && table.bonus() == 0 && (!staked || table.quickStart())) return std::nullopt;
    TableSnapshot snapshot;
    snapshot.bets = bets;
    snapshot.ratio = table.ratio();
    snapshot.bonus = table.bonus();
    snapshot.curBonus = table.curBonus();
    snapshot.quickStart = table.quickStart();
    if (round) snapshot.round = *round;
    return snapshot;
}

Json::Value TableSnapshot::toJson() const {
    Json::Value table(Json::objectValue);
    table["bet"] = maskedBets(bets);
    table["ratio"] = saveMaskEnc(ratio);
    table["bonus"] = saveMaskEnc(bonus);
    table["cur_bonus"] = saveMaskEnc(curBonus);
    table["quick"] = quickStart ? 1 : 0;
    if (round) {
        Json::Value r(Json::objectValue);
        r["type"] = static_cast<int>(round->result.first);
        r["lamps"] = Json::Value(Json::arrayValue);
        for (int lamp : round->result.second) r["lamps"].append(lamp);
        r["scored"] = round->scored;
        r["bet"] = maskedBets(round->stakes.bets);
        r["ratio"] = saveMaskEnc(round->stakes.betRatio);
        r["cat"] = round->stakes.catRatio;
        r["plane"] = round->stakes.planeRatio;
        r["pool"] = round->stakes.poolRatio;
        table["round"] = r;
    }
    return table;
}

std::optional<TableSnapshot> TableSnapshot::fromJson(const Json::Value& stored) {
    if (!stored.isObject()) return std::nullopt;
    TableSnapshot snapshot;
    snapshot.bets = unmaskedBets(stored["bet"]);
    snapshot.ratio = validRatio(maskedMember(stored, "ratio", 1));
    snapshot.bonus = std::max(maskedMember(stored, "bonus", 0), 0);
    snapshot.curBonus = std::max(maskedMember(stored, "cur_bonus", 0), 0);
    snapshot.quickStart = plainMember(stored, "quick", 0) != 0;
    // A round that can't be read leaves only this member empty; the stakes and bonus read above
    // are kept.
    snapshot.round = roundFromJson(stored["round"]);
    return snapshot;
}

void TableSnapshot::restoreInto(rules::TableState& table) const {
    for (int f = 0; f < FRUIT_COUNT; ++f) table.setBet(f, bets[static_cast<std::size_t>(f)]);
    table.setRatio(ratio);
    table.setBonus(bonus);
    table.setCurBonus(curBonus);
    table.setQuickStart(quickStart);
}
