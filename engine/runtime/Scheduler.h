// Time-driven callbacks: per-frame updates ordered by priority, and keyed timers with an interval,
// a repeat count and a delay. Targets are Refs; the scheduler does not own them (a Node removes its
// entries when it is destroyed) but holds a reference while one of their callbacks runs.
// Everything may be changed from inside a callback: entries removed then are not called again, entries
// added then first run on the next update.
#pragma once

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/base/Ref.h"

namespace engine {

inline constexpr unsigned kRepeatForever = std::numeric_limits<unsigned>::max() - 1;

class Scheduler {
public:
    using Callback = std::function<void(float dt)>;

    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Runs every frame; lower priority first, equal priorities in order of scheduling. A second call
    // for the same target replaces the first.
    void scheduleUpdate(Ref* target, int priority, Callback callback, bool paused);
    void unscheduleUpdate(Ref* target);

    // A timer keyed by (target, key): fires every `interval` seconds (0 = every frame), repeat + 1 times
    // (kRepeatForever: until removed); the first firing comes `delay` seconds after scheduling, or one
    // interval after when delay is 0. Elapsed time is counted exactly, so at 1/60 s frames a 0.5 s
    // interval fires on frame 30. An existing key is updated in place, keeping its elapsed time.
    void schedule(Callback callback, Ref* target, const std::string& key, float interval, unsigned repeat,
                  float delay, bool paused);
    void unschedule(const std::string& key, Ref* target);
    bool isScheduled(const std::string& key, const Ref* target) const;
    // Removes the target's update and all its timers, and forgets its paused state.
    void unscheduleAllForTarget(Ref* target);
    void unscheduleAll();

    // A paused target keeps its entries but they neither run nor count time.
    void pauseTarget(Ref* target);
    void resumeTarget(Ref* target);
    bool isTargetPaused(const Ref* target) const;

    // Runs the updates, then the timers.
    void update(float dt);

    std::size_t timerCount() const;

private:
    struct Update;
    struct Timer;
    void compact();
    std::vector<std::shared_ptr<Update>> updates_;
    std::vector<std::shared_ptr<Timer>> timers_;
    std::unordered_set<const Ref*> paused_;
    bool updating_ = false;
    bool needsCompact_ = false;
    bool updatesUnsorted_ = false;
    unsigned long long sequence_ = 0;
};

}  // namespace engine
