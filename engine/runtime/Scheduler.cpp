/*
 * Keeps two lists of entries, per-frame updates and keyed timers, and runs both from update().
 * Removing an entry only sets its removed flag; compact() later erases flagged entries and sorts
 * the updates. It is held back while the loops in update() walk the lists, so their indices stay
 * valid. Pausing is a separate set of targets, checked before an entry runs, so it covers a
 * target's updates and timers alike.
 */
#include "engine/runtime/Scheduler.h"

#include <algorithm>

#include "engine/base/Log.h"

namespace engine {
namespace {
// Frame times are floats; this absorbs their rounding so that 30 frames of 1/60 s make 0.5 s.
constexpr double kTimeEpsilon = 1e-6;
}  // namespace

struct Scheduler::Update {
    Ref* target;
    int priority;
    unsigned long long sequence;
    Callback callback;
    // Set instead of erasing, because update() may be walking the list by index at that moment.
    bool removed = false;
};

struct Scheduler::Timer {
    Ref* target;
    std::string key;
    Callback callback;
    double interval;
    double delay;
    unsigned repeat;
    // While this is 0 the timer is still waiting for its first firing, the only one that delay
    // applies to.
    unsigned fired = 0;
    double elapsed = 0;
    bool removed = false;
};

Scheduler::Scheduler() = default;
Scheduler::~Scheduler() = default;

// Replaces by flagging the old entry and appending a new one with a fresh sequence, so a target
// scheduled again moves behind others of equal priority. Passing paused as false does not resume a
// target that is already paused.
void Scheduler::scheduleUpdate(Ref* target, int priority, Callback callback, bool paused) {
    RETURN_IF(!target || !callback, , "Scheduler::scheduleUpdate: null target or callback");
    for (auto& u : updates_) {
        if (u->target == target && !u->removed) {
            u->removed = true;
            needsCompact_ = true;
        }
    }
    updates_.push_back(std::make_shared<Update>(Update{target, priority, ++sequence_, std::move(callback)}));
    updatesUnsorted_ = true;
    // Pausing is per target, so this stops the target's timers too.
    if (paused) paused_.insert(target);
    if (!updating_) compact();
}

void Scheduler::unscheduleUpdate(Ref* target) {
    for (auto& u : updates_) {
        if (u->target == target && !u->removed) {
            u->removed = true;
            needsCompact_ = true;
        }
    }
    if (!updating_) compact();
}

void Scheduler::schedule(Callback callback, Ref* target, const std::string& key, float interval,
                         unsigned repeat, float delay, bool paused) {
    RETURN_IF(!target || !callback, , "Scheduler::schedule: null target or callback for '%s'", key.c_str());
    // Negative values become 0, and so does NaN, since it fails the comparison.
    const double safeInterval = interval > 0 ? interval : 0;
    const double safeDelay = delay > 0 ? delay : 0;
    if (paused) paused_.insert(target);
    // An existing timer keeps elapsed and fired. If 0.4 s have passed since the last firing and
    // the interval drops from 1 s to 0.3 s, the timer is due on the next update.
    for (auto& t : timers_) {
        if (t->target == target && t->key == key && !t->removed) {
            t->callback = std::move(callback);
            t->interval = safeInterval;
            t->delay = safeDelay;
            t->repeat = repeat;
            return;
        }
    }
    auto timer = std::make_shared<Timer>();
    timer->target = target;
    timer->key = key;
    timer->callback = std::move(callback);
    timer->interval = safeInterval;
    timer->delay = safeDelay;
    timer->repeat = repeat;
    // Timers have no priority and run in order of creation, so nothing needs sorting here.
    timers_.push_back(std::move(timer));
}

void Scheduler::unschedule(const std::string& key, Ref* target) {
    for (auto& t : timers_) {
        if (t->target == target && t->key == key && !t->removed) {
            t->removed = true;
            needsCompact_ = true;
        }
    }
    if (!updating_) compact();
}

bool Scheduler::isScheduled(const std::string& key, const Ref* target) const {
    return std::any_of(timers_.begin(), timers_.end(),
                       [&](const auto& t) { return t->target == target && t->key == key && !t->removed; });
}

void Scheduler::unscheduleAllForTarget(Ref* target) {
    for (auto& t : timers_)
        if (t->target == target) t->removed = true;
    for (auto& u : updates_)
        if (u->target == target) u->removed = true;
    // The set is keyed by raw pointer; a leftover entry would make a later object at the same
    // address start out paused.
    paused_.erase(target);
    needsCompact_ = true;
    if (!updating_) compact();
}

void Scheduler::unscheduleAll() {
    for (auto& t : timers_) t->removed = true;
    for (auto& u : updates_) u->removed = true;
    paused_.clear();
    needsCompact_ = true;
    if (!updating_) compact();
}

// Works for a target without entries too: whatever is scheduled for it later waits until
// resumeTarget().
void Scheduler::pauseTarget(Ref* target) {
    if (target) paused_.insert(target);
}

void Scheduler::resumeTarget(Ref* target) {
    paused_.erase(target);
}

bool Scheduler::isTargetPaused(const Ref* target) const {
    return paused_.count(target) != 0;
}

std::size_t Scheduler::timerCount() const {
    return static_cast<std::size_t>(
        std::count_if(timers_.begin(), timers_.end(), [](const auto& t) { return !t->removed; }));
}

// Erasing and sorting both move entries, so this must not run inside the loops of update(). The
// other callers test updating_ first; update() calls it just before and just after its loops.
void Scheduler::compact() {
    if (needsCompact_) {
        std::erase_if(updates_, [](const auto& u) { return u->removed; });
        std::erase_if(timers_, [](const auto& t) { return t->removed; });
        needsCompact_ = false;
    }
    if (updatesUnsorted_) {
        std::stable_sort(updates_.begin(), updates_.end(), [](const auto& a, const auto& b) {
            // Sequences are unique, so the order is total: priorities 1, 0, 1 scheduled in that
            // order run as second, first, third.
            return a->priority != b->priority ? a->priority < b->priority : a->sequence < b->sequence;
        });
        updatesUnsorted_ = false;
    }
}

void Scheduler::update(float dt) {
    if (updating_) return;  // a callback driving the scheduler again would run entries twice
    updating_ = true;
    compact();

    // Entries added during this pass land past these counts and wait for the next update.
    const std::size_t updateCount = updates_.size();
    for (std::size_t i = 0; i < updateCount; ++i) {
        // A copy of the pointer, because a callback that schedules may make the vector reallocate.
        std::shared_ptr<Update> u = updates_[i];
        if (u->removed || paused_.count(u->target)) continue;
        // The callback may drop the last other reference to the target; this one keeps it alive
        // until the callback returns.
        RefPtr<Ref> hold(u->target);
        u->callback(dt);
    }

    const std::size_t timerCount = timers_.size();
    for (std::size_t i = 0; i < timerCount; ++i) {
        std::shared_ptr<Timer> t = timers_[i];
        if (t->removed || paused_.count(t->target)) continue;
        RefPtr<Ref> hold(t->target);
        t->elapsed += dt;
        // The first firing waits for the delay (or one interval); later ones for the interval. An
        // interval of 0 fires once per frame; a long frame may fire a timer more than once.
        while (!t->removed) {
            // With delay 3 and interval 1 the timer fires at 3, 4 and 5 seconds.
            const double wait = t->fired == 0 && t->delay > 0 ? t->delay : t->interval;
            if (t->elapsed + kTimeEpsilon < wait) break;
            const double firedDt = wait > 0 ? wait : t->elapsed;
            // The remainder is carried over: interval 0.1 and a frame of 0.25 fire twice with dt
            // 0.1 and leave 0.05. The max stops a firing let through early by the epsilon from
            // leaving a negative rest.
            t->elapsed = wait > 0 ? std::max(0.0, t->elapsed - wait) : 0;
            ++t->fired;
            // With repeat 2 the third firing is the last. The flag is set before the callback
            // runs, so a callback that schedules the same key again gets a fresh timer instead of
            // updating this one.
            if (t->repeat != kRepeatForever && t->fired > t->repeat) {
                t->removed = true;
                needsCompact_ = true;
            }
            // The callback may unschedule this timer or others; the shared_ptr keeps this one alive.
            Callback callback = t->callback;
            // Runs the copy, since scheduling the same key from inside would assign to t->callback
            // while it executes.
            callback(static_cast<float>(firedDt));
            // A wait of 0 is always due and would loop without end, so it fires once per frame.
            if (wait <= 0 || paused_.count(t->target)) break;
            // After a delayed first firing a per-frame timer would be due again at once; its
            // second firing is left to the next frame.
            if (t->fired == 1 && t->delay > 0 && t->interval <= 0) break;
        }
    }

    updating_ = false;
    compact();
}

}  // namespace engine
