// The play table's reactions to its periodic reports (sent by TableSync): the classic statistics
// ("GetGameMain", every 180 s), the match statistics ("GetGameTaskMatch", every 20 s) and the
// claimable-goods check ("NoticeClaimGoods", every 60 s). Missing members change nothing; the next
// tick asks again.
#include <json/value.h>

#include "app/GameScene.h"
#include "app/SaveFile.h"
#include "app/VisibleRect.h"
#include "bridge/ServiceClient.h"
#include "core/GameData.h"
#include "core/Odds.h"
#include "engine/base/Log.h"
#include "online/ModeBaseLayer.h"
#include "online/Notice.h"
#include "online/TableSync.h"
#include "ui/POPDialog.h"

namespace {

void applyClientTime(const Json::Value& answer) {
    const Json::Value time = ServiceAnswer::clientTime(answer);
    if (!time.isNull()) GameData::sharedGameData()->parseAndSaveServerTime(time);
}

int intOr(const Json::Value& v, int fallback) {
    return v.isInt() ? v.asInt() : fallback;
}

// The service's copy of the last report it took, for a save that was lost or is older than that
// report: coins and counters are set to it (never added), in one write. False when it is malformed;
// then nothing changes.
bool applyRestore(GameData* data, const Json::Value& restore) {
    if (!restore.isObject() || !restore["coin"].isInt()) return false;
    const GameData::Batch oneWrite;
    data->setCoin(restore["coin"].asInt());
    for (const char* name : {"earn_coin", "bet_coin", "win_times"}) {
        const Json::Value& list = restore[name];
        for (int f = 0; f < FRUIT_COUNT; ++f)
            data->setCountTask(name, f, list.isArray() ? intOr(list[f], 0) : 0);
    }
    for (const TableSync::EventKeys& e : TableSync::kEvents) {
        const Json::Value& one = restore["evt"][e.member];
        data->setCount(e.nub, intOr(one["nub"], 0));
        data->setCount(e.coin, intOr(one["coin"], 0));
    }
    data->setCountThanSizeCoin(intOr(restore["thansize"]["earn_coin"], 0));
    data->setCountThanSizeNub(intOr(restore["thansize"]["win_times"], 0));
    data->setCountStart(intOr(restore["start"], 0));
    // The day those counters are of; the answer's own date then clears them if that day is over.
    data->saveDataByKey("ClientTime",
                        restore["client_time"].isString() ? restore["client_time"].asString() : "");
    return true;
}

}  // namespace

void ModeBaseLayer::applyNoticeAndOdds(const Json::Value& body, const char* noticeLog, const char* oddsLog) {
    noticeJson_ = body["notice"];
    if (!noticeJson_.isNull()) {
        if (noticeLog) engine::log("%s", noticeLog);
        if (auto* notice = dynamic_cast<Notice*>(getChildByTag(kTagNotice))) notice->init(noticeJson_);
    }
    oddsJson_ = body["odds"];
    if (!oddsJson_.isNull()) {
        if (oddsLog) engine::log("%s", oddsLog);
        Odds::sharedOdds()->setOddsJson(oddsJson_);
    }
}

// --- classic ------------------------------------------------------------------------------------------

void ModeBaseLayer::netUpdateClassic(float) {
    if (GameData::isSharedGameData()) sync_.postClassic();
}

void ModeBaseLayer::onClassicAnswer(const std::string& received, const Json::Value& answer,
                                    const Json::Value& body) {
    if (!body.isNull()) {
        GameData* data = GameData::sharedGameData();
        if (body["egg"].isInt()) data->setEgg(body["egg"].asInt());
        applyNoticeAndOdds(body, nullptr, nullptr);
        // Coins are set to the service's copy only with nothing at stake: a restore that came while a
        // round is on the table waits for the next report, which asks again.
        const bool atRest = data->getGameStatus() == GAMESTATUS_IDLE && data->getBonus() == 0 &&
                            (data->getAllBet() == 0 || data->getQuickStart());
        if (body["save_gen"].isInt() && body.isMember("restore") && !atRest) {
            engine::log("save restore deferred: a round is on the table");
        } else if (body["save_gen"].isInt()) {
            const GameData::Batch oneWrite;
            if (applyRestore(data, body["restore"])) {
                engine::log("save restored by the service\t%d", data->getCoin());
                addPopup(ePopPosTipsCallback, ePopTypeDialog, ePopStyleOk,
                         VisibleRect::getSaveRestored(data->getCoin()), nullptr, kTagClosePopup,
                         kTagClosePopup);
            }
            // The service has answered for this save: a declared loss is settled.
            data->delNodeByKey(SaveFile::kLostMark);
            data->saveDataByKey(TableSync::kSaveGenKey, body["save_gen"].asInt());
        }
        const Json::Value& bonus = body["login_bonus"];
        if (bonus.isInt() && bonus.asInt() > 0) {
            const int n = bonus.asInt();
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
        GameScene::sharedGameScene()->setUserCheat(ServiceAnswer::cheat(body));
    }
    engine::log("classic\t%s", (body.isMember("odds") ? [&] {
        Json::Value shown = answer;  // the odds model is applied and kept; whole, it floods the log
        shown["Body"]["odds"] = "<odds model>";
        std::string text = ServiceClient::write(shown);
        text.pop_back();  // the writer's line feed
        return text;
    }() : received).c_str());
    applyClientTime(answer);
}

// --- claimable goods ----------------------------------------------------------------------------------

void ModeBaseLayer::netNotificationGetGoods(float) {
    sync_.postGoodsCheck();
}

void ModeBaseLayer::onGoodsAnswer(const std::string& text, const Json::Value& body) {
    const Json::Value& result = body["result"];
    if (result.isInt() && result.asInt() != 0) {
        getGoodsInit();
        schedule([this](float dt) { flashGetGoods(dt); }, "flashGetGoods", kBlinkInterval);
    }
    engine::logDetail("url_notification_get_goods\t%s", text.c_str());
}

// --- match --------------------------------------------------------------------------------------------

void ModeBaseLayer::netUpdateMatch(float) {
    if (GameData::isSharedGameData()) sync_.postMatch();
}

void ModeBaseLayer::onMatchAnswer(const std::string& text, const Json::Value& answer,
                                  const Json::Value& body) {
    if (!body.isNull()) {
        applyNoticeAndOdds(body, "match notice download ok", "match odds download ok");
        const Json::Value& match = body["match"];
        if (match.isObject()) {
            const Json::Value& changed = match["is_change"];
            if (changed.isBool() && changed.asBool()) {
                GameData* data = GameData::sharedGameData();
                if (match["match_gold"].isInt()) data->setCoin(match["match_gold"].asInt());
                if (match["score"].isInt()) data->setEgg(match["score"].asInt());
            }
        }
        GameScene* scene = GameScene::sharedGameScene();
        scene->setUserCheat(ServiceAnswer::cheat(body));
        const int status = body["status"].isInt() ? body["status"].asInt() : 0;
        engine::log("match status : %d", status);
        if (status == 2) {
            addPopup(ePopPosMatchOver, ePopTypeSmall, ePopStyleOk, VisibleRect::getMatchOver(),
                     &ModeBaseLayer::callbackMatchOver, kTagClosePopup, kTagClosePopup);
        } else if (scene->getUserCheat()) {
            addCheatPopup();
        }
    }
    engine::logDetail("match\t%s", text.c_str());
    applyClientTime(answer);
}
