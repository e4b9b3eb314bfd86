/*
 * Carries the steps that lamp runs share: lighting lamps, playing tick sounds, scoring targets one
 * by one and ending the round. Scoring goes from calcScore() through scoreStep() into GameData,
 * while calcIndex_ remembers the next target. runOverAll() scores a last target, closes the round,
 * shows the win and only then detaches the run, because the play table is reached through the
 * run's parents.
 */
#include "core/RunBase.h"

#include <cstdlib>

#include "app/GameScene.h"
#include "app/VisibleRect.h"
#include "core/GameData.h"
#include "core/PlayTableHost.h"
#include "core/RoundScore.h"
#include "engine/action/ActionInstant.h"
#include "engine/action/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/scene/Sprite.h"

namespace {

_MODETYPE currentMode() {
    return GameScene::isSharedGameScene() ? GameScene::sharedGameScene()->getModeType() : MODETYPE_CLASSIC;
}

}  // namespace

// --- lighting ---

void RunBase::show(engine::Node* ring, int lamp, bool on) {
    if (!ring) return;
    // The lamp number is wrapped first, so a caller may step past either end of the ring: -1
    // lights the last lamp.
    if (engine::Node* light = ring->getChildByTag(wrapLamp(lamp) + kLampTagBase)) light->setVisible(on);
}

void RunBase::show(engine::Node* ring, const std::vector<int>& lamps, bool on) {
    for (int lamp : lamps) show(ring, lamp, on);
}

void RunBase::resetAllLightOff(engine::Node* ring) {
    for (int i = 0; i < Ring::kLampCount; ++i) show(ring, i, false);
}

// Unlike show(), this does not wrap: a lamp outside the ring makes the whole list invalid. An
// empty list is valid.
bool RunBase::validLamps(const std::vector<int>& lamps) {
    for (int lamp : lamps) {
        if (lamp < 0 || lamp >= Ring::kLampCount) return false;
    }
    return true;
}

// --- scoring ---

int RunBase::getScoreByIndex(int lamp) {
    return getScoreByFruit(static_cast<_FRUITSIZE>(Ring::kindOfLamp(lamp)));
}

int RunBase::getScoreByFruit(_FRUITSIZE kind) {
    // Two neighbouring kinds share one bet, so kinds 6 and 7 both use bet 3, and kinds from 16 up
    // score 0. The negative test is needed because -1 / 2 is 0 and would pass as the first bet.
    if (kind < 0 || kind / 2 > 7) return 0;
    GameData* data = GameData::sharedGameData();
    if (!data) return 0;
    return lampWin(kind, data->getBetByFruit(static_cast<_FRUIT>(kind / 2)), data->getBetRatio());
}

int RunBase::scoreStep(const RoundResult& round, int step) {
    if (!GameData::isSharedGameData()) return 0;
    GameData* data = GameData::sharedGameData();
    const GameData::OpenRound* open = data->getOpenRound();
    // An open round keeps the stakes it was started with, so bets changed on the table since then
    // do not alter its score.
    const RoundStakes stakes = open ? open->stakes : RoundStakes::current();
    return applyScoreStep(*data, scoreRound(round, stakes), step, stakes);
}

// A win of 9 plays the first sound, 10 to 49 the second, and 50 or more the third.
void RunBase::playWinEffect(int win) {
    if (win <= 0) return;
    if (win < 10)
        VisibleRect::playEffect(AUDIO_EFFECT_GET1);
    else if (win < 50)
        VisibleRect::playEffect(AUDIO_EFFECT_GET2);
    else
        VisibleRect::playEffect(AUDIO_EFFECT_GET3);
}

void RunBase::calcScore() {
    // Makes further calls harmless once the list is used up, including the one runOverAll() always
    // makes.
    if (calcIndex_ >= static_cast<int>(targets_.size())) return;
    const int lamp = targets_[calcIndex_ % Ring::kLampCount];
    const int kind = Ring::kindOfLamp(lamp);
    // A lamp's own sound shares its kind's number; the lucky lamps sound "goodluck".
    VisibleRect::playEffect(kind < 16 ? static_cast<_AUDIO_EFFECT>(kind) : AUDIO_EFFECT_GOODLUCK);
    // Each lamp is scored as a normal round with a single target, which is why the step is 0
    // whatever calcIndex_ says.
    playWinEffect(scoreStep({RUNTYPE_NORMAL, {lamp}}, 0));
    ++calcIndex_;
}

// --- finishing ---

void RunBase::runOverAll() {
    GameData* data = GameData::sharedGameData();
    {
        // The last score, the round's end and the status reach the file together.
        const GameData::Batch oneWrite;
        calcScore();
        data->endRound();
        // Read after calcScore(), so that a win on the last target still counts towards the
        // status.
        data->setGameStatus(data->getBonus() != 0 ? GAMESTATUS_WIN : GAMESTATUS_IDLE);
    }
    // Must come before the run is removed: playTable() gives null once the run has no parent, and
    // the win would go unshown.
    showWinFlash();
    switch (currentMode()) {
        case MODETYPE_MATCH:
            data->setEgg(data->getTotalBonus());
            break;
        case MODETYPE_POOL:
            data->setPool(data->getTmpPool());
            break;
        default:
            break;
    }
    // The scheduler and action manager hold the run while its callback runs, so removal is safe here.
    removeFromParentAndCleanup(true);
}

void RunBase::showWinFlash() {
    GameData* data = GameData::sharedGameData();
    const int bonus = data->getBonus();
    if (bonus == 0) return;
    PlayTableHost* host = playTable();
    if (!host) {
        engine::log("no play table to show the win");
        return;
    }
    host->setJumpMenu(3);
    host->playCoinFalls(bonus);
}

// --- tick sounds ---

void RunBase::runStartEffect() {
    switch (tickIndex_) {
        case 1:
            VisibleRect::playEffect(AUDIO_EFFECT_PRESS_WMELON);
            break;
        case 2:
            VisibleRect::playEffect(AUDIO_EFFECT_PRESS_STAR);
            break;
        case 3:
            VisibleRect::playEffect(AUDIO_EFFECT_PRESS_77);
            break;
        case 4:
            VisibleRect::playEffect(AUDIO_EFFECT_PRESS_BAR);
            break;
        case 5:
            // The handle is kept so that runEndEffect() or stopIfRingGone() can stop this sound
            // later.
            setRoundHash(VisibleRect::playEffect(AUDIO_EFFECT_ROUND));
            break;
        default:
            break;
    }
}

void RunBase::runEndEffect() {
    // With a target of 30, tick 26 leaves 4 and stops the round sound, then ticks 27 to 30 play
    // the four closing sounds. A tick index that jumped over 26 would leave the round sound
    // playing.
    const int left = targetIndex_ - tickIndex_;
    switch (left) {
        case 0:
            VisibleRect::playEffect(AUDIO_EFFECT_PRESS_APPLE);
            break;
        case 1:
            VisibleRect::playEffect(AUDIO_EFFECT_PRESS_ORANGE);
            break;
        case 2:
            VisibleRect::playEffect(AUDIO_EFFECT_PRESS_LEMON);
            break;
        case 3:
            VisibleRect::playEffect(AUDIO_EFFECT_PRESS_BELL);
            break;
        case 4:
            VisibleRect::stopEffect(getRoundHash());
            break;
        default:
            break;
    }
}

// --- captions ---

engine::FiniteTimeAction* RunBase::getEventAction(bool fly, float width, float y) {
    using namespace engine;
    // The callback holds a bare pointer to the run, so the action must not outlive it.
    auto* done = CallFunc::create([this] { actionFinisedCallBack(); });
    if (fly) {
        // For a width of 200 on a 480 wide screen this gives 590, so a centred caption's left edge
        // stops at 490, just out of view.
        const float x = width * 0.5f + VisibleRect::getScreenSize().width + 10;
        return Sequence::create(MoveTo::create(2.0f, Vec2{x, y}), done);
    }
    return Sequence::create(ScaleTo::create(1.0f, 1.8f), JumpBy::create(1.0f, Vec2{0, 0}, 30, 4), done);
}

engine::Node* RunBase::addCaption(const char* frameName, float x, float y) {
    // Keeps at most one caption under the tag, so a lookup by tag finds the newest.
    removeChildByTag(kCaptionTag);
    engine::Sprite* caption = engine::Sprite::createWithSpriteFrameName(frameName);
    caption->setAnchorPoint(engine::Vec2{0.5f, 0.5f});
    caption->setPosition(x, y);
    addChild(caption, 0, kCaptionTag);
    return caption;
}

engine::Vec2 RunBase::screenCentre() {
    const engine::Size screen = VisibleRect::getScreenSize();
    return engine::Vec2{screen.width * 0.5f, screen.height * 0.5f};
}

void RunBase::actionFinisedCallBack() {
    stopAllActions();
}

// --- helpers ---

int RunBase::getRandom(int a, int b) {
    // Each call advances lrand48's process-wide state, so adding or dropping one changes what
    // later draws return.
    return randomInRange(lrand48(), a, b);
}

RunBase* RunBase::dispatcher() const {
    // The stored pointer is only compared with the parent, not followed, so a dispatcher that is
    // already gone does no harm here.
    return dispatcher_ && getParent() == dispatcher_ ? dispatcher_ : nullptr;
}

PlayTableHost* RunBase::playTable() const {
    RunBase* lights = dispatcher();
    return lights && lights->getParent() ? table_ : nullptr;
}

bool RunBase::stopIfRingGone() {
    // A ring that was never set counts as gone too.
    if (ring_ && ring_->isRunning()) return false;
    engine::log("lamp ring gone, run stopped");
    // The sound would otherwise play on, as no later tick of this run will stop it.
    VisibleRect::stopEffect(getRoundHash());
    // Unseen, but decided and paid for: the round is scored all the same.
    if (GameData::isSharedGameData()) GameData::sharedGameData()->finishOpenRound();
    removeFromParentAndCleanup(true);
    // After true the caller should return at once, since the run has been detached and its round
    // finished.
    return true;
}
