/*
 * Builds the play table's reports from the game state, posts them and hands the decoded answers to
 * listener_. Each post method assembles its body and calls exchange, the one way out, which sorts
 * out answers for another mode, lets the download check the response and parses the text. The
 * reaction then decodes it with TableAnswers, calls the listener and logs last. The reactions hold
 * a bare this, so they may run only while the TableSync lives.
 */
#include "online/TableSync.h"

#include "app/GameScene.h"
#include "app/SaveFile.h"
#include "bridge/ServiceClient.h"
#include "bridge/ServiceScreen.h"
#include "bridge/SystemData.h"
#include "core/GameData.h"
#include "core/Odds.h"
#include "engine/base/Log.h"
#include "engine/net/HttpResponse.h"

namespace {

// The statistics both reports share, read from the current save file.
Json::Value statistics() {
    GameData* data = GameData::sharedGameData();
    Json::Value out(Json::objectValue);
    for (const char* name : {"earn_coin", "bet_coin", "win_times"}) {
        Json::Value list(Json::arrayValue);
        // Each list has FRUIT_COUNT entries in the order of the fruit numbers; TableAnswers reads
        // the restored lists back by the same positions.
        for (int f = 0; f < FRUIT_COUNT; ++f) list.append(data->getCountTask(name, f));
        out[name] = list;
    }
    Json::Value evt(Json::objectValue);
    for (const TableAnswers::EventKeys& e : TableAnswers::kEvents) {
        Json::Value one(Json::objectValue);
        // kEvents translates between two sets of names: the count saved under "evt_cat_nub" is
        // sent as "nub" of "xiaomao".
        one["nub"] = data->getCount(e.nub);
        one["coin"] = data->getCount(e.coin);
        evt[e.member] = one;
    }
    out["evt"] = evt;
    Json::Value thansize(Json::objectValue);
    thansize["earn_coin"] = data->getCountThanSizeCoin();
    thansize["win_times"] = data->getCountThanSizeNub();
    out["thansize"] = thansize;
    // The flag is 1 as long as the save holds no "first_coin" value, whatever that value would be.
    out["first_coin"] = data->getValueForKey("first_coin").isNull() ? 1 : 0;
    out["odds_id"] = data->readStrDataByKey("odds_id");
    out["notice_id"] = data->readStrDataByKey("notice_id");
    out["start"] = data->getCountStart();
    Odds* odds = Odds::sharedOdds();
    // Both figures are 0 when there is no Odds object to ask.
    out["cur_gains"] = odds ? odds->getCrtGainsValue() : 0;
    out["cur_run"] = odds ? odds->getCrtRunID() : 0;
    return out;
}

Json::Value common() {
    GameData* data = GameData::sharedGameData();
    Json::Value out(Json::objectValue);
    out["odds_id"] = data->readStrDataByKey("odds_id");
    out["notice_id"] = data->readStrDataByKey("notice_id");
    return out;
}

}  // namespace

// --- bodies -------------------------------------------------------------------------------------------

Json::Value TableSync::classicData() {
    GameData* data = GameData::sharedGameData();
    Json::Value classic = statistics();
    classic["coin"] = data->getCoin();
    // The day the daily counters are of, the generation of the service's answers the save holds, and
    // a save lost beyond recovery: what lets the service tell a lost or older save from a forged one.
    classic["client_time"] = data->readStrDataByKey("ClientTime");
    classic["save_gen"] = data->readIntDataByKey(kSaveGenKey);
    if (data->readIntDataByKey(SaveFile::kLostMark) != 0) classic["save_lost"] = 1;
    return classic;
}

Json::Value TableSync::matchData() {
    GameData* data = GameData::sharedGameData();
    Json::Value match = statistics();
    GameScene* scene = GameScene::sharedGameScene();
    // An id of 0 is sent when no game scene exists.
    match["id"] = scene ? scene->getMatchID() : 0;
    match["total_bonus"] = data->getTotalBonus();
    match["match_coin"] = data->getCoin();
    match["enter"] = data->readIntDataByKey("enter");
    return match;
}

// Turns an outcome into the list of lamps for the service. The meaning of the numbers in v depends
// on the run type, so a new type whose numbers are not plain lamp indexes needs its own case here.
Json::Value TableSync::poolResultLamps(const RoundResult& outcome) {
    const auto& [type, v] = outcome;
    Json::Value lamps(Json::arrayValue);
    switch (type) {
        case RUNTYPE_KAIHUOCHE:
        case RUNTYPE_DAHUOCHE:
            // Here v holds a first lamp and a count, and the lamps follow one another around the
            // ring. A start at kLampCount - 1 with a count of 3 gives kLampCount - 1, 0 and 1.
            // Adding kLampCount before the second modulo brings a negative index back into range:
            // -1 becomes kLampCount - 1. With fewer than two numbers the list stays empty.
            if (v.size() >= 2)
                for (int j = 0; j < v[1]; ++j)
                    lamps.append(((v[0] + j) % Ring::kLampCount + Ring::kLampCount) % Ring::kLampCount);
            break;
        case RUNTYPE_PLANE:
            // Only the last number is sent: {3, 9, 14} gives [14].
            if (!v.empty()) lamps.append(v.back());
            break;
        case RUNTYPE_CAT: {
            // The lamp sent is the first on the ring whose kLampKind entry is one less than
            // kindOfLamp(v[0]), which need not be v[0] itself. kLampCount, one past the last lamp,
            // is sent when v is empty or no lamp matches.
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

// --- the one path -------------------------------------------------------------------------------------

bool TableSync::answerIsForMode(_MODETYPE mode) {
    // Asked when the answer arrives, not when the request is posted, since the player may have
    // changed the mode in between.
    GameScene* scene = GameScene::sharedGameScene();
    // Without a game state the table has been left: the answer has nothing to update.
    return scene && scene->getModeType() == mode && GameData::isSharedGameData();
}

// After a request either react or failed is called, not both. A failure is NotForTable when the
// mode no longer fits or there is no response at all, and NotReceived when the download turns the
// response down. The callback keeps its own copy of what, because callers pass a temporary; the
// download it points to must still exist by then.
void TableSync::exchange(const Exchange& what, const std::string& body, Reaction react,
                         std::function<void(Failure)> failed) {
    if (what.postLog) engine::log("%s%s", what.postLog, ServiceClient::bodyForLog(body).c_str());
    ServiceScreen::httpPostWithoutHeader(
        &target_, ServiceClient::updateUrl(what.method), what.tag, body,
        [what, react = std::move(react), failed = std::move(failed)](engine::HttpClient*,
                                                                     engine::HttpResponse* response) {
            // A negative mode skips the check, for an exchange that is not tied to one table.
            const bool forTable = what.mode < 0 || answerIsForMode(static_cast<_MODETYPE>(what.mode));
            if (!forTable || !response) {
                if (failed) failed(Failure::NotForTable);
                return;
            }
            if (what.download->receive(response, what.logAnswer) != DOWNLOAD_RECEIVED) {
                if (failed) failed(Failure::NotReceived);
                return;
            }
            // Whatever the answer changes in the save file reaches it in one write.
            const GameData::Batch oneWrite;
            const std::string& text = what.download->getJson();
            // Runs while oneWrite is still in scope, so changes the listener makes to the save
            // during this call belong to that write.
            react(text, ServiceAnswer::parse(text));
        });
}

// --- the exchanges ------------------------------------------------------------------------------------

void TableSync::postClassic() {
    Json::Value members(Json::objectValue);
    members["classic"] = classicData();
    // The answer is logged once, here, with its odds model marked rather than whole.
    exchange({"GetGameMain", "classic", "classic post : ", MODETYPE_CLASSIC, &classicDownload_, false},
             ServiceClient::rootBody(members), [this](const std::string& text, const Json::Value& answer) {
                 listener_.onClassicReport(TableAnswers::classicReport(answer));
                 // The listener has already had the full answer; this concerns the log alone. An
                 // answer without odds is logged as it came, one with odds as a rewritten copy, so
                 // that answer itself stays unchanged.
                 const bool withOdds = ServiceAnswer::body(answer).isMember("odds");
                 engine::log("classic\t%s", (withOdds ? [&] {
                     Json::Value shown = answer;  // the odds model is applied and kept; whole, it floods the log
                     shown["Body"]["odds"] = "<odds model>";
                     std::string written = ServiceClient::write(shown);
                     written.pop_back();  // the writer's line feed
                     return written;
                 }() : text).c_str());
             });
}

void TableSync::postGoodsCheck() {
    // The mode of -1 lets the listener have this answer on whichever table is open, and the null
    // log prefix keeps the request out of the log.
    exchange({"NoticeClaimGoods", "classic", nullptr, -1, &goodsDownload_, true}, ServiceClient::rawBody(),
             [this](const std::string& text, const Json::Value& answer) {
                 listener_.onGoodsCheck(TableAnswers::goodsCheck(answer));
                 engine::logDetail("url_notification_get_goods\t%s", text.c_str());
             });
}

void TableSync::postMatch() {
    Json::Value members(Json::objectValue);
    members["match"] = matchData();
    // No failure handler is given, so a failed match report passes without a call to the listener;
    // the classic report and the goods check do the same.
    exchange({"GetGameTaskMatch", "match", "match post : ", MODETYPE_MATCH, &matchDownload_, true},
             ServiceClient::rootBody(members), [this](const std::string& text, const Json::Value& answer) {
                 listener_.onMatchReport(TableAnswers::matchReport(answer));
                 engine::logDetail("match\t%s", text.c_str());
             });
}

void TableSync::postPoolInit() {
    std::string body;
    // Without base information the body stays empty, but the request is still posted.
    if (!ServiceClient::getBaseInformation().empty()) {
        Json::Value members(Json::objectValue);
        members["common"] = common();
        body = ServiceClient::rootBody(members);
    }
    exchange(
        {"LotteryPoolInit", "PoolInit", "post pool init : ", MODETYPE_POOL, &poolDownload_, true}, body,
        [this](const std::string& text, const Json::Value& answer) {
            listener_.runPoolInit(TableAnswers::poolInit(answer));
            engine::logDetail("get pool init ---> %s", text.c_str());
        },
        [](Failure why) {
            // A failed init is at most logged; the listener is not told, unlike with start and
            // guess.
            if (why == Failure::NotForTable) engine::log("onPoolInitHttpRequestCompleted() : [data] is null");
        });
}

// The bets and the ratio are read from the game state at this moment, so the stakes must still lie
// on the table when this is called.
void TableSync::postPoolStart(const RoundResult& outcome) {
    std::string body;
    const Json::Value info = SystemData::sharedSystemData()->getBaseNodeInfo();
    if (!info.isNull()) {
        GameData* data = GameData::sharedGameData();
        Json::Value quantity(Json::arrayValue);
        // One entry per fruit, in the order of _FRUIT: the position alone tells which fruit a bet
        // is for.
        for (int f = 0; f < FRUIT_COUNT; ++f) quantity.append(data->getBetByFruit(static_cast<_FRUIT>(f)));
        Json::Value root(Json::objectValue);
        root["info"] = info;
        root["pool"]["bet"]["quantity"] = quantity;
        root["pool"]["bet"]["ratio"] = data->getBetRatio();
        root["pool"]["result"] = poolResultLamps(outcome);
        root["common"] = common();
        body = ServiceClient::write(root);
    }
    exchange(
        {"LotteryPool", "PoolStart", "post pool start --> ", MODETYPE_POOL, &poolDownload_, true}, body,
        [this](const std::string& text, const Json::Value& answer) {
            listener_.runPoolStart(TableAnswers::poolStart(answer));
            engine::logDetail("get pool start ---> %s", text.c_str());
        },
        [this](Failure why) {
            if (why == Failure::NotForTable)
                engine::log("onPoolStartHttpRequestCompleted() : [data] is null");
            // The listener is always told, as the round would otherwise stay on the wire. The flag
            // is true when the answer was for this table but was not received, the distinction
            // PoolRound::fail makes between NotAnswered and Dropped.
            listener_.onPoolStartFailed(why == Failure::NotReceived);
        });
}

void TableSync::postPoolGuess(_BETSIZE size) {
    Json::Value root(Json::objectValue);
    const Json::Value info = SystemData::sharedSystemData()->getBaseNodeInfo();
    if (!info.isNull()) root["info"] = info;
    root["guess"]["size"] = size == BETSIZE_BIG ? 1 : 0;
    // The pending win is what is at stake. PoolRound::settleGuess reads the bonus again to double
    // it, so it must not change before the answer.
    root["guess"]["capital"] = GameData::sharedGameData()->getBonus();
    exchange(
        {"LotteryPoolGuess", "PoolGuess", "post pool guess --> ", MODETYPE_POOL, &poolDownload_, true},
        ServiceClient::write(root),
        [this](const std::string& text, const Json::Value& answer) {
            listener_.runPoolGuess(TableAnswers::poolGuess(answer));
            engine::logDetail("get pool guess ---> %s", text.c_str());
        },
        [this](Failure why) {
            if (why == Failure::NotForTable)
                engine::log("onPoolGuessHttpRequestCompleted() : [data] is null");
            // A default PoolGuess has hasBody false, which PoolRound::settleGuess takes by freeing
            // the net status and leaving the win pending, so the guess can be sent again.
            listener_.runPoolGuess({});
        });
}
