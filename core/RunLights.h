// The run dispatcher: a node on the play table over the lamp-ring node. It remembers the lamp on which
// the light rests between rounds (its run index) and turns each round's result from the odds engine
// into the matching run, added as its child.
#pragma once

#include "core/RunBase.h"

class RunLights : public RunBase {
public:
    // Null without a ring node. The play table (none: no win menu or coin shower) is handed to
    // every run this makes.
    static RunLights* create(engine::Node* ring, PlayTableHost* table = nullptr);
    using RunBase::init;
    // Stores the ring and the table, rests the light on lamp 0 and lights it.
    virtual bool init(engine::Node* ring, PlayTableHost* table);

    virtual _RUNTYPE getRunType() const { return runType_; }
    virtual void setRunType(_RUNTYPE type) { runType_ = type; }

    // Plays a round. A run type without a run, or a lamp list no run accepts, leaves the game idle.
    void run(const RoundResult& result);

private:
    _RUNTYPE runType_ = RUNTYPE_NONE_0;
    PlayTableHost* table_ = nullptr;
};
