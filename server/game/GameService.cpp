#include "server/game/GameService.h"
#include "server/game/IntegerText.h"
#include "server/game/Vocabulary.h"

#include <json/reader.h>

#include "server/game/MatchBound.h"
#include "server/game/Request.h"
#include "server/game/Rules.h"
#include "server/ops/Log.h"
#include "server/store/LogText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>

namespace service {

namespace {

// Daily match ids: base × 100000 + days since this epoch day (2020-01-01), so every day's
// instance has its own id, its own save file on the device and its own ranking.
constexpr int64_t kDailyIdFactor = 100000;
// Moving this day would shift the id of every daily instance away from the entries and rankings
// stored under it. getGameTaskMatch and getMatchRank take ids only up to 2147483647, so a daily
// match's base id must not exceed 21474.
constexpr int64_t kDailyEpochDay = 18262;
// Length limit handed to text() for the odds_id and notice_id fields.
constexpr size_t kIdTextMax = 64;

// An instance's end: the scheduled one unless an operator ended it earlier.
int64_t endOf(const MatchConfig& m, int64_t instanceId, int64_t scheduled) {
    // endedAt is keyed by instance id, so ending one day's instance of a daily match leaves the
    // other days alone. The minimum means an entry can only shorten a match: scheduled 4000 with
    // an entry of 5000 still ends at 4000.
    auto ended = m.endedAt.find(instanceId);
    return ended != m.endedAt.end() ? std::min(ended->second, scheduled) : scheduled;
}

// Shop kind per purchase kind: 1 coins, 2 match coins, 3 tickets.
int shopKindOf(int purchaseKind) {
    return purchaseKind == 1 ? 1 : purchaseKind == 2 ? 3 : 6;
}

// A version part's number as its digits without leading zeros; other characters are skipped. Kept as
// text: a device may send a part longer than any integer.
std::string versionNumber(const std::string& part) {
    // "007" gives "7", and both "0" and "" give the empty text, which is how a zero part and a
    // missing part come out equal in compareVersions().
    std::string digits;
    for (char c : part)
        if (c >= '0' && c <= '9' && !(digits.empty() && c == '0')) digits += c;
    return digits;
}

// Compares dotted version texts numerically ("1.10" > "1.9"); missing parts count as 0.
int compareVersions(const std::string& a, const std::string& b) {
    std::istringstream sa(a), sb(b);
    for (;;) {
        std::string pa, pb;
        // When one text runs out first, getline leaves its part empty and the loop goes on until
        // both are used up, so "1.2" equals "1.2.0" but is below "1.2.1".
        const bool ha = static_cast<bool>(std::getline(sa, pa, '.'));
        const bool hb = static_cast<bool>(std::getline(sb, pb, '.'));
        if (!ha && !hb) return 0;
        const std::string na = versionNumber(pa), nb = versionNumber(pb);
        // Without leading zeros the longer digit text is the larger number ("10" against "9"), and
        // at equal length text order is number order. This relies on versionNumber() having
        // removed the zeros.
        if (na.size() != nb.size()) return na.size() < nb.size() ? -1 : 1;
        if (na != nb) return na < nb ? -1 : 1;
    }
}

// Summed in 64 bits because each of the eight counters may be as large as 2147483647.
int64_t sum8(const std::array<int, 8>& a) {
    int64_t s = 0;
    for (int v : a) s += v;
    return s;
}

// Both bounds can be drawn. Each thread has its own generator, seeded on first use, so concurrent
// calls need no lock.
int defaultDraw(int lo, int hi) {
    thread_local std::mt19937 gen{std::random_device{}()};
    return std::uniform_int_distribution<int>(lo, hi)(gen);
}

// The largest cat or plane multiplier of the mode's model, or `floor` if that is larger.
int64_t topRatioOf(const std::map<std::string, Json::Value>& models, const char* mode, int64_t floor) {
    int64_t most = floor;
    auto it = models.find(mode);
    if (it != models.end())
        for (const char* key : {"cat", "plane"})
            for (const Json::Value& entry : it->second[key])
                if (entry.isObject() && entry["ratio"].isInt())
                    most = std::max<int64_t>(most, entry["ratio"].asInt());
    return most;
}

// The message is sent only while the pool is closed.
Json::Value power(const PoolConfig& pool) {
    Json::Value p(Json::objectValue);
    p["status"] = pool.open;
    if (!pool.open) p["msg"] = pool.msg;
    return p;
}

}  // namespace

GameService::GameService(const ServiceConfig& config, Store& store, const Clock& clock, RandomSource random)
    : config_(config), store_(store), clock_(clock), random_(std::move(random)) {
    methods_ = {
        {"GetVersionAndNotice", &GameService::getVersionAndNotice},
        {"GetGameMain", &GameService::getGameMain},
        {"NoticeClaimGoods", &GameService::noticeClaimGoods},
        {"GetGameTaskMatch", &GameService::getGameTaskMatch},
        {"GetMatchList", &GameService::getMatchList},
        {"GetMatchRank", &GameService::getMatchRank},
        {"LotteryPoolRank", &GameService::lotteryPoolRank},
        {"LotteryPoolInit", &GameService::lotteryPoolInit},
        {"LotteryPool", &GameService::lotteryPool},
        {"LotteryPoolGuess", &GameService::lotteryPoolGuess},
        {"GetShopGoodsList", &GameService::getShopGoodsList},
        {"SandboxCharge", &GameService::sandboxCharge},
        {"RechargeRecord", &GameService::rechargeRecord},
        {"GetPrizeList", &GameService::getPrizeList},
        {"GetMyPrizeList", &GameService::getMyPrizeList},
        {"GetPrizeDetail", &GameService::getPrizeDetail},
        {"ExchangePrizeDetail", &GameService::exchangePrizeDetail},
        {"ExchangePrize", &GameService::exchangePrize},
        {"GetGoodsList", &GameService::getGoodsList},
        {"GetMyGoodsList", &GameService::getMyGoodsList},
        {"GetClaimGoodsList", &GameService::getClaimGoodsList},
        {"BuyGoods", &GameService::buyGoods},
        {"UseStage", &GameService::useStage},
        {"EditGoodsStutas", &GameService::editGoodsStutas},
        {"GetCaidanTask", &GameService::getCaidanTask},
        {"ReceiveCaidanTask", &GameService::receiveCaidanTask},
        {"SubmitFeedback", &GameService::submitFeedback},
        {"SavePlayerInfo", &GameService::savePlayerInfo},
    };
    OddsModels odds;
    odds.models = config_.odds;
    auto it = config_.odds.find("pool");
    if (it != config_.odds.end()) {
        const std::string problem = poolModelProblem(it->second);
        if (!problem.empty()) throw ConfigError("config: odds.pool." + problem);
        odds.pool = PoolOdds(it->second);
    }
    odds.classicTopRatio = topRatioOf(odds.models, "classic", 1);
    odds.matchTopRatio = topRatioOf(odds.models, "match", 1);
    setRefusalLimit(config_.refusalsPerMinute);
    odds_.set(std::move(odds));
    matches_.set(config_.matches);
    store_.write([&](StoreTx& tx) {
        if (!tx.pool()) tx.savePool(PoolState{config_.pool.seed, config_.pool.seed, 0, 0});
    });
    setNotices(Notices{config_.ticker, config_.noticeShow, config_.noticeContent});
    setCatalogue(catalogueOf(config_));
}

void GameService::setNotices(Notices notices) {
    notices_.set(std::move(notices));
}

std::shared_ptr<const Notices> GameService::notices() const {
    return notices_.get();
}

std::string GameService::clientTime() const {
    return formatDateTime(clock_.now(), config_.utcOffsetSeconds);
}

int GameService::draw(int lo, int hi) {
    return random_ ? random_(lo, hi) : defaultDraw(lo, hi);
}

namespace {
// What the access log may name: a device id in the form readInfo takes, else nothing.
std::string plainDeviceId(const Json::Value& root) {
    if (!root.isObject() || !root["info"].isObject() || !root["info"]["device_id"].isString()) return {};
    const std::string id = root["info"]["device_id"].asString();
    if (id.empty() || id.size() > 128) return {};
    for (char c : id)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != ':' && c != '-')
            return {};
    return id;
}
}  // namespace

Reply GameService::handle(const std::string& method, const std::string& body, const std::string& peer) {
    const RequestPeer requestPeer(peer);
    Reply reply;
    auto it = methods_.find(method);
    if (it == methods_.end()) {
        reply.status = 404;
        reply.error = "unknown method";
        return reply;
    }
    // Each thread reads its bodies into one value it keeps, so that a body shaped like the last
    // reuses its nodes; one of a large body is let go, so no thread keeps much.
    constexpr size_t kKeptBody = 4096;
    thread_local Json::Value kept;
    thread_local bool keptInUse = false;
    Json::Value own;
    Json::Value& root = keptInUse ? own : kept;
    struct Keep {
        Json::Value& root;
        bool& inUse;
        const bool mine;
        const bool large;
        ~Keep() {
            if (large) root = Json::Value();
            if (mine) inUse = false;
        }
    } keep{root, keptInUse, !keptInUse, body.size() > kKeptBody};
    keptInUse = true;
    try {
        parseBodyInto(body, root);
        reply.device = plainDeviceId(root);
        reply.body = (this->*(it->second))(root);
    } catch (const RequestError& e) {
        reply.status = e.status;
        reply.error = e.what();
        reply.body = Json::Value();
    } catch (const std::exception& e) {
        reply.status = 500;
        reply.error = "internal error";
        reply.body = Json::Value();
        ops::logf(ops::LogLevel::error, "service: %s failed: %s", method.c_str(),
                  logText(e.what(), 1000).c_str());
    }
    return reply;
}

Account GameService::authenticate(StoreTx& tx, const DeviceInfo& device, int64_t now) {
    const std::string& hash = device.keyHash;
    if (auto found = tx.accountByDevice(device.deviceId)) {
        if (!sameSecret(found->keyHash, hash))
            throw RequestError(403, "device key does not match this device");
        return *found;
    }
    // A read-only first run goes no further: the limit's count is taken once, by the run that writes.
    if (tx.readOnly()) throw StoreNeedsWrite();
    if (!newAccounts_.take(device.peer, now))
        throw RequestError(429, "too many new accounts from this address");
    Account fresh;
    fresh.deviceId = device.deviceId;
    fresh.keyHash = hash;
    fresh.createdAt = now;
    fresh.firstCoin = config_.firstCoin;
    fresh.firstCoinPending = config_.firstCoin > 0;
    fresh.tickets = config_.pool.firstTicket;
    return tx.createAccount(fresh);
}

// Sends the ticker and the mode's odds model only when their ids differ from those the device says
// it holds. It reads snapshots, not the store, so handlers call it after their transaction.
void GameService::addNoticeAndOdds(Json::Value& out, const std::string& mode, const std::string& noticeId,
                                   const std::string& oddsId) const {
    const std::shared_ptr<const Notices> n = notices();
    if (!n->ticker.isNull() && n->ticker["id"].asString() != noticeId) out["notice"] = n->ticker;
    const std::shared_ptr<const OddsModels> odds = odds_.get();
    auto it = odds->models.find(mode);
    if (it != odds->models.end() && it->second["id"].asString() != oddsId) out["odds"] = it->second;
}

// Returns the empty text when the model is usable, otherwise the reason, such as "cat: the pool
// model needs ratio 1". An entry that leaves "ratio" out is accepted.
std::string poolModelProblem(const Json::Value& model) {
    // The device prices cat and plane rounds with the model's multipliers, but the pool settles
    // rounds from the lit lamps alone; a pool model with other multipliers would pay differently
    // from what the player sees.
    for (const char* key : {"cat", "plane"})
        for (const Json::Value& entry : model[key])
            if (!entry.isObject() || (entry.isMember("ratio") && entry["ratio"] != 1))
                return std::string(key) + ": the pool model needs ratio 1";
    return std::string();
}

// A device may still play by a model that was replaced a moment ago, so its rounds are judged by
// that model until the grace period is over. An unknown or expired id gets the current model. The
// reference points into this object, so the caller must hold the snapshot while using it.
const PoolOdds& OddsModels::poolFor(const std::string& deviceOddsId, int64_t now) const {
    for (const Replaced& r : replacedPool)
        if (r.id == deviceOddsId && now < r.until) return r.odds;
    return pool;
}

void GameService::setOddsModel(const std::string& mode, const Json::Value& model, int64_t now) {
    std::lock_guard<std::mutex> lock(oddsMutex_);
    const std::shared_ptr<const OddsModels> before = odds_.get();
    OddsModels next = *before;
    if (mode == "pool") {
        const std::string problem = poolModelProblem(model);
        if (!problem.empty()) throw ConfigError("odds.pool." + problem);
        std::erase_if(next.replacedPool, [&](const OddsModels::Replaced& r) { return r.until <= now; });
        auto old = before->models.find("pool");
        if (old != before->models.end())
            next.replacedPool.push_back(
                {old->second["id"].asString(), before->pool, now + kReplacedPoolModelSeconds});
        next.pool = PoolOdds(model);
    }
    next.models[mode] = model;
    next.classicTopRatio = topRatioOf(next.models, "classic", before->classicTopRatio);
    next.matchTopRatio = topRatioOf(next.models, "match", before->matchTopRatio);
    odds_.set(std::move(next));
}

// Gives 2 below the minimum version, 1 below the latest and 0 otherwise. With minimum 1.2 and
// latest 1.10, "1.1" gives 2, "1.9" gives 1 and "1.10" gives 0. A device that sends no version is
// left alone.
int GameService::versionForce(const std::string& appVersion) const {
    if (appVersion.empty()) return 0;
    if (compareVersions(appVersion, config_.version.minimum) < 0) return 2;
    if (compareVersions(appVersion, config_.version.latest) < 0) return 1;
    return 0;
}

// ---- start-up -------------------------------------------------------------------------------

Json::Value GameService::getVersionAndNotice(const Json::Value& body) {
    const DeviceInfo device = readInfo(body);
    const int64_t now = clock_.now();
    Json::Value out(Json::objectValue);
    store_.write([&](StoreTx& tx) {
        Account a = authenticate(tx, device, now);
        out["user"]["sys_account"] = a.sysAccount;
        // The device adds "coin" to its classic coins; answering it twice would pay twice.
        if (a.firstCoinPending) {
            out["coin"] = static_cast<Json::Int64>(a.firstCoin);
            a.firstCoinPending = false;
            // Counted as handed out, because getGameMain() flags an account whose coins exceed
            // what its credits and rounds explain.
            a.classicCredits += a.firstCoin;
            tx.saveAccount(a);
        }
    });
    const int force = versionForce(device.appVersion);
    out["version"]["force"] = force;
    // The text and the link go out only when there is an update to offer or demand.
    if (force != 0) {
        out["version"]["content"] = config_.version.content;
        out["version"]["url"] = config_.version.url;
    }
    const std::shared_ptr<const Notices> n = notices();
    out["notice"]["show"] = n->show;
    out["notice"]["content"] = n->content;
    return out;
}

// ---- classic --------------------------------------------------------------------------------

namespace {

// The counters of a classic report that only ever grow within a day (the per-symbol ones) or over
// the device's life (rounds, double-up wins, events), flattened for the account-flag rule.
struct ClassicCounters {
    // Eight slots per array, one per symbol, in the order the report lists them.
    std::array<int, 8> earn{}, bet{}, wins{};
    int start = 0, thanWins = 0;
    std::array<int, 7> evtNub{}, evtCoin{};  // -1 when the report left the event out
};

constexpr int kCounterCount = 8 * 3 + 2 + 7 * 2;

std::string encodeCounters(const ClassicCounters& k) {
    std::array<int, kCounterCount> v{};
    int i = 0;
    for (auto* a : {&k.earn, &k.bet, &k.wins})
        for (int x : *a) v[i++] = x;
    v[i++] = k.start;
    v[i++] = k.thanWins;
    for (int x : k.evtNub) v[i++] = x;
    for (int x : k.evtCoin) v[i++] = x;
    return joinIntegers(v);
}

// False when the text is not a full set (e.g. written before counters were kept).
// A classic report's counters as the egg tasks count them.
TaskCounters taskCountersOf(const ClassicCounters& k) {
    TaskCounters t{};
    for (int f = 0; f < 8; ++f) {
        t[f] = k.earn[f];
        t[8 + f] = k.bet[f];
        t[16 + f] = k.wins[f];
    }
    t[24] = k.start;
    for (int e = 0; e < 7; ++e) t[25 + e] = k.evtNub[e];
    return t;
}

bool decodeCounters(const std::string& text, ClassicCounters& k) {
    std::array<int, kCounterCount> v{};
    if (!readIntegerArray(text, v)) return false;
    int i = 0;
    for (auto* a : {&k.earn, &k.bet, &k.wins})
        for (int& x : *a) x = v[i++];
    k.start = v[i++];
    k.thanWins = v[i++];
    for (int& x : k.evtNub) x = v[i++];
    for (int& x : k.evtCoin) x = v[i++];
    return true;
}

}  // namespace

Json::Value GameService::getGameMain(const Json::Value& body) {
    const DeviceInfo device = readInfo(body);
    const Json::Value& c = object(body, "classic", "body");
    constexpr int kMax = 2147483647;
    checkStatistics(c, "classic");
    ClassicCounters cur;
    cur.earn = eightCounters(c, "earn_coin", "classic", 0, kMax);
    cur.bet = eightCounters(c, "bet_coin", "classic", 0, kMax);
    cur.wins = eightCounters(c, "win_times", "classic", 0, kMax);
    cur.start = integer(c, "start", "classic", 0, kMax);
    // The Java side may lower the coins below zero; such a report is still taken (and weighed below).
    const int coin = integer(c, "coin", "classic", -kMax - 1, kMax);
    const std::string oddsId = text(c, "odds_id", "classic", kIdTextMax);
    const std::string noticeId = text(c, "notice_id", "classic", kIdTextMax);
    const Json::Value& thansize = object(c, "thansize", "classic");
    cur.thanWins = integer(thansize, "win_times", "classic.thansize", 0, kMax);
    for (int e = 0; e < 7; ++e) {
        const Json::Value& ev = c["evt"][kEventNames[e]];
        cur.evtNub[e] = ev.isObject() ? ev["nub"].asInt() : -1;
        cur.evtCoin[e] = ev.isObject() ? ev["coin"].asInt() : -1;
    }
    // The device dates its daily counters (the "ClientTime" date it keeps, "" before its first), says
    // which generation of the reports taken its save holds, and declares a save it lost. Older
    // devices send none of these.
    const bool dated = has(c, "client_time");
    int64_t reportDay = -1;
    if (dated) {
        const std::string date = text(c, "client_time", "classic", 10);
        int64_t at = 0;
        if (!date.empty() && !parseDateTime(date + " 00:00:00", config_.utcOffsetSeconds, at))
            throw RequestError(400, "classic.client_time is not a date");
        if (!date.empty()) reportDay = localDayNumber(at, config_.utcOffsetSeconds);
    }
    const bool genKnown = has(c, "save_gen");
    const int64_t reportGen = genKnown ? integer(c, "save_gen", "classic", 0, kMax) : 0;
    const bool declaredLost = has(c, "save_lost") && integer(c, "save_lost", "classic", 0, 1) == 1;
    // Everything that needs no stored state is prepared before the transaction.
    const std::string reportText = compactJson(c);
    const std::string countersText = encodeCounters(cur);

    const int64_t now = clock_.now();
    const int64_t today = localDayNumber(now, config_.utcOffsetSeconds);
    Json::Value out;
    // Most reports repeat the last one and change nothing: those are answered from a read-only view,
    // side by side; one that changes something runs again as a write.
    store_.readOrWrite([&](StoreTx& tx) {
        out = Json::Value(Json::objectValue);
        Account a = authenticate(tx, device, now);
        const std::optional<ClassicState> prev = tx.classicState(a.id);
        ClassicState next;
        next.accountId = a.id;
        // The device clears its daily counters when it applies an answer with a new date, and any
        // answer may be lost. For an undated report countersDay is the earliest day the device may
        // still be on; while it is older than the day last told, the device may or may not have
        // cleared its counters since the previous report.
        next.toldDay = today;
        next.report = reportText;
        next.counters = countersText;
        next.updatedAt = now;
        next.earnTotal = prev ? prev->earnTotal : 0;
        next.betTotal = prev ? prev->betTotal : 0;

        ClassicCounters last;
        const bool known = prev && decodeCounters(prev->counters, last);
        bool lower = false, same = known;
        if (known)
            for (int i = 0; i < 8; ++i) {
                if (cur.earn[i] < last.earn[i] || cur.bet[i] < last.bet[i] || cur.wins[i] < last.wins[i])
                    lower = true;
                if (cur.earn[i] != last.earn[i] || cur.bet[i] != last.bet[i] || cur.wins[i] != last.wins[i])
                    same = false;
            }
        const int64_t grownEarn =
            known ? std::max<int64_t>(0, sum8(cur.earn) - sum8(last.earn)) : sum8(cur.earn);
        const int64_t grownBet = known ? std::max<int64_t>(0, sum8(cur.bet) - sum8(last.bet)) : sum8(cur.bet);
        // Whether the report goes on from the last one taken; a save older than that one does not.
        bool continues = true;
        bool sameDay = false;
        if (dated) {
            // Counters of the day they say; dates only move forward, to days this service told.
            sameDay = known && prev->countersDay == reportDay;
            if (known && (reportDay < prev->countersDay || (sameDay && lower))) continues = false;
            if (reportDay > today) continues = false;
            next.countersDay = reportDay;
            next.earnTotal += sameDay ? grownEarn : sum8(cur.earn);
            next.betTotal += sameDay ? grownBet : sum8(cur.bet);
        } else {
            const bool mayHaveCleared = !known || prev->countersDay < 0 || prev->countersDay != prev->toldDay;
            sameDay = !mayHaveCleared;
            if (!mayHaveCleared) {
                // The same day for certain: daily counters only grow.
                continues = !lower;
                next.countersDay = prev->countersDay;
                next.earnTotal += grownEarn;
                next.betTotal += grownBet;
            } else if (lower || !known) {
                // Cleared by a new date (a decrease coinciding with a day change is never one). A first
                // report leaves the day open: a device without a date clears on its first answer.
                next.countersDay = known ? prev->toldDay : -1;
                next.earnTotal += sum8(cur.earn);
                next.betTotal += sum8(cur.bet);
            } else {
                // Cleared and played past the old figures, or not cleared yet: which one stays open, so
                // the tallies take the reading kinder to the player. The very same figures again were
                // not played twice: a relaunch reports what it reported before.
                next.countersDay = prev->countersDay;
                const bool clearedKinder = !same && sum8(cur.earn) - sum8(cur.bet) > grownEarn - grownBet;
                next.earnTotal += clearedKinder ? sum8(cur.earn) : grownEarn;
                next.betTotal += clearedKinder ? sum8(cur.bet) : grownBet;
            }
        }
        if (known) {
            // Lifetime counters never go down on an honest device.
            if (cur.start < last.start || cur.thanWins < last.thanWins) continues = false;
            for (int e = 0; e < 7; ++e)
                if ((cur.evtNub[e] >= 0 && cur.evtNub[e] < last.evtNub[e]) ||
                    (cur.evtCoin[e] >= 0 && cur.evtCoin[e] < last.evtCoin[e]))
                    continues = false;
        }
        // A save that does not go on from the last report taken, held by a device behind that report's
        // generation (or declared lost), is an older or a lost save, not a lie: it gets the last
        // report's state back and no flag. The same from a device that has the newest generation, or
        // that keeps no generation, is.
        const bool behind = genKnown && prev && (reportGen < prev->saveGen || prev->saveGen == 0);
        if (prev && (declaredLost || (!continues && behind))) {
            restoreClassic(*prev, a, out);
            // Until a report goes on from the restore, the device's counters may be its fresh save's:
            // lower, and no lie. The egg tasks then count from the counters given back.
            const int64_t handedBack = std::max<int64_t>(prev->saveGen, 1);
            if (prev->restoreGen != handedBack) {
                ClassicState held = *prev;
                held.restoreGen = handedBack;
                tx.saveClassicState(held);
            }
            if (known) rebaseTaskTally(tx, a.id, taskCountersOf(last));
            if (config_.loginBonus > 0 && a.bonusDay != today) {
                a.bonusDay = today;
                a.classicCredits += config_.loginBonus;
                out["login_bonus"] = static_cast<Json::Int64>(config_.loginBonus);
                tx.saveAccount(a);
            }
            out["save_gen"] = static_cast<Json::Int64>(prev->saveGen);
            out["egg"] = static_cast<Json::Int64>(a.eggs);
            out["cheat"] = a.cheat;
            return;
        }
        bool backwards = !continues;
        // The egg tasks are judged on what the day's reports add up to.
        const TaskCounters reported = taskCountersOf(cur);
        TaskCounters progress{};
        if (!tallyTaskCounters(tx, a.id, today, reported, sameDay, progress)) backwards = true;
        // Without a won double-up, coins can only come from what was handed out and what the
        // reported rounds won, minus what they staked.
        const bool unexplained =
            cur.thanWins == 0 && int64_t{coin} > a.classicCredits + next.earnTotal - next.betTotal;
        next.creditsAt = a.classicCredits;
        // A new generation for every new report; the same report again keeps its own.
        const bool repeated = prev && prev->report == next.report && prev->counters == next.counters;
        next.saveGen = repeated && prev->saveGen > 0 ? prev->saveGen : (prev ? prev->saveGen : 0) + 1;
        if (repeated && prev->saveGen > 0) next.creditsAt = prev->creditsAt;
        bool changed = false;
        if ((backwards || unexplained) && !a.cheat) {
            a.cheat = true;
            changed = true;
        }
        if (config_.loginBonus > 0 && a.bonusDay != today) {
            a.bonusDay = today;
            a.classicCredits += config_.loginBonus;
            out["login_bonus"] = static_cast<Json::Int64>(config_.loginBonus);
            changed = true;
        }
        if (changed) tx.saveAccount(a);
        // A repeated report within the same second changes nothing: with no row written, its
        // commit has nothing to sync.
        const bool sameState = prev && prev->countersDay == next.countersDay &&
                               prev->toldDay == next.toldDay && prev->report == next.report &&
                               prev->counters == next.counters && prev->earnTotal == next.earnTotal &&
                               prev->betTotal == next.betTotal && prev->updatedAt == next.updatedAt &&
                               prev->saveGen == next.saveGen && prev->creditsAt == next.creditsAt &&
                               prev->restoreGen == next.restoreGen;
        if (!sameState) tx.saveClassicState(next);
        if (!repeated)
            tx.addReport(ReportRecord{a.id, "classic", 0, now, coin, sum8(cur.bet), sum8(cur.earn),
                                      countersText, !backwards && !unexplained},
                         config_.historyReports);
        out["save_gen"] = static_cast<Json::Int64>(next.saveGen);
        out["egg"] = static_cast<Json::Int64>(a.eggs);
        out["cheat"] = a.cheat;
    });
    addNoticeAndOdds(out, "classic", noticeId, oddsId);
    return out;
}

// The classic state of the last report taken, for a device that lost or rolled back its save: its
// counters, the day they were of, and its coins with what was handed out since. Set, never added,
// by the device, so an answer given twice pays nothing twice.
void GameService::restoreClassic(const ClassicState& taken, const Account& a, Json::Value& out) const {
    Json::Value report;
    if (!Json::Reader().parse(taken.report, report, false) || !report.isObject()) return;
    Json::Value restore(Json::objectValue);
    for (const char* key : {"earn_coin", "bet_coin", "win_times", "evt", "thansize", "start"})
        if (report.isMember(key)) restore[key] = report[key];
    int64_t coin = report["coin"].isInt() ? report["coin"].asInt() : 0;
    // Rows from before generations were kept do not know the credits of their report.
    if (taken.saveGen > 0) coin += a.classicCredits - taken.creditsAt;
    restore["coin"] = static_cast<int>(std::clamp<int64_t>(coin, INT32_MIN, INT32_MAX));
    restore["client_time"] = taken.countersDay >= 0
                                 ? formatDate(startOfLocalDay(taken.countersDay, config_.utcOffsetSeconds),
                                              config_.utcOffsetSeconds)
                                 : std::string();
    out["restore"] = restore;
}

Json::Value GameService::noticeClaimGoods(const Json::Value& body) {
    const DeviceInfo device = readInfo(body);
    const int64_t now = clock_.now();
    Json::Value out(Json::objectValue);
    store_.readOrWrite([&](StoreTx& tx) {
        const Account a = authenticate(tx, device, now);
        settleEndedMatches(tx, now);
        bool claimable = tx.waitingGrants(a.id) > 0;
        // A flagged account's match prizes are held: they do not make the goods button blink.
        if (claimable && a.cheat) {
            const std::vector<Grant> open = tx.openGrants(a.id, config_.listLimit);  // what its list shows
            claimable =
                std::any_of(open.begin(), open.end(), [](const Grant& g) { return !isMatchPrize(g); });
        }
        out["result"] = claimable ? 1 : 0;
    });
    return out;
}

// ---- matches --------------------------------------------------------------------------------

std::vector<MatchInstance> GameService::instancesAround(const std::shared_ptr<const MatchList>& list,
                                                        int64_t now, int64_t tz) {
    // Each ordinary match appears once whatever its dates, and each daily match as yesterday's and
    // today's instances. Yesterday's is included so that it can still be settled and shown after
    // midnight.
    std::vector<MatchInstance> out;
    const int64_t today = localDayNumber(now, tz);
    for (const MatchConfig& m : *list) {
        // Points at one entry but shares ownership of the whole list, so the instance stays valid
        // if setMatches() replaces the list meanwhile.
        const std::shared_ptr<const MatchConfig> config(list, &m);
        if (!m.daily) {
            out.push_back({config, m.id, m.startAt, endOf(m, m.id, m.endAt)});
            continue;
        }
        // A daily match whose first day is still ahead makes the loop start beyond today and
        // yields nothing.
        for (int64_t day = std::max(today - 1, m.firstDay); day <= today; ++day) {
            const int64_t midnight = startOfLocalDay(day, tz);
            // Base 7 on 2020-01-11, day 18272, gives 7 × 100000 + 10 = 700010.
            const int64_t id = m.id * kDailyIdFactor + (day - kDailyEpochDay);
            out.push_back({config, id, midnight + m.startOfDay, endOf(m, id, midnight + m.endOfDay)});
        }
    }
    return out;
}

std::optional<MatchInstance> GameService::instanceOf(const std::shared_ptr<const MatchList>& list, int64_t id,
                                                     int64_t tz) {
    // The inverse of the ids built in instancesAround(), but not limited to yesterday and today: a
    // daily match is found for any day from its first one on, including days to come. Callers that
    // need a running match must check the times themselves.
    for (const MatchConfig& m : *list) {
        const std::shared_ptr<const MatchConfig> config(list, &m);
        if (!m.daily && m.id == id) return MatchInstance{config, m.id, m.startAt, endOf(m, id, m.endAt)};
        // 700010 / 100000 gives base 7, and the remainder 10 gives day 18272.
        if (m.daily && id / kDailyIdFactor == m.id) {
            const int64_t day = id % kDailyIdFactor + kDailyEpochDay;
            if (day < m.firstDay) return std::nullopt;
            const int64_t midnight = startOfLocalDay(day, tz);
            return MatchInstance{config, id, midnight + m.startOfDay, endOf(m, id, midnight + m.endOfDay)};
        }
    }
    return std::nullopt;
}

std::vector<MatchInstance> GameService::matchesAround(int64_t now) const {
    return instancesAround(matches_.get(), now, config_.utcOffsetSeconds);
}

std::optional<MatchInstance> GameService::findMatch(int64_t id) const {
    return instanceOf(matches_.get(), id, config_.utcOffsetSeconds);
}

// Calls already under way keep the list they took, since their instances share its ownership; the
// next lookup sees the new one.
void GameService::setMatches(MatchList matches) {
    matches_.set(std::move(matches));
}

// Lets prizes be granted without waiting for a player's call to trigger it.
void GameService::settleMatchesNow() {
    const int64_t now = clock_.now();
    store_.write([&](StoreTx& tx) { settleEndedMatches(tx, now); });
}

void GameService::settleEndedMatches(StoreTx& tx, int64_t now) {
    for (const MatchInstance& m : matchesAround(now)) {
        if (now < m.endAt || tx.matchSettled(m.id)) continue;
        int64_t paidRanks = 0;
        for (const MatchPrize& prize : m.config->prizes) paidRanks = std::max<int64_t>(paidRanks, prize.rank);
        // Flagged accounts are not ranked, so they win nothing.
        const std::vector<RankRow> rows = tx.matchRanking(m.id, paidRanks, 0);
        Json::Value winners(Json::arrayValue);
        for (const MatchPrize& prize : m.config->prizes) {
            if (prize.rank > static_cast<int>(rows.size())) continue;
            Json::Value w(Json::objectValue);
            w["rank"] = prize.rank;
            w["account"] = rows[prize.rank - 1].name;
            w["score"] = static_cast<Json::Int64>(rows[prize.rank - 1].score);
            w["prize"] = prize.name;
            winners.append(w);
            Grant g;
            g.accountId = rows[prize.rank - 1].accountId;
            g.source = "match:" + std::to_string(m.id) + ":rank:" + std::to_string(prize.rank);
            g.name = prize.name;
            g.amount = prize.amount;
            g.at = now;
            g.type = prize.type;
            g.matchId = m.id;
            g.goodsId = prize.goodsId;
            g.represent = !prize.represent.empty()
                              ? prize.represent
                              : m.config->name + "第" + std::to_string(prize.rank) + "名奖励";
            g.image = !prize.image.empty() ? prize.image : grantPicture(prize.type, prize.goodsId);
            tx.addGrant(g);
        }
        // Who was paid, and on what ranking, stays on record for the operators.
        const int64_t entrants = tx.matchEntrants(m.id);
        if (entrants > 0) {
            Json::Value after(Json::objectValue);
            after["entrants"] = static_cast<Json::Int64>(entrants);
            after["ranked"] = static_cast<Json::Int64>(rows.size());
            after["winners"] = winners;
            tx.addAudit(AuditEntry{0, "service", now, "match.settle", "match:" + std::to_string(m.id), "{}",
                                   compactJson(after)});
        }
        tx.markMatchSettled(m.id, now);
    }
}

Json::Value GameService::getGameTaskMatch(const Json::Value& body) {
    const DeviceInfo device = readInfo(body);
    const Json::Value& m = object(body, "match", "body");
    constexpr int kMax = 2147483647;
    checkStatistics(m, "match");
    const int id = integer(m, "id", "match", 1, kMax);
    const int matchCoin = integer(m, "match_coin", "match", 0, kMax);
    const int totalBonus = integer(m, "total_bonus", "match", 0, kMax);
    int64_t betSum = 0;
    for (int v : eightCounters(m, "bet_coin", "match", 0, kMax)) betSum += v;
    const std::string oddsId = text(m, "odds_id", "match", kIdTextMax);
    const std::string noticeId = text(m, "notice_id", "match", kIdTextMax);
    const std::optional<MatchInstance> match = findMatch(id);
    if (!match) throw RequestError(400, "match.id names no match");
    const int64_t now = clock_.now();
    if (now < match->startAt) throw RequestError(409, "the match has not started");

    Json::Value out(Json::objectValue);
    const int64_t topRatio = odds_.get()->matchTopRatio;
    const int64_t tz = config_.utcOffsetSeconds;
    store_.write([&](StoreTx& tx) {
        Account a = authenticate(tx, device, now);
        std::optional<MatchEntry> entry = tx.matchEntry(id, a.id);
        Json::Value& mo = out["match"];
        if (now >= match->endAt) {
            // Over: the entry is frozen at its last report before the end.
            out["status"] = 2;
            mo["is_change"] = false;
            mo["match_gold"] = static_cast<Json::Int64>(entry ? entry->matchCoin : matchCoin);
            mo["score"] = static_cast<Json::Int64>(entry ? entry->score : 0);
            settleEndedMatches(tx, now);
        } else {
            // Before its first report the device can have played only since the match started.
            MatchEntry e = entry.value_or(MatchEntry{id, a.id, 0, 0, 0, now, match->startAt});
            const bool dayChanged = entry && localDayNumber(e.updatedAt, tz) != localDayNumber(now, tz);
            const int64_t staked = e.staked + stakedSince(entry ? e.betReported : 0, betSum, dayChanged);
            out["status"] = 1;
            if (!scoreWithinBound(e.score, totalBonus, now - e.updatedAt, staked, topRatio)) {
                // A score no play can reach: not taken, and the account is flagged, so it is not
                // ranked and wins nothing. A first report registers no entry.
                if (!a.cheat) {
                    a.cheat = true;
                    tx.saveAccount(a);
                }
                tx.addReport(ReportRecord{a.id, "match", id, now, matchCoin, betSum, totalBonus, "", false},
                             config_.historyReports);
                mo["is_change"] = false;
                mo["match_gold"] = static_cast<Json::Int64>(entry ? e.matchCoin : matchCoin);
                mo["score"] = static_cast<Json::Int64>(entry ? e.score : 0);
            } else {
                const bool changed = e.pendingGold > 0;
                e.matchCoin = int64_t{matchCoin} + e.pendingGold;
                e.pendingGold = 0;
                e.score = totalBonus;
                e.updatedAt = now;
                e.staked = staked;
                e.betReported = betSum;
                if (!entry) e.joinedAt = now;
                tx.saveMatchEntry(e);
                tx.addReport(ReportRecord{a.id, "match", id, now, e.matchCoin, betSum, totalBonus, "", true},
                             config_.historyReports);
                mo["is_change"] = changed;
                mo["match_gold"] = static_cast<Json::Int64>(e.matchCoin);
                mo["score"] = static_cast<Json::Int64>(e.score);
            }
        }
        out["cheat"] = a.cheat;
    });
    addNoticeAndOdds(out, "match", noticeId, oddsId);
    return out;
}

Json::Value GameService::getMatchList(const Json::Value& body) {
    const DeviceInfo device = readInfo(body);
    const int64_t now = clock_.now();
    const int64_t tz = config_.utcOffsetSeconds;
    Json::Value out(Json::objectValue);
    store_.readOrWrite([&](StoreTx& tx) {
        out["match"] = Json::Value(Json::arrayValue);
        const Account a = authenticate(tx, device, now);
        settleEndedMatches(tx, now);
        for (const MatchInstance& m : matchesAround(now)) {
            if (now < m.startAt) continue;  // not open yet: nobody may join or play it
            const bool ended = now >= m.endAt;
            const std::optional<MatchEntry> entry = tx.matchEntry(m.id, a.id);
            int type = 0;
            if (!ended)
                type = entry ? 1 : 2;
            else if (entry)
                type = 3;
            else
                continue;  // over and never joined: nothing to show
            const MatchConfig& c = *m.config;
            Json::Value card(Json::objectValue);
            card["id"] = static_cast<Json::Int64>(m.id);
            card["type"] = type;
            card["coin"] = c.coin;
            card["first_coin"] = c.firstCoin;
            card["name"] = c.name;
            card["start"] = "开始：" + formatMinute(m.startAt, tz);
            card["end"] = "结束：" + formatMinute(m.endAt, tz);
            card["cost"] = c.cost;
            card["number"] = "参赛人数：" + std::to_string(tx.matchEntrants(m.id)) + "人";
            card["reward"] = c.reward;
            card["prompt"] = c.prompt;
            card["show"] = c.show;
            card["props"] = c.props;
            if (entry) {
                card["grades"] = "我的成绩：" + std::to_string(entry->score);
                card["pos"] = "我的排名：第" + std::to_string(tx.matchPosition(*entry)) + "名";
            }
            out["match"].append(card);
        }
    });
    return out;
}

Json::Value GameService::rankRows(std::vector<RankRow> top, const std::optional<RankRow>& me,
                                  const std::function<int64_t()>& myPosition) const {
    const size_t limit = static_cast<size_t>(config_.rankLimit);
    if (top.size() > limit) top.resize(limit);
    int64_t mine = 0;  // the caller's position when it is not among the top rows
    if (me) {
        auto it = std::find_if(top.begin(), top.end(),
                               [&](const RankRow& r) { return r.accountId == me->accountId; });
        if (it == top.end()) {
            mine = myPosition();
            // A caller the top rows leave out may still stand among them (a pool score of 0).
            if (mine >= 1 && static_cast<size_t>(mine) <= top.size()) {
                top.insert(top.begin() + (mine - 1), *me);
                if (top.size() > limit) top.pop_back();
                mine = 0;
            } else if (mine >= 1 && static_cast<size_t>(mine) <= limit) {
                top.push_back(*me);
                mine = 0;
            }
        }
    }
    Json::Value out(Json::arrayValue);
    auto add = [&](const RankRow& row, int64_t num) {
        Json::Value r(Json::objectValue);
        r["num"] = std::to_string(num);
        r["name"] = row.name;
        r["fraction"] = std::to_string(row.score);
        r["myself"] = me && row.accountId == me->accountId ? 1 : 0;
        out.append(r);
    };
    for (size_t i = 0; i < top.size(); ++i) add(top[i], static_cast<int64_t>(i + 1));
    if (mine > 0) add(*me, mine);
    return out;
}

Json::Value GameService::getMatchRank(const Json::Value& body) {
    const DeviceInfo device = readInfo(body);
    const int id = integer(body, "id", "body", 1, 2147483647);
    if (!findMatch(id)) throw RequestError(400, "id names no match");
    const int64_t now = clock_.now();
    Json::Value out(Json::objectValue);
    store_.readOrWrite([&](StoreTx& tx) {
        const Account a = authenticate(tx, device, now);
        const std::optional<MatchEntry> entry = tx.matchEntry(id, a.id);
        std::optional<RankRow> me;
        if (entry && !a.cheat) me = RankRow{a.id, a.sysAccount, entry->score};
        out["rank"] =
            rankRows(tx.matchRanking(id, config_.rankLimit, 0), me, [&] { return tx.matchPosition(*entry); });
    });
    return out;
}

// ---- pool -----------------------------------------------------------------------------------

Json::Value GameService::lotteryPoolRank(const Json::Value& body) {
    const DeviceInfo device = readInfo(body);
    const int64_t now = clock_.now();
    Json::Value out(Json::objectValue);
    const std::shared_ptr<const PoolStanding> standing =
        config_.poolRankRefreshMs > 0 ? poolStanding() : nullptr;
    store_.readOrWrite([&](StoreTx& tx) {
        const Account a = authenticate(tx, device, now);
        // Accounts that never won anything in the pool are not ranked, except the caller; a flagged
        // account is not ranked at all.
        std::optional<RankRow> me;
        if (!a.cheat) me = RankRow{a.id, a.sysAccount, a.poolScore};
        if (standing) {
            out["rank"] = rankRows(standing->top, me, [&] { return standing->position(a); });
        } else {
            out["rank"] = rankRows(tx.poolRanking(config_.rankLimit), me, [&] { return tx.poolPosition(a); });
        }
    });
    return out;
}

int64_t PoolStanding::position(const Account& a) const {
    // order runs from the highest score down; within a score, from the lowest id up.
    const auto above = [&](const std::pair<int64_t, int64_t>& e) {
        return e.first > a.poolScore || (a.poolScore != 0 && e.first == a.poolScore && e.second < a.id);
    };
    return 1 + (std::partition_point(order.begin(), order.end(), above) - order.begin());
}

std::shared_ptr<const PoolStanding> GameService::poolStanding() {
    const auto now = std::chrono::steady_clock::now();
    const auto refresh = std::chrono::milliseconds(config_.poolRankRefreshMs);
    std::shared_ptr<const PoolStanding> current = poolStanding_.get();
    if (current->read && now - current->at < refresh) return current;
    std::unique_lock<std::mutex> lock(poolStandingMutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
        if (current->read) return current;  // being read afresh: the last one answers meanwhile
        lock.lock();
    }
    current = poolStanding_.get();
    if (current->read && now - current->at < refresh) return current;
    PoolStanding next;
    store_.read([&](StoreTx& tx) {
        next.top = tx.poolRanking(config_.rankLimit);
        next.order = tx.poolOrder();
    });
    next.at = now;
    next.read = true;
    poolStanding_.set(std::move(next));
    return poolStanding_.get();
}

Json::Value GameService::lotteryPoolInit(const Json::Value& body) {
    const DeviceInfo device = readInfo(body);
    const Json::Value& common = object(body, "common", "body");
    const std::string oddsId = text(common, "odds_id", "common", kIdTextMax);
    const std::string noticeId = text(common, "notice_id", "common", kIdTextMax);
    const int64_t now = clock_.now();
    Json::Value out(Json::objectValue);
    store_.readOrWrite([&](StoreTx& tx) {
        const Account a = authenticate(tx, device, now);
        out["ticket"] = static_cast<Json::Int64>(a.tickets);
        out["egg"] = static_cast<Json::Int64>(a.eggs);
        out["pool"] = static_cast<Json::Int64>(tx.pool()->eggs);
        out["cheat"] = a.cheat;
    });
    out["power"] = power(config_.pool);
    addNoticeAndOdds(out, "pool", noticeId, oddsId);
    return out;
}

Json::Value GameService::lotteryPool(const Json::Value& body) {
    const DeviceInfo device = readInfo(body);
    const Json::Value& pool = object(body, "pool", "body");
    const Json::Value& bet = object(pool, "bet", "pool");
    const std::array<int, 8> stakes = eightCounters(bet, "quantity", "pool.bet", 0, kMaxStake);
    const int ratio = integer(bet, "ratio", "pool.bet", 1, 100);
    if (ratio != 1 && ratio != 10 && ratio != 100)
        throw RequestError(400, "pool.bet.ratio must be 1, 10 or 100");
    if (!has(pool, "result") || !pool["result"].isArray())
        throw RequestError(400, "pool.result is not an array");
    const Json::Value& res = pool["result"];
    // A round lights at most four lamps (a big train or a four), each once.
    if (res.size() > 4) throw RequestError(400, "pool.result has more than 4 lamps");
    std::vector<int> lamps;
    for (const Json::Value& v : res) {
        if (!isInteger(v) || v.asInt() < 0 || v.asInt() >= kLampCount)
            throw RequestError(400, "pool.result holds a lamp outside 0-23");
        if (std::find(lamps.begin(), lamps.end(), v.asInt()) != lamps.end())
            throw RequestError(400, "pool.result names a lamp twice");
        lamps.push_back(v.asInt());
    }
    const Json::Value& common = object(body, "common", "body");
    const std::string oddsId = text(common, "odds_id", "common", kIdTextMax);
    const std::string noticeId = text(common, "notice_id", "common", kIdTextMax);
    int64_t units = 0;
    for (int s : stakes) units += s;
    if (units == 0) throw RequestError(400, "nothing staked");
    const int64_t now = clock_.now();
    // The device draws the round, so a result its odds model cannot deal is a forged one.
    const std::shared_ptr<const OddsModels> odds = odds_.get();
    const PoolOdds& judge = odds->poolFor(oddsId, now);
    const std::string forged = judge.refusal(lamps, stakes);
    if (!forged.empty()) throw RequestError(400, "pool.result: " + forged);

    const int64_t today = localDayNumber(now, config_.utcOffsetSeconds);
    Json::Value out(Json::objectValue);
    bool flagged = false;
    store_.write([&](StoreTx& tx) {
        Account a = authenticate(tx, device, now);
        out["ratio"] = config_.pool.eggRatio;
        if (!config_.pool.open) return;
        if (a.cheat) {  // refused, nothing written
            flagged = true;
            return;
        }
        const int64_t cost = units * ratio;
        const int64_t feed = cost * config_.pool.feedPercent / 100;
        const int64_t coinWin = roundWin(stakes, ratio, lamps);
        const int64_t win = coinWin * config_.pool.eggRatio;
        PoolLedger l = tx.poolLedger(a.id).value_or(PoolLedger{a.id});
        if (l.day != today) {
            l.day = today;
            l.dayTake = 0;
        }
        int status = 0;
        if (a.tickets < cost) {
            status = -1;
        } else if (farAhead(l.won + coinWin, l.staked + cost, l.rounds + 1, std::max(l.topCost, cost),
                            judge.slack()) ||
                   tooLucky(judge.wins(), l.won + coinWin, l.staked + cost, std::max(l.topCost, cost),
                            config_.pool.luckTail)) {
            // Further ahead than honest play gets, or luckier than the model deals: the round is not
            // played and the account is flagged.
            a.cheat = true;
            tx.saveAccount(a);
            flagged = true;
            ops::logf(ops::LogLevel::warn,
                      "service: account %lld flagged: pool rounds would win %lld coins for %lld staked\n",
                      static_cast<long long>(a.id), static_cast<long long>(l.won + coinWin),
                      static_cast<long long>(l.staked + cost));
            return;
        } else if (const int64_t cap = config_.pool.dayCapAfter(l.staked);
                   cap > 0 && l.dayTake + win - feed > cap) {
            status = -2;  // the account's take for today would pass the cap: played as a poor pool
        }
        // The pool is moved last, so a round holds its part of the pool for the shortest time.
        std::optional<int64_t> poolEggs;
        if (status == 0) {
            poolEggs = tx.movePool(feed, win, feed, cost - feed);
            if (!poolEggs) status = -2;  // the pool plus the feed cannot pay: nothing is charged
        }
        if (status == 0) {
            PoolRoundRecord kept{
                a.id,      l.rounds + 1,     now,    joinIntegers(stakes), ratio, joinIntegers(lamps), win,
                a.tickets, a.tickets - cost, a.eggs, a.eggs + win,   ""};
            tx.addPoolRound(kept, config_.historyPoolRounds);
            a.tickets -= cost;
            a.eggs += win;
            a.poolScore += win;
            a.pendingWin = win;
            l.rounds += 1;
            l.staked += cost;
            l.won += coinWin;
            l.topCost = std::max(l.topCost, cost);
            l.dayTake += win - feed;
            tx.saveAccount(a);
            tx.savePoolLedger(l);
        }
        out["status"] = status;
        out["ticket"] = static_cast<Json::Int64>(a.tickets);
        out["egg"] = static_cast<Json::Int64>(a.eggs);
        out["pool"] = static_cast<Json::Int64>(poolEggs ? *poolEggs : tx.poolEggsSeen());
    });
    if (flagged) {
        // The device shows the message and leaves pool mode; its next entry sees the flag.
        out["power"]["status"] = false;
        out["power"]["msg"] = config_.pool.cheatMsg;
        out["cheat"] = true;
    } else {
        out["power"] = power(config_.pool);
    }
    addNoticeAndOdds(out, "pool", noticeId, oddsId);
    return out;
}

Json::Value GameService::lotteryPoolGuess(const Json::Value& body) {
    const DeviceInfo device = readInfo(body);
    const Json::Value& guess = object(body, "guess", "body");
    const int size = integer(guess, "size", "guess", 0, 1);  // 1 big, 0 small
    const int capital = integer(guess, "capital", "guess", 1, 2147483647);
    const int64_t now = clock_.now();
    const int64_t today = localDayNumber(now, config_.utcOffsetSeconds);
    Json::Value out(Json::objectValue);
    store_.write([&](StoreTx& tx) {
        Account a = authenticate(tx, device, now);
        if (a.cheat) throw RequestError(403, "the account is flagged: its pool rounds are refused");
        if (a.pendingWin == 0 || a.pendingWin != capital)
            throw RequestError(409, "guess.capital is not the pending win");
        if (a.eggs < capital) throw RequestError(409, "the account's eggs no longer cover the pending win");
        PoolLedger l = tx.poolLedger(a.id).value_or(PoolLedger{a.id});
        if (l.day != today) {
            l.day = today;
            l.dayTake = 0;
        }
        out["ratio"] = config_.pool.eggRatio;
        const bool won = draw(1, 100) <= config_.pool.guessWinPercent;
        // A won guess is paid by the pool, so it counts toward the day's cap like a round's win.
        const int64_t cap = config_.pool.dayCapAfter(l.staked);
        std::optional<int64_t> poolEggs;
        if (!won || cap <= 0 || l.dayTake + capital <= cap)
            poolEggs = won ? tx.movePool(0, capital, 0, 0) : tx.movePool(capital, 0, 0, 0);
        if (!poolEggs) {
            // The pool cannot double the win, or may not today: no guess, the win stays pending.
            out["status"] = -2;
        } else {
            const bool big = size == 1;
            int nub;
            if (won) {
                nub = big ? draw(11, 20) : draw(1, 10);
                a.eggs += capital;
                a.poolScore += capital;
                a.pendingWin = int64_t{capital} * 2;
            } else {
                nub = big ? draw(1, 10) : draw(11, 20);
                a.eggs -= capital;
                a.poolScore -= capital;
                a.pendingWin = 0;
            }
            l.dayTake += won ? capital : -int64_t{capital};
            tx.addPoolGuess(a.id, l.rounds,
                            std::string(big ? "big:" : "small:") + std::to_string(nub) +
                                (won ? ":won:" : ":lost:") + std::to_string(capital));
            tx.saveAccount(a);
            tx.savePoolLedger(l);
            out["status"] = 0;
            out["guess"]["status"] = won;
            out["guess"]["nub"] = nub;
        }
        out["egg"] = static_cast<Json::Int64>(a.eggs);
        out["pool"] = static_cast<Json::Int64>(poolEggs ? *poolEggs : tx.poolEggsSeen());
    });
    return out;
}

// ---- shop -----------------------------------------------------------------------------------

Json::Value GameService::getShopGoodsList(const Json::Value& body) {
    const DeviceInfo device = readInfo(body);
    const int kind = integer(body, "type", "body", 1, 6);
    auto it = config_.shop.find(kind);
    if (it == config_.shop.end()) throw RequestError(400, "type must be 1, 3 or 6");
    const int64_t now = clock_.now();
    store_.readOrWrite([&](StoreTx& tx) { authenticate(tx, device, now); });
    Json::Value out(Json::objectValue);
    out["coin"] = Json::Value(Json::arrayValue);
    for (const ShopPackage& p : it->second) {
        Json::Value row(Json::objectValue);
        row["id"] = p.id;
        row["money"] = p.money;
        row["tit"] = p.tit;
        row["present"] = p.present;
        out["coin"].append(row);
    }
    return out;
}

Json::Value GameService::sandboxCharge(const Json::Value& body) {
    if (!config_.sandboxCharge) throw RequestError(403, "sandbox purchases are switched off");
    const DeviceInfo device = readInfo(body);
    const int packageId = integerOrDigits(body, "id", "body", 1, 2147483647);
    const int kind = integerOrDigits(body, "kind", "body", 1, 4);
    const int matchId = has(body, "match_id") ? integerOrDigits(body, "match_id", "body", 0, 2147483647) : 0;
    const int money = integerOrDigits(body, "money", "body", 0, 100000);
    // Kind 4: goods sold for money (type 1); the others: a package of the kind's shop.
    const std::shared_ptr<const Catalogue> catalogue = this->catalogue();
    const GoodsConfig* goods = nullptr;
    const ShopPackage* pkg = nullptr;
    if (kind == 4) {
        goods = catalogue->findGoods(packageId);
        if (!goods || goods->type != 1) throw RequestError(400, "id names no goods sold for money");
        if (goods->money != money) throw RequestError(400, "money is not the goods' price");
    } else {
        const std::vector<ShopPackage>& list = config_.shop.at(shopKindOf(kind));
        auto it =
            std::find_if(list.begin(), list.end(), [&](const ShopPackage& p) { return p.id == packageId; });
        if (it == list.end()) throw RequestError(400, "id names no package of this kind");
        if (it->money != money) throw RequestError(400, "money is not the package's price");
        pkg = &*it;
    }
    const int64_t amount = goods ? 1 : pkg->amount;
    const std::string title = goods ? goods->name : pkg->tit;
    const int64_t now = clock_.now();
    return moneyRequest(device, "SandboxCharge", body, [&](StoreTx& tx, Account& a, Json::Value& out) {
        // Checked after a repeat had its chance: a retried purchase is answered even after its match ended,
        // or once the hour's purchases are spent.
        int64_t lastHour = 0;
        for (const Purchase& p : tx.purchases(a.id, config_.sandboxPerHour, 0)) {
            if (p.at <= now - 3600) break;  // newest first
            ++lastHour;
        }
        if (lastHour >= config_.sandboxPerHour)
            throw RequestError(429, "too many sandbox purchases this hour");
        if (kind == 2) {
            const std::optional<MatchInstance> match = findMatch(matchId);
            if (!match || now < match->startAt || now >= match->endAt)
                throw RequestError(409, "match coins need a running match");
        }
        if (kind == 1) {
            // Classic coins live on the device; it adds "coin" itself.
            a.classicCredits += amount;
            out["coin"] = static_cast<Json::Int64>(amount);
        } else if (kind == 2) {
            std::optional<MatchEntry> e = tx.matchEntry(matchId, a.id);
            if (!e) throw RequestError(409, "the account has not joined this match");
            e->pendingGold += amount;
            tx.saveMatchEntry(*e);
            out["match_gold"] = static_cast<Json::Int64>(amount);
        } else if (kind == 3) {
            a.tickets += amount;
            out["ticket"] = static_cast<Json::Int64>(a.tickets);
        } else {
            // Goods wait under the player's own goods.
            tx.saveOwnedGoods(a.id, goods->id, tx.ownedGoods(a.id, goods->id) + 1);
        }
        tx.saveAccount(a);
        tx.addPurchase(Purchase{a.id, packageId, kind, kind == 2 ? matchId : 0, money, amount, title,
                                config_.payMethod, now});
        out["result"] = 1;
        out["kind"] = kind;
        out["amount"] = static_cast<Json::Int64>(amount);
    });
}

Json::Value GameService::rechargeRecord(const Json::Value& body) {
    const DeviceInfo device = readInfo(body);
    const int64_t now = clock_.now();
    Json::Value out(Json::objectValue);
    store_.readOrWrite([&](StoreTx& tx) {
        out["record_list"] = Json::Value(Json::arrayValue);
        const Account a = authenticate(tx, device, now);
        for (const Purchase& p : tx.purchases(a.id, config_.listLimit, 0)) {
            Json::Value r(Json::objectValue);
            r["name"] = p.name;
            r["time"] = formatDateTime(p.at, config_.utcOffsetSeconds);
            r["price"] = p.money;
            r["pay_medth"] = p.payMethod;
            out["record_list"].append(r);
        }
    });
    return out;
}

}  // namespace service
