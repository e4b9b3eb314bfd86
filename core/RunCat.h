// The cat (run type 14): the light runs to a small lamp; a cat caption grows and bounces; the ring
// flashes in nine rotating patterns; the lamp blinks; the small lamp pays as the big lamp of its
// symbol, times the odds engine's cat ratio.
#pragma once

#include <vector>

#include "core/RunNormal.h"

enum _CATSTATUS : int {
    CATSTATUS_FLASH = 0,
    CATSTATUS_BLINK = 1,
    CATSTATUS_DONE = 2,
};

class RunCat : public RunNormal {
public:
    // lamps: [target small lamp]. Null without a ring or for a lamp off the ring.
    static RunCat* create(engine::Node* ring, const std::vector<int>& lamps, int runIndex);

    virtual _CATSTATUS getCatStatus() const { return catStatus_; }
    virtual void setCatStatus(_CATSTATUS status) { catStatus_ = status; }

    void actionFinisedCallBack() override;
    void runOverAll() override;
    void calcScore() override;

    void updateCat(float dt);

private:
    _CATSTATUS catStatus_ = CATSTATUS_FLASH;
};
