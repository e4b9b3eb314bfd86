// The play table's side of pool mode's three round trips: "LotteryPoolInit" on the table's first
// entry, "LotteryPool" before every round (sent by the table's PoolRound; the lamps run only when the
// service accepts it) and "LotteryPoolGuess" for the big/small guess, which the service decides. The
// table shows what each answer made of the round; the figures are the PoolRound's to set.
#include "app/GameScene.h"
#include "app/VisibleRect.h"
#include "core/GameData.h"
#include "engine/base/Log.h"
#include "online/ModeBaseLayer.h"
#include "ui/POPDialog.h"

// --- init ---------------------------------------------------------------------------------------------

void ModeBaseLayer::netUpdatePoolInit() {
    sync_.postPoolInit();
}

void ModeBaseLayer::runPoolInit(const TableAnswers::PoolInit& answer) {
    if (!answer.hasBody) return;
    applyNoticeAndOdds(answer.noticeOdds, nullptr, nullptr);
    GameScene* scene = GameScene::sharedGameScene();
    scene->setUserCheat(answer.cheat);
    if (answer.closed) {
        showPoolVerdict(PoolRound::Verdict::Closed, &*answer.closed);
        return;
    }
    if (scene->getUserCheat()) {
        addCheatPopup();
        return;
    }
    // The service holds tickets and eggs: its figures replace whatever the device showed, also after
    // a round the device was killed in.
    GameData* data = GameData::sharedGameData();
    if (answer.ticket) data->setCoin(*answer.ticket);
    if (answer.egg) {
        data->setEgg(*answer.egg);
        data->setTmpEgg(*answer.egg);
    }
    if (answer.pool) {
        data->setPool(*answer.pool);
        data->setTmpPool(*answer.pool);
    }
}

// --- start --------------------------------------------------------------------------------------------

void ModeBaseLayer::netUpdatePoolStart(const RoundResult& outcome) {
    pool_.send(outcome);
}

void ModeBaseLayer::runPoolStart(const TableAnswers::PoolStart& answer) {
    if (answer.hasBody) applyNoticeAndOdds(answer.noticeOdds, nullptr, nullptr);
    showPoolVerdict(pool_.settle(answer), answer.closed ? &*answer.closed : nullptr);
}

void ModeBaseLayer::onPoolStartFailed(bool reachedTable) {
    showPoolVerdict(pool_.fail(reachedTable), nullptr);
}

void ModeBaseLayer::showPoolVerdict(PoolRound::Verdict verdict, const TableAnswers::PoolClosed* closed) {
    using Verdict = PoolRound::Verdict;
    switch (verdict) {
        case Verdict::Runs:
            VisibleRect::playEffect(AUDIO_EFFECT_START);
            playRound(pool_.outcome());
            break;
        case Verdict::NotEnoughTickets:
        case Verdict::NotEnoughPool:
            addPopup(ePopPosTipsCallback, ePopTypeSmall, ePopStyleOk,
                     verdict == Verdict::NotEnoughTickets ? VisibleRect::getNotEnouthTicked()
                                                          : VisibleRect::getNotEnouthPool(),
                     &ModeBaseLayer::poolDonotRunCallback, kTagClosePopup, kTagClosePopup);
            break;
        case Verdict::Closed:
            if (closed)
                addPopup(ePopPosTipsCallback, ePopTypeDialog, ePopStyleOk, closed->text,
                         &ModeBaseLayer::poolCloseTipsCallback, kTagClosePopup, kTagClosePopup);
            break;
        case Verdict::NotAnswered:
            poolStartNotAnswered();
            break;
        case Verdict::Dropped:
        case Verdict::Unclear:
            break;
    }
}

void ModeBaseLayer::poolStartNotAnswered() {
    if (getChildByTag(kTagClosePopup)) return;  // one pop-up at a time
    addPopup(ePopPosDefault, ePopTypeSmall, ePopStyleOk, VisibleRect::getPoolNotStarted(), nullptr,
             kTagClosePopup, kTagClosePopup);
}

// --- guess --------------------------------------------------------------------------------------------

void ModeBaseLayer::netUpdatePoolGuess(_BETSIZE size) {
    pool_.guess(size);
}

void ModeBaseLayer::runPoolGuess(const TableAnswers::PoolGuess& answer) {
    pool_.settleGuess(answer);
}
