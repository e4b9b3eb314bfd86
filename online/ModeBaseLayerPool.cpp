// The play table's side of pool mode's three round trips (sent by TableSync): "LotteryPoolInit" on the
// table's first entry, "LotteryPool" before every round (the lamps run only when the service accepts
// it) and "LotteryPoolGuess" for the big/small guess, which the service decides. NetStatus keeps one
// start or guess on the wire at a time.
#include <json/value.h>

#include "app/GameScene.h"
#include "app/VisibleRect.h"
#include "core/GameData.h"
#include "engine/base/Log.h"
#include "online/ModeBaseLayer.h"
#include "ui/POPDialog.h"

namespace {

bool hasInt(const Json::Value& body, const char* key) {
    return body[key].isInt();
}

}  // namespace

bool ModeBaseLayer::poolPowerRefused(const Json::Value& body) {
    const Json::Value& power = body["power"];
    if (!power.isObject()) return false;
    const Json::Value& status = power["status"];
    const Json::Value& msg = power["msg"];
    if ((status.isBool() && status.asBool()) || msg.isNull()) return false;
    std::string text = msg.isString() ? msg.asString() : std::string();
    // A dialog cannot carry an empty text; the player still has to learn that pool mode is closed.
    if (text.empty()) text = kPoolClosedDefaultText;
    addPopup(ePopPosTipsCallback, ePopTypeDialog, ePopStyleOk, text, &ModeBaseLayer::poolCloseTipsCallback,
             kTagClosePopup, kTagClosePopup);
    return true;
}

// --- init ---------------------------------------------------------------------------------------------

void ModeBaseLayer::netUpdatePoolInit() {
    sync_.postPoolInit();
}

void ModeBaseLayer::runPoolInit(const std::string& text) {
    const Json::Value body = ServiceAnswer::body(ServiceAnswer::parse(text));
    if (body.isNull()) return;
    applyNoticeAndOdds(body, nullptr, nullptr);
    GameScene* scene = GameScene::sharedGameScene();
    scene->setUserCheat(ServiceAnswer::cheat(body));
    if (poolPowerRefused(body)) return;
    if (scene->getUserCheat()) {
        addCheatPopup();
        return;
    }
    GameData* data = GameData::sharedGameData();
    if (hasInt(body, "ticket")) data->setCoin(body["ticket"].asInt());
    if (hasInt(body, "egg")) {
        data->setEgg(body["egg"].asInt());
        data->setTmpEgg(body["egg"].asInt());
    }
    if (hasInt(body, "pool")) {
        data->setPool(body["pool"].asInt());
        data->setTmpPool(body["pool"].asInt());
    }
}

// --- start --------------------------------------------------------------------------------------------

void ModeBaseLayer::netUpdatePoolStart(const RoundResult& outcome) {
    netStatus_ = NETSTATUS_SENT;
    sync_.postPoolStart(outcome);
}

void ModeBaseLayer::runPoolStart(const std::string& text) {
    GameData* data = GameData::sharedGameData();
    const Json::Value body = ServiceAnswer::body(ServiceAnswer::parse(text));
    if (body.isNull()) {
        // Nothing says the round was accepted, so it cannot run; give the table back.
        engine::log("pool start: no answer body");
        data->setGameStatus(GAMESTATUS_IDLE);
        poolStartNotAnswered();
        return;
    }
    applyNoticeAndOdds(body, nullptr, nullptr);
    if (poolPowerRefused(body)) {
        data->setGameStatus(GAMESTATUS_IDLE);
        return;
    }
    if (hasInt(body, "ticket")) data->setCoin(body["ticket"].asInt());
    if (hasInt(body, "egg")) data->setTmpEgg(body["egg"].asInt());
    if (hasInt(body, "pool")) data->setTmpPool(body["pool"].asInt());
    if (hasInt(body, "ratio")) data->setPoolRatio(body["ratio"].asInt());

    const int status = hasInt(body, "status") ? body["status"].asInt() : 1;
    if (status == 0) {
        VisibleRect::playEffect(AUDIO_EFFECT_START);
        // Open like a round of the other modes, so that its end reaches the history.
        data->beginRound(poolRound_, RoundStakes::current());
        playRound(poolRound_);
        return;
    }
    data->setGameStatus(GAMESTATUS_IDLE);
    if (status == -1 || status == -2) {
        addPopup(ePopPosTipsCallback, ePopTypeSmall, ePopStyleOk,
                 status == -1 ? VisibleRect::getNotEnouthTicked() : VisibleRect::getNotEnouthPool(),
                 &ModeBaseLayer::poolDonotRunCallback, kTagClosePopup, kTagClosePopup);
        if (hasInt(body, "egg")) data->setEgg(body["egg"].asInt());
        if (hasInt(body, "pool")) data->setPool(body["pool"].asInt());
        return;
    }
    // An answer that neither accepts nor refuses the round: treat it as a failed request.
    engine::log("pool start: unknown status");
}

void ModeBaseLayer::poolStartNotAnswered() {
    if (getChildByTag(kTagClosePopup)) return;  // one pop-up at a time
    addPopup(ePopPosDefault, ePopTypeSmall, ePopStyleOk, VisibleRect::getPoolNotStarted(), nullptr,
             kTagClosePopup, kTagClosePopup);
}

// --- guess --------------------------------------------------------------------------------------------

void ModeBaseLayer::netUpdatePoolGuess(_BETSIZE size) {
    netStatus_ = NETSTATUS_SENT;
    poolGuess_ = size;
    sync_.postPoolGuess(size);
}

void ModeBaseLayer::runPoolGuess(const std::string& text) {
    const Json::Value body = ServiceAnswer::body(ServiceAnswer::parse(text));
    if (body.isNull()) return;
    GameData* data = GameData::sharedGameData();
    if (hasInt(body, "egg")) data->setTmpEgg(body["egg"].asInt());
    if (hasInt(body, "pool")) data->setPool(body["pool"].asInt());
    if (hasInt(body, "ratio")) data->setPoolRatio(body["ratio"].asInt());
    const Json::Value& guess = body["guess"];
    if (!guess.isObject()) return;
    const Json::Value& status = guess["status"];
    const GameData::Batch oneWrite;
    const int stake = data->getBonus();
    if (status.isBool()) {
        if (status.asBool()) {
            VisibleRect::playEffect(AUDIO_EFFECT_GET2);
            data->setBonus(data->getBonus() * 2);
        } else {
            VisibleRect::playEffect(AUDIO_EFFECT_GOODLUCK);
            data->setBonus(0);
            data->setGameStatus(GAMESTATUS_IDLE);
        }
    }
    if (guess["nub"].isInt()) data->setThan(guess["nub"].asInt());
    if (status.isBool())
        data->noteDoubleUp(poolGuess_ == BETSIZE_BIG, guess["nub"].isInt() ? guess["nub"].asInt() : 0,
                           status.asBool(), stake);
}
