/*
 * Formats each message once and hands the line to stderr, the log file and a capture hook, all
 * held in one process-wide state. Both log calls share one writer and differ only in whether
 * stderr is included. Message boxes, and the assertions built on them, are logged first and then
 * passed to the sink. One mutex guards the state, and hooks are copied under it but called after
 * its release.
 */
#include "engine/base/Log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

namespace engine {
namespace {

struct LogState {
    std::mutex mutex;
    std::FILE* file = nullptr;
    std::function<void(const std::string&)> capture;
    bool echo = true;
    MessageBox::Sink boxSink;
};

// Built on first use, so logging already works from another file's static initialisers.
LogState& state() {
    static LogState s;
    return s;
}

}  // namespace

namespace {

void write(bool toConsole, const char* format, va_list args) {
    // Measuring the length uses up a va_list, so that pass runs on a copy and args stays valid for
    // the real one.
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A formatting error makes n negative and yields an empty line, which is still written.
    std::string line(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(line.data(), line.size() + 1, format, args);

    LogState& s = state();
    std::function<void(const std::string&)> capture;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.echo && toConsole) std::fprintf(stderr, "%s\n", Log::consoleLine(line).c_str());
        if (s.file) {
            std::fprintf(s.file, "%s\n", line.c_str());
            // Flushed per line, so what was logged survives a crash of the process.
            std::fflush(s.file);
        }
        capture = s.capture;
    }
    // Outside the lock: a capture may log or take locks of its own.
    if (capture) capture(line);
}

}  // namespace

void log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    write(true, format, args);
    va_end(args);
}

void logDetail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    write(false, format, args);
    va_end(args);
}

void Log::setFile(const std::string& path) {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.file) std::fclose(s.file);
    // If the file cannot be opened, the pointer is null and later lines skip the file.
    s.file = path.empty() ? nullptr : std::fopen(path.c_str(), "a");
}

void Log::setCapture(std::function<void(const std::string&)> capture) {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.capture = std::move(capture);
}

void Log::setEcho(bool echo) {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.echo = echo;
}

std::string Log::consoleLine(const std::string& line, std::size_t width) {
    std::size_t end = line.size();
    // With width 3, "abé" (4 bytes) would be cut inside the é, so end steps back to 2 and the
    // result is "ab ...(+2 bytes)". The suffix comes on top of width.
    if (end > width) {
        end = width;
        // Back to the first byte of a UTF-8 character, so the cut never splits one.
        while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
    }
    std::string out = line.substr(0, end);
    for (char& c : out)
        if (c == '\n' || c == '\r') c = ' ';
    if (end < line.size()) out += " ...(+" + std::to_string(line.size() - end) + " bytes)";
    return out;
}

bool Log::rotateFile(const std::string& path, std::uintmax_t maxBytes) {
    std::error_code ec;
    // The error_code overload reports a missing file through ec instead of throwing.
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size <= maxBytes) return true;  // missing or small enough
    const std::string previous = path + ".1";
    if (std::rename(path.c_str(), previous.c_str()) != 0) {
        log("cannot rotate %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

void MessageBox::show(const std::string& message, const std::string& title) {
    // Logged before the lock is taken: write() locks the same non-recursive mutex, so logging
    // while holding it would deadlock.
    log("%s: %s", title.c_str(), message.c_str());
    Sink sink;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        sink = state().boxSink;
    }
    if (sink) sink(message, title);
}

void MessageBox::setSink(Sink sink) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().boxSink = std::move(sink);
}

void assertBox(const char* what, const char* function, int line) {
    char text[512];
    // Longer text is cut to fit the buffer, and a null what becomes an empty string because %s
    // must not receive null.
    std::snprintf(text, sizeof text, "%s function:%s line:%d", what ? what : "", function, line);
    MessageBox::show(text, "Assert error");
}

}  // namespace engine
