// The last rounds of a table (rules/RoundRecord.h), kept in its save file under "history", oldest
// first, at most kKept: the 51st round drops the oldest. The coins, stakes, ratio and wins are stored
// masked like the file's other values. The game state holds one and adds to it in the write that ends a
// round (also a round completed after a crash) and in the write of each double-up; a file that never
// saw a round has no "history" member, so its bytes stay what they were.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

#include "app/SaveFile.h"
#include "rules/RoundRecord.h"

class RoundHistory {
public:
    static constexpr std::size_t kKept = 50;
    static constexpr const char* kKey = "history";

    // The rounds of a stored list; a list that is not one gives none, an entry that does not read is
    // left out (logged), so one damaged entry hides no other.
    static std::vector<rules::RoundRecord> read(const Json::Value& stored);
    // The stored (masked) form of the rounds.
    static Json::Value stored(const std::vector<rules::RoundRecord>& rounds);
    // The rounds kept in the save file `fileName` of the writable path, read as every save file is
    // (a damaged one read from its previous generation); nothing is written, a missing file stays so.
    static std::vector<rules::RoundRecord> ofFile(const std::string& fileName);

    // Takes over the stored list of the file the game state opened.
    void load(const Json::Value& stored);
    const std::vector<rules::RoundRecord>& rounds() const { return rounds_; }
    void add(rules::RoundRecord round);
    // Adds a guess to the newest round and sets the coins it leaves; false when there is no round.
    bool addGuess(const rules::DoubleUpGuess& guess, int after);
    // The save-file member rendering the rounds as they are now (it holds its own copy).
    DeferredMember member() const;

private:
    // Each round's stored form and its compact text, built when the round is added or changed, so
    // that a write joins fifty texts instead of rendering fifty rounds.
    struct Entry {
        Json::Value value;
        std::string text;
    };
    static std::shared_ptr<const Entry> entryOf(const rules::RoundRecord& round);
    void trim();

    std::vector<rules::RoundRecord> rounds_;
    std::vector<std::shared_ptr<const Entry>> entries_;  // one per round
};
