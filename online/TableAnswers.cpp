/*
 * Decodes each answer in the same steps: take the body, stop with hasBody false when it is null,
 * then read the members through small helpers. The helpers turn an absent or mistyped member into
 * an empty value or a fallback, so the decoders need no type checks before a nested lookup. Each
 * decoder keeps its own copy of the body, because member returns references into it.
 */
#include "online/TableAnswers.h"

#include "bridge/ServiceDownload.h"

namespace TableAnswers {
namespace {

// Members of a value that may be anything: a non-object has none (jsoncpp refuses to index one).
const Json::Value& member(const Json::Value& object, const char* key) {
    // One shared null stands in for whatever is absent, which lets lookups be chained:
    // member(member(body, "guess"), "nub") gives null when "guess" is missing. The reference
    // returned is valid only as long as the object passed in.
    static const Json::Value none;
    return object.isObject() && object.isMember(key) ? object[key] : none;
}

std::optional<int> intMember(const Json::Value& object, const char* key) {
    const Json::Value& v = member(object, key);
    // The number must fit an int and have no fraction: 5 is taken, while 5.5, "5" and true are
    // left empty.
    if (v.isInt()) return v.asInt();
    return std::nullopt;
}

int intOr(const Json::Value& object, const char* key, int fallback) {
    return intMember(object, key).value_or(fallback);
}

NoticeAndOdds noticeAndOdds(const Json::Value& body) {
    return {member(body, "notice"), member(body, "odds")};
}

std::optional<PoolClosed> poolClosed(const Json::Value& body) {
    const Json::Value& power = member(body, "power");
    if (!power.isObject()) return std::nullopt;
    const Json::Value& status = member(power, "status");
    const Json::Value& msg = member(power, "msg");
    // Closed needs both a status other than true and a msg. {"msg": "x"} alone closes the mode;
    // {"status": false} without a msg does not. A msg that is not a string still counts as present
    // and leads to the default text.
    if ((status.isBool() && status.asBool()) || msg.isNull()) return std::nullopt;
    std::string text = msg.isString() ? msg.asString() : std::string();
    // A dialog cannot carry an empty text; the player still has to learn that pool mode is closed.
    if (text.empty()) text = kPoolClosedDefaultText;
    return PoolClosed{text};
}

// False for a missing body; then the figures stay empty.
bool poolFigures(const Json::Value& body, PoolFigures& out) {
    if (body.isNull()) return false;
    // Fills the shared base part, so init and start can both pass their own result here and add
    // their extra members afterwards.
    out.hasBody = true;
    out.noticeOdds = noticeAndOdds(body);
    out.closed = poolClosed(body);
    out.ticket = intMember(body, "ticket");
    out.egg = intMember(body, "egg");
    out.pool = intMember(body, "pool");
    return true;
}

template <std::size_t N>
void intList(const Json::Value& list, std::array<int, N>& out) {
    // The array is filled to its full length: [5, "x"] gives 5, then 0 for the string and for each
    // place after it; entries beyond N are ignored.
    for (std::size_t i = 0; i < N; ++i) {
        const Json::Value& v = list.isArray() && i < list.size() ? list[static_cast<Json::ArrayIndex>(i)]
                                                                 : Json::Value::nullSingleton();
        out[i] = v.isInt() ? v.asInt() : 0;
    }
}

std::optional<RestoredSave> restoredSave(const Json::Value& restore) {
    // Without a numeric coin nothing is restored, so a damaged member cannot set the balance to 0.
    // Past this line restore is known to be an object.
    if (!intMember(restore, "coin")) return std::nullopt;
    RestoredSave r;
    r.coin = restore["coin"].asInt();
    intList(member(restore, "earn_coin"), r.earnCoin);
    intList(member(restore, "bet_coin"), r.betCoin);
    intList(member(restore, "win_times"), r.winTimes);
    const Json::Value& evt = member(restore, "evt");
    for (int e = 0; e < kEventCount; ++e) {
        const Json::Value& one = member(evt, kEvents[e].member);
        r.eventNub[static_cast<std::size_t>(e)] = intOr(one, "nub", 0);
        r.eventCoin[static_cast<std::size_t>(e)] = intOr(one, "coin", 0);
    }
    const Json::Value& thansize = member(restore, "thansize");
    r.thanSizeCoin = intOr(thansize, "earn_coin", 0);
    r.thanSizeNub = intOr(thansize, "win_times", 0);
    r.start = intOr(restore, "start", 0);
    const Json::Value& day = member(restore, "client_time");
    r.clientTime = day.isString() ? day.asString() : "";
    return r;
}

}  // namespace

ClassicReport classicReport(const Json::Value& answer) {
    ClassicReport r;
    // Read from the envelope before the body is checked, so the time is there even when hasBody
    // stays false.
    r.clientTime = ServiceAnswer::clientTime(answer);
    const Json::Value body = ServiceAnswer::body(answer);
    if (body.isNull()) return r;
    r.hasBody = true;
    r.egg = intMember(body, "egg");
    r.noticeOdds = noticeAndOdds(body);
    r.saveGen = intMember(body, "save_gen");
    // Kept apart from restore: {"coin": "x"} counts as offered but yields no RestoredSave.
    r.restoreOffered = body.isMember("restore");
    r.restore = restoredSave(member(body, "restore"));
    // A negative bonus is cut to 0, so applying it cannot take coins away.
    r.loginBonus = std::max(intOr(body, "login_bonus", 0), 0);
    r.cheat = ServiceAnswer::cheat(body);
    return r;
}

MatchReport matchReport(const Json::Value& answer) {
    MatchReport r;
    r.clientTime = ServiceAnswer::clientTime(answer);
    const Json::Value body = ServiceAnswer::body(answer);
    if (body.isNull()) return r;
    r.hasBody = true;
    r.noticeOdds = noticeAndOdds(body);
    const Json::Value& match = member(body, "match");
    const Json::Value& changed = member(match, "is_change");
    // Without a true "is_change" the gold and score stay empty, even when the answer carries them.
    if (changed.isBool() && changed.asBool()) {
        r.matchGold = intMember(match, "match_gold");
        r.score = intMember(match, "score");
    }
    r.cheat = ServiceAnswer::cheat(body);
    r.status = intOr(body, "status", 0);
    return r;
}

GoodsCheck goodsCheck(const Json::Value& answer) {
    return {intOr(ServiceAnswer::body(answer), "result", 0) != 0};
}

PoolInit poolInit(const Json::Value& answer) {
    PoolInit r;
    const Json::Value body = ServiceAnswer::body(answer);
    if (!poolFigures(body, r)) return r;
    r.cheat = ServiceAnswer::cheat(body);
    return r;
}

PoolStart poolStart(const Json::Value& answer) {
    PoolStart r;
    const Json::Value body = ServiceAnswer::body(answer);
    if (!poolFigures(body, r)) return r;
    r.ratio = intMember(body, "ratio");
    // The fallback is 1 and not 0, because 0 means accepted: an answer without a status must not
    // start the lamps.
    r.status = intOr(body, "status", 1);
    return r;
}

PoolGuess poolGuess(const Json::Value& answer) {
    PoolGuess r;
    const Json::Value body = ServiceAnswer::body(answer);
    if (body.isNull()) return r;
    r.hasBody = true;
    r.egg = intMember(body, "egg");
    r.pool = intMember(body, "pool");
    r.ratio = intMember(body, "ratio");
    const Json::Value& guess = member(body, "guess");
    const Json::Value& status = member(guess, "status");
    // Three outcomes are kept apart: won, lost and, when the status is not a boolean, unknown, for
    // which PoolRound::settleGuess leaves the bonus as it is.
    if (status.isBool()) r.won = status.asBool();
    r.nub = intMember(guess, "nub");
    return r;
}

}  // namespace TableAnswers
