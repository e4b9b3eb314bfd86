// The play table's periodic reports: classic statistics ("GetGameMain", every 180 s), match statistics
// ("GetGameTaskMatch", every 20 s) and the claimable-goods check ("NoticeClaimGoods", every 60 s).
// Answers of another mode, missing answers and failures change nothing; the next tick retries.
#include <json/value.h>

#include "app/GameScene.h"
#include "app/VisibleRect.h"
#include "core/GameData.h"
#include "core/Odds.h"
#include "engine/base/Log.h"
#include "engine/net/HttpResponse.h"
#include "online/ModeBaseLayer.h"
#include "online/Notice.h"
#include "bridge/ServiceClient.h"
#include "bridge/ServiceScreen.h"
#include "ui/POPDialog.h"

namespace {

struct EventKeys {
    const char* member;
    const char* nub;
    const char* coin;
};

constexpr EventKeys kEvents[] = {
    {"xiaosanyuan", "evt_xiao_sanyuan_nub", "evt_xiao_sanyuan_coin"},
    {"xiaosixi", "evt_xiao_sixi_nub", "evt_xiao_sixi_coin"},
    {"dasanyuan", "evt_da_sanyuan_nub", "evt_da_sanyuan_coin"},
    {"dasixi", "evt_da_sixi_nub", "evt_da_sixi_coin"},
    {"kaihuoche", "evt_kaihuoche_nub", "evt_kaihuoche_coin"},
    {"dahuoche", "evt_dahuoche_nub", "evt_dahuoche_coin"},
    {"xiaomao", "evt_cat_nub", "evt_cat_coin"},
};

// The statistics both reports share, read from the current save file.
Json::Value statistics() {
    GameData* data = GameData::sharedGameData();
    Json::Value out(Json::objectValue);
    for (const char* name : {"earn_coin", "bet_coin", "win_times"}) {
        Json::Value list(Json::arrayValue);
        for (int f = 0; f < FRUIT_COUNT; ++f) list.append(data->getCountTask(name, f));
        out[name] = list;
    }
    Json::Value evt(Json::objectValue);
    for (const EventKeys& e : kEvents) {
        Json::Value one(Json::objectValue);
        one["nub"] = data->getCount(e.nub);
        one["coin"] = data->getCount(e.coin);
        evt[e.member] = one;
    }
    out["evt"] = evt;
    Json::Value thansize(Json::objectValue);
    thansize["earn_coin"] = data->getCountThanSizeCoin();
    thansize["win_times"] = data->getCountThanSizeNub();
    out["thansize"] = thansize;
    out["first_coin"] = data->getValueForKey("first_coin").isNull() ? 1 : 0;
    out["odds_id"] = data->readStrDataByKey("odds_id");
    out["notice_id"] = data->readStrDataByKey("notice_id");
    out["start"] = data->getCountStart();
    Odds* odds = Odds::sharedOdds();
    out["cur_gains"] = odds ? odds->getCrtGainsValue() : 0;
    out["cur_run"] = odds ? odds->getCrtRunID() : 0;
    return out;
}

void applyClientTime(const Json::Value& answer) {
    const Json::Value time = ServiceAnswer::clientTime(answer);
    if (!time.isNull()) GameData::sharedGameData()->parseAndSaveServerTime(time);
}

}  // namespace

Json::Value ModeBaseLayer::getClassicData() const {
    Json::Value classic = statistics();
    classic["coin"] = GameData::sharedGameData()->getCoin();
    return classic;
}

Json::Value ModeBaseLayer::getMatchData() const {
    GameData* data = GameData::sharedGameData();
    Json::Value match = statistics();
    GameScene* scene = GameScene::sharedGameScene();
    match["id"] = scene ? scene->getMatchID() : 0;
    match["total_bonus"] = data->getTotalBonus();
    match["match_coin"] = data->getCoin();
    match["enter"] = data->readIntDataByKey("enter");
    return match;
}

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
    if (!GameData::isSharedGameData()) return;
    Json::Value members(Json::objectValue);
    members["classic"] = getClassicData();
    const std::string body = ServiceClient::rootBody(members);
    engine::log("classic post : %s", ServiceClient::bodyForLog(body).c_str());
    ServiceScreen::httpPostWithoutHeader(this, ServiceClient::updateUrl("GetGameMain"), "classic", body,
                                         [this](engine::HttpClient* client, engine::HttpResponse* response) {
                                             onClassicHttpRequestCompleted(client, response);
                                         });
}

void ModeBaseLayer::onClassicHttpRequestCompleted(engine::HttpClient*, engine::HttpResponse* response) {
    if (!answerIsForMode(MODETYPE_CLASSIC) || !response) return;
    if (classicDownload_.receive(response, false) != DOWNLOAD_RECEIVED) return;  // logged below
    const Json::Value answer = ServiceAnswer::parse(classicDownload_.getJson());
    const Json::Value body = ServiceAnswer::body(answer);
    if (!body.isNull()) {
        GameData* data = GameData::sharedGameData();
        if (body["egg"].isInt()) data->setEgg(body["egg"].asInt());
        applyNoticeAndOdds(body, nullptr, nullptr);
        const Json::Value& bonus = body["login_bonus"];
        if (bonus.isInt() && bonus.asInt() > 0) {
            const int n = bonus.asInt();
            const std::string text = std::string(VisibleRect::getLoginBonusA()) + std::to_string(n) +
                                     VisibleRect::getLoginBonusB();
            data->setCoin(data->getCoin() + n);
            addPopup(ePopPosTipsCallback, ePopTypeDialog, ePopStyleOk, text, nullptr, kTagClosePopup,
                     kTagClosePopup);
        }
        GameScene::sharedGameScene()->setUserCheat(ServiceAnswer::cheat(body));
    }
    engine::log("classic\t%s", (body.isMember("odds") ? [&] {
        Json::Value shown = answer;  // the odds model is applied and kept; whole, it floods the log
        shown["Body"]["odds"] = "<odds model>";
        std::string text = ServiceClient::write(shown);
        text.pop_back();  // the writer's line feed
        return text;
    }() : classicDownload_.getJson()).c_str());
    applyClientTime(answer);
}

// --- claimable goods ----------------------------------------------------------------------------------

void ModeBaseLayer::netNotificationGetGoods(float) {
    ServiceScreen::httpPostWithoutHeader(this, ServiceClient::updateUrl("NoticeClaimGoods"), "classic",
                                         ServiceClient::rawBody(),
                                         [this](engine::HttpClient* client, engine::HttpResponse* response) {
                                             onNotiGetGoodsHttpRequestCompleted(client, response);
                                         });
}

void ModeBaseLayer::onNotiGetGoodsHttpRequestCompleted(engine::HttpClient*, engine::HttpResponse* response) {
    if (!response) return;
    if (goodsDownload_.receive(response) != DOWNLOAD_RECEIVED) return;
    const Json::Value body = ServiceAnswer::body(ServiceAnswer::parse(goodsDownload_.getJson()));
    const Json::Value& result = body["result"];
    if (result.isInt() && result.asInt() != 0) {
        getGoodsInit();
        schedule([this](float dt) { flashGetGoods(dt); }, "flashGetGoods", kBlinkInterval);
    }
    engine::log("url_notification_get_goods\t%s", goodsDownload_.getJson().c_str());
}

// --- match --------------------------------------------------------------------------------------------

void ModeBaseLayer::netUpdateMatch(float) {
    if (!GameData::isSharedGameData()) return;
    Json::Value members(Json::objectValue);
    members["match"] = getMatchData();
    const std::string body = ServiceClient::rootBody(members);
    engine::log("match post : %s", ServiceClient::bodyForLog(body).c_str());
    ServiceScreen::httpPostWithoutHeader(this, ServiceClient::updateUrl("GetGameTaskMatch"), "match", body,
                                         [this](engine::HttpClient* client, engine::HttpResponse* response) {
                                             onMatchHttpRequestCompleted(client, response);
                                         });
}

void ModeBaseLayer::onMatchHttpRequestCompleted(engine::HttpClient*, engine::HttpResponse* response) {
    if (!answerIsForMode(MODETYPE_MATCH) || !response) return;
    if (matchDownload_.receive(response) != DOWNLOAD_RECEIVED) return;
    const Json::Value answer = ServiceAnswer::parse(matchDownload_.getJson());
    const Json::Value body = ServiceAnswer::body(answer);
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
    engine::log("match\t%s", matchDownload_.getJson().c_str());
    applyClientTime(answer);
}
