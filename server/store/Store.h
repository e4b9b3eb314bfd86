// Storage of the service's state behind one interface, so the game logic does not know which
// database holds it (an SQLite file, or a PostgreSQL server shared by several service instances).
//
// All work happens inside a transaction: Store::write runs the given function with a StoreTx and
// commits when it returns, or rolls everything back when it throws. A wallet change (eggs,
// tickets, the pool, a granted coin) is therefore always one all-or-nothing unit.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace service {

// The database refused, failed or could not be reached; the request must not be answered as done.
struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Thrown by a read-only view when the work in it wants to write; Store::readOrWrite then runs the
// work again as a write.
struct StoreNeedsWrite : StoreError {
    StoreNeedsWrite() : StoreError("a read-only view cannot write") {}
};

struct Account {
    int64_t id = 0;
    std::string deviceId;
    std::string keyHash;     // SHA-256 of the device key, hex; the key itself is never stored
    std::string sysAccount;  // the account name the device is told
    int64_t createdAt = 0;
    int64_t firstCoin = 0;          // classic coins granted at first contact
    bool firstCoinPending = false;  // not yet delivered in a start-up answer
    int64_t eggs = 0;
    int64_t tickets = 0;
    int64_t pendingWin = 0;      // pool: the win the device shows and may gamble
    int64_t poolScore = 0;       // pool: net eggs won, the pool ranking's score
    int64_t bonusDay = -1;       // service day of the last login bonus
    int64_t classicCredits = 0;  // classic coins the service ever handed out (grant, bonuses, purchases)
    bool cheat = false;
};

// Eggs a flagged account won in the pool are frozen: they cannot be exchanged until an operator
// clears the flag (releasing them) or voids them (back into the pool).
inline int64_t frozenEggs(const Account& a) {
    if (!a.cheat || a.poolScore <= 0) return 0;
    return a.poolScore < a.eggs ? a.poolScore : a.eggs;
}

// The last classic report and the running tallies the account-flag rule works on.
struct ClassicState {
    int64_t accountId = 0;
    int64_t countersDay = -1;  // day of the reported daily counters when the device dates them (-1: no
                               // date); for undated reports the earliest day the device may be on
    int64_t toldDay = -1;      // service day the last answer told the device
    std::string report;        // the last report, compact JSON
    std::string counters;      // its counters as comma-separated integers (empty: unknown)
    int64_t earnTotal = 0;     // sum of reported daily wins over all days
    int64_t betTotal = 0;      // sum of reported daily stakes over all days
    int64_t updatedAt = 0;
    int64_t saveGen = 0;     // generation of the last report taken, handed to the device with its answer
    int64_t creditsAt = 0;   // the account's classic credits when that report was taken
    int64_t restoreGen = 0;  // the generation handed back to a lost or older save, until a report
                             // goes on from it; 0: none
};

struct MatchEntry {
    int64_t matchId = 0;
    int64_t accountId = 0;
    int64_t matchCoin = 0;
    int64_t score = 0;
    int64_t pendingGold = 0;  // match coins bought in the sandbox, handed over at the next sync
    int64_t joinedAt = 0;
    int64_t updatedAt = 0;    // time of the last accepted report
    int64_t staked = 0;       // coins the accepted reports staked, read from their bet counters
    int64_t betReported = 0;  // the sum of the bet counters in the last accepted report
};

struct RankRow {
    int64_t accountId = 0;
    std::string name;
    int64_t score = 0;
};

struct Purchase {
    int64_t accountId = 0;
    int packageId = 0;
    int kind = 0;  // 1 coins, 2 match coins, 3 tickets, 4 goods
    int64_t matchId = 0;
    int money = 0;
    int64_t amount = 0;
    std::string name;
    std::string payMethod;
    int64_t at = 0;
};

// Something handed to an account that it claims in the goods centre (match prizes, gifts).
struct Grant {
    int64_t accountId = 0;
    std::string source;  // e.g. "match:1:rank:1"; one grant per account and source
    std::string name;
    int64_t amount = 0;
    int64_t at = 0;
    int type = 2;           // 1 classic coins, 2 eggs, 3 match coins, 4 goods, 6 tickets
    int64_t matchId = 0;    // type 3: the match whose coins they are
    int goodsId = 0;        // type 4: the goods (amount of them)
    std::string represent;  // the text shown under the name
    std::string image;      // picture file name
    int64_t id = 0;         // set when read
    bool claimed = false;
};

inline bool isMatchPrize(const Grant& g) {
    return g.source.rfind("match:", 0) == 0;
}

// How many of one goods an account owns.
struct OwnedGoods {
    int goodsId = 0;
    int64_t count = 0;
};

// Per account, what its reported play counters grew by on one service day: the egg tasks are
// judged on these. Both texts hold the same comma-separated integers (the task counters).
struct TaskTally {
    int64_t accountId = 0;
    int64_t day = -1;      // service day of progress
    std::string last;      // the counters as last reported
    std::string progress;  // what they grew by on that day
};

// One prize exchange: eggs taken for a prize, waiting to be sent.
struct Exchange {
    int64_t id = 0;
    int64_t accountId = 0;
    int prizeId = 0;
    std::string orderNo;  // unique, shown to the player
    std::string name;     // the prize's name and picture when it was exchanged
    std::string image;
    int64_t eggs = 0;
    std::string status;
    int64_t at = 0;
    int64_t sentAt = 0;  // 0: not sent yet
};

// The answer a money request got, kept under its client request id.
struct StoredAnswer {
    std::string requestHash;  // what the request asked for, so a reused id for another request is seen
    std::string answer;       // the "Body" as compact JSON
    bool refused = false;     // the request was refused and changed nothing: kept only for its retries
};

// Per account, what its pool rounds staked and won: the pool's defence against forged rounds
// works on these figures (server/game/PoolGuard.h).
struct PoolLedger {
    int64_t accountId = 0;
    int64_t rounds = 0;
    int64_t staked = 0;   // coins (tickets) the played rounds staked
    int64_t won = 0;      // coins they won, before the egg ratio
    int64_t topCost = 0;  // the largest stake of one round
    int64_t day = -1;     // service day of dayTake
    int64_t dayTake = 0;  // eggs the pool lost to the account that day: wins less what its stakes fed in
};

// One pool round as the service judged and paid it, kept so that a disputed round can be shown
// (the console's player page and its export). An account keeps its last rounds only.
struct PoolRoundRecord {
    int64_t accountId = 0;
    int64_t number = 0;  // the account's rounds played, this one included (PoolLedger::rounds)
    int64_t at = 0;
    std::string stakes;  // units per symbol, eight comma-separated integers
    int ratio = 1;
    std::string lamps;  // the lit lamps as the device sent them, comma-separated (may be empty)
    int64_t win = 0;    // eggs
    int64_t ticketsBefore = 0, ticketsAfter = 0;
    int64_t eggsBefore = 0, eggsAfter = 0;
    std::string guesses;  // the double-ups on its win, in order: "big:15:won:200;small:4:lost:400"
};

// One classic or match report as the service took it: the counters' history of an account.
struct ReportRecord {
    int64_t accountId = 0;
    std::string mode;     // "classic" or "match"
    int64_t matchId = 0;  // match reports
    int64_t at = 0;
    int64_t coin = 0;      // classic coins, or the match's coins
    int64_t bet = 0;       // the reported stakes summed over the symbols
    int64_t earn = 0;      // classic: the reported wins summed; match: the score
    std::string counters;  // classic: the counters as the service keeps them; match: empty
    bool taken = true;     // false: refused (the account was flagged for it)
};

struct PoolState {
    int64_t eggs = 0;
    int64_t seed = 0;
    int64_t fed = 0;    // eggs put in from stakes
    int64_t house = 0;  // the part of stakes that did not go into the pool
};

// Who may use the operator console; the password is kept only as an Argon2id hash string.
struct Operator {
    std::string name;
    std::string passwordHash;
    int64_t createdAt = 0;
};

// A console login. The cookie's random id is kept only as its SHA-256 (hex), so the table gives
// nobody a usable session.
struct OperatorSession {
    std::string idHash;
    std::string operatorName;
    std::string csrf;  // the token every change must carry
    int64_t createdAt = 0;
};

// One change an operator made: what, to what, and the state before and after (compact JSON).
struct AuditEntry {
    int64_t id = 0;  // set when read
    std::string operatorName;
    int64_t at = 0;
    std::string action;  // e.g. "exchange.ship"
    std::string target;  // e.g. "exchange:12"
    std::string before;
    std::string after;
};

// What a player wrote in the game's feedback form.
struct Feedback {
    int64_t id = 0;
    int64_t accountId = 0;
    int64_t at = 0;
    std::string text;
    std::string sysAccount;  // filled by feedbackList, for the console
};

// The shipping details a player entered; the console's player page shows them.
struct PlayerDetails {
    int64_t accountId = 0;
    std::string name;
    std::string phone;
    std::string qq;
    std::string address;
    int64_t updatedAt = 0;
};

// The console dashboard's figures: totals now, today's counts, and a daily series.
struct DayFigures {
    int64_t day = 0;  // service-day number (days since 1970-01-01 in the service zone)
    int64_t newAccounts = 0;
    int64_t exchanges = 0;      // exchanges made that day and not refunded
    int64_t exchangedEggs = 0;  // their eggs
    int64_t taskEggs = 0;       // eggs collected from egg tasks
};

struct DashboardFigures {
    int64_t accounts = 0;
    int64_t newToday = 0;       // accounts created since the start of today
    int64_t reportedToday = 0;  // accounts whose last classic report came today
    int64_t flagged = 0;        // accounts with the cheat flag
    int64_t eggsHeld = 0;       // eggs in the accounts now
    int64_t eggsExchanged = 0;  // eggs spent on exchanges that were not refunded
    int64_t exchangesWaiting = 0;
    int64_t taskEggs = 0;                       // eggs ever collected from egg tasks
    int64_t classicStaked = 0, classicWon = 0;  // reported daily stakes and wins, summed over all days
    int64_t poolRounds = 0, poolStaked = 0, poolWon = 0;
    std::vector<DayFigures> days;  // oldest first; days with nothing in them are left out
};

class StoreTx {
public:
    virtual ~StoreTx() = default;

    // A view from Store::readOrWrite's first run: its writes throw StoreNeedsWrite. Work with an
    // effect outside the store checks this first, so that effect happens once.
    virtual bool readOnly() const { return false; }

    virtual std::optional<Account> accountByDevice(const std::string& deviceId) = 0;
    virtual std::optional<Account> accountById(int64_t id) = 0;
    // Creates the account and gives it its name; returns it with its id.
    virtual Account createAccount(const Account& fresh) = 0;
    virtual void saveAccount(const Account& a) = 0;

    virtual std::optional<ClassicState> classicState(int64_t accountId) = 0;
    virtual void saveClassicState(const ClassicState& s) = 0;

    virtual std::optional<PoolState> pool() = 0;  // none until the pool is seeded
    virtual void savePool(const PoolState& p) = 0;
    // One move of a round or a guess: puts `in` eggs into the seeded pool and takes `out` from it
    // in one step, adding to what stakes fed and the house share, only when the pool plus `in`
    // covers `out`. Returns the pool's eggs after it, or none (nothing changed) when it cannot pay.
    // A store may keep the pool in parts; a transaction moves the pool this way at most once.
    virtual std::optional<int64_t> movePool(int64_t in, int64_t out, int64_t fed, int64_t house) {
        PoolState p = *pool();
        if (out > p.eggs + in) return std::nullopt;
        p.eggs += in - out;
        p.fed += fed;
        p.house += house;
        savePool(p);
        return p.eggs;
    }
    // The pool's eggs for an answer: the last committed figure, without waiting on a round.
    virtual int64_t poolEggsSeen() { return pool()->eggs; }
    // The pool ranking: accounts that won or lost something in the pool, highest score first (ties
    // by id), at most limit of them; flagged accounts are not ranked.
    virtual std::vector<RankRow> poolRanking(int64_t limit) = 0;
    // Where the account stands in that ranking (1: first), also when its own score is 0.
    virtual int64_t poolPosition(const Account& a) = 0;
    // The (score, id) of every ranked account, in ranking order: read from the score index alone.
    virtual std::vector<std::pair<int64_t, int64_t>> poolOrder() = 0;
    virtual std::optional<PoolLedger> poolLedger(int64_t accountId) = 0;  // none before its first round
    virtual void savePoolLedger(const PoolLedger& l) = 0;
    // Keeps a played pool round and forgets the account's rounds numbered `keep` or more before it.
    virtual void addPoolRound(const PoolRoundRecord& r, int64_t keep) = 0;
    // Appends a double-up entry to the account's round of that number (none: nothing happens).
    virtual void addPoolGuess(int64_t accountId, int64_t number, const std::string& entry) = 0;
    virtual std::vector<PoolRoundRecord> poolRounds(int64_t accountId, int64_t limit) = 0;  // newest first
    // Keeps a report and forgets the account's reports of that mode beyond the newest `keep`.
    virtual void addReport(const ReportRecord& r, int64_t keep) = 0;
    virtual std::vector<ReportRecord> reports(int64_t accountId, int64_t limit) = 0;  // newest first
    virtual int64_t sumOfEggs() = 0;
    virtual int64_t minTickets() = 0;

    virtual std::optional<MatchEntry> matchEntry(int64_t matchId, int64_t accountId) = 0;
    virtual void saveMatchEntry(const MatchEntry& e) = 0;
    // By score, highest first (ties: the earlier entry, then the lower account id); limit rows
    // from the offset-th on. Flagged accounts are not ranked.
    virtual std::vector<RankRow> matchRanking(int64_t matchId, int64_t limit, int64_t offset) = 0;
    // Where the entry stands in its match's ranking (1: first).
    virtual int64_t matchPosition(const MatchEntry& e) = 0;
    virtual int64_t matchEntrants(int64_t matchId) = 0;
    virtual bool matchSettled(int64_t matchId) = 0;
    virtual void markMatchSettled(int64_t matchId, int64_t at) = 0;

    virtual void addPurchase(const Purchase& p) = 0;
    virtual std::vector<Purchase> purchases(int64_t accountId, int64_t limit,
                                            int64_t offset) = 0;  // newest first

    virtual void addGrant(const Grant& g) = 0;  // a second grant of the same source is ignored
    virtual int64_t waitingGrants(int64_t accountId) = 0;
    virtual std::vector<Grant> openGrants(int64_t accountId, int64_t limit) = 0;  // unclaimed, newest first
    virtual std::optional<Grant> grantById(int64_t id) = 0;
    virtual void markGrantClaimed(int64_t id, int64_t at) = 0;

    // Goods owned: a count of 0 is the same as none.
    virtual int64_t ownedGoods(int64_t accountId, int goodsId) = 0;
    virtual void saveOwnedGoods(int64_t accountId, int goodsId, int64_t count) = 0;
    virtual std::vector<OwnedGoods> ownedGoodsList(int64_t accountId) = 0;  // counts above 0, by goods id

    // Egg tasks: the tally of reported counters, and the tasks collected per service day.
    virtual std::optional<TaskTally> taskTally(int64_t accountId) = 0;
    virtual void saveTaskTally(const TaskTally& t) = 0;
    virtual bool taskCollected(int64_t accountId, int taskId, int64_t day) = 0;
    virtual void addTaskCollect(int64_t accountId, int taskId, int64_t day, int64_t eggs, int64_t at) = 0;

    // Exchanges: insert returns the new id; lists are newest first.
    virtual int64_t addExchange(const Exchange& e) = 0;
    virtual std::optional<Exchange> exchangeById(int64_t id) = 0;
    virtual std::vector<Exchange> exchanges(int64_t accountId, int64_t limit, int64_t offset) = 0;
    virtual int64_t exchangeCount(int64_t accountId) = 0;
    // Exchanges that hold a unit of the prize's stock: all but the refunded ones (status "已退款").
    virtual int64_t exchangesOfPrize(int prizeId) = 0;
    // Exchanges in one status, oldest first, at most limit of them.
    virtual std::vector<Exchange> exchangesWithStatus(const std::string& status, int64_t limit) = 0;
    // Writes the exchange's status and send time (nothing else of a record ever changes).
    virtual void saveExchangeState(const Exchange& e) = 0;

    virtual std::optional<Account> accountBySysAccount(const std::string& sysAccount) = 0;

    // Operator console: accounts (save inserts or replaces the hash), sessions and the audit log.
    virtual std::optional<Operator> operatorByName(const std::string& name) = 0;
    virtual void saveOperator(const Operator& o) = 0;
    virtual void addSession(const OperatorSession& s) = 0;
    virtual std::optional<OperatorSession> sessionByIdHash(const std::string& idHash) = 0;
    virtual void endSession(const std::string& idHash) = 0;
    virtual void endSessionsBefore(int64_t createdBefore) = 0;  // the expired ones
    // Sessions begun at or after createdSince (the live ones), by operator, then oldest first.
    virtual std::vector<OperatorSession> sessionsSince(int64_t createdSince) = 0;
    virtual void endSessionsOf(const std::string& operatorName) = 0;
    // Ends its sessions and removes the operator; false when there was none of that name.
    virtual bool removeOperator(const std::string& name) = 0;
    virtual void addAudit(const AuditEntry& e) = 0;
    virtual std::vector<AuditEntry> auditLog(int64_t limit) = 0;  // newest first
    // Dashboard figures; today starts at todayStart, the series runs from service day sinceDay on
    // (days counted in the zone utcOffsetSeconds east of UTC).
    virtual DashboardFigures dashboard(int64_t todayStart, int64_t sinceDay, int64_t utcOffsetSeconds) = 0;
    virtual std::vector<Account> flaggedAccounts(int64_t limit) = 0;  // by id
    // Named values an operator set (e.g. "notices", compact JSON); none until first saved.
    virtual std::optional<std::string> setting(const std::string& key) = 0;
    virtual void saveSetting(const std::string& key, const std::string& value, int64_t at) = 0;

    virtual void addFeedback(const Feedback& f) = 0;
    virtual int64_t feedbackSince(int64_t accountId, int64_t since) = 0;  // that account's, at >= since
    virtual std::vector<Feedback> feedbackList(int64_t limit) = 0;        // newest first
    virtual std::optional<PlayerDetails> playerDetails(int64_t accountId) = 0;
    virtual void savePlayerDetails(const PlayerDetails& d) = 0;

    // Answers of money requests by (account, method, client request id).
    virtual std::optional<StoredAnswer> storedAnswer(int64_t accountId, const std::string& method,
                                                     const std::string& requestId) = 0;
    virtual void storeAnswer(int64_t accountId, const std::string& method, const std::string& requestId,
                             const StoredAnswer& answer, int64_t at) = 0;
    // Deletes at most limit kept answers: those stored before keptBefore, refusals before
    // refusalsBefore. Returns how many went.
    virtual int64_t purgeAnswers(int64_t keptBefore, int64_t refusalsBefore, int64_t limit) = 0;

    // Number of rows in every table; lets tests see that a refused request wrote nothing.
    virtual int64_t totalRows() = 0;
};

class Store {
public:
    virtual ~Store() = default;
    // One read-write transaction; commits when fn returns, rolls back when it throws (and rethrows).
    virtual void write(const std::function<void(StoreTx&)>& fn) = 0;
    // A read-only view; nothing fn does is kept.
    virtual void read(const std::function<void(StoreTx&)>& fn) = 0;
    // For work that usually finds nothing to change: runs fn in a read-only view, and only when it
    // tries to write runs it again in write(), from the start. fn may therefore run twice and must
    // leave what it computes outside the store to its last run. Stores without separate readers
    // simply write.
    virtual void readOrWrite(const std::function<void(StoreTx&)>& fn) { write(fn); }
};

}  // namespace service
