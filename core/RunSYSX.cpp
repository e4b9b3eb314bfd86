/*
 * Plays a combo event in phases driven by one timer. create fills the fields and init builds the
 * sweep and shows the caption; when the caption's motion ends, actionFinisedCallBack starts
 * playSanYuanSiXi. Each call of that does at most one action of the current phase, once the
 * phase's interval has passed. cursor_ indexes the sweep in trail_ during the two sweeps and the
 * winners in targets_ while blinking. Winners are scored one by one as their blinking ends, not
 * together at the finish.
 */
#include "core/RunSYSX.h"

#include "app/VisibleRect.h"
#include "core/GameData.h"
#include "engine/base/Log.h"

namespace {

constexpr const char* kComboTimer = "playSanYuanSiXi";

struct Combo {
    const char* caption;
    _AUDIO_EFFECT sound;
};

// The table is indexed by the distance from RUNTYPE_XSY, so its rows must keep the order of the
// run types 2 to 5. Null for a type outside that range.
const Combo* comboOf(_RUNTYPE type) {
    static constexpr Combo kCombos[] = {
        {"eff_three_s.png", AUDIO_EFFECT_XIAOSANYUAN},
        {"eff_four_s.png", AUDIO_EFFECT_XIAOSIXI},
        {"eff_three.png", AUDIO_EFFECT_DASANYUAN},
        {"eff_four_l.png", AUDIO_EFFECT_DASIXI},
    };
    if (type < RUNTYPE_XSY || type > RUNTYPE_DSX) return nullptr;
    return &kCombos[type - RUNTYPE_XSY];
}

}  // namespace

RunSYSX* RunSYSX::create(engine::Node* ring, const std::vector<int>& lamps, int runIndex, _RUNTYPE runType) {
    if (!validLamps(lamps) || !comboOf(runType)) {
        engine::log("run refused: bad combo lamps or type\t%d", runType);
        return nullptr;
    }
    auto* run = new RunSYSX();
    // init takes no arguments, so the fields it reads are set before it is called.
    run->ring_ = ring;
    run->targets_ = lamps;
    run->runIndex_ = wrapLamp(runIndex);
    run->runType_ = runType;
    run->tickTime_ = 0;
    run->eventStatus_ = PLAYTSTATUS_NONE;
    if (!run->init()) {
        // The run is not yet autoreleased here, so the reference from new is given back by hand.
        run->release();
        return nullptr;
    }
    run->autorelease();
    return run;
}

bool RunSYSX::init() {
    if (!ring_) return false;
    eventReset();
    initSanYuanSiXi();
    if (targets_.empty() || trail_.empty()) return false;
    displayEventAction();
    return true;
}

void RunSYSX::eventReset() {
    for (int i = 0; i < Ring::kLampCount; ++i) {
        // The resting lamp stays lit under the caption, since the sweep will start from it.
        if (i != runIndex_) show(ring_, i, false);
    }
    tickTime_ = 0;
    flickerTimes_ = 0;
    eventStatus_ = PLAYTSTATUS_NONE;
    trail_.clear();
}

void RunSYSX::initSanYuanSiXiEffectVec() {
    if (targets_.empty()) {
        engine::log("_vecRunRet is empty!!");
        return;
    }
    const int first = targets_[0];
    // Adds the lamp before testing it, so a sweep that starts on the target still has one lamp.
    // From lamp 22 to target 1 it gives 22, 23, 0, 1. The loop ends because create has checked
    // that the target is on the ring.
    for (int lamp = runIndex_;; lamp = wrapLamp(lamp + 1)) {
        trail_.push_back(lamp);
        if (lamp == first) break;
    }
}

void RunSYSX::initSanYuanSiXi() {
    initSanYuanSiXiEffectVec();
    if (targets_.empty() || trail_.empty()) {
        engine::log("_vecRunRet or _vecRunLights is empty!!");
        return;
    }
    eventStatus_ = PLAYTSTATUS_SWEEP_IN;
    cursor_ = 0;
}

void RunSYSX::displayEventAction() {
    const Combo* combo = comboOf(runType_);
    const engine::Vec2 centre = screenCentre();
    engine::Node* caption = addCaption(combo->caption, centre.x, centre.y);
    VisibleRect::playEffect(combo->sound);
    caption->runAction(getEventAction(false, caption->getContentSize().width, centre.y));
}

void RunSYSX::actionFinisedCallBack() {
    RunBase::actionFinisedCallBack();
    removeChildByTag(kCaptionTag);
    // Scheduled without an interval, so it runs per frame and does its own timing, which changes
    // with the phase.
    schedule([this](float dt) { playSanYuanSiXi(dt); }, kComboTimer);
}

float RunSYSX::getSanYuanSiXiPlayTime(_PLAYTSTATUS) const {
    switch (eventStatus_) {
        case PLAYTSTATUS_SWEEP_IN:
        case PLAYTSTATUS_SWEEP_OUT:
            return 0.05f;
        case PLAYTSTATUS_BLINK:
            return 0.1f;
        default:
            return 0;
    }
}

void RunSYSX::playSanYuanSiXi(float dt) {
    tickTime_ += dt;
    if (!reached(tickTime_, getSanYuanSiXiPlayTime(eventStatus_))) return;
    tickTime_ = 0;
    // The last phase touches no lamp, so it goes on to the finishing without the ring check.
    if (eventStatus_ != PLAYTSTATUS_DONE && stopIfRingGone()) return;
    switch (eventStatus_) {
        case PLAYTSTATUS_SWEEP_IN:
            // The same order is used for both sweeps: the lamps light from the resting lamp
            // onwards and later go out in that order too.
            if (cursor_ < trail_.size()) show(ring_, trail_[cursor_++], true);
            if (cursor_ >= trail_.size()) {
                eventStatus_ = PLAYTSTATUS_SWEEP_OUT;
                cursor_ = 0;
            }
            return;
        case PLAYTSTATUS_SWEEP_OUT:
            if (cursor_ < trail_.size()) show(ring_, trail_[cursor_++], false);
            if (cursor_ >= trail_.size()) {
                eventStatus_ = PLAYTSTATUS_BLINK;
                trail_.clear();
                lightOn_ = false;
                flickerTimes_ = 0;
                cursor_ = 0;
                // From here runIndex_ is the winner that is blinking, no longer the resting lamp.
                runIndex_ = targets_[0];
                show(ring_, runIndex_, false);
            }
            return;
        case PLAYTSTATUS_BLINK:
            // Reached one call after the last winner was scored. The light will rest on that
            // winner, so it is passed on as the start of the next round.
            if (cursor_ >= targets_.size()) {
                eventStatus_ = PLAYTSTATUS_DONE;
                cursor_ = targets_.size() - 1;
                if (RunBase* lights = dispatcher()) lights->setRunIndex(targets_.back());
            } else if (flickerTimes_ > 5) {
                calcScore();
                flickerTimes_ = 0;
                ++cursor_;
                VisibleRect::playEffect(AUDIO_EFFECT_ZHA);
                if (cursor_ < targets_.size()) {
                    runIndex_ = targets_[cursor_];
                    show(ring_, runIndex_, false);
                }
            } else {
                lightOn_ = !lightOn_;
                // The lamp is lit when the flag turns false. The flag starts false, so a winner's
                // first call is dark, and it is false again after the sixth flicker, ready for the
                // next winner.
                if (!lightOn_) {
                    VisibleRect::playEffect(AUDIO_EFFECT_PRESS_BAR);
                    show(ring_, runIndex_, true);
                    ++flickerTimes_;
                } else {
                    show(ring_, runIndex_, false);
                }
            }
            return;
        case PLAYTSTATUS_DONE:
            unschedule(kComboTimer);
            eventStatus_ = PLAYTSTATUS_NONE;
            runOverAll();
            return;
        default:
            return;
    }
}

void RunSYSX::calcScore() {
    const int count = static_cast<int>(targets_.size());
    // calcIndex_ moves on with each scored winner, so a further call from the finishing finds
    // nothing left to score.
    if (calcIndex_ >= count) return;
    const int lamp = targets_[calcIndex_ % Ring::kLampCount];
    const int kind = Ring::kindOfLamp(lamp);
    // The kinds below 16 serve directly as sound numbers; higher ones share one sound.
    VisibleRect::playEffect(kind < 16 ? static_cast<_AUDIO_EFFECT>(kind) : AUDIO_EFFECT_GOODLUCK);
    playWinEffect(scoreStep({runType_, targets_}, calcIndex_));
    ++calcIndex_;
}
