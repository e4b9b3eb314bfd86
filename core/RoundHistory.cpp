/*
 * Converts finished rounds between plain records and their masked JSON form, and holds the current
 * table's list in both forms. load() fills the two vectors together, add() and addGuess() change
 * both, and trim() cuts both from the front, so index i must mean the same round in rounds_ and
 * entries_. member() then hands the save writer a snapshot of the entries, which it can render
 * after the history has moved on.
 */
#include "core/RoundHistory.h"

#include <json/writer.h>

#include "app/SaveSettings.h"
#include "engine/base/Log.h"
#include "engine/resource/FileUtils.h"

namespace {

// The members that say what the player staked, won and held.
constexpr const char* kMaskedMembers[] = {"ratio", "win", "before", "after"};

// Starts from the plain JSON and replaces the numbers in place, so the stored form differs from
// the plain one in values only. A member masked here must also be restored in unmasked(), or it
// would read back as its masked number.
Json::Value masked(const rules::RoundRecord& round) {
    Json::Value j = rules::toJson(round);
    for (const char* key : kMaskedMembers) j[key] = saveMaskEnc(j[key].asInt());
    for (Json::Value& stake : j["stakes"]) stake = saveMaskEnc(stake.asInt());
    for (Json::Value& guess : j["guesses"]) guess["stake"] = saveMaskEnc(guess["stake"].asInt());
    return j;
}

// The reverse of masked(); members of the wrong type are left as they are, for fromJson to refuse.
Json::Value unmasked(Json::Value j) {
    // This test comes first because looking up a key in a number or string value is an error in
    // JsonCpp. The lookups below add a null member for an absent key, but only to this by-value
    // copy.
    if (!j.isObject()) return j;
    for (const char* key : kMaskedMembers)
        if (j[key].isInt()) j[key] = saveMaskDec(j[key].asInt());
    if (j["stakes"].isArray())
        for (Json::Value& stake : j["stakes"])
            if (stake.isInt()) stake = saveMaskDec(stake.asInt());
    if (j["guesses"].isArray())
        for (Json::Value& guess : j["guesses"])
            if (guess.isObject() && guess["stake"].isInt())
                guess["stake"] = saveMaskDec(guess["stake"].asInt());
    return j;
}

}  // namespace

std::vector<rules::RoundRecord> RoundHistory::read(const Json::Value& stored) {
    std::vector<rules::RoundRecord> rounds;
    if (!stored.isArray()) return rounds;
    for (const Json::Value& entry : stored) {
        // A fresh record for each entry keeps fields filled by a failed read out of the next
        // round.
        rules::RoundRecord round;
        std::string why;
        if (rules::fromJson(unmasked(entry), round, &why))
            rounds.push_back(std::move(round));
        else
            engine::log("history entry skipped\t%s", why.c_str());
    }
    // A list longer than the game keeps was not written by it: the newest are the ones kept.
    if (rounds.size() > kKept) rounds.erase(rounds.begin(), rounds.end() - static_cast<long>(kKept));
    return rounds;
}

Json::Value RoundHistory::stored(const std::vector<rules::RoundRecord>& rounds) {
    Json::Value list(Json::arrayValue);
    for (const rules::RoundRecord& round : rounds) list.append(masked(round));
    return list;
}

std::vector<rules::RoundRecord> RoundHistory::ofFile(const std::string& fileName) {
    Json::Value store;
    SaveFile::read(engine::FileUtils::getInstance().getWritablePath() + fileName, store);
    // A store that is not an object, or has no history member, ends up as null here, and read()
    // turns null into an empty list.
    return read(store.isObject() ? store[kKey] : Json::Value());
}

void RoundHistory::load(const Json::Value& stored) {
    rounds_ = read(stored);
    entries_.clear();
    // The entries are rendered again from the accepted records, not copied from the stored list,
    // so skipped entries are absent from both vectors.
    for (const rules::RoundRecord& round : rounds_) entries_.push_back(entryOf(round));
}

void RoundHistory::add(rules::RoundRecord round) {
    // The entry must be made before the record is moved from on the next line.
    entries_.push_back(entryOf(round));
    rounds_.push_back(std::move(round));
    trim();
}

bool RoundHistory::addGuess(const rules::DoubleUpGuess& guess, int after) {
    if (rounds_.empty()) return false;
    rounds_.back().guesses.push_back(guess);
    rounds_.back().after = after;
    // Puts a new entry in place of the old one and leaves the old one untouched, since a member()
    // snapshot may still share it.
    entries_.back() = entryOf(rounds_.back());
    return true;
}

void RoundHistory::trim() {
    // Returning early also protects the subtraction below: the sizes are unsigned, so 3 - 50 would
    // wrap to a huge count. With 51 rounds, drop is 1.
    if (rounds_.size() <= kKept) return;
    const auto drop = static_cast<long>(rounds_.size() - kKept);
    rounds_.erase(rounds_.begin(), rounds_.begin() + drop);
    entries_.erase(entries_.begin(), entries_.begin() + drop);
}

std::shared_ptr<const RoundHistory::Entry> RoundHistory::entryOf(const rules::RoundRecord& round) {
    Json::Value value = masked(round);
    std::string text = Json::FastWriter().write(value);
    // FastWriter ends its text with a newline, which would otherwise land between the elements
    // when member() joins them.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return std::make_shared<const Entry>(Entry{std::move(value), std::move(text)});
}

DeferredMember RoundHistory::member() const {
    // Copies the pointers, not the rounds, and both callbacks share that one copy. An entry
    // dropped by trim() lives on until the snapshot is released.
    const auto entries = std::make_shared<const std::vector<std::shared_ptr<const Entry>>>(entries_);
    return DeferredMember{[entries] {
                              Json::Value list(Json::arrayValue);
                              for (const auto& entry : *entries) list.append(entry->value);
                              return list;
                          },
                          // The library's compact array: its elements' texts between brackets, by commas.
                          [entries](std::string& out) {
                              out += '[';
                              for (std::size_t i = 0; i < entries->size(); ++i) {
                                  if (i) out += ',';
                                  out += (*entries)[i]->text;
                              }
                              out += ']';
                          }};
}
