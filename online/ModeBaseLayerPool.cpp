// Pool mode's three round trips: "LotteryPoolInit" on the table's first entry, "LotteryPool" before
// every round (the lamps run only when the service accepts it) and "LotteryPoolGuess" for the
// big/small guess, which the service decides. NetStatus keeps one start or guess on the wire at a time.
#include <json/value.h>

#include "app/GameScene.h"
#include "app/VisibleRect.h"
#include "core/GameData.h"
#include "core/Odds.h"
#include "engine/base/Log.h"
#include "engine/net/HttpResponse.h"
#include "online/ModeBaseLayer.h"
#include "bridge/ServiceClient.h"
#include "bridge/ServiceScreen.h"
#include "bridge/SystemData.h"
#include "ui/POPDialog.h"

namespace {

Json::Value common() {
    GameData* data = GameData::sharedGameData();
    Json::Value out(Json::objectValue);
    out["odds_id"] = data->readStrDataByKey("odds_id");
    out["notice_id"] = data->readStrDataByKey("notice_id");
    return out;
}

bool hasInt(const Json::Value& body, const char* key) {
    return body[key].isInt();
}

}  // namespace

Json::Value ModeBaseLayer::poolResultLamps(const RoundResult& outcome) {
    const auto& [type, v] = outcome;
    Json::Value lamps(Json::arrayValue);
    switch (type) {
        case RUNTYPE_KAIHUOCHE:
        case RUNTYPE_DAHUOCHE:
            if (v.size() >= 2)
                for (int j = 0; j < v[1]; ++j)
                    lamps.append(((v[0] + j) % Ring::kLampCount + Ring::kLampCount) % Ring::kLampCount);
            break;
        case RUNTYPE_PLANE:
            if (!v.empty()) lamps.append(v.back());
            break;
        case RUNTYPE_CAT: {
            int index = Ring::kLampCount;
            if (!v.empty()) {
                const int wanted = Ring::kindOfLamp(v[0]) - 1;
                for (int j = 0; j < Ring::kLampCount; ++j) {
                    if (Ring::kLampKind[j] == wanted) {
                        index = j;
                        break;
                    }
                }
            }
            lamps.append(index);
            break;
        }
        default:
            for (int lamp : v) lamps.append(lamp);
            break;
    }
    return lamps;
}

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

std::string ModeBaseLayer::getDataPoolInit() const {
    if (ServiceClient::getBaseInformation().empty()) return {};
    Json::Value members(Json::objectValue);
    members["common"] = common();
    return ServiceClient::rootBody(members);
}

void ModeBaseLayer::netUpdatePoolInit() {
    const std::string body = getDataPoolInit();
    engine::log("post pool init : %s", ServiceClient::bodyForLog(body).c_str());
    ServiceScreen::httpPostWithoutHeader(this, ServiceClient::updateUrl("LotteryPoolInit"), "PoolInit", body,
                                         [this](engine::HttpClient* client, engine::HttpResponse* response) {
                                             onPoolInitHttpRequestCompleted(client, response);
                                         });
}

void ModeBaseLayer::onPoolInitHttpRequestCompleted(engine::HttpClient*, engine::HttpResponse* response) {
    if (!answerIsForMode(MODETYPE_POOL) || !response) {
        engine::log("onPoolInitHttpRequestCompleted() : [data] is null");
        return;
    }
    if (poolDownload_.receive(response) != DOWNLOAD_RECEIVED) return;
    runPoolInit(poolDownload_.getJson());
    engine::log("get pool init ---> %s", poolDownload_.getJson().c_str());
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

std::string ModeBaseLayer::getDataPoolStart(const RoundResult& outcome) const {
    const Json::Value info = SystemData::sharedSystemData()->getBaseNodeInfo();
    if (info.isNull()) return {};
    GameData* data = GameData::sharedGameData();
    Json::Value quantity(Json::arrayValue);
    for (int f = 0; f < FRUIT_COUNT; ++f) quantity.append(data->getBetByFruit(static_cast<_FRUIT>(f)));
    Json::Value root(Json::objectValue);
    root["info"] = info;
    root["pool"]["bet"]["quantity"] = quantity;
    root["pool"]["bet"]["ratio"] = data->getBetRatio();
    root["pool"]["result"] = poolResultLamps(outcome);
    root["common"] = common();
    return ServiceClient::write(root);
}

void ModeBaseLayer::netUpdatePoolStart(const RoundResult& outcome) {
    netStatus_ = NETSTATUS_SENT;
    const std::string body = getDataPoolStart(outcome);
    engine::log("post pool start --> %s", ServiceClient::bodyForLog(body).c_str());
    ServiceScreen::httpPostWithoutHeader(this, ServiceClient::updateUrl("LotteryPool"), "PoolStart", body,
                                         [this](engine::HttpClient* client, engine::HttpResponse* response) {
                                             onPoolStartHttpRequestCompleted(client, response);
                                         });
}

void ModeBaseLayer::onPoolStartHttpRequestCompleted(engine::HttpClient*, engine::HttpResponse* response) {
    netStatus_ = NETSTATUS_IDLE;
    if (!answerIsForMode(MODETYPE_POOL) || !response) {
        engine::log("onPoolStartHttpRequestCompleted() : [data] is null");
        if (GameData::isSharedGameData()) GameData::sharedGameData()->setGameStatus(GAMESTATUS_IDLE);
        return;
    }
    if (poolDownload_.receive(response) != DOWNLOAD_RECEIVED) {
        GameData::sharedGameData()->setGameStatus(GAMESTATUS_IDLE);
        return;
    }
    runPoolStart(poolDownload_.getJson());
    engine::log("get pool start ---> %s", poolDownload_.getJson().c_str());
}

void ModeBaseLayer::runPoolStart(const std::string& text) {
    GameData* data = GameData::sharedGameData();
    const Json::Value body = ServiceAnswer::body(ServiceAnswer::parse(text));
    if (body.isNull()) {
        // Nothing says the round was accepted, so it cannot run; give the table back.
        engine::log("pool start: no answer body");
        data->setGameStatus(GAMESTATUS_IDLE);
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

// --- guess --------------------------------------------------------------------------------------------

std::string ModeBaseLayer::getDataPoolGuess(_BETSIZE size) const {
    Json::Value root(Json::objectValue);
    const Json::Value info = SystemData::sharedSystemData()->getBaseNodeInfo();
    if (!info.isNull()) root["info"] = info;
    root["guess"]["size"] = size == BETSIZE_BIG ? 1 : 0;
    root["guess"]["capital"] = GameData::sharedGameData()->getBonus();
    return ServiceClient::write(root);
}

void ModeBaseLayer::netUpdatePoolGuess(_BETSIZE size) {
    netStatus_ = NETSTATUS_SENT;
    const std::string body = getDataPoolGuess(size);
    engine::log("post pool guess --> %s", ServiceClient::bodyForLog(body).c_str());
    ServiceScreen::httpPostWithoutHeader(this, ServiceClient::updateUrl("LotteryPoolGuess"), "PoolGuess", body,
                                         [this](engine::HttpClient* client, engine::HttpResponse* response) {
                                             onPoolGuessHttpRequestCompleted(client, response);
                                         });
}

void ModeBaseLayer::onPoolGuessHttpRequestCompleted(engine::HttpClient*, engine::HttpResponse* response) {
    netStatus_ = NETSTATUS_IDLE;
    if (!answerIsForMode(MODETYPE_POOL) || !response) {
        engine::log("onPoolGuessHttpRequestCompleted() : [data] is null");
        return;
    }
    if (poolDownload_.receive(response) != DOWNLOAD_RECEIVED) return;
    runPoolGuess(poolDownload_.getJson());
    engine::log("get pool guess ---> %s", poolDownload_.getJson().c_str());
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
}
