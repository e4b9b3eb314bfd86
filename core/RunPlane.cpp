/*
 * Adds a hopping phase to an ordinary run. The inherited stepping first brings the light to the
 * take-off lamp and calls runOverAll, which swaps in the real lamps and starts a timer.
 * updatePlane lights one lamp per call and, after the landing, calls runOverAll again;
 * statusPlane_ tells the two calls apart.
 */
#include "core/RunPlane.h"

#include "core/GameData.h"
#include "engine/base/Log.h"

namespace {
constexpr const char* kPlaneTimer = "updatePlane";
}

RunPlane* RunPlane::create(engine::Node* ring, const std::vector<int>& lamps, int runIndex) {
    return engine::createAutoreleased<RunPlane>(ring, lamps, runIndex);
}

bool RunPlane::init(engine::Node* ring, const std::vector<int>& lamps, int runIndex) {
    if (!ring) return false;
    if (lamps.empty() || !validLamps(lamps)) {
        engine::log("run refused: bad plane lamps");
        return false;
    }
    // Kept aside because targets_ must hold just the take-off lamp during the first phase, where
    // it sets the distance to run.
    eventList_ = lamps;
    statusPlane_ = PLANESTATUS_FIRST;
    return RunNormal::init(ring, std::vector<int>{kTakeOffLamp}, runIndex);
}

void RunPlane::runOverAll() {
    if (statusPlane_ != PLANESTATUS_FIRST) {
        RunNormal::runOverAll();
        return;
    }
    engine::log("run over all");
    statusPlane_ = PLANESTATUS_HOPPING;
    indexEffect_ = 0;
    targets_ = eventList_;
    schedule([this](float dt) { updatePlane(dt); }, kPlaneTimer, 0.5f);
}

void RunPlane::updatePlane(float) {
    if (statusPlane_ == PLANESTATUS_HOPPING) {
        if (stopIfRingGone()) return;
        resetAllLightOff(ring_);
        const int lamp = targets_[indexEffect_];
        engine::log("show id : %d", lamp);
        show(ring_, lamp, true);
        ++indexEffect_;
        // The landing lamp stays lit for one more interval: with five lamps, five calls hop and
        // the sixth finishes the round.
        if (indexEffect_ >= static_cast<int>(targets_.size())) statusPlane_ = PLANESTATUS_LANDED;
        return;
    }
    unschedule(kPlaneTimer);
    if (!targets_.empty()) {
        if (RunBase* lights = dispatcher()) lights->setRunIndex(targets_.back());
    }
    runOverAll();
}

void RunPlane::calcScore() {
    if (calcIndex_ > 0 || targets_.empty()) return;
    // The whole list is one scoring step, so the passing lamps get no steps of their own.
    playWinEffect(scoreStep({RUNTYPE_PLANE, targets_}, 0));
    calcIndex_ = 1;
}
