/*
 * Writes log lines to stderr or to an appended file, as printf-style text or as key=value fields
 * with a UTC time. Both styles test the level first and end in writeLine, which holds the mutex
 * that open and reopen also take, so the destination never changes in the middle of a line. logf
 * is the shorthand for the one Log that log() returns.
 */
#include "server/ops/Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace service::ops {

namespace {

// O_APPEND puts each write at the file's current end, even if something else has truncated or
// extended it.
int openAppend(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
}

const char* levelName(LogLevel level) {
    switch (level) {
        case LogLevel::error:
            return "error";
        case LogLevel::warn:
            return "warn";
        case LogLevel::info:
            return "info";
    }
    return "info";
}

std::string utcNow() {
    const auto now = std::chrono::system_clock::now();
    // One reading supplies both parts, so they agree: 1500 ms becomes second 1 and ".500".
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
    return buf;
}

}  // namespace

// Matches the lower-case names exactly; on false, out keeps the caller's value.
bool parseLogLevel(std::string_view text, LogLevel& out) {
    if (text == "error")
        out = LogLevel::error;
    else if (text == "warn")
        out = LogLevel::warn;
    else if (text == "info")
        out = LogLevel::info;
    else
        return false;
    return true;
}

Log::~Log() {
    // Descriptors up to 2 are the process's standard streams and are left open.
    if (fd_ > 2) ::close(fd_);
}

void Log::open(const std::string& path, LogLevel level) {
    std::lock_guard<std::mutex> lock(mutex_);
    level_ = level;
    if (path.empty() || path == "-") {
        if (fd_ > 2) ::close(fd_);
        fd_ = 2;
        path_.clear();
        return;
    }
    const int fd = openAppend(path);
    // The old file is closed only after the new one has opened, so a failure keeps the previous
    // destination.
    if (fd < 0) throw std::runtime_error("cannot open the log " + path + ": " + std::strerror(errno));
    if (fd_ > 2) ::close(fd_);
    fd_ = fd;
    path_ = path;
}

bool Log::reopen() {
    std::lock_guard<std::mutex> lock(mutex_);
    // An empty path means stderr, where there is nothing to reopen, so that counts as success.
    if (path_.empty()) return true;
    const int fd = openAppend(path_);
    if (fd < 0) return false;
    // dup2 swaps the file under the same number, so a writer never sees a closed descriptor.
    ::dup2(fd, fd_);
    ::close(fd);
    return true;
}

void Log::writeLine(std::string line) {
    line += '\n';
    std::lock_guard<std::mutex> lock(mutex_);
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        // An interrupted write is retried, and a short one continues from where it stopped.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nowhere left to say so
        p += n;
        left -= static_cast<size_t>(n);
    }
}

void Log::eventv(LogLevel level, const char* format, va_list args) {
    if (!enabled(level)) return;
    char buf[1024];
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    if (n < 0) return;
    // vsnprintf returns the full length wanted, not the length stored: a 3000-character message
    // gives n = 3000 but a line of 1023. Trailing newlines go because writeLine adds its own.
    std::string line(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
    while (!line.empty() && line.back() == '\n') line.pop_back();
    writeLine(std::move(line));
}

void Log::event(LogLevel level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    eventv(level, format, args);
    va_end(args);
}

void Log::fields(LogLevel level, const std::vector<std::pair<std::string_view, std::string_view>>& pairs) {
    if (!enabled(level)) return;
    // The time is taken before the lock, so lines from two threads can land slightly out of time
    // order.
    std::string line = "time=" + utcNow() + " level=" + levelName(level);
    for (const auto& [key, value] : pairs) {
        line += ' ';
        line += key;
        line += '=';
        line += logfmtValue(value);
    }
    writeLine(std::move(line));
}

// Makes a value one printable ASCII token: a b becomes "a b", an empty value becomes "", and a
// newline becomes "\x0a".
std::string logfmtValue(std::string_view value) {
    static const char* const hex = "0123456789abcdef";
    bool quote = value.empty();
    std::string body;
    for (char ch : value) {
        // char may be signed; without the cast, bytes from 0x80 up would give a negative index
        // into hex.
        const auto u = static_cast<unsigned char>(ch);
        if (u < 0x20 || u >= 0x7f) {
            body += "\\x";
            body += hex[u >> 4];
            body += hex[u & 15];
        } else if (ch == '"' || ch == '\\') {
            body += '\\';
            body += ch;
            quote = true;
        } else {
            if (ch == ' ' || ch == '=') quote = true;
            body += ch;
        }
    }
    // Catches the \x escapes, whose branch does not set quote itself.
    if (body.find('\\') != std::string::npos) quote = true;
    return quote ? "\"" + body + "\"" : body;
}

Log& log() {
    // Built on first use, once even if threads race for it.
    static Log l;
    return l;
}

void logf(LogLevel level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Variadic arguments cannot be passed on to event, so this goes to the va_list form.
    log().eventv(level, format, args);
    va_end(args);
}

}  // namespace service::ops
