/*
 * Returns microseconds from one of two sources, chosen by a shared flag: the sum of the frame
 * steps or the steady clock.
 */
#include "engine/base/MonotonicClock.h"

#include <chrono>
#include <cmath>

namespace engine::MonotonicClock {

namespace {
bool realTime = false;
std::int64_t frameMicros = 0;
}  // namespace

std::int64_t nowMicros() {
    if (!realTime) return frameMicros;
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void useRealTime(bool on) {
    realTime = on;
}

void reset() {
    realTime = false;
    frameMicros = 0;
}

void addFrameTime(float dt) {
    // Zero, negative and NaN steps fail the test; rounding makes a step of 1/60 s add 16667.
    if (dt > 0) frameMicros += std::llround(static_cast<double>(dt) * 1e6);
}

}  // namespace engine::MonotonicClock
