#include "core/RoundHistory.h"

#include <json/writer.h>

#include "app/KVFile.h"
#include "app/SaveSettings.h"
#include "engine/base/Log.h"

namespace {

// The members that say what the player staked, won and held.
constexpr const char* kMaskedMembers[] = {"ratio", "win", "before", "after"};

Json::Value masked(const rules::RoundRecord& round) {
    Json::Value j = rules::toJson(round);
    for (const char* key : kMaskedMembers) j[key] = saveMaskEnc(j[key].asInt());
    for (Json::Value& stake : j["stakes"]) stake = saveMaskEnc(stake.asInt());
    for (Json::Value& guess : j["guesses"]) guess["stake"] = saveMaskEnc(guess["stake"].asInt());
    return j;
}

// The reverse of masked(); members of the wrong type are left as they are, for fromJson to refuse.
Json::Value unmasked(Json::Value j) {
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
    if (KVFile::isSharedKVFile()) return {};
    KVFile* file = KVFile::sharedKVFile(fileName);
    const Json::Value stored = file ? file->getValueForKey(kKey) : Json::Value();
    KVFile::purgeKVFile();
    return read(stored);
}

void RoundHistory::load(const Json::Value& stored) {
    rounds_ = read(stored);
    rendered_.reset();
}

void RoundHistory::add(rules::RoundRecord round) {
    rounds_.push_back(std::move(round));
    if (rounds_.size() > kKept) rounds_.erase(rounds_.begin(), rounds_.end() - static_cast<long>(kKept));
    changed();
}

bool RoundHistory::addGuess(const rules::DoubleUpGuess& guess, int after) {
    if (rounds_.empty()) return false;
    rounds_.back().guesses.push_back(guess);
    rounds_.back().after = after;
    changed();
    return true;
}

void RoundHistory::changed() {
    rendered_ = render(rounds_);
}

std::shared_ptr<const RoundHistory::Rendered> RoundHistory::render(
    const std::vector<rules::RoundRecord>& rounds) {
    Json::Value list = stored(rounds);
    std::string text = Json::FastWriter().write(list);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return std::make_shared<const Rendered>(Rendered{std::move(list), std::move(text)});
}

DeferredMember RoundHistory::member() const {
    const std::shared_ptr<const Rendered> rendered = rendered_ ? rendered_ : render(rounds_);
    return DeferredMember{[rendered] { return rendered->value; },
                          [rendered](std::string& out) { out += rendered->text; }};
}
