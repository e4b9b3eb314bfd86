// A player's kept history as CSV, for an operator to hand on or to replay in the odds lab: one
// header, then a row per pool round and per classic or match report, newest first. Columns that do
// not belong to a row's mode are empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/store/Store.h"

namespace service {

inline constexpr const char* kHistoryCsvHeader =
    "mode,time,number,stakes,ratio,run,lamps,win,guesses,tickets_before,tickets_after,eggs_before,eggs_after,"
    "match,coin,bet,earn,taken";

std::string historyCsv(const std::vector<PoolRoundRecord>& rounds, const std::vector<ReportRecord>& reports,
                       int64_t utcOffsetSeconds);

// The pool rounds of such a file, as written (time left 0); the reports are only counted. False with
// the line and the fault when anything in it is not what historyCsv writes.
struct HistoryRows {
    std::vector<PoolRoundRecord> rounds;
    size_t reports = 0;
};
bool readHistoryCsv(std::string_view text, HistoryRows& out, std::string& error);

// "3,0,1" as integers in [lo, hi]; false when it is not exactly that (empty text: none).
bool parseIntList(std::string_view text, int lo, int hi, std::vector<int>& out);

}  // namespace service
