/*
 * Plays the cat event as a chain of phases behind an ordinary run. When the inherited stepping
 * stops, its call to runOverAll lands here and starts the caption; the end of the caption's motion
 * calls actionFinisedCallBack, which starts the updateCat timer. That timer flashes the ring,
 * blinks the lamp and then hands over to the base finishing. tickTime_, the clock of the run's
 * steps, is reused as the clock of these phases.
 */
#include "core/RunCat.h"

#include "app/VisibleRect.h"
#include "core/GameData.h"

namespace {
constexpr const char* kCatTimer = "updateCat";
}

RunCat* RunCat::create(engine::Node* ring, const std::vector<int>& lamps, int runIndex) {
    return engine::createAutoreleased<RunCat>(ring, lamps, runIndex);
}

// The light has stopped on the cat's lamp: the event begins (the finishing comes after the blinking).
void RunCat::runOverAll() {
    tickTime_ = 0;
    // Starts at -1 because updateCat counts up before it uses the step, so the first pattern is
    // step 0.
    tickStep_ = -1;
    catStatus_ = CATSTATUS_FLASH;
    const engine::Vec2 centre = screenCentre();
    engine::Node* caption = addCaption("eff_cat.png", centre.x, centre.y);
    caption->runAction(getEventAction(false, caption->getContentSize().width, centre.y));
    VisibleRect::playEffect(AUDIO_EFFECT_XMBS);
}

void RunCat::actionFinisedCallBack() {
    RunNormal::actionFinisedCallBack();
    removeChildByTag(kCaptionTag);
    schedule([this](float dt) { updateCat(dt); }, kCatTimer);
}

void RunCat::updateCat(float dt) {
    tickTime_ += dt;
    switch (catStatus_) {
        case CATSTATUS_FLASH:
            if (!reached(tickTime_, 0.35f)) return;
            if (stopIfRingGone()) return;
            tickTime_ = 0;
            resetAllLightOff(ring_);
            ++tickStep_;
            // Lights one lamp in three, offset by the step: step 4 gives 4 % 3 = 1, so lamps 1, 4,
            // 7 and on to 22.
            for (int k = 0; k < 8; ++k) show(ring_, tickStep_ % 3 + 3 * k, true);
            if (tickStep_ >= 8) {
                catStatus_ = CATSTATUS_BLINK;
                tickStep_ = -1;
                resetAllLightOff(ring_);
            }
            return;
        case CATSTATUS_BLINK:
            if (!reached(tickTime_, 0.1f)) return;
            if (stopIfRingGone()) return;
            tickTime_ = 0;
            ++tickStep_;
            // Even steps light the lamp and odd ones darken it; the last step, 12, is even, so the
            // lamp stays lit for the finishing.
            if (tickStep_ % 2 == 0) {
                VisibleRect::playEffect(AUDIO_EFFECT_PRESS_BAR);
                show(ring_, trail_, true);
            } else {
                show(ring_, trail_, false);
            }
            if (tickStep_ >= 12) {
                VisibleRect::playEffect(AUDIO_EFFECT_ZHA);
                catStatus_ = CATSTATUS_DONE;
            }
            return;
        case CATSTATUS_DONE:
            unschedule(kCatTimer);
            // Named explicitly, because the virtual call would come back to this class and start
            // the caption again.
            RunNormal::runOverAll();
            return;
    }
}

void RunCat::calcScore() {
    if (calcIndex_ > 0 || targets_.empty()) return;
    // Two neighbouring kinds share a symbol: kinds 4 and 5 both give 2, and so sound 4.
    const int fruit = Ring::kindOfLamp(targets_[0]) / 2;
    const bool lucky = fruit >= FRUIT_COUNT;
    VisibleRect::playEffect(lucky ? AUDIO_EFFECT_GOODLUCK : static_cast<_AUDIO_EFFECT>(2 * fruit));
    playWinEffect(scoreStep({RUNTYPE_CAT, targets_}, 0));
    calcIndex_ = 1;
}
