// Microseconds on a clock that never goes back, for what must be measured in real time (how long a
// touch was held). By default it is frame time, the sum of the dt the frame loop was given, so tests,
// headless runs and scripted sessions measure exactly what they step; an interactive window switches
// it to the system's steady clock.
#pragma once

#include <cstdint>

namespace engine::MonotonicClock {

std::int64_t nowMicros();
// true: the system's steady clock; false: frame time.
void useRealTime(bool on);
// Frame time back to 0 and real time off: a fresh engine, as each test starts with.
void reset();
// Called by the Director once per frame with that frame's dt; ignored while real time is in use.
void addFrameTime(float dt);

}  // namespace engine::MonotonicClock
