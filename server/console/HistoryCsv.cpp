/*
 * Writes and reads back one CSV layout of 18 columns. Going out, each value passes through one
 * field writer that quotes where needed and adds the separator, so a row is right only if its
 * calls follow the header's column order. Coming in, the text is cut into lines, each line is
 * split by a small quote-aware scanner, and the columns of pool rows are checked by position
 * before a record is kept. A column added or moved therefore has to change in the header, both
 * writer loops and the reader's indexes together.
 */
#include "server/console/HistoryCsv.h"

#include <charconv>

#include "server/game/Clock.h"
#include "server/game/IntegerText.h"
#include "server/game/PoolGuard.h"
#include "server/game/Rules.h"

namespace service {

namespace {

// RFC 4180: a field with a comma, a quote or a line break is quoted, its quotes doubled.
void field(std::string& out, std::string_view value, bool last = false) {
    if (value.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += value;
    } else {
        out += '"';
        for (char c : value) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    // The separator is written with the value: a comma, or the line end for the record's last
    // column. Callers must not add one themselves.
    out += last ? '\n' : ',';
}

void number(std::string& out, int64_t v) {
    field(out, std::to_string(v));
}

// Splits one record into its fields; false on a quote out of place.
bool splitRecord(std::string_view line, std::vector<std::string>& fields) {
    // Starts with one empty field, so an empty line gives one field and "a,,b" gives three, the
    // middle one empty.
    fields.assign(1, std::string());
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        std::string& f = fields.back();
        if (quoted) {
            if (c != '"') {
                // Inside quotes a comma is plain text.
                f += c;
            } else if (i + 1 < line.size() && line[i + 1] == '"') {
                // A doubled quote stands for one: "a""b" in quotes reads as a"b. The extra step
                // passes over the second of the pair.
                f += '"';
                ++i;
            } else {
                quoted = false;
                // After a closing quote the field must end, so only a comma or the end of the line
                // may follow.
                if (i + 1 < line.size() && line[i + 1] != ',') return false;
            }
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c == '"' && f.empty()) {
            quoted = true;
        } else if (c == '"') {
            return false;
        } else {
            f += c;
        }
    }
    // Still inside quotes at the end means the closing quote is missing.
    return !quoted;
}

bool toInt(std::string_view text, int64_t lo, int64_t hi, int64_t& out) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    // The ptr check refuses trailing text: "12x" parses as 12 but stops before the x. A number
    // outside [lo, hi] has already been stored in out by then, so callers must not use it after
    // false.
    return !text.empty() && ec == std::errc() && ptr == end && out >= lo && out <= hi;
}

}  // namespace

bool parseIntList(std::string_view text, int lo, int hi, std::vector<int>& out) {
    out.clear();
    return readIntegers<int>(text, [&](int v) {
        // Stored before the range check, so out can hold an unwanted value when the result is
        // false.
        out.push_back(v);
        return v >= lo && v <= hi;
    });
}

std::string historyCsv(const std::vector<PoolRoundRecord>& rounds, const std::vector<ReportRecord>& reports,
                       int64_t utcOffsetSeconds) {
    std::string out = std::string(kHistoryCsvHeader) + "\n";
    for (const PoolRoundRecord& r : rounds) {
        field(out, "pool");
        field(out, formatDateTime(r.at, utcOffsetSeconds));
        number(out, r.number);
        field(out, r.stakes);
        number(out, r.ratio);
        std::vector<int> lamps;
        // The run is worked out from the lamps, not stored. If the lamps cannot be parsed it is
        // left empty, while the next column still carries their raw text.
        field(out, parseIntList(r.lamps, 0, kLampCount - 1, lamps) ? runShape(lamps) : std::string());
        field(out, r.lamps);
        number(out, r.win);
        field(out, r.guesses);
        number(out, r.ticketsBefore);
        number(out, r.ticketsAfter);
        number(out, r.eggsBefore);
        number(out, r.eggsAfter);
        // Thirteen columns are written above, each with its comma; four commas more leave the five
        // report columns empty, 18 in all.
        out += ",,,,\n";
    }
    for (const ReportRecord& r : reports) {
        field(out, r.mode);
        field(out, formatDateTime(r.at, utcOffsetSeconds));
        // Skips the eleven pool columns, number to eggs_after.
        out += ",,,,,,,,,,,";
        field(out, r.matchId > 0 ? std::to_string(r.matchId) : std::string());
        number(out, r.coin);
        number(out, r.bet);
        number(out, r.earn);
        field(out, r.taken ? "1" : "0", true);
    }
    return out;
}

bool readHistoryCsv(std::string_view text, HistoryRows& out, std::string& error) {
    out = HistoryRows();
    size_t lineNo = 0;
    size_t pos = 0;
    std::vector<std::string> f;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // Without a final line break end is the text's size, so pos passes it and the loop stops.
        pos = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string where = "line " + std::to_string(lineNo) + ": ";
        if (lineNo == 1) {
            if (line != kHistoryCsvHeader) {
                error = where + "not a history export (its header is not " + kHistoryCsvHeader + ")";
                return false;
            }
            continue;
        }
        if (line.empty()) continue;
        // The size is looked at only after a good split; the fixed indexes below rely on it.
        if (!splitRecord(line, f) || f.size() != 18) {
            error = where + "not 18 fields";
            return false;
        }
        if (f[0] == "classic" || f[0] == "match") {
            ++out.reports;
            continue;
        }
        if (f[0] != "pool") {
            error = where + "unknown mode \"" + f[0] + "\"";
            return false;
        }
        PoolRoundRecord r;
        int64_t ratio = 0;
        std::vector<int> stakes, lamps;
        if (!toInt(f[2], 1, INT64_MAX, r.number)) {
            error = where + "number is not a round number";
            return false;
        }
        if (!parseIntList(f[3], 0, 99, stakes) || stakes.size() != 8) {
            error = where + "stakes are not eight units 0-99";
            return false;
        }
        if (!toInt(f[4], 1, 100, ratio) || (ratio != 1 && ratio != 10 && ratio != 100)) {
            error = where + "ratio is not 1, 10 or 100";
            return false;
        }
        if (!parseIntList(f[6], 0, 23, lamps) || lamps.size() > 4) {
            error = where + "lamps are not up to four lamps 0-23";
            return false;
        }
        // A quarter of the range, so that four such amounts can be added without overflow.
        const int64_t kMax = INT64_MAX / 4;
        if (!toInt(f[7], 0, kMax, r.win) || !toInt(f[9], 0, kMax, r.ticketsBefore) ||
            !toInt(f[10], 0, kMax, r.ticketsAfter) || !toInt(f[11], 0, kMax, r.eggsBefore) ||
            !toInt(f[12], 0, kMax, r.eggsAfter)) {
            error = where + "win, tickets and eggs must be whole numbers from 0";
            return false;
        }
        r.stakes = f[3];
        r.ratio = static_cast<int>(ratio);
        r.lamps = f[6];
        r.guesses = f[8];
        // Rows accepted before a faulty line stay in out, so a caller has to look at the result
        // first.
        out.rounds.push_back(std::move(r));
    }
    if (lineNo == 0) {
        error = "empty file: not a history export";
        return false;
    }
    return true;
}

}  // namespace service
