// The plane (run type 12): the light runs to the lucky lamp 17; then it hops, one lamp every half
// second, over four passing lamps and lands on the target, which pays times the odds engine's plane
// ratio.
#pragma once

#include <vector>

#include "core/RunNormal.h"

enum _PLANESTATUS : int {
    PLANESTATUS_FIRST = 0,
    PLANESTATUS_HOPPING = 1,
    PLANESTATUS_LANDED = 2,
};

class RunPlane : public RunNormal {
public:
    // The lucky lamp every plane takes off from.
    static constexpr int kTakeOffLamp = 17;

    // lamps: the passing lamps then the target, last. Null without a ring or for a lamp off the ring.
    static RunPlane* create(engine::Node* ring, const std::vector<int>& lamps, int runIndex);
    using RunNormal::init;
    bool init(engine::Node* ring, const std::vector<int>& lamps, int runIndex) override;

    virtual int getIndexEffect() const { return indexEffect_; }
    virtual void setIndexEffect(int index) { indexEffect_ = index; }
    virtual _PLANESTATUS getStatusPlane() const { return statusPlane_; }
    virtual void setStatusPlane(_PLANESTATUS status) { statusPlane_ = status; }

    void runOverAll() override;
    void calcScore() override;

    void updatePlane(float dt);

private:
    std::vector<int> eventList_;
    int indexEffect_ = 0;
    _PLANESTATUS statusPlane_ = PLANESTATUS_FIRST;
};
