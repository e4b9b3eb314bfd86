// The service's methods: one call per POST to /TestService.svc/<method>. Each method checks its
// body, binds the device to its account and does its work in one store transaction, so a refused
// request changes nothing. The answer is the "Body" object of the envelope; the HTTP layer wraps it.
#pragma once

#include "server/config/ServiceConfig.h"
#include "server/game/Catalogue.h"
#include "server/game/Clock.h"
#include "server/game/Live.h"
#include "server/game/NewAccountLimit.h"
#include "server/game/PoolGuard.h"
#include "server/game/Request.h"
#include "server/store/Store.h"

#include <json/json.h>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace service {

struct Reply {
    int status = 200;
    Json::Value body;    // the "Body" payload when status is 200
    std::string error;   // short English reason otherwise
    std::string device;  // the body's info.device_id when it is a plain one, for the access log
};

// A picture file as served at GET /images/<name>.
struct Picture {
    int status = 200;  // 404 for a name that is not plain, an unknown type or a missing file
    std::string contentType;
    std::string path;  // the file, read by whoever sends it (in pieces: it may be large)
    size_t size = 0;   // its size when looked at
};

// The play counters the egg tasks are judged on, in this order: today's won, staked and win counts
// per symbol (8 each), rounds started, and the seven events' counts (lifetime). -1: not reported.
constexpr int kTaskCounterCount = 8 * 3 + 1 + 7;
using TaskCounters = std::array<int64_t, kTaskCounterCount>;

// A uniform integer in [lo, hi]; tests pass their own to fix the double-up's draw.
using RandomSource = std::function<int(int lo, int hi)>;

// The matches the game lists: the config's at start, an operator's once saved in the console.
using MatchList = std::vector<MatchConfig>;

// One instance of a listed match: fixed matches have one, daily matches one per day. config keeps
// the list it came from alive, so an instance stays whole while the operator replaces the list.
struct MatchInstance {
    std::shared_ptr<const MatchConfig> config;
    int64_t id = 0;
    int64_t startAt = 0;
    int64_t endAt = 0;
};

// "http://host:port" for pictures of a service listening there; a wildcard address becomes the
// loopback one (a service reached from elsewhere names its address in "picture_base_url").
std::string listenBaseOf(const std::string& host, int port);

// The ticker's notice object and the start-up notice the game is told; the config's at start, an
// operator's once published.
struct Notices {
    Json::Value ticker;  // {"id", "detail"}; null when none
    int show = 0;
    std::string content;
};

// The odds models devices are given per mode, and how pool rounds are judged: against the model
// the round's device says it holds when that is the current one or one replaced within
// kReplacedPoolModelSeconds (its answer carried the new one), else against the current one.
struct OddsModels {
    std::map<std::string, Json::Value> models;  // per mode, each with its "id"
    PoolOdds pool;                              // models["pool"]'s
    struct Replaced {
        std::string id;
        PoolOdds odds;
        int64_t until = 0;
    };
    std::vector<Replaced> replacedPool;
    // The highest cat or plane multiplier any classic model given out since start-up pays: a
    // device's day of counters may come from any of them.
    int64_t classicTopRatio = 1;
    // The same for the match models: a match score is bounded by what the table can pay.
    int64_t matchTopRatio = 1;

    const PoolOdds& poolFor(const std::string& deviceOddsId, int64_t now) const;
};
inline constexpr int64_t kReplacedPoolModelSeconds = 600;

// Why a pool model cannot be used (empty when it can): the pool settles rounds from the lit lamps
// alone, so its cat and plane must pay ratio 1 as the device prices them.
std::string poolModelProblem(const Json::Value& model);

// The pool ranking as read at one moment: its first rows and the order of every ranked account.
struct PoolStanding {
    std::chrono::steady_clock::time_point at{};
    bool read = false;
    std::vector<RankRow> top;
    std::vector<std::pair<int64_t, int64_t>> order;  // (score, id), ranking order
    // Where the account stands: 1 + the ranked accounts above its score (ties: lower ids first).
    int64_t position(const Account& a) const;
};

class GameService {
public:
    // Seeds the egg pool on first use of the store. The config, store and clock must outlive this.
    GameService(const ServiceConfig& config, Store& store, const Clock& clock, RandomSource random = {});

    bool knows(const std::string& method) const { return methods_.count(method) != 0; }
    // Never throws: bad requests come back as 4xx replies, store failures as 500. The peer is the
    // client's address, for the new-account limit.
    Reply handle(const std::string& method, const std::string& body, const std::string& peer = "");
    // At most perWindow new accounts per client address within windowSeconds; a first request over
    // it is refused 429 and creates nothing. 0 (the default) sets no limit.
    void setNewAccountLimit(int perWindow, int64_t windowSeconds) {
        newAccounts_.set(perWindow, windowSeconds);
    }
    // At most perMinute refused money requests with a request_id per account and minute are kept;
    // one more is answered 429 and keeps nothing. 0 sets no limit.
    void setRefusalLimit(int perMinute) { refusals_.set(perMinute, 60); }
    // Deletes the answers kept for request ids once their time is over (answer_keep_hours,
    // refusal_keep_seconds), in short transactions; returns how many went. Thread-safe.
    int64_t purgeStoredAnswers();
    // "YYYY-MM-DD HH:MM:SS" of now in the service zone.
    std::string clientTime() const;

    // Match instances listed around now (fixed ones, and yesterday's and today's daily ones).
    std::vector<MatchInstance> matchesAround(int64_t now) const;
    // The instance with that id, or none.
    std::optional<MatchInstance> findMatch(int64_t id) const;
    // Thread-safe: requests after this list these matches. A match keeps its id for good.
    void setMatches(MatchList matches);
    std::shared_ptr<const MatchList> matches() const { return matches_.get(); }
    static std::vector<MatchInstance> instancesAround(const std::shared_ptr<const MatchList>& list,
                                                      int64_t now, int64_t utcOffsetSeconds);
    static std::optional<MatchInstance> instanceOf(const std::shared_ptr<const MatchList>& list, int64_t id,
                                                   int64_t utcOffsetSeconds);
    // Settles every ended match now in a transaction of its own, as the next sync would.
    void settleMatchesNow();
    // Thread-safe: answers after this give devices the new model of the mode; a replaced pool model
    // still judges the rounds of devices holding it for kReplacedPoolModelSeconds. Throws
    // ConfigError for a pool model poolModelProblem refuses.
    void setOddsModel(const std::string& mode, const Json::Value& model, int64_t now);
    std::shared_ptr<const OddsModels> odds() const { return odds_.get(); }
    // What picture URLs start with ("http://host:port"); the config's "picture_base_url" wins over
    // this. Set before serving.
    void setListenBase(const std::string& base) { listenBase_ = base; }
    // The URL of a picture file name; empty for no picture.
    std::string pictureUrl(const std::string& name) const;
    // The picture of that name from the config's pictures directory; only plain names of .png,
    // .jpg and .gif files are served. Never throws.
    Picture picture(const std::string& name) const;
    // Thread-safe: answers after this carry the new notices.
    void setNotices(Notices notices);
    std::shared_ptr<const Notices> notices() const;
    // The prizes and goods answers use; each request keeps the one it took. Thread-safe; one older
    // (by revision) than the current one is ignored.
    void setCatalogue(Catalogue catalogue);
    std::shared_ptr<const Catalogue> catalogue() const { return catalogue_.get(); }
    // In a transaction: the catalogue the store holds (another instance may have saved a newer one),
    // taken as the current one. When the saved one cannot be read the current one stays (said once on
    // stderr). Prizes and goods of the config whose ids the saved one lacks are added to it.
    std::shared_ptr<const Catalogue> catalogueIn(StoreTx& tx);

private:
    using Method = Json::Value (GameService::*)(const Json::Value& body);

    Json::Value getVersionAndNotice(const Json::Value& body);
    Json::Value getGameMain(const Json::Value& body);
    Json::Value noticeClaimGoods(const Json::Value& body);
    Json::Value getGameTaskMatch(const Json::Value& body);
    Json::Value getMatchList(const Json::Value& body);
    Json::Value getMatchRank(const Json::Value& body);
    Json::Value lotteryPoolRank(const Json::Value& body);
    Json::Value lotteryPoolInit(const Json::Value& body);
    Json::Value lotteryPool(const Json::Value& body);
    Json::Value lotteryPoolGuess(const Json::Value& body);
    Json::Value getShopGoodsList(const Json::Value& body);
    Json::Value sandboxCharge(const Json::Value& body);
    Json::Value rechargeRecord(const Json::Value& body);
    Json::Value getPrizeList(const Json::Value& body);
    Json::Value getMyPrizeList(const Json::Value& body);
    Json::Value getPrizeDetail(const Json::Value& body);
    Json::Value exchangePrizeDetail(const Json::Value& body);
    Json::Value exchangePrize(const Json::Value& body);
    Json::Value getGoodsList(const Json::Value& body);
    Json::Value getMyGoodsList(const Json::Value& body);
    Json::Value getClaimGoodsList(const Json::Value& body);
    Json::Value buyGoods(const Json::Value& body);
    Json::Value useStage(const Json::Value& body);
    Json::Value editGoodsStutas(const Json::Value& body);
    Json::Value getCaidanTask(const Json::Value& body);
    Json::Value receiveCaidanTask(const Json::Value& body);
    Json::Value submitFeedback(const Json::Value& body);
    Json::Value savePlayerInfo(const Json::Value& body);

    // Adds what the reported counters grew by since the last report to the account's tally of
    // today. A daily counter lower than before is a new date's clearing unless sameDay says the
    // device is known to be on the same day; then, like a lower lifetime counter, it is a forged
    // report: false, and nothing is kept. progress gets today's tally.
    void restoreClassic(const ClassicState& taken, const Account& a, Json::Value& out) const;
    bool tallyTaskCounters(StoreTx& tx, int64_t accountId, int64_t today, const TaskCounters& cur,
                           bool sameDay, TaskCounters& progress);
    // Whether the counters are ones honest play can reach: wins within what the stakes and the
    // classic odds allow.
    bool plausibleTaskCounters(const TaskCounters& cur) const;
    // A lost or older save is given back the counters of the last report taken: the tally goes on
    // from those, its day's progress kept. Counters left out (< 0) stay as they were.
    void rebaseTaskTally(StoreTx& tx, int64_t accountId, const TaskCounters& restored);
    // Today's progress as kept, nothing added; zeros when none.
    static TaskCounters keptTaskProgress(StoreTx& tx, int64_t accountId, int64_t today);

    // A request that moves money: work runs in one transaction with the authenticated account.
    // With a "request_id" the answer is kept in that transaction, and a repeat of the id by the
    // same account for the same method gets that answer again and changes nothing.
    using MoneyWork = std::function<void(StoreTx& tx, Account& account, Json::Value& out)>;
    Json::Value moneyRequest(const DeviceInfo& device, const char* method, const Json::Value& body,
                             const MoneyWork& work);

    // Finds or creates the device's account; a key that does not match the bound one is a 403.
    Account authenticate(StoreTx& tx, const DeviceInfo& device, int64_t now);
    // Adds "notice" and "odds" when the device's ids differ from the current ones.
    void addNoticeAndOdds(Json::Value& out, const std::string& mode, const std::string& noticeId,
                          const std::string& oddsId) const;
    // Puts the prizes of every ended, unsettled match into the grants of its winners.
    void settleEndedMatches(StoreTx& tx, int64_t now);
    // The picture of a grant: the goods' own for goods, else the one of its kind.
    std::string grantPicture(int type, int goodsId) const;
    // The first rank_limit rows of a ranking, and the caller's own row (when it is ranked) where it
    // stands: among them, or after them with its position, which myPosition is asked for only then.
    Json::Value rankRows(std::vector<RankRow> top, const std::optional<RankRow>& me,
                         const std::function<int64_t()>& myPosition) const;
    int versionForce(const std::string& appVersion) const;
    int draw(int lo, int hi);

    const ServiceConfig& config_;
    Store& store_;
    const Clock& clock_;
    RandomSource random_;
    std::map<std::string, Method> methods_;
    std::string listenBase_;
    NewAccountLimit newAccounts_;
    NewAccountLimit refusals_;  // the same sliding window, keyed by account id
    Live<Notices> notices_;
    Live<MatchList> matches_;
    Live<OddsModels> odds_;
    std::mutex oddsMutex_;  // one model replaced at a time, so none is lost
    Live<Catalogue> catalogue_;
    std::mutex catalogueMutex_;        // revision check and swap as one step
    std::string unreadableCatalogue_;  // the saved text last found unreadable, so it is reported once
    // The pool ranking's snapshot (pool_rank_refresh_ms); one request refreshes it while the
    // others answer from the one before.
    std::shared_ptr<const PoolStanding> poolStanding();
    Live<PoolStanding> poolStanding_;
    std::mutex poolStandingMutex_;
};

}  // namespace service
