// The play table's reactions to its periodic reports (sent by TableSync): the classic statistics
// ("GetGameMain", every 180 s), the match statistics ("GetGameTaskMatch", every 20 s) and the
// claimable-goods check ("NoticeClaimGoods", every 60 s). Missing members change nothing; the next
// tick asks again.
#include <json/value.h>

#include "app/GameScene.h"
#include "app/SaveFile.h"
#include "app/VisibleRect.h"
#include "core/GameData.h"
#include "core/Odds.h"
#include "engine/base/Log.h"
#include "online/ModeBaseLayer.h"
#include "online/Notice.h"
#include "online/TableSync.h"
#include "ui/POPDialog.h"

namespace {

void applyClientTime(const Json::Value& time) {
    if (!time.isNull()) GameData::sharedGameData()->parseAndSaveServerTime(time);
}

// The service's copy of the last report it took, for a save that was lost or is older than that
// report: coins and counters are set to it (never added), in one write.
void applyRestore(GameData* data, const TableAnswers::RestoredSave& restore) {
    const GameData::Batch oneWrite;
    data->setCoin(restore.coin);
    for (int f = 0; f < FRUIT_COUNT; ++f) {
        const auto i = static_cast<std::size_t>(f);
        data->setCountTask("earn_coin", f, restore.earnCoin[i]);
        data->setCountTask("bet_coin", f, restore.betCoin[i]);
        data->setCountTask("win_times", f, restore.winTimes[i]);
    }
    for (int e = 0; e < TableAnswers::kEventCount; ++e) {
        const auto i = static_cast<std::size_t>(e);
        data->setCount(TableAnswers::kEvents[e].nub, restore.eventNub[i]);
        data->setCount(TableAnswers::kEvents[e].coin, restore.eventCoin[i]);
    }
    data->setCountThanSizeCoin(restore.thanSizeCoin);
    data->setCountThanSizeNub(restore.thanSizeNub);
    data->setCountStart(restore.start);
    // The day those counters are of; the answer's own date then clears them if that day is over.
    data->saveDataByKey("ClientTime", restore.clientTime);
}

}  // namespace

void ModeBaseLayer::applyNoticeAndOdds(const TableAnswers::NoticeAndOdds& both, const char* noticeLog,
                                       const char* oddsLog) {
    noticeJson_ = both.notice;
    if (!noticeJson_.isNull()) {
        if (noticeLog) engine::log("%s", noticeLog);
        if (auto* notice = dynamic_cast<Notice*>(getChildByTag(kTagNotice))) notice->init(noticeJson_);
    }
    oddsJson_ = both.odds;
    if (!oddsJson_.isNull()) {
        if (oddsLog) engine::log("%s", oddsLog);
        Odds::sharedOdds()->setOddsJson(oddsJson_);
    }
}

// --- classic ------------------------------------------------------------------------------------------

void ModeBaseLayer::netUpdateClassic(float) {
    // The report is built from the shared game data, so a tick without it posts nothing.
    if (GameData::isSharedGameData()) sync_.postClassic();
}

void ModeBaseLayer::onClassicReport(const TableAnswers::ClassicReport& report) {
    if (report.hasBody) {
        GameData* data = GameData::sharedGameData();
        if (report.egg) data->setEgg(*report.egg);
        applyNoticeAndOdds(report.noticeOdds, nullptr, nullptr);
        // Coins are set to the service's copy only with nothing at stake: a restore that came while a
        // round is on the table waits for the next report, which asks again.
        const bool atRest = data->getGameStatus() == GAMESTATUS_IDLE && data->getBonus() == 0 &&
                            (data->getAllBet() == 0 || data->getQuickStart());
        if (report.saveGen && report.restoreOffered && !atRest) {
            engine::log("save restore deferred: a round is on the table");
        } else if (report.saveGen) {
            const GameData::Batch oneWrite;
            if (report.restore) {
                applyRestore(data, *report.restore);
                engine::log("save restored by the service\t%d", data->getCoin());
                addPopup(ePopPosTipsCallback, ePopTypeDialog, ePopStyleOk,
                         VisibleRect::getSaveRestored(data->getCoin()), nullptr, kTagClosePopup,
                         kTagClosePopup);
            }
            // The service has answered for this save: a declared loss is settled.
            data->delNodeByKey(SaveFile::kLostMark);
            data->saveDataByKey(TableSync::kSaveGenKey, *report.saveGen);
        }
        if (report.loginBonus > 0) {
            const int n = report.loginBonus;
            const std::string text = std::string(VisibleRect::getLoginBonusA()) + std::to_string(n) +
                                     VisibleRect::getLoginBonusB();
            data->setCoin(data->getCoin() + n);
            addPopup(ePopPosTipsCallback, ePopTypeDialog, ePopStyleOk, text, nullptr, kTagClosePopup,
                     kTagClosePopup);
            // The first-run hint waits under the bonus: drawn only once the bonus is dismissed, so its
            // bubble does not peek out around the dialog.
            if (engine::Node* guide = getChildByTag(kTagGuide)) {
                guide->setVisible(false);
                schedule(
                    [this](float) {
                        if (getChildByTag(kTagClosePopup)) return;
                        if (engine::Node* waiting = getChildByTag(kTagGuide)) waiting->setVisible(true);
                        unschedule("guide after bonus");
                    },
                    "guide after bonus");
            }
        }
        GameScene::sharedGameScene()->setUserCheat(report.cheat);
    }
    applyClientTime(report.clientTime);
}

// --- claimable goods ----------------------------------------------------------------------------------

void ModeBaseLayer::netNotificationGetGoods(float) {
    // This request carries no statistics, so it does not depend on live game data as the other two
    // ticks do.
    sync_.postGoodsCheck();
}

void ModeBaseLayer::onGoodsCheck(const TableAnswers::GoodsCheck& check) {
    if (!check.claimable) return;
    getGoodsInit();
    schedule([this](float dt) { flashGetGoods(dt); }, "flashGetGoods", kBlinkInterval);
}

// --- match --------------------------------------------------------------------------------------------

void ModeBaseLayer::netUpdateMatch(float) {
    if (GameData::isSharedGameData()) sync_.postMatch();
}

void ModeBaseLayer::onMatchReport(const TableAnswers::MatchReport& report) {
    if (report.hasBody) {
        applyNoticeAndOdds(report.noticeOdds, "match notice download ok", "match odds download ok");
        GameData* data = GameData::sharedGameData();
        if (report.matchGold) data->setCoin(*report.matchGold);
        if (report.score) data->setEgg(*report.score);
        GameScene* scene = GameScene::sharedGameScene();
        scene->setUserCheat(report.cheat);
        engine::log("match status : %d", report.status);
        if (report.status == 2) {
            addPopup(ePopPosMatchOver, ePopTypeSmall, ePopStyleOk, VisibleRect::getMatchOver(),
                     &ModeBaseLayer::callbackMatchOver, kTagClosePopup, kTagClosePopup);
        } else if (scene->getUserCheat()) {
            addCheatPopup();
        }
    }
    applyClientTime(report.clientTime);
}
