/*
 * Supplies the current time and converts between moments in Unix seconds and dates, day numbers
 * and texts in a zone given as a fixed offset. Going out, the offset is added, the sum is split
 * into days and seconds of the day, and the days become a calendar date; parsing runs the same way
 * back and subtracts the offset. All divisions into days round down, so moments before 1970 land
 * on the right day.
 */
#include "server/game/Clock.h"

#include <chrono>
#include <cstdio>

namespace service {

int64_t SystemClock::now() const {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count() + offset_;
}

namespace {

int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    // C++ division rounds toward zero: -1 / 86400 gives 0, and this step makes it -1, the day
    // before the epoch.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Proleptic Gregorian conversions (days since 1970-01-01), so no time-zone database is involved.
int64_t daysFromCivil(int64_t y, int m, int d) {
    // January and February count to the year before, so a year starts in March and the leap day
    // comes last.
    y -= m <= 2;
    const int64_t era = floorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 2020-01-01, y is 2019, era 5, yoe 19, doy 306 and doe 7245, which gives 730485 + 7245 -
    // 719468 = 18262.
    return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = floorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. On an era's last day, 146096 - 100 + 4 - 1 =
    // 145999 gives year 399; without the last term it would be 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

}  // namespace

LocalTime toLocal(int64_t t, int64_t utcOffsetSeconds) {
    const int64_t local = t + utcOffsetSeconds;
    const int64_t days = floorDiv(local, 86400);
    // Between 0 and 86399 even for a negative local, because days was rounded down.
    const int64_t rest = local - days * 86400;
    LocalTime lt;
    civilFromDays(days, lt.year, lt.month, lt.day);
    lt.hour = static_cast<int>(rest / 3600);
    lt.minute = static_cast<int>(rest % 3600 / 60);
    lt.second = static_cast<int>(rest % 60);
    return lt;
}

std::string formatDateTime(int64_t t, int64_t utcOffsetSeconds) {
    // Every answer carries the time: within one second, the text made last on this thread.
    thread_local int64_t lastT = 0, lastOffset = 0;
    thread_local std::string lastText;
    // An empty text means nothing was made yet; without that test, t = 0 at offset 0 would match
    // the initial values.
    if (!lastText.empty() && t == lastT && utcOffsetSeconds == lastOffset) return lastText;
    const LocalTime lt = toLocal(t, utcOffsetSeconds);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", lt.year, lt.month, lt.day, lt.hour,
                  lt.minute, lt.second);
    lastT = t;
    lastOffset = utcOffsetSeconds;
    lastText = buf;
    return lastText;
}

std::string formatDate(int64_t t, int64_t utcOffsetSeconds) {
    return formatDateTime(t, utcOffsetSeconds).substr(0, 10);
}

std::string formatMinute(int64_t t, int64_t utcOffsetSeconds) {
    return formatDateTime(t, utcOffsetSeconds).substr(0, 16);
}

int64_t localDayNumber(int64_t t, int64_t utcOffsetSeconds) {
    // With an offset of 28800, t = 57600 is local midnight: 86400 / 86400 = day 1, and
    // startOfLocalDay turns day 1 back into 57600.
    return floorDiv(t + utcOffsetSeconds, 86400);
}

int64_t startOfLocalDay(int64_t dayNumber, int64_t utcOffsetSeconds) {
    return dayNumber * 86400 - utcOffsetSeconds;
}

bool parseDateTime(const std::string& text, int64_t utcOffsetSeconds, int64_t& out) {
    int y, mo, d, h, mi, s;
    char tail;
    // The %c catches trailing characters: a seventh match means something followed the seconds. On
    // failure out stays untouched.
    if (text.size() != 19 ||
        std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6)
        return false;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0)
        return false;
    out = daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s - utcOffsetSeconds;
    return true;
}

bool parseClockTime(const std::string& text, int64_t& secondsOfDay) {
    int h, m;
    char tail;
    if (text.size() != 5 || std::sscanf(text.c_str(), "%2d:%2d%c", &h, &m, &tail) != 2) return false;
    // 24:00 is accepted as the end of the day, 86400 seconds; 24:01 is not.
    if (h < 0 || h > 24 || m < 0 || m > 59 || (h == 24 && m != 0)) return false;
    secondsOfDay = h * 3600 + m * 60;
    return true;
}

}  // namespace service
