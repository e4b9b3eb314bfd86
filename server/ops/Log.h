// The service's one log writer: its event lines (refusals, store losses, start-up notes, written as
// they always were) and, at level info, one access line per request in logfmt:
//
//   time=2027-01-04T19:20:00.123Z level=info request_id=5f1c0a9e00000001 client=203.0.113.7
//   listener=game method=GetGameMain status=200 bytes=412 duration_ms=0.281 device=dev-1
//
// (one line). Each line is one write(2) on the destination, so lines of concurrent threads never
// mix. The destination is stderr or a file opened for appending; reopen() (on SIGHUP) opens the
// file's path again, so logrotate's moved file is let go. No line carries a body, a key or a
// password; every value a client chose is escaped by the writer.
#pragma once

#include <cstdarg>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace service::ops {

enum class LogLevel { error = 0, warn = 1, info = 2 };

// "error", "warn" or "info"; false for anything else.
bool parseLogLevel(std::string_view text, LogLevel& out);

class Log {
public:
    Log() = default;
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    // path empty or "-": stderr. Throws std::runtime_error when the file cannot be opened.
    void open(const std::string& path, LogLevel level);
    // Opens the same path again (a no-op on stderr); on failure the old descriptor stays.
    bool reopen();
    LogLevel level() const { return level_; }
    bool enabled(LogLevel level) const { return level <= level_; }

    // A printf-style event line, the newline added; dropped below the level.
    void event(LogLevel level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void eventv(LogLevel level, const char* format, va_list args);
    // One logfmt line: time and level first, then the pairs in order. Values are quoted when they
    // hold a space, '=', '"' or nothing; control and non-ASCII bytes are written as \xNN.
    void fields(LogLevel level, const std::vector<std::pair<std::string_view, std::string_view>>& pairs);

private:
    void writeLine(std::string line);
    std::mutex mutex_;  // the descriptor, while reopening
    std::string path_;
    int fd_ = 2;
    LogLevel level_ = LogLevel::warn;
};

// The process's writer; until open() it writes event lines to stderr at level warn.
Log& log();

// log().event(...), for the lines that used to be fprintf(stderr, ...).
void logf(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// logfmt's value: bare when it can be, else quoted with \" and \\; control and non-ASCII bytes \xNN.
std::string logfmtValue(std::string_view value);

}  // namespace service::ops
