/*
 * Formats one event into a fixed stack buffer and hands the terminated text to line().
 */
#include "rules/Trace.h"

#include <cstdarg>
#include <cstdio>

namespace rules {

void Trace::say(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    line(text);
}

}  // namespace rules
