// The combo events: small three (run type 2), small four (3), big three (4) and big four (5). Shows the
// event's caption, sweeps a light from the resting lamp to the first winner and back out, then blinks
// each winner in turn and scores it with a bang, in the odds engine's order.
#pragma once

#include <vector>

#include "core/RunBase.h"

enum _PLAYTSTATUS : int {
    PLAYTSTATUS_NONE = 0,
    PLAYTSTATUS_SWEEP_IN = 1,
    PLAYTSTATUS_SWEEP_OUT = 2,
    PLAYTSTATUS_BLINK = 3,
    PLAYTSTATUS_DONE = 4,
};

class RunSYSX : public RunBase {
public:
    // lamps: the winning lamps. Null without a ring, with no lamps, a lamp off the ring or another type.
    static RunSYSX* create(engine::Node* ring, const std::vector<int>& lamps, int runIndex, _RUNTYPE runType);

    // eventReset, initSanYuanSiXi, displayEventAction; false without a ring, targets or sweep.
    bool init() override;
    virtual _RUNTYPE getRunType() const { return runType_; }
    virtual void setRunType(_RUNTYPE type) { runType_ = type; }
    virtual _PLAYTSTATUS getEventStatus() const { return eventStatus_; }
    virtual void setEventStatus(_PLAYTSTATUS status) { eventStatus_ = status; }
    virtual int getFlickerTimes() const { return flickerTimes_; }
    virtual void setFlickerTimes(int times) { flickerTimes_ = times; }
    virtual bool getLightOn() const { return lightOn_; }
    virtual void setLightOn(bool on) { lightOn_ = on; }

    void actionFinisedCallBack() override;
    void calcScore() override;

    void eventReset();
    // The sweep: from the run index up (23 then 0) to the first target, both included.
    void initSanYuanSiXiEffectVec();
    void initSanYuanSiXi();
    void displayEventAction();
    // Interval of the current phase: 0.05 s sweeping, 0.1 s blinking, otherwise every frame.
    float getSanYuanSiXiPlayTime(_PLAYTSTATUS status) const;
    void playSanYuanSiXi(float dt);

private:
    std::size_t cursor_ = 0;
    _RUNTYPE runType_ = RUNTYPE_XSY;
    _PLAYTSTATUS eventStatus_ = PLAYTSTATUS_NONE;
    int flickerTimes_ = 0;
    bool lightOn_ = false;
};
