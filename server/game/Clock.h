// Where the service gets "now" from, and how a moment becomes a service-day date and a "ClientTime" text.
// The service day runs in one fixed time zone (an offset from UTC), so a day's login bonus and a
// daily match start at the same instant for every player.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace service {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since the Unix epoch, UTC.
    virtual int64_t now() const = 0;
};

// The machine's clock, shifted by a fixed number of seconds (0 in production; handy for trying a
// daily match or the next day's bonus without waiting).
class SystemClock : public Clock {
public:
    explicit SystemClock(int64_t offsetSeconds = 0) : offset_(offsetSeconds) {}
    int64_t now() const override;

private:
    int64_t offset_;
};

// A clock that stands still until it is told otherwise. Safe to set from another thread.
class ManualClock : public Clock {
public:
    explicit ManualClock(int64_t start) : now_(start) {}
    int64_t now() const override { return now_.load(); }
    void set(int64_t t) { now_.store(t); }
    void advance(int64_t seconds) { now_.fetch_add(seconds); }

private:
    std::atomic<int64_t> now_;
};

// Calendar helpers in the service's zone (utcOffsetSeconds east of UTC).
struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
LocalTime toLocal(int64_t t, int64_t utcOffsetSeconds);
// "YYYY-MM-DD HH:MM:SS" / "YYYY-MM-DD" / "YYYY-MM-DD HH:MM" of the moment t in the service zone.
std::string formatDateTime(int64_t t, int64_t utcOffsetSeconds);
std::string formatDate(int64_t t, int64_t utcOffsetSeconds);
std::string formatMinute(int64_t t, int64_t utcOffsetSeconds);
// Days since 1970-01-01 in the service zone; the start of that day as a moment.
int64_t localDayNumber(int64_t t, int64_t utcOffsetSeconds);
int64_t startOfLocalDay(int64_t dayNumber, int64_t utcOffsetSeconds);
// Parses "YYYY-MM-DD HH:MM:SS" (service zone) into a moment; false on anything else.
bool parseDateTime(const std::string& text, int64_t utcOffsetSeconds, int64_t& out);
// Parses "HH:MM" into seconds after midnight; false on anything else.
bool parseClockTime(const std::string& text, int64_t& secondsOfDay);

}  // namespace service
