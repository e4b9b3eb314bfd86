// The engine's log call: printf-style, one line per event, to stderr and to a log file.
// Tests install a capture hook to read the lines. Safe to call from any thread.
// The file and the capture get every line whole; stderr gets each cut to one console line, so a
// logged service answer does not flood the terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace engine {

void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// As log, but to the file and the capture only: whole answer bodies and harmless misses would
// bury a terminal's useful lines.
void logDetail(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace Log {
// Appends every later line to this file (empty path: no file).
void setFile(const std::string& path);
// Receives every line (without the newline) besides stderr and the file; pass {} to remove.
void setCapture(std::function<void(const std::string&)> capture);
// Off silences stderr (the file and the capture still get every line).
void setEcho(bool echo);

// Bytes of a line that stderr shows at most.
inline constexpr std::size_t kConsoleWidth = 160;
// The line as stderr shows it: line breaks become spaces, and past `width` bytes it is cut at a
// character boundary and ends with " ...(+N bytes)", N the bytes left out.
std::string consoleLine(const std::string& line, std::size_t width = kConsoleWidth);

// Keeps a log file from growing for ever: when path is larger than maxBytes it becomes path + ".1"
// (an older ".1" is replaced), so the next setFile starts a new one. Call before setFile. False
// (logged) when the file is too large and cannot be moved.
bool rotateFile(const std::string& path, std::uintmax_t maxBytes);
}  // namespace Log

// The engine's message box: logged, recorded, and shown by a backend that can show it.
namespace MessageBox {
using Sink = std::function<void(const std::string& message, const std::string& title)>;
void show(const std::string& message, const std::string& title);
// A backend (or a test) that shows boxes; the previous sink is replaced.
void setSink(Sink sink);
}  // namespace MessageBox

// Raises the "Assert error" box with "<what> function:<function> line:<line>".
void assertBox(const char* what, const char* function, int line);

}  // namespace engine

// Raises the "Assert error" box at the call site when cond is false, then goes on.
#define ENGINE_ASSERT_BOX(cond, what)                                 \
    do {                                                              \
        if (!(cond)) ::engine::assertBox((what), __func__, __LINE__); \
    } while (0)

// Guard clause: when cond holds, logs the printf-style message and returns retval.
#define RETURN_IF(cond, retval, ...)    \
    do {                                \
        if (cond) {                     \
            ::engine::log(__VA_ARGS__); \
            return retval;              \
        }                               \
    } while (0)
