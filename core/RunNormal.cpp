/*
 * Moves a light round the ring with a per-frame state machine. update waits out the current
 * interval, step checks the ring and runNormalLight moves the trail by one lamp, while tickIndex_
 * counts up to the precomputed targetIndex_. Speed and trail length both depend on that count, so
 * the light ends on the target. Derived runs override runNormalInit, runNormalLight or runOverAll
 * to add their own phases.
 */
#include "core/RunNormal.h"

#include "engine/base/Log.h"

RunNormal* RunNormal::create(engine::Node* ring, const std::vector<int>& targets, int runIndex) {
    return engine::createAutoreleased<RunNormal>(ring, targets, runIndex);
}

bool RunNormal::init(engine::Node* ring, const std::vector<int>& targets, int runIndex) {
    if (!ring) return false;
    if (targets.empty() || !validLamps(targets)) {
        engine::log("run refused: bad lamp list");
        return false;
    }
    ring_ = ring;
    targets_ = targets;
    runIndex_ = wrapLamp(runIndex);
    runDir_ = RUNDIR_FORWARD;
    // Virtual, and it reads the run index and the targets, so both must be set before this call.
    runNormalInit();
    scheduleUpdate();
    return true;
}

void RunNormal::runNormalInit() {
    runTime_ = 0.5f;
    tickTime_ = 0;
    runStatus_ = NORMALSTATUS_NONE;
    tickIndex_ = 0;
    // Steps to take: the forward distance plus two laps. From lamp 20 to lamp 3 it is
    // wrapLamp(-17) = 7, plus 48 = 55, and 20 + 55 = 75 wraps to 3.
    targetIndex_ = wrapLamp(targets_[0] - runIndex_) + 2 * Ring::kLampCount;
    trail_.clear();
    trail_.push_back(runIndex_);
}

void RunNormal::runNormalLight() {
    resetAllLightOff(ring_);
    ++tickIndex_;
    runStartEffect();
    runEndEffect();
    // The trail grows to three lamps in the first two steps, then slides. Four steps before the
    // end it shrinks to its front lamp, which goes on alone. In each branch the back moves by
    // exactly one lamp, which keeps the step count true.
    if (tickIndex_ < 3) {
        trail_.push_back(nextLamp(trail_.back()));
    } else if (tickIndex_ < targetIndex_ - 4) {
        const int next = nextLamp(trail_.back());
        trail_.erase(trail_.begin());
        trail_.push_back(next);
    } else if (tickIndex_ == targetIndex_ - 4) {
        const int next = nextLamp(trail_.back());
        trail_.assign(1, next);
    } else {
        trail_.back() = nextLamp(trail_.back());
    }
    show(ring_, trail_, true);
}

void RunNormal::step() {
    if (stopIfRingGone()) return;
    runNormalLight();
}

void RunNormal::update(float dt) {
    tickTime_ += dt;
    switch (runStatus_) {
        case NORMALSTATUS_NONE:
            runStatus_ = NORMALSTATUS_SPEEDUP;
            // The first step is taken now, so the intervals count from here.
            tickTime_ = 0;
            step();
            break;
        case NORMALSTATUS_SPEEDUP:
            if (!reached(tickTime_, runTime_)) break;
            tickTime_ = 0;
            // Four halvings take the interval from 0.5 s to 0.03125 s by step 5, where full speed
            // begins.
            runTime_ *= 0.5f;
            step();
            if (tickIndex_ >= 5) runStatus_ = NORMALSTATUS_FULL;
            break;
        case NORMALSTATUS_FULL:
            if (!reached(tickTime_, runTime_)) break;
            tickTime_ = 0;
            step();
            // Leaves five steps for slowing down, with waits of 0.03125, 0.0625, 0.125, 0.25 and
            // 0.5 s.
            if (tickIndex_ + 5 >= targetIndex_) runStatus_ = NORMALSTATUS_SLOWDOWN;
            break;
        case NORMALSTATUS_SLOWDOWN:
            if (!reached(tickTime_, runTime_)) break;
            tickTime_ = 0;
            runTime_ *= 2;
            step();
            if (tickIndex_ >= targetIndex_) runStatus_ = NORMALSTATUS_STOP;
            break;
        case NORMALSTATUS_STOP:
            unscheduleUpdate();
            if (stopIfRingGone()) return;
            if (!trail_.empty()) {
                // Must come before runOverAll, which may remove the run from its parent.
                if (RunBase* lights = dispatcher()) lights->setRunIndex(trail_.back());
            }
            runOverAll();
            break;
    }
}
