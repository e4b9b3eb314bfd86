/*
 * Moves one pool round or one guess at a time through netStatus_. start has GameData take the
 * stakes, lets Odds decide the outcome and passes it to send; settle or fail later takes the
 * result, and guess and settleGuess form the same pair for a double-up. Sending raises the status
 * and settling lowers it, so start and guess shut each other out.
 */
#include "online/PoolRound.h"

#include "app/VisibleRect.h"
#include "bridge/SystemData.h"
#include "core/GameData.h"
#include "core/Odds.h"
#include "engine/base/Log.h"
#include "online/TableSync.h"

bool PoolRound::start() {
    if (netStatus_ != NETSTATUS_IDLE) return false;
    GameData* data = GameData::sharedGameData();
    const int r = data->onPoolStartClicked();
    if (r == -3) data->revertBetCoinBonus();
    if (r != 0) return false;
    SystemData::sharedSystemData()->logEvent(VisibleRect::getLogStartPool());
    send(Odds::sharedOdds()->run());
    return true;
}

void PoolRound::send(const RoundResult& outcome) {
    // Outcome and status are set before the post, so an answer handled during that call would find
    // both, and its NETSTATUS_IDLE would not be overwritten afterwards.
    outcome_ = outcome;
    netStatus_ = NETSTATUS_SENT;
    sync_.postPoolStart(outcome_);
}

PoolRound::Verdict PoolRound::settle(const TableAnswers::PoolStart& answer) {
    netStatus_ = NETSTATUS_IDLE;
    GameData* data = GameData::sharedGameData();
    if (!answer.hasBody) {
        // Nothing says the round was accepted, so it cannot run; give the table back.
        engine::log("pool start: no answer body");
        data->setGameStatus(GAMESTATUS_IDLE);
        return Verdict::NotAnswered;
    }
    if (answer.closed) {
        data->setGameStatus(GAMESTATUS_IDLE);
        return Verdict::Closed;
    }
    // Reached only when the mode is open; a figure the answer lacks keeps its present value.
    if (answer.ticket) data->setCoin(*answer.ticket);
    if (answer.egg) data->setTmpEgg(*answer.egg);
    if (answer.pool) data->setTmpPool(*answer.pool);
    if (answer.ratio) data->setPoolRatio(*answer.ratio);
    if (answer.status == 0) {
        // Open on the device alone (the file keeps no open pool round), so that its end reaches the
        // history like a round of the other modes.
        data->beginRound(outcome_, RoundStakes::current());
        return Verdict::Runs;
    }
    data->setGameStatus(GAMESTATUS_IDLE);
    if (answer.status == -1 || answer.status == -2) {
        // A refused round has no lamps to run, so the figures go to the egg and pool values
        // directly, besides the tmp ones set above.
        if (answer.egg) data->setEgg(*answer.egg);
        if (answer.pool) data->setPool(*answer.pool);
        return answer.status == -1 ? Verdict::NotEnoughTickets : Verdict::NotEnoughPool;
    }
    engine::log("pool start: unknown status");
    return Verdict::Unclear;
}

PoolRound::Verdict PoolRound::fail(bool reachedTable) {
    // Also called for an answer that came after the game state was gone, hence the check below.
    netStatus_ = NETSTATUS_IDLE;
    // No round ran: the table is given back.
    if (GameData::isSharedGameData()) GameData::sharedGameData()->setGameStatus(GAMESTATUS_IDLE);
    return reachedTable ? Verdict::NotAnswered : Verdict::Dropped;
}

bool PoolRound::guess(_BETSIZE size) {
    if (netStatus_ != NETSTATUS_IDLE) return false;
    netStatus_ = NETSTATUS_SENT;
    // Kept because the answer does not repeat the guess, and settleGuess needs it for the history.
    guess_ = size;
    sync_.postPoolGuess(size);
    return true;
}

void PoolRound::settleGuess(const TableAnswers::PoolGuess& answer) {
    netStatus_ = NETSTATUS_IDLE;
    if (!answer.hasBody) return;
    GameData* data = GameData::sharedGameData();
    if (answer.egg) data->setTmpEgg(*answer.egg);
    if (answer.pool) data->setPool(*answer.pool);
    if (answer.ratio) data->setPoolRatio(*answer.ratio);
    const GameData::Batch oneWrite;
    // Read before the bonus changes: with 40 pending, a win sets 80 and a loss sets 0, and the
    // history gets a stake of 40 either way.
    const int stake = data->getBonus();
    if (answer.won) {
        if (*answer.won) {
            VisibleRect::playEffect(AUDIO_EFFECT_GET2);
            data->setBonus(data->getBonus() * 2);
        } else {
            VisibleRect::playEffect(AUDIO_EFFECT_GOODLUCK);
            data->setBonus(0);
            data->setGameStatus(GAMESTATUS_IDLE);
        }
    }
    if (answer.nub) data->setThan(*answer.nub);
    if (answer.won) data->noteDoubleUp(guess_ == BETSIZE_BIG, answer.nub.value_or(0), *answer.won, stake);
}
