// Where the rules say what they decided, one line per event ("round\t3\todds model\t7"). The game
// hands in a trace that forwards to its log; the lab and the service hand in none, so nothing is
// formatted in their hot loops.
#pragma once

namespace rules {

class Trace {
public:
    virtual ~Trace() = default;
    virtual void line(const char* text) = 0;
    // printf-style; the line is cut at 511 bytes.
    void say(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

}  // namespace rules

// Formats only when a trace is there.
#define RULES_TRACE(trace, ...)               \
    do {                                      \
        if (trace) (trace)->say(__VA_ARGS__); \
    } while (0)
