/*
 * Turns the JSON settings into a ServiceConfig, or throws ConfigError with the path of the member
 * that is wrong. Small typed readers (str, integer, boolean and their variants with a default) do
 * the checks on single members, and fromJson calls them section by section. The order of the
 * sections matters: the UTC offset is needed to read match times, prizes come before goods so that
 * their ids can be compared, and match prizes are tied to goods only when both lists are in.
 * fromFile adds what depends on the file's own place, the pictures directory. Some readers are
 * also exported, so a single match or a catalogue can be read by the same rules outside a full
 * load.
 */
#include "server/config/ServiceConfig.h"
#include "server/game/Vocabulary.h"

#include "rules/OddsModel.h"
#include "server/game/Clock.h"
#include "server/game/NewAccountLimit.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace service {

namespace {

// Being noreturn, it lets a caller use the value straight after its check without an else or a
// return.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw ConfigError("config: " + where + ": " + what);
}

// The returned reference points into obj, so it must not outlive it. The type is tested first
// because jsoncpp does not allow a member lookup on a string, number or array. A member that is
// present but null passes here and is left to the caller's type check.
const Json::Value& member(const Json::Value& obj, const char* key, const std::string& where) {
    if (!obj.isObject() || !obj.isMember(key)) fail(where, std::string("missing \"") + key + "\"");
    return obj[key];
}

std::string str(const Json::Value& obj, const char* key, const std::string& where) {
    const Json::Value& v = member(obj, key, where);
    if (!v.isString()) fail(where + "." + key, "not a string");
    return v.asString();
}

// The default stands in for a missing member only. One that is present with the wrong type is an
// error, so a mistyped setting is not silently replaced.
std::string strOr(const Json::Value& obj, const char* key, const std::string& where, std::string dflt) {
    return obj.isMember(key) ? str(obj, key, where) : dflt;
}

// Both bounds are inclusive. jsoncpp counts a real number without a fraction as an integer, so
// 10.0 is accepted and 10.5 is refused.
int64_t integer(const Json::Value& obj, const char* key, const std::string& where, int64_t lo, int64_t hi) {
    const Json::Value& v = member(obj, key, where);
    if (!v.isInt64()) fail(where + "." + key, "not an integer");
    const int64_t n = v.asInt64();
    if (n < lo || n > hi) fail(where + "." + key, "out of range");
    return n;
}

// The default is not held to lo and hi. Callers use this to give "not set" a value that the file
// itself cannot contain, such as 0 beside a range of 1 to 11.
int64_t intOr(const Json::Value& obj, const char* key, const std::string& where, int64_t lo, int64_t hi,
              int64_t dflt) {
    return obj.isMember(key) ? integer(obj, key, where, lo, hi) : dflt;
}

bool boolean(const Json::Value& obj, const char* key, const std::string& where, bool dflt) {
    if (!obj.isMember(key)) return dflt;
    if (!obj[key].isBool()) fail(where + "." + key, "not a boolean");
    return obj[key].asBool();
}

// Checks the form only: the colour parts must be integers, but their range is not tested. The
// ticker is kept as JSON and not turned into a struct, so this is where its shape is settled.
void checkTicker(const Json::Value& t) {
    if (!t.isObject() || !t["id"].isString() || !t["detail"].isArray() || t["detail"].empty())
        fail("ticker", "needs a string \"id\" and a non-empty \"detail\" array");
    for (const Json::Value& item : t["detail"]) {
        if (!item["chars"].isString() || !item["color"].isObject() || !item["color"]["r"].isInt() ||
            !item["color"]["g"].isInt() || !item["color"]["b"].isInt())
            fail("ticker.detail", "each item needs \"chars\" and \"color\" {r, g, b}");
    }
}

}  // namespace

// Fills either startAt and endAt or startOfDay and endOfDay, depending on the schedule; the other
// pair keeps its zeros and daily tells which pair counts. Whether a goods prize names goods that
// exist is not checked here, as the goods are not at hand; fromJson does that once it has read
// them.
MatchConfig readMatchConfig(const Json::Value& m, int64_t utcOffset, const std::string& where) {
    MatchConfig mc;
    mc.id = static_cast<int>(integer(m, "id", where, 1, 21474));
    mc.name = str(m, "name", where);
    const std::string schedule = str(m, "schedule", where);
    if (schedule == "fixed") {
        if (!parseDateTime(str(m, "start", where), utcOffset, mc.startAt))
            fail(where + ".start", "expected \"YYYY-MM-DD HH:MM:SS\"");
        if (!parseDateTime(str(m, "end", where), utcOffset, mc.endAt))
            fail(where + ".end", "expected \"YYYY-MM-DD HH:MM:SS\"");
        // An end equal to the start is refused too, so a fixed match lasts at least a moment.
        if (mc.endAt <= mc.startAt) fail(where, "ends before it starts");
    } else if (schedule == "daily") {
        mc.daily = true;
        if (!parseClockTime(str(m, "start", where), mc.startOfDay))
            fail(where + ".start", "expected \"HH:MM\"");
        if (!parseClockTime(str(m, "end", where), mc.endOfDay)) fail(where + ".end", "expected \"HH:MM\"");
        // A match cannot run over midnight: from "22:00" to "02:00" gives 79200 and 7200 seconds,
        // and the smaller end is refused.
        if (mc.endOfDay <= mc.startOfDay) fail(where, "a daily match must end on its own day");
    } else {
        fail(where + ".schedule", "\"fixed\" or \"daily\"");
    }
    mc.coin = static_cast<int>(integer(m, "coin", where, 0, 2000000000));
    mc.firstCoin = static_cast<int>(integer(m, "first_coin", where, 0, 2000000000));
    mc.cost = strOr(m, "cost", where, "");
    mc.reward = strOr(m, "reward", where, "");
    mc.prompt = strOr(m, "prompt", where, "");
    mc.show = strOr(m, "show", where, "");
    mc.props = boolean(m, "props", where, true);
    if (m.isMember("prizes")) {
        if (!m["prizes"].isArray()) fail(where + ".prizes", "not an array");
        for (const Json::Value& p : m["prizes"]) {
            MatchPrize prize;
            prize.rank = static_cast<int>(integer(p, "rank", where + ".prizes", 1, 100000));
            prize.name = str(p, "name", where + ".prizes");
            prize.amount = integer(p, "amount", where + ".prizes", 1, 2000000000);
            prize.type = static_cast<int>(intOr(p, "type", where + ".prizes", 1, 6, 2));
            // The range above lets 5 through as it lies between valid types, so it is taken out by
            // hand.
            if (prize.type == 5) fail(where + ".prizes.type", "1, 2, 3, 4 or 6");
            prize.goodsId = static_cast<int>(intOr(p, "goods_id", where + ".prizes", 0, 2000000000, 0));
            // Both sides must agree. Type 4 without goods_id gives true against false, and type 2
            // with goods_id 7 gives false against true; both are refused. An explicit goods_id of
            // 0 counts as none.
            if ((prize.type == 4) != (prize.goodsId != 0))
                fail(where + ".prizes", "a goods prize (type 4) names its \"goods_id\", and only it");
            prize.image = strOr(p, "image", where + ".prizes", "");
            if (!prize.image.empty() && !pictureNameIsPlain(prize.image))
                fail(where + ".prizes.image", "a plain file name");
            prize.represent = strOr(p, "represent", where + ".prizes", "");
            mc.prizes.push_back(prize);
        }
    }
    return mc;
}

// The inverse of readMatchConfig, given the same UTC offset: what it writes uses the same keys and
// time formats that the reader takes.
Json::Value matchConfigJson(const MatchConfig& m, int64_t utcOffset) {
    Json::Value j(Json::objectValue);
    j["id"] = m.id;
    j["name"] = m.name;
    j["schedule"] = m.daily ? "daily" : "fixed";
    if (m.daily) {
        char text[8];
        // Seconds after midnight become hours and minutes: 34200 / 3600 is 9 and 34200 / 60 % 60
        // is 30, so "09:30". Seconds beyond the full minute are dropped; times read from "HH:MM"
        // have none.
        std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(m.startOfDay / 3600),
                      static_cast<int>(m.startOfDay / 60 % 60));
        j["start"] = text;
        std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(m.endOfDay / 3600),
                      static_cast<int>(m.endOfDay / 60 % 60));
        j["end"] = text;
    } else {
        j["start"] = formatDateTime(m.startAt, utcOffset);
        j["end"] = formatDateTime(m.endAt, utcOffset);
    }
    j["coin"] = m.coin;
    j["first_coin"] = m.firstCoin;
    j["cost"] = m.cost;
    j["reward"] = m.reward;
    j["prompt"] = m.prompt;
    j["show"] = m.show;
    j["props"] = m.props;
    // Set even when there are no prizes, so the member is an empty array and not null, which the
    // reader would refuse.
    j["prizes"] = Json::Value(Json::arrayValue);
    for (const MatchPrize& p : m.prizes) {
        Json::Value pj(Json::objectValue);
        pj["rank"] = p.rank;
        pj["name"] = p.name;
        pj["amount"] = static_cast<Json::Int64>(p.amount);
        pj["type"] = p.type;
        // The three optional members are written only when set. The reader gives 0 or an empty
        // string for a missing one, so nothing is lost on the way back.
        if (p.goodsId != 0) pj["goods_id"] = p.goodsId;
        if (!p.image.empty()) pj["image"] = p.image;
        if (!p.represent.empty()) pj["represent"] = p.represent;
        j["prizes"].append(pj);
    }
    return j;
}

// Tests that the keys are there, not what they hold. Whether the values make a usable model is the
// question oddsModelProblem answers.
void checkOddsModelKeys(const Json::Value& model, const std::string& where) {
    if (!model.isObject() || !model["id"].isString() || model["id"].asString().empty())
        fail(where, "an odds model object with a non-empty string \"id\"");
    for (const char* key :
         {"gains", "model", "little_pic", "lucky_pic", "start", "end", "cat", "sel_high", "sel_low", "plane"})
        if (!model.isMember(key)) fail(where, std::string("missing \"") + key + "\"");
}

// The parsed model is thrown away; only the success or the error text of the reading matters here.
std::string oddsModelProblem(const Json::Value& model) {
    rules::OddsModel read;
    std::string error;
    return rules::readOddsModel(model, read, error) ? std::string() : error;
}

// Appends to the lists in c, so entries already there take part in the duplicate checks; start
// with empty lists to replace a catalogue. If it throws, c keeps the entries read before the bad
// one.
void readPrizesAndGoods(const Json::Value& root, ServiceConfig& c) {
    if (root.isMember("prizes")) {
        if (!root["prizes"].isArray()) fail("prizes", "not an array");
        for (Json::ArrayIndex i = 0; i < root["prizes"].size(); ++i) {
            const Json::Value& pz = root["prizes"][i];
            const std::string where = "prizes[" + std::to_string(i) + "]";
            PrizeConfig pc;
            pc.id = static_cast<int>(integer(pz, "id", where, 1, 2000000000));
            pc.name = str(pz, "name", where);
            pc.image = strOr(pz, "image", where, "");
            if (!pc.image.empty() && !pictureNameIsPlain(pc.image))
                fail(where + ".image", "a plain file name");
            pc.egg = integer(pz, "egg", where, 1, 2000000000);
            pc.stock = integer(pz, "stock", where, 0, 2000000000);
            pc.visible = boolean(pz, "visible", where, true);
            pc.detail = strOr(pz, "detail", where, "");
            // Compares with the prizes accepted so far, so the second of two equal ids is the one
            // that fails.
            for (const PrizeConfig& other : c.prizes)
                if (other.id == pc.id) fail("prizes", "duplicate id " + std::to_string(pc.id));
            c.prizes.push_back(std::move(pc));
        }
    }

    if (root.isMember("goods")) {
        if (!root["goods"].isArray()) fail("goods", "not an array");
        for (Json::ArrayIndex i = 0; i < root["goods"].size(); ++i) {
            const Json::Value& gd = root["goods"][i];
            const std::string where = "goods[" + std::to_string(i) + "]";
            GoodsConfig g;
            g.id = static_cast<int>(integer(gd, "id", where, 1, 2000000000));
            g.type = static_cast<int>(integer(gd, "type", where, 1, 2));
            g.name = str(gd, "name", where);
            g.image = strOr(gd, "image", where, "");
            if (!g.image.empty() && !pictureNameIsPlain(g.image)) fail(where + ".image", "a plain file name");
            // The unit of money depends on the type, and so does its range: type 1 may cost 0 to
            // 100000, type 2 must cost at least 1. A price of 0 is thus accepted for type 1 and
            // refused for type 2. The type has to be read first for this.
            g.money = static_cast<int>(
                integer(gd, "money", where, g.type == 1 ? 0 : 1, g.type == 1 ? 100000 : 2000000000));
            g.prize = strOr(gd, "prize", where, "");
            g.detail = strOr(gd, "detail", where, "");
            // 0 means no event item and comes from leaving the key out; writing "bigevent": 0 is
            // out of range.
            g.bigevent = static_cast<int>(intOr(gd, "bigevent", where, 1, 11, 0));
            for (const GoodsConfig& other : c.goods)
                if (other.id == g.id) fail("goods", "duplicate id " + std::to_string(g.id));
            // Relies on the prizes having been read above. A catalogue that gives goods but no
            // prizes is compared with whatever prizes c already holds.
            for (const PrizeConfig& other : c.prizes)
                if (other.id == g.id) fail(where + ".id", "also a prize id (the detail page asks by id)");
            c.goods.push_back(std::move(g));
        }
    }
}

// Builds the whole configuration in a local value and returns it only at the end, so a caller
// never sees a half-filled one. Defaults mostly come from the member initialisers in the struct,
// by passing the field's present value as the fallback.
ServiceConfig ServiceConfig::fromJson(const Json::Value& root) {
    if (!root.isObject()) fail("root", "not an object");
    ServiceConfig c;
    // Given in minutes and kept in seconds: 480 becomes 28800. It is read before the matches
    // because their fixed times are converted with it.
    c.utcOffsetSeconds = intOr(root, "utc_offset_minutes", "root", -14 * 60, 14 * 60, 0) * 60;

    const Json::Value& v = member(root, "version", "root");
    c.version.latest = str(v, "latest", "version");
    c.version.minimum = str(v, "minimum", "version");
    c.version.content = strOr(v, "content", "version", "");
    c.version.url = strOr(v, "url", "version", "");

    const Json::Value& n = member(root, "startup_notice", "root");
    c.noticeShow = static_cast<int>(integer(n, "show", "startup_notice", 0, 1));
    c.noticeContent = strOr(n, "content", "startup_notice", "");

    // A null ticker is treated like a missing one, and c.ticker then stays null.
    if (root.isMember("ticker") && !root["ticker"].isNull()) {
        checkTicker(root["ticker"]);
        c.ticker = root["ticker"];
    }
    if (root.isMember("odds")) {
        const Json::Value& o = root["odds"];
        if (!o.isObject()) fail("odds", "not an object");
        for (const std::string& mode : o.getMemberNames()) {
            if (mode != "classic" && mode != "match" && mode != "pool")
                fail("odds." + mode, "modes are \"classic\", \"match\" and \"pool\"");
            checkOddsModelKeys(o[mode], "odds." + mode);
            // A copy, because root is const and the band keys are taken out further down.
            Json::Value model = o[mode];
            const bool hasMin = model.isMember("rtp_min"), hasMax = model.isMember("rtp_max");
            // One bound alone is refused instead of being completed with a default, since half a
            // band would not say what to check.
            if (hasMin != hasMax) fail("odds." + mode, "an RTP band needs both \"rtp_min\" and \"rtp_max\"");
            if (hasMin) {
                if (!model["rtp_min"].isNumeric() || !model["rtp_max"].isNumeric())
                    fail("odds." + mode, "\"rtp_min\" and \"rtp_max\" are numbers");
                // A model held to a band is played for it: it must read as the game reads it.
                if (const std::string problem = oddsModelProblem(model); !problem.empty())
                    fail("odds." + mode, problem);
                RtpBand band{model["rtp_min"].asDouble(), model["rtp_max"].asDouble()};
                // Equal bounds are allowed. An upper bound above 100 is refused as well, although
                // the message names only the lower conditions.
                if (band.min < 0 || band.max < band.min || band.max > 100)
                    fail("odds." + mode, "the RTP band needs 0 <= rtp_min <= rtp_max");
                c.rtpBands[mode] = band;
                // The band is a rule for the service, not part of the model. Left in, the two keys
                // would also enter the text that the simulation cache hashes, and moving a band
                // would force a new simulation of an unchanged model.
                model.removeMember("rtp_min");
                model.removeMember("rtp_max");
            }
            c.odds[mode] = model;
        }
    }
    if (root.isMember("rtp_check")) {
        const Json::Value& r = root["rtp_check"];
        if (!r.isObject()) fail("rtp_check", "not an object");
        c.rtpRounds = intOr(r, "rounds", "rtp_check", 1000, 1000000000, c.rtpRounds);
        c.rtpStartupRounds = intOr(r, "startup_rounds", "rtp_check", 1000, 1000000000, c.rtpStartupRounds);
    }
    c.firstCoin = integer(root, "first_coin", "root", 0, 2000000000);
    c.loginBonus = integer(root, "login_bonus", "root", 0, 2000000000);
    c.rankLimit = static_cast<int>(intOr(root, "rank_limit", "root", 1, 1000, 50));
    c.listLimit = static_cast<int>(intOr(root, "list_limit", "root", 1, 1000, c.listLimit));
    c.poolRankRefreshMs =
        static_cast<int>(intOr(root, "pool_rank_refresh_ms", "root", 0, 60000, c.poolRankRefreshMs));
    // The file counts in hours, the field in seconds. The default goes through the same
    // conversion: 259200 / 3600 is 72, and times 3600 it is 259200 again. A default that is not a
    // whole number of hours would be rounded down here.
    c.answerKeepSeconds =
        3600 * intOr(root, "answer_keep_hours", "root", 1, 24 * 365, c.answerKeepSeconds / 3600);
    c.refusalKeepSeconds = intOr(root, "refusal_keep_seconds", "root", 10, 86400, c.refusalKeepSeconds);
    c.refusalsPerMinute =
        static_cast<int>(intOr(root, "refusals_per_minute", "root", 0, 100000, c.refusalsPerMinute));
    c.dbConnectTimeoutSeconds = static_cast<int>(
        intOr(root, "db_connect_timeout_seconds", "root", 0, 600, c.dbConnectTimeoutSeconds));
    c.dbStatementTimeoutMs =
        static_cast<int>(intOr(root, "db_statement_timeout_ms", "root", 0, 3600000, c.dbStatementTimeoutMs));
    c.payMethod = strOr(root, "pay_method", "root", c.payMethod);
    if (root.isMember("trusted_proxies")) {
        const Json::Value& list = root["trusted_proxies"];
        if (!list.isArray()) fail("trusted_proxies", "must be a list of addresses");
        for (const Json::Value& proxy : list) {
            if (!proxy.isString() || !isIpAddress(proxy.asString()))
                fail("trusted_proxies", "must be a list of IPv4 or IPv6 addresses");
            c.trustedProxies.push_back(proxy.asString());
        }
    }
    if (root.isMember("sandbox_charge")) {
        const Json::Value& sc = member(root, "sandbox_charge", "root");
        // Having the section is not enough: without "enabled": true the sandbox purchase stays
        // off.
        c.sandboxCharge = boolean(sc, "enabled", "sandbox_charge", false);
        c.sandboxPerHour = intOr(sc, "per_hour", "sandbox_charge", 1, 1000000, c.sandboxPerHour);
    }

    if (root.isMember("matches")) {
        if (!root["matches"].isArray()) fail("matches", "not an array");
        for (Json::ArrayIndex i = 0; i < root["matches"].size(); ++i) {
            // The index goes into the error path, so a fault in the third match is reported under
            // matches[2].
            MatchConfig mc =
                readMatchConfig(root["matches"][i], c.utcOffsetSeconds, "matches[" + std::to_string(i) + "]");
            // Fixed and daily matches share one id space here: a daily match may not use the id of
            // a fixed one.
            for (const MatchConfig& other : c.matches)
                if (other.id == mc.id) fail("matches", "duplicate id " + std::to_string(mc.id));
            c.matches.push_back(std::move(mc));
        }
    }

    if (root.isMember("history")) {
        const Json::Value& h = member(root, "history", "root");
        if (!h.isObject()) fail("history", "not an object");
        c.historyPoolRounds = intOr(h, "pool_rounds", "history", 1, 1000000, 1000);
        c.historyReports = intOr(h, "reports", "history", 1, 1000000, 100);
    }

    const Json::Value& p = member(root, "pool", "root");
    c.pool.open = boolean(p, "open", "pool", true);
    c.pool.msg = strOr(p, "msg", "pool", "");
    // Players are shown this text when the pool is closed, so it is required exactly then.
    if (!c.pool.open && c.pool.msg.empty()) fail("pool.msg", "a closed pool needs a message");
    c.pool.seed = integer(p, "seed", "pool", 0, 4000000000000LL);
    c.pool.firstTicket = intOr(p, "first_ticket", "pool", 0, 2000000000, 0);
    c.pool.feedPercent = static_cast<int>(intOr(p, "feed_percent", "pool", 0, 100, 95));
    c.pool.eggRatio = static_cast<int>(intOr(p, "egg_ratio", "pool", 1, 1000, 1));
    c.pool.guessWinPercent = static_cast<int>(intOr(p, "guess_win_percent", "pool", 0, 100, 30));
    c.pool.dailyCap = intOr(p, "daily_cap", "pool", 0, 4000000000000LL, 0);
    c.pool.warmupStaked = intOr(p, "warmup_staked", "pool", 0, 4000000000000LL, 1000);
    c.pool.warmupCap = intOr(p, "warmup_cap", "pool", 0, 4000000000000LL, 50);
    if (p.isMember("luck_tail")) {
        const Json::Value& tail = p["luck_tail"];
        // Written as a negated range test so that NaN, which fails both comparisons, is refused
        // too. The upper limit of 0.5 itself is allowed.
        if (!tail.isNumeric() || !(tail.asDouble() >= 0 && tail.asDouble() <= 0.5))
            fail("pool.luck_tail", "must be a probability from 0 to 0.5");
        c.pool.luckTail = tail.asDouble();
    }
    c.pool.cheatMsg =
        strOr(p, "cheat_msg", "pool",
              "您的账号数据异常，请确认是否使用了第三方工具修改游戏数据，或在意见反馈中联系管理员！");
    // A missing cheat_msg gets the default above, so only one that is written as an empty string
    // ends here.
    if (c.pool.cheatMsg.empty()) fail("pool.cheat_msg", "the device cannot show an empty message");

    c.pictureBaseUrl = strOr(root, "picture_base_url", "root", "");
    while (!c.pictureBaseUrl.empty() && c.pictureBaseUrl.back() == '/') c.pictureBaseUrl.pop_back();
    if (!c.pictureBaseUrl.empty() && c.pictureBaseUrl.rfind("http://", 0) != 0 &&
        c.pictureBaseUrl.rfind("https://", 0) != 0)
        fail("picture_base_url", "an http:// or https:// URL");
    // Has to run before the goods of the match prizes are looked up further down.
    readPrizesAndGoods(root, c);
    if (root.isMember("tasks")) {
        if (!root["tasks"].isArray()) fail("tasks", "not an array");
        for (Json::ArrayIndex i = 0; i < root["tasks"].size(); ++i) {
            const Json::Value& tk = root["tasks"][i];
            const std::string where = "tasks[" + std::to_string(i) + "]";
            TaskConfig t;
            t.id = static_cast<int>(integer(tk, "id", where, 1, 2000000000));
            t.type = strOr(tk, "type", where, "");
            t.tit = str(tk, "tit", where);
            t.condition = strOr(tk, "condition", where, "");
            t.present = strOr(tk, "present", where, "");
            t.egg = integer(tk, "egg", where, 1, 2000000000);
            const Json::Value& rule = member(tk, "rule", where);
            t.counter = str(rule, "counter", where + ".rule");
            t.atLeast = integer(rule, "at_least", where + ".rule", 1, 2000000000);
            if (t.counter == "win_times" || t.counter == "earn_coin" || t.counter == "bet_coin") {
                // -1 lies outside the range on purpose: it is what a missing symbol gives, and the
                // file cannot write it. To count all eight symbols together, leave the key out.
                t.symbol = static_cast<int>(intOr(rule, "symbol", where + ".rule", 0, 7, -1));
            } else if (t.counter == "event") {
                t.event = str(rule, "event", where + ".rule");
                if (std::find(std::begin(kEventNames), std::end(kEventNames), t.event) ==
                    std::end(kEventNames))
                    fail(where + ".rule.event", "one of the seven event names");
            } else if (t.counter != "start") {
                fail(where + ".rule.counter",
                     "\"win_times\", \"earn_coin\", \"bet_coin\", \"start\" or \"event\"");
            }
            for (const TaskConfig& other : c.tasks)
                if (other.id == t.id) fail("tasks", "duplicate id " + std::to_string(t.id));
            c.tasks.push_back(std::move(t));
        }
    }
    // This waits until here because matches are read before goods, and a prize may name goods from
    // any place in the list.
    for (const MatchConfig& m : c.matches)
        for (const MatchPrize& prize : m.prizes)
            if (prize.type == 4 && std::none_of(c.goods.begin(), c.goods.end(),
                                                [&](const GoodsConfig& g) { return g.id == prize.goodsId; }))
                fail("matches",
                     "a prize of match " + std::to_string(m.id) + " names goods that do not exist");

    const Json::Value& s = member(root, "shop", "root");
    // All three kinds must be present, though a list may be empty.
    for (const char* kind : {"1", "3", "6"}) {
        const std::string where = std::string("shop.") + kind;
        const Json::Value& list = member(s, kind, "shop");
        if (!list.isArray()) fail(where, "not an array");
        // The lookup creates the entry, so c.shop holds the kind even when its list is empty.
        // Package ids are compared within this list only; the same id may appear under another
        // kind.
        std::vector<ShopPackage>& out = c.shop[std::stoi(kind)];
        for (const Json::Value& pk : list) {
            ShopPackage sp;
            sp.id = static_cast<int>(integer(pk, "id", where, 1, 2000000000));
            sp.money = static_cast<int>(integer(pk, "money", where, 0, 100000));
            sp.amount = integer(pk, "amount", where, 1, 2000000000);
            sp.tit = str(pk, "tit", where);
            sp.present = strOr(pk, "present", where, "");
            for (const ShopPackage& other : out)
                if (other.id == sp.id) fail(where, "duplicate package id " + std::to_string(sp.id));
            out.push_back(std::move(sp));
        }
    }
    return c;
}

// Reads the file whole, parses it and hands it to fromJson. An unreadable file and a syntax error
// give the same exception type as a bad setting, so a caller has one thing to catch.
ServiceConfig ServiceConfig::fromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ConfigError("config: cannot open " + path);
    std::ostringstream text;
    text << in.rdbuf();
    Json::CharReaderBuilder builder;
    // Comments in the file are still accepted; they are just not kept with the parsed values.
    builder["collectComments"] = false;
    Json::Value root;
    std::string errors;
    std::istringstream stream(text.str());
    if (!Json::parseFromStream(builder, stream, &root, &errors))
        throw ConfigError("config: " + path + ": " + errors);
    ServiceConfig c = fromJson(root);
    const size_t slash = path.rfind('/');
    // The directory keeps its final slash: "conf/service.json" gives "conf/", and a bare
    // "service.json" gives "./".
    const std::string dir = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
    // Read after fromJson, which has made sure that root is an object; strOr looks up the member
    // without testing that itself.
    const std::string pictures = strOr(root, "pictures_dir", "root", "images");
    // An absolute path is used as it stands, others start from the config file's directory and not
    // from the working directory. An empty pictures_dir means the config directory itself.
    c.picturesDir = !pictures.empty() && pictures.front() == '/' ? pictures : dir + pictures;
    // back() needs a non-empty string, and it has one: dir holds at least a slash, and the
    // absolute case begins with one. The final slash lets a picture name be appended directly.
    if (c.picturesDir.back() != '/') c.picturesDir += '/';
    return c;
}

// A list of what is allowed, not of what is forbidden, so a slash, a backslash, a space and each
// byte of a non-ASCII character are refused without being named. A name of 128 characters passes
// and one of 129 does not. Dots after the first character are fine, as in "a..png".
bool pictureNameIsPlain(const std::string& name) {
    if (name.empty() || name.size() > 128 || name.front() == '.') return false;
    for (char ch : name) {
        // Plain ranges instead of isalnum(), whose answer depends on the locale and which must not
        // be given a negative char.
        const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                        ch == '.' || ch == '_' || ch == '-';
        if (!ok) return false;
    }
    return true;
}

}  // namespace service
