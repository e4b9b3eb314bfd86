// The small and big train (run types 10 and 11): the light first runs to the lucky lamp the train is
// launched from; a train caption crosses the screen; then a train of 3 or 4 lit lamps runs backwards
// round the ring and stops with its newest lamp on the head lamp; every lamp under the train pays.
#pragma once

#include <vector>

#include "core/RunNormal.h"

enum _TRAINSTATUS : int {
    TRAINSTATUS_FIRST = 0,
    TRAINSTATUS_CAPTION = 1,
    TRAINSTATUS_RUNNING = 2,
};

class RunTrain : public RunNormal {
public:
    // lamps: [head lamp, train length (3 or 4), lucky lamp]. Null without a ring or for another list.
    static RunTrain* create(engine::Node* ring, const std::vector<int>& lamps, int runIndex);
    using RunNormal::init;
    bool init(engine::Node* ring, const std::vector<int>& lamps, int runIndex) override;

    virtual int getTrainLen() const { return trainLen_; }
    virtual void setTrainLen(int len) { trainLen_ = len; }
    virtual _TRAINSTATUS getTrainStatus() const { return trainStatus_; }
    virtual void setTrainStatus(_TRAINSTATUS status) { trainStatus_ = status; }

    void actionFinisedCallBack() override;
    void runOverAll() override;
    void calcScore() override;
    void runNormalInit() override;
    void runNormalLight() override;

private:
    std::vector<int> eventList_;
    int trainLen_ = 0;
    _TRAINSTATUS trainStatus_ = TRAINSTATUS_FIRST;
};
