// The service's settings, read once at start-up from a JSON file (server/config/default.json is the
// shipped one). Loading checks every member it uses and names the first bad one; the service refuses
// to start on a bad file rather than run on half a configuration.
#pragma once

#include <json/json.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace service {

struct ConfigError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct VersionConfig {
    std::string latest;   // apps below this are offered an update ("force" 1)
    std::string minimum;  // apps below this must update ("force" 2)
    std::string content;
    std::string url;
};

struct ShopPackage {
    int id = 0;
    int money = 0;       // price in yuan (sandbox: nothing is paid)
    int64_t amount = 0;  // coins, match coins or tickets the package gives
    std::string tit;
    std::string present;
};

struct MatchPrize {
    int rank = 0;  // 1 = winner
    std::string name;
    int64_t amount = 0;
    int type = 2;       // what the grant gives: 1 classic coins, 2 eggs, 3 match coins, 4 goods, 6 tickets
    int goodsId = 0;    // type 4: the goods given (amount of them)
    std::string image;  // picture file name; empty: the type's own picture
    std::string represent;  // text under the name; empty: made from the match and the rank
};

struct MatchConfig {
    int id = 0;  // fixed matches: the match id; daily matches: the base of each day's id
    bool daily = false;
    std::string name;
    int64_t startAt = 0, endAt = 0;        // fixed matches: moments
    int64_t startOfDay = 0, endOfDay = 0;  // daily matches: seconds after local midnight
    int coin = 0;                          // classic coins the device charges for joining
    int firstCoin = 0;                     // match coins the device grants on joining
    std::string cost, reward, prompt, show;
    bool props = true;
    std::vector<MatchPrize> prizes;
    // Set by the console, kept in its saved list: a daily match has instances from this local day
    // on (the config's have always had them); instances an operator ended early end then.
    int64_t firstDay = INT64_MIN;
    std::map<int64_t, int64_t> endedAt;  // instance id (a fixed match's own) -> when it was ended
};

struct PoolConfig {
    bool open = true;
    std::string msg;          // shown when closed
    int64_t seed = 0;         // eggs the pool starts with
    int64_t firstTicket = 0;  // tickets a new account gets
    int feedPercent = 95;     // share of every stake that goes into the pool (rounded down)
    int eggRatio = 1;         // "ratio": eggs paid per coin of win, as the device multiplies it
    int guessWinPercent = 30;
    // The defence against forged rounds (server/game/PoolGuard.h). "daily_cap": the most eggs one
    // account may take from the pool in a service day (its round wins less what its stakes fed in);
    // 0: no cap. "cheat_msg": what a flagged account's rounds are answered with.
    int64_t dailyCap = 0;
    std::string cheatMsg;
    // Throw-away accounts are where forged wins come from (one forged round on each new account's
    // free tickets): until an account has staked "warmup_staked" tickets in the pool, more than the
    // free ones, its day's take is capped at "warmup_cap" eggs. warmup_staked 0: no warm-up.
    int64_t warmupStaked = 1000;
    int64_t warmupCap = 50;
    // The realised-return check (server/game/PoolReturn.h): the chance, per round checked, that it
    // flags an honest account. 0: no check.
    double luckTail = 1e-10;
    // The cap on an account's take today, once it has staked that many tickets (0: none).
    int64_t dayCapAfter(int64_t staked) const {
        if (staked >= warmupStaked) return dailyCap;
        return dailyCap > 0 ? std::min(dailyCap, warmupCap) : warmupCap;
    }
};

// A real prize eggs are exchanged for. Its stock is what the config offers; every exchange lowers it.
struct PrizeConfig {
    int id = 0;  // shares one id space with the goods (the detail page asks for either by id)
    std::string name;
    std::string image;  // a picture file name in the pictures directory; empty: none
    int64_t egg = 0;    // the price in eggs
    int64_t stock = 0;
    bool visible = true;
    std::string detail;
};

// Goods of the goods centre. Type 1 is bought with money through the Java side (a sandbox purchase
// here), type 2 with eggs. Using an event item ("bigevent" 1-11) makes the device deal that event.
struct GoodsConfig {
    int id = 0;  // shares one id space with the prizes
    int type = 2;
    std::string name;
    std::string image;
    int money = 0;      // type 1: yuan; type 2: eggs
    std::string prize;  // what the goods give, as the shop row shows it
    std::string detail;
    int bigevent = 0;  // 0: no event item
};

// A daily egg task: done when one tally of the day's reported counters reaches at least atLeast.
struct TaskConfig {
    int id = 0;
    std::string type;  // the icon the device shows ("bell", "train", ...)
    std::string tit, condition, present;
    int64_t egg = 0;      // eggs it pays, once per account and service day
    std::string counter;  // "win_times", "earn_coin", "bet_coin" (today, per symbol), "start", "event"
    int symbol = -1;      // per-symbol counters: 0-7, or -1 for all eight summed
    std::string event;    // counter "event": "xiaosanyuan", "xiaosixi", "dasanyuan", "dasixi", "kaihuoche",
                          // "dahuoche", "xiaomao"
    int64_t atLeast = 1;
};

// What a mode's odds model must pay back, as simulated with one unit on each symbol at ratio 1.
struct RtpBand {
    double min = 0;
    double max = 0;
};

struct ServiceConfig {
    int64_t utcOffsetSeconds = 0;
    VersionConfig version;
    int noticeShow = 0;
    std::string noticeContent;
    Json::Value ticker;                       // notice object {"id", "detail"}; null when none
    std::map<std::string, Json::Value> odds;  // per mode "classic", "match", "pool"; each has an "id"
    // From each model's "rtp_min"/"rtp_max" (kept out of the model the devices get); a mode without
    // them is not checked.
    std::map<std::string, RtpBand> rtpBands;
    int64_t rtpRounds = 1000000;        // "rtp_check"."rounds": rounds of the --check-config simulation
    int64_t rtpStartupRounds = 100000;  // "rtp_check"."startup_rounds": rounds of the start-up check
    int64_t firstCoin = 0;
    int64_t loginBonus = 0;
    int rankLimit = 50;
    // "list_limit": the most rows of an account's list answer (recharge records, exchanges,
    // claimable grants), newest first; the history stays in the store.
    int listLimit = 100;
    // "history": what each account keeps for a disputed round: its last "pool_rounds" pool rounds
    // and its last "reports" classic reports (and as many match reports).
    int64_t historyPoolRounds = 1000;
    int64_t historyReports = 100;
    // "pool_rank_refresh_ms": the pool ranking is read afresh at most this often and the snapshot
    // answers in between (0: every request reads it). Rankings are polled by every pool lobby.
    int poolRankRefreshMs = 0;
    // "answer_keep_hours": how long the answer of a request_id is kept for the client's retries;
    // "refusal_keep_seconds": the same for an answer that refused and changed nothing.
    int64_t answerKeepSeconds = 72 * 3600;
    int64_t refusalKeepSeconds = 600;
    // "refusals_per_minute": refused money requests with a request_id one account may have kept in
    // a minute; 0: no limit.
    int refusalsPerMinute = 60;
    // "db_connect_timeout_seconds", "db_statement_timeout_ms": a PostgreSQL server that does not
    // answer fails the request instead of holding its thread (0: no limit).
    int dbConnectTimeoutSeconds = 5;
    int dbStatementTimeoutMs = 10000;
    std::vector<MatchConfig> matches;
    PoolConfig pool;
    std::map<int, std::vector<ShopPackage>> shop;  // by shop kind 1, 3, 6
    std::string payMethod = "sandbox";
    // "sandbox_charge": SandboxCharge records a purchase as paid with no money moving, so it is for
    // development only: off unless "enabled" is true, and then at most "per_hour" purchases per
    // account in any hour.
    // "trusted_proxies": addresses of balancers in front of the service, whose X-Forwarded-For the
    // new-account limit believes; none by default.
    std::vector<std::string> trustedProxies;
    bool sandboxCharge = false;
    int64_t sandboxPerHour = 10;
    std::vector<PrizeConfig> prizes;
    std::vector<GoodsConfig> goods;
    std::vector<TaskConfig> tasks;
    // Pictures served at GET /images/<name>: "pictures_dir" (relative to the config file's
    // directory), "images/" beside the config file by default. Empty when read with fromJson.
    std::string picturesDir;
    // "picture_base_url": what picture URLs start with ("http://host:port"); empty: the address
    // the service listens on.
    std::string pictureBaseUrl;

    static ServiceConfig fromJson(const Json::Value& root);  // throws ConfigError
    static ServiceConfig fromFile(const std::string& path);  // throws ConfigError
};

// One member of "matches" (`where` names it in errors) as the loader reads it, and back as the
// loader's JSON (firstDay and endedAt are not part of it). Throws ConfigError.
MatchConfig readMatchConfig(const Json::Value& m, int64_t utcOffsetSeconds, const std::string& where);
Json::Value matchConfigJson(const MatchConfig& m, int64_t utcOffsetSeconds);
// What every odds model of a mode must hold: a non-empty string "id" and each key the engine reads.
// Throws ConfigError naming `where`.
void checkOddsModelKeys(const Json::Value& model, const std::string& where);
// Empty when the model reads as the game reads it (the rules' one validation); else why not, naming
// the key.
std::string oddsModelProblem(const Json::Value& model);
// Reads "prizes" and "goods" of root into c as fromJson does (the console's saved catalogue has the
// same form); throws ConfigError.
void readPrizesAndGoods(const Json::Value& root, ServiceConfig& c);

// A picture name the service serves: 1-128 of [A-Za-z0-9._-], not starting with a dot (so no path,
// no "..", no hidden file).
bool pictureNameIsPlain(const std::string& name);

}  // namespace service
