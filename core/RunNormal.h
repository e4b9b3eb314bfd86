// The run of an ordinary round: a short light trail runs round the ring, speeding up, at full speed for
// at least two laps, then slowing down and stopping exactly on the target lamp with its tick sounds;
// then the round is scored and finished. The train, cat and plane runs reuse its stepping and speed.
#pragma once

#include <vector>

#include "core/RunBase.h"

enum _NormalStatus : int {
    NORMALSTATUS_NONE = 0,
    NORMALSTATUS_SPEEDUP = 1,
    NORMALSTATUS_FULL = 2,
    NORMALSTATUS_SLOWDOWN = 3,
    NORMALSTATUS_STOP = 4,
};

// The step added to the lamp index per step.
enum _RunDir : int {
    RUNDIR_BACKWARD = -1,
    RUNDIR_FORWARD = 1,
};

class RunNormal : public RunBase {
public:
    // A started run (per-frame update scheduled); null without a ring, targets or with a lamp off the ring.
    static RunNormal* create(engine::Node* ring, const std::vector<int>& targets, int runIndex);
    using RunBase::init;
    virtual bool init(engine::Node* ring, const std::vector<int>& targets, int runIndex);

    // Speed, run status and step count for a run from the run index to targets[0] (two laps + distance).
    virtual void runNormalInit();
    // One step of the light.
    virtual void runNormalLight();
    virtual _NormalStatus getRunStatus() const { return runStatus_; }
    virtual void setRunStatus(_NormalStatus status) { runStatus_ = status; }
    virtual _RunDir getRunDir() const { return runDir_; }
    virtual void setRunDir(_RunDir dir) { runDir_ = dir; }

    // At most one step per call.
    void update(float dt) override;

protected:
    // The next lamp in the run direction.
    int nextLamp(int lamp) const { return wrapLamp(lamp + runDir_ + Ring::kLampCount); }
    void step();

    _NormalStatus runStatus_ = NORMALSTATUS_NONE;
    _RunDir runDir_ = RUNDIR_FORWARD;
};
