/*
 * Plays two runs in a row on the inherited stepping. The first goes forwards to the lucky lamp;
 * runOverAll then sets up the second and sends the caption across the screen. When the caption is
 * done, actionFinisedCallBack restarts the per-frame update and a train of lit lamps runs
 * backwards to its head lamp. trainStatus_ decides which version of the set-up, the stepping and
 * the finishing applies.
 */
#include "core/RunTrain.h"

#include "app/VisibleRect.h"
#include "core/GameData.h"
#include "engine/base/Log.h"

RunTrain* RunTrain::create(engine::Node* ring, const std::vector<int>& lamps, int runIndex) {
    return engine::createAutoreleased<RunTrain>(ring, lamps, runIndex);
}

bool RunTrain::init(engine::Node* ring, const std::vector<int>& lamps, int runIndex) {
    if (!ring) return false;
    // The list holds the head lamp, the train's length and the lucky lamp, in that order. The
    // middle entry is a count, so it gets its own test.
    const bool valid = lamps.size() >= 3 && (lamps[1] == 3 || lamps[1] == 4) && lamps[0] >= 0 &&
                       lamps[0] < Ring::kLampCount && lamps[2] >= 0 && lamps[2] < Ring::kLampCount;
    if (!valid) {
        engine::log("run refused: bad train lamps");
        return false;
    }
    eventList_ = lamps;
    trainLen_ = lamps[1];
    trainStatus_ = TRAINSTATUS_FIRST;
    // The first phase is an ordinary run to the lucky lamp.
    return RunNormal::init(ring, std::vector<int>{lamps[2]}, runIndex);
}

void RunTrain::runNormalInit() {
    if (trainStatus_ == TRAINSTATUS_FIRST) {
        RunNormal::runNormalInit();
        return;
    }
    runTime_ = 0.5f;
    tickTime_ = 0;
    runStatus_ = NORMALSTATUS_NONE;
    for (int i = 0; i < Ring::kLampCount; ++i) {
        if (i != runIndex_) show(ring_, i, false);
    }
    tickIndex_ = 0;
    // Two laps backwards plus the distance back to the head.
    const int head = targets_[0];
    // From lamp 17 to head 5 it is 12 + 48 = 60 steps. For head 20 the difference is -3, so a
    // third lap is added: 69 steps, two laps and 21 back.
    targetIndex_ = head > runIndex_ ? runIndex_ - head + 72 : runIndex_ - head + 48;
    trail_.assign(1, runIndex_);
}

void RunTrain::runNormalLight() {
    if (trainStatus_ != TRAINSTATUS_RUNNING) {
        RunNormal::runNormalLight();
        return;
    }
    resetAllLightOff(ring_);
    ++tickIndex_;
    runStartEffect();
    runEndEffect();
    // Grows to trainLen_ lamps and then slides without shrinking at the end, so the whole train
    // stays lit. With head 5 and length 3 the trail stops as 7, 6, 5.
    if (tickIndex_ < trainLen_) {
        trail_.push_back(nextLamp(trail_.back()));
    } else {
        const int next = nextLamp(trail_.back());
        trail_.erase(trail_.begin());
        trail_.push_back(next);
    }
    show(ring_, trail_, true);
}

void RunTrain::runOverAll() {
    if (trainStatus_ == TRAINSTATUS_FIRST) {
        // The status must change first, since runNormalInit picks its version by it; the start
        // lamp and the targets must also be in place before that call.
        trainStatus_ = TRAINSTATUS_CAPTION;
        runIndex_ = eventList_[2];
        targets_ = eventList_;
        runDir_ = RUNDIR_BACKWARD;
        runNormalInit();
        const engine::Size screen = VisibleRect::getScreenSize();
        engine::Node* caption = addCaption(trainLen_ == 3 ? "eff_train_s.png" : "eff_train.png",
                                           -(screen.width * 0.5f + 10), screen.height * 0.5f);
        caption->runAction(getEventAction(true, caption->getContentSize().width, screen.height * 0.5f));
        VisibleRect::playEffect(AUDIO_EFFECT_KAIHUOCHE);
        return;
    }
    trainStatus_ = TRAINSTATUS_FIRST;
    // The second run has stopped, so this is the real finish.
    RunNormal::runOverAll();
}

void RunTrain::actionFinisedCallBack() {
    RunNormal::actionFinisedCallBack();
    removeChildByTag(kCaptionTag);
    trainStatus_ = TRAINSTATUS_RUNNING;
    // The first run unscheduled the update when it stopped. runNormalInit has already reset the
    // run status, so stepping begins afresh.
    scheduleUpdate();
}

void RunTrain::calcScore() {
    // The whole train is scored as one step, so a second call must add nothing.
    if (calcIndex_ > 0) return;
    // The cars stop on the head lamp and the lamps after it: the trail now lit.
    const int total = scoreStep({trainLen_ == 3 ? RUNTYPE_KAIHUOCHE : RUNTYPE_DAHUOCHE, eventList_}, 0);
    playWinEffect(total);
    calcIndex_ = 1;
}
