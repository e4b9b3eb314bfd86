/*
 * Keeps the service's accounts, pool, matches, grants, exchanges and operator data in one SQLite
 * file in WAL mode. Writes from many threads queue up; one caller leads, running the queued
 * functions in a single transaction on the one writer connection, and the others wait for its
 * result. Reads run on pooled connections that keep their snapshot open until a batch has ended
 * since. Both hand the caller's function a transaction object whose methods are single SQL
 * statements, prepared once per connection. The constructor takes a lock on the file and brings
 * the schema up to date before anything else can run.
 */
#include "server/store/SqliteStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "server/ops/Metrics.h"

namespace service {

namespace {

// Each entry moves the schema one version up; never edit a shipped entry, append a new one.
const char* const kMigrations[] = {
    // 1: accounts, classic reports, the pool, matches, purchases and grants.
    "CREATE TABLE accounts ("
    "  id INTEGER PRIMARY KEY,"
    "  device_id TEXT NOT NULL UNIQUE,"
    "  key_hash TEXT NOT NULL,"
    "  sys_account TEXT UNIQUE,"
    "  created_at INTEGER NOT NULL,"
    "  first_coin INTEGER NOT NULL DEFAULT 0,"
    "  first_coin_pending INTEGER NOT NULL DEFAULT 0,"
    "  eggs INTEGER NOT NULL DEFAULT 0 CHECK (eggs >= 0),"
    "  tickets INTEGER NOT NULL DEFAULT 0 CHECK (tickets >= 0),"
    "  pending_win INTEGER NOT NULL DEFAULT 0,"
    "  pool_score INTEGER NOT NULL DEFAULT 0,"
    "  bonus_day INTEGER NOT NULL DEFAULT -1,"
    "  classic_credits INTEGER NOT NULL DEFAULT 0,"
    "  cheat INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX accounts_pool_score ON accounts (pool_score DESC, id);"
    "CREATE TABLE classic_state ("
    "  account_id INTEGER PRIMARY KEY REFERENCES accounts (id),"
    "  counters_day INTEGER NOT NULL,"
    "  told_day INTEGER NOT NULL,"
    "  report TEXT NOT NULL,"
    "  earn_total INTEGER NOT NULL,"
    "  bet_total INTEGER NOT NULL,"
    "  updated_at INTEGER NOT NULL);"
    "CREATE TABLE pool ("
    "  id INTEGER PRIMARY KEY CHECK (id = 1),"
    "  eggs INTEGER NOT NULL CHECK (eggs >= 0),"
    "  seed INTEGER NOT NULL,"
    "  fed INTEGER NOT NULL,"
    "  house INTEGER NOT NULL);"
    "CREATE TABLE match_entries ("
    "  match_id INTEGER NOT NULL,"
    "  account_id INTEGER NOT NULL REFERENCES accounts (id),"
    "  match_coin INTEGER NOT NULL,"
    "  score INTEGER NOT NULL,"
    "  pending_gold INTEGER NOT NULL DEFAULT 0,"
    "  joined_at INTEGER NOT NULL,"
    "  updated_at INTEGER NOT NULL,"
    "  PRIMARY KEY (match_id, account_id));"
    "CREATE INDEX match_entries_rank ON match_entries (match_id, score DESC, joined_at);"
    "CREATE TABLE match_settled (match_id INTEGER PRIMARY KEY, settled_at INTEGER NOT NULL);"
    "CREATE TABLE purchases ("
    "  id INTEGER PRIMARY KEY,"
    "  account_id INTEGER NOT NULL REFERENCES accounts (id),"
    "  package_id INTEGER NOT NULL,"
    "  kind INTEGER NOT NULL,"
    "  match_id INTEGER NOT NULL,"
    "  money INTEGER NOT NULL,"
    "  amount INTEGER NOT NULL,"
    "  name TEXT NOT NULL,"
    "  pay_method TEXT NOT NULL,"
    "  at INTEGER NOT NULL);"
    "CREATE INDEX purchases_account ON purchases (account_id, id);"
    "CREATE TABLE grants ("
    "  id INTEGER PRIMARY KEY,"
    "  account_id INTEGER NOT NULL REFERENCES accounts (id),"
    "  source TEXT NOT NULL,"
    "  name TEXT NOT NULL,"
    "  amount INTEGER NOT NULL,"
    "  at INTEGER NOT NULL,"
    "  claimed INTEGER NOT NULL DEFAULT 0,"
    "  UNIQUE (account_id, source));",
    // 2: the counters of the last classic report in a form that is cheap to compare.
    "ALTER TABLE classic_state ADD COLUMN counters TEXT NOT NULL DEFAULT '';",
    // 3: prize exchanges, and the answers of money requests kept under their client request ids.
    "CREATE TABLE exchanges ("
    "  id INTEGER PRIMARY KEY,"
    "  account_id INTEGER NOT NULL REFERENCES accounts (id),"
    "  prize_id INTEGER NOT NULL,"
    "  order_no TEXT NOT NULL UNIQUE,"
    "  name TEXT NOT NULL,"
    "  image TEXT NOT NULL,"
    "  eggs INTEGER NOT NULL CHECK (eggs >= 0),"
    "  status TEXT NOT NULL,"
    "  at INTEGER NOT NULL,"
    "  sent_at INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX exchanges_account ON exchanges (account_id, id);"
    "CREATE INDEX exchanges_prize ON exchanges (prize_id);"
    "CREATE TABLE answers ("
    "  account_id INTEGER NOT NULL REFERENCES accounts (id),"
    "  method TEXT NOT NULL,"
    "  request_id TEXT NOT NULL,"
    "  request_hash TEXT NOT NULL,"
    "  answer TEXT NOT NULL,"
    "  at INTEGER NOT NULL,"
    "  PRIMARY KEY (account_id, method, request_id));",
    // 4: per account, what its pool rounds staked and won, and what it took from the pool today.
    "CREATE TABLE pool_ledger ("
    "  account_id INTEGER PRIMARY KEY REFERENCES accounts (id),"
    "  rounds INTEGER NOT NULL,"
    "  staked INTEGER NOT NULL,"
    "  won INTEGER NOT NULL,"
    "  top_cost INTEGER NOT NULL,"
    "  day INTEGER NOT NULL,"
    "  day_take INTEGER NOT NULL);",
    // 5: grants say what they give (type, match, goods, text, picture) and when they were claimed;
    // goods owned per account.
    "ALTER TABLE grants ADD COLUMN type INTEGER NOT NULL DEFAULT 2;"
    "ALTER TABLE grants ADD COLUMN match_id INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE grants ADD COLUMN goods_id INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE grants ADD COLUMN represent TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE grants ADD COLUMN image TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE grants ADD COLUMN claimed_at INTEGER NOT NULL DEFAULT 0;"
    "CREATE INDEX grants_open ON grants (account_id, claimed, id);"
    "CREATE TABLE owned_goods ("
    "  account_id INTEGER NOT NULL REFERENCES accounts (id),"
    "  goods_id INTEGER NOT NULL,"
    "  count INTEGER NOT NULL CHECK (count >= 0),"
    "  PRIMARY KEY (account_id, goods_id));",
    // 6: the egg tasks: each account's tally of reported counters, and the tasks collected per day.
    "CREATE TABLE task_tally ("
    "  account_id INTEGER PRIMARY KEY REFERENCES accounts (id),"
    "  day INTEGER NOT NULL,"
    "  last TEXT NOT NULL,"
    "  progress TEXT NOT NULL);"
    "CREATE TABLE task_collects ("
    "  account_id INTEGER NOT NULL REFERENCES accounts (id),"
    "  task_id INTEGER NOT NULL,"
    "  day INTEGER NOT NULL,"
    "  eggs INTEGER NOT NULL,"
    "  at INTEGER NOT NULL,"
    "  PRIMARY KEY (account_id, task_id, day));",
    // 7: the operator console: operators, their sessions, the audit log of their changes.
    "CREATE TABLE operators ("
    "  name TEXT PRIMARY KEY,"
    "  password_hash TEXT NOT NULL,"
    "  created_at INTEGER NOT NULL);"
    "CREATE TABLE operator_sessions ("
    "  id_hash TEXT PRIMARY KEY,"
    "  operator TEXT NOT NULL REFERENCES operators (name),"
    "  csrf TEXT NOT NULL,"
    "  created_at INTEGER NOT NULL);"
    "CREATE TABLE audit_log ("
    "  id INTEGER PRIMARY KEY,"
    "  operator TEXT NOT NULL,"
    "  at INTEGER NOT NULL,"
    "  action TEXT NOT NULL,"
    "  target TEXT NOT NULL,"
    "  before TEXT NOT NULL,"
    "  after TEXT NOT NULL);"
    "CREATE INDEX exchanges_status ON exchanges (status, id);",
    // 8: values an operator set in the console (the published notices).
    "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL, updated_at INTEGER NOT NULL);",
    // 9: what a match entry's reports staked, for the bound on its score.
    // (Each migration of two statements is parenthesised: it tells clang the missing comma is meant.)
    ("ALTER TABLE match_entries ADD COLUMN staked INTEGER NOT NULL DEFAULT 0;"
     "ALTER TABLE match_entries ADD COLUMN bet_reported INTEGER NOT NULL DEFAULT 0;"),
    // 10: the generation of the last classic report taken and the coins handed out when it was taken,
    // to tell a device restored from an older save and to give back a lost one.
    ("ALTER TABLE classic_state ADD COLUMN save_gen INTEGER NOT NULL DEFAULT 0;"
     "ALTER TABLE classic_state ADD COLUMN credits_at INTEGER NOT NULL DEFAULT 0;"),
    // 11: the players' feedback and shipping details.
    "CREATE TABLE feedback ("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  account_id INTEGER NOT NULL,"
    "  at INTEGER NOT NULL,"
    "  text TEXT NOT NULL);"
    "CREATE INDEX feedback_account ON feedback (account_id, at);"
    "CREATE TABLE player_details ("
    "  account_id INTEGER PRIMARY KEY,"
    "  name TEXT NOT NULL,"
    "  phone TEXT NOT NULL,"
    "  qq TEXT NOT NULL,"
    "  address TEXT NOT NULL,"
    "  updated_at INTEGER NOT NULL);",
    // 12: a restore handed to a lost or older save and not yet answered by a report going on from it,
    // so that the save's lower counters are not taken for a lie.
    "ALTER TABLE classic_state ADD COLUMN restore_gen INTEGER NOT NULL DEFAULT 0;",
    // 13: rankings read a page at a time in their order, unflagged accounts only; kept answers purged
    // by age, refusals sooner.
    "DROP INDEX match_entries_rank;"
    "CREATE INDEX match_entries_rank ON match_entries (match_id, score DESC, joined_at, account_id);"
    "ALTER TABLE answers ADD COLUMN refused INTEGER NOT NULL DEFAULT 0;"
    "CREATE INDEX answers_age ON answers (refused, at);"
    "CREATE INDEX accounts_pool_rank ON accounts (pool_score DESC, id) WHERE cheat = 0;",
    // 14: each account's last pool rounds and reports, for a disputed round.
    "CREATE TABLE pool_rounds ("
    "  account_id INTEGER NOT NULL,"
    "  number INTEGER NOT NULL,"
    "  at INTEGER NOT NULL,"
    "  stakes TEXT NOT NULL,"
    "  ratio INTEGER NOT NULL,"
    "  lamps TEXT NOT NULL,"
    "  win INTEGER NOT NULL,"
    "  tickets_before INTEGER NOT NULL,"
    "  tickets_after INTEGER NOT NULL,"
    "  eggs_before INTEGER NOT NULL,"
    "  eggs_after INTEGER NOT NULL,"
    "  guesses TEXT NOT NULL DEFAULT '',"
    "  PRIMARY KEY (account_id, number));"
    "CREATE TABLE report_history ("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  account_id INTEGER NOT NULL,"
    "  mode TEXT NOT NULL,"
    "  match_id INTEGER NOT NULL,"
    "  at INTEGER NOT NULL,"
    "  coin INTEGER NOT NULL,"
    "  bet INTEGER NOT NULL,"
    "  earn INTEGER NOT NULL,"
    "  counters TEXT NOT NULL,"
    "  taken INTEGER NOT NULL);"
    "CREATE INDEX report_history_account ON report_history (account_id, mode, id);",
};

// Binds parameters by position and steps one prepared statement; resets it when done.
class Query {
public:
    // Borrows the connection's cached statement for this SQL text, so two live queries with the
    // same text on one connection would share one statement and disturb each other. Methods that
    // run several statements use different texts or close the first query in its own block.
    Query(SqliteConn& conn, const char* sql)
        : db_(conn.db()), st_(conn.statement(sql)), reader_(conn.reader()) {}
    // The reset ends the statement's hold on its transaction and readies it for the next user; on
    // a cached statement nothing else would do that. Clearing the bindings drops the pointers to
    // the callers' strings, which may be gone by the next use.
    ~Query() {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }
    // A copy would reset the shared statement a second time, possibly in the middle of another
    // query's rows.
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // Fills the next "?" in the order the SQL names them: SQLite numbers parameters from 1, so the
    // counter goes up before it is used. The calls must therefore follow the text of the
    // statement, and a value used twice in it is bound twice.
    Query& bind(int64_t v) {
        check(sqlite3_bind_int64(st_, ++n_, v));
        return *this;
    }
    // The text is not copied: callers' strings outlive the query, which clears its bindings when done.
    Query& bind(const std::string& v) {
        // The length is passed, so a zero byte inside the text does not cut it short. An empty
        // string is bound as empty text, not as NULL, and so satisfies the NOT NULL columns.
        check(sqlite3_bind_text(st_, ++n_, v.data(), static_cast<int>(v.size()), SQLITE_STATIC));
        return *this;
    }
    Query& bind(std::string&&) = delete;  // a temporary would be gone before the step
    // True while a row is available.
    bool step() {
        // Whatever is neither a row nor the end is an error, and check throws for it: a broken
        // constraint, a full disk, or a write tried on a reader.
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        check(rc);
        return false;
    }
    // For statements whose rows, if any, do not matter. Stepping to the end is what makes an
    // INSERT, UPDATE or DELETE complete.
    void run() {
        while (step()) {
        }
    }
    // Columns count from 0, unlike the parameters. The value belongs to the current row, so step
    // must have returned true; NULL reads as 0, which is why the aggregates in the SQL need
    // COALESCE only for clarity of the result.
    int64_t i(int col) const { return sqlite3_column_int64(st_, col); }
    std::string s(int col) const {
        // The text is asked for before its length: the first call may convert the value, and the
        // byte count then describes the converted form. NULL becomes an empty string, as for an
        // account whose sys_account is not set yet.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(st_, col))) : std::string();
    }

private:
    // Turns a result code into an exception. The low byte is the primary code: the extended code
    // 264 is 8 + 256, and 264 & 0xff gives 8, SQLITE_READONLY. On a reader that code means the
    // function tried to write, and it gets its own exception type so that readOrWrite can tell it
    // from a real failure.
    void check(int rc) const {
        if (rc == SQLITE_OK) return;
        if (reader_ && (rc & 0xff) == SQLITE_READONLY) throw StoreNeedsWrite();
        throw StoreError(std::string("sqlite: ") + sqlite3_errmsg(db_));
    }
    // Kept for the error text, which SQLite stores per connection and not per statement.
    sqlite3* db_;
    sqlite3_stmt* st_;
    const bool reader_;
    // The number of parameters bound so far.
    int n_ = 0;
};

// The order of this list is the order of the column numbers in readAccount: a column added here
// goes at the end, or the numbers there move with it.
#define ACCOUNT_COLUMNS                                                                                 \
    "id, device_id, key_hash, sys_account, created_at, first_coin, first_coin_pending, eggs, tickets, " \
    "pending_win, pool_score, bonus_day, classic_credits, cheat"

// Expects the query to stand on a row selected with ACCOUNT_COLUMNS. The two flags are stored as
// integers, and any value but 0 reads as true.
Account readAccount(const Query& q) {
    Account a;
    a.id = q.i(0);
    a.deviceId = q.s(1);
    a.keyHash = q.s(2);
    a.sysAccount = q.s(3);
    a.createdAt = q.i(4);
    a.firstCoin = q.i(5);
    a.firstCoinPending = q.i(6) != 0;
    a.eggs = q.i(7);
    a.tickets = q.i(8);
    a.pendingWin = q.i(9);
    a.poolScore = q.i(10);
    a.bonusDay = q.i(11);
    a.classicCredits = q.i(12);
    a.cheat = q.i(13) != 0;
    return a;
}

// Expects three columns: account id, sys_account, score. The rows keep the order of the SQL, so a
// row's place in the vector is its place in the ranking or the page.
std::vector<RankRow> readRanking(Query& q) {
    std::vector<RankRow> rows;
    while (q.step()) rows.push_back(RankRow{q.i(0), q.s(1), q.i(2)});
    return rows;
}

// The operations a caller's function may use inside one transaction. It neither begins nor ends
// that transaction: runBatch and read do so around it, and what several calls write is kept or
// dropped together. The object is valid only while the function runs.
class SqliteTx : public StoreTx {
public:
    explicit SqliteTx(SqliteConn& s) : s_(s) {}

    // Lets a function find out before its first write that it runs on a reader, where a write
    // would throw StoreNeedsWrite.
    bool readOnly() const override { return s_.reader(); }

    std::optional<Account> accountByDevice(const std::string& deviceId) override {
        Query q(s_, "SELECT " ACCOUNT_COLUMNS " FROM accounts WHERE device_id = ?");
        q.bind(deviceId);
        if (!q.step()) return std::nullopt;
        return readAccount(q);
    }

    std::optional<Account> accountById(int64_t id) override {
        Query q(s_, "SELECT " ACCOUNT_COLUMNS " FROM accounts WHERE id = ?");
        q.bind(id);
        if (!q.step()) return std::nullopt;
        return readAccount(q);
    }

    // Inserts the account, then names it after the id it was given, so it takes two statements;
    // until the second one sys_account is NULL, which the UNIQUE column allows. Only the bound
    // fields of the argument are used; the rest start from the table's defaults, such as bonus_day
    // -1. A device_id that already exists breaks the UNIQUE rule and throws.
    Account createAccount(const Account& fresh) override {
        {
            Query q(s_,
                    "INSERT INTO accounts (device_id, key_hash, created_at, first_coin, first_coin_pending, "
                    "eggs, tickets, classic_credits) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
            q.bind(fresh.deviceId).bind(fresh.keyHash).bind(fresh.createdAt).bind(fresh.firstCoin);
            q.bind(int64_t{fresh.firstCoinPending})
                .bind(fresh.eggs)
                .bind(fresh.tickets)
                .bind(fresh.classicCredits);
            q.run();
        }
        // The id column is an INTEGER PRIMARY KEY and thus the rowid itself. It has to be read
        // before another INSERT runs on this connection.
        const int64_t id = sqlite3_last_insert_rowid(s_.db());
        char buf[32];
        // Eight digits are the least, not the most: id 42 gives "kv00000042" and id 123456789
        // gives "kv123456789", so names stay distinct as ids grow. The longest result fits the
        // buffer easily.
        std::snprintf(buf, sizeof buf, "kv%08lld", static_cast<long long>(id));
        const std::string name(buf);
        {
            Query q(s_, "UPDATE accounts SET sys_account = ? WHERE id = ?");
            q.bind(name).bind(id);
            q.run();
        }
        // Read back rather than patched together, so the caller sees the defaults and the new name
        // as they are stored.
        return *accountById(id);
    }

    // Writes absolute values, not differences: the account must have been read in the same
    // transaction, or a change made in between is overwritten. The identity fields (device, key
    // hash, name, creation time) and first_coin are left out and keep what createAccount stored.
    // Negative eggs or tickets break a CHECK and throw; an unknown id changes no row and raises
    // nothing.
    void saveAccount(const Account& a) override {
        Query q(s_,
                "UPDATE accounts SET first_coin_pending = ?, eggs = ?, tickets = ?, pending_win = ?, "
                "pool_score = ?, bonus_day = ?, classic_credits = ?, cheat = ? WHERE id = ?");
        q.bind(int64_t{a.firstCoinPending}).bind(a.eggs).bind(a.tickets).bind(a.pendingWin).bind(a.poolScore);
        q.bind(a.bonusDay).bind(a.classicCredits).bind(int64_t{a.cheat}).bind(a.id);
        q.run();
    }

    // Empty for an account that has no row here yet, which differs from a row of zeros. The column
    // numbers follow the SELECT list, where the columns added by later migrations stand last.
    std::optional<ClassicState> classicState(int64_t accountId) override {
        Query q(
            s_,
            "SELECT counters_day, told_day, report, earn_total, bet_total, updated_at, counters, save_gen, "
            "credits_at, restore_gen FROM classic_state WHERE account_id = ?");
        q.bind(accountId);
        if (!q.step()) return std::nullopt;
        ClassicState c;
        c.accountId = accountId;
        c.countersDay = q.i(0);
        c.toldDay = q.i(1);
        c.report = q.s(2);
        c.earnTotal = q.i(3);
        c.betTotal = q.i(4);
        c.updatedAt = q.i(5);
        c.counters = q.s(6);
        c.saveGen = q.i(7);
        c.creditsAt = q.i(8);
        c.restoreGen = q.i(9);
        return c;
    }

    // Creates the account's row or replaces every value in it. Since "excluded" names the row that
    // was to be inserted, each value is bound once for both cases. A new column must be added to
    // the column list, the placeholders, the update list and the binds, or an existing row
    // silently keeps its old value.
    void saveClassicState(const ClassicState& c) override {
        Query q(
            s_,
            "INSERT INTO classic_state (account_id, counters_day, told_day, report, earn_total, bet_total, "
            "updated_at, counters, save_gen, credits_at, restore_gen) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "?) "
            "ON CONFLICT "
            "(account_id) DO UPDATE SET "
            "counters_day = excluded.counters_day, told_day = excluded.told_day, report = excluded.report, "
            "earn_total = excluded.earn_total, bet_total = excluded.bet_total, updated_at = "
            "excluded.updated_at, "
            "counters = excluded.counters, save_gen = excluded.save_gen, credits_at = excluded.credits_at, "
            "restore_gen = excluded.restore_gen");
        q.bind(c.accountId).bind(c.countersDay).bind(c.toldDay).bind(c.report).bind(c.earnTotal);
        q.bind(c.betTotal)
            .bind(c.updatedAt)
            .bind(c.counters)
            .bind(c.saveGen)
            .bind(c.creditsAt)
            .bind(c.restoreGen);
        q.run();
    }

    // The table holds at most one row, with id 1, which its CHECK enforces. Empty means that no
    // pool has been saved yet.
    std::optional<PoolState> pool() override {
        Query q(s_, "SELECT eggs, seed, fed, house FROM pool WHERE id = 1");
        if (!q.step()) return std::nullopt;
        return PoolState{q.i(0), q.i(1), q.i(2), q.i(3)};
    }

    // The fixed id makes the second and later saves land on the conflict branch and update that
    // one row. Eggs below 0 fail the CHECK, and the transaction's other changes go with it.
    void savePool(const PoolState& p) override {
        Query q(
            s_,
            "INSERT INTO pool (id, eggs, seed, fed, house) VALUES (1, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE "
            "SET eggs = excluded.eggs, seed = excluded.seed, fed = excluded.fed, house = excluded.house");
        q.bind(p.eggs).bind(p.seed).bind(p.fed).bind(p.house);
        q.run();
    }

    // Empty until the first savePoolLedger for the account.
    std::optional<PoolLedger> poolLedger(int64_t accountId) override {
        Query q(s_,
                "SELECT rounds, staked, won, top_cost, day, day_take FROM pool_ledger WHERE account_id = ?");
        q.bind(accountId);
        if (!q.step()) return std::nullopt;
        return PoolLedger{accountId, q.i(0), q.i(1), q.i(2), q.i(3), q.i(4), q.i(5)};
    }

    // Replaces the whole row with totals the caller has already added up; nothing is summed in the
    // SQL.
    void savePoolLedger(const PoolLedger& l) override {
        Query q(
            s_,
            "INSERT INTO pool_ledger (account_id, rounds, staked, won, top_cost, day, day_take) "
            "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (account_id) DO UPDATE SET rounds = excluded.rounds, "
            "staked = excluded.staked, won = excluded.won, top_cost = excluded.top_cost, day = excluded.day, "
            "day_take = excluded.day_take");
        q.bind(l.accountId)
            .bind(l.rounds)
            .bind(l.staked)
            .bind(l.won)
            .bind(l.topCost)
            .bind(l.day)
            .bind(l.dayTake);
        q.run();
    }

    // Two range scans of the score index, above and below the zeros, so the accounts that never
    // played the pool are never walked.
    std::vector<RankRow> poolRanking(int64_t limit) override {
        std::vector<RankRow> rows;
        {
            Query q(s_,
                    "SELECT id, sys_account, pool_score FROM accounts WHERE pool_score > 0 AND cheat = 0 "
                    "ORDER BY pool_score DESC, id LIMIT ?");
            q.bind(limit);
            rows = readRanking(q);
        }
        // The negative scores follow only when the positive ones have not filled the list. With a
        // limit of 50 and 30 positive accounts, the second scan is asked for 20 rows. Both parts
        // sort by score and then by id, so joined together they stay in order.
        if (static_cast<int64_t>(rows.size()) < limit) {
            Query q(s_,
                    "SELECT id, sys_account, pool_score FROM accounts WHERE pool_score < 0 AND cheat = 0 "
                    "ORDER BY pool_score DESC, id LIMIT ?");
            q.bind(limit - static_cast<int64_t>(rows.size()));
            for (RankRow& r : readRanking(q)) rows.push_back(std::move(r));
        }
        return rows;
    }

    // The complete order that poolRanking shows the head of, as pairs of score and id: same
    // filter, same tie rule, no limit. The two have to change together, and poolPosition with
    // them.
    std::vector<std::pair<int64_t, int64_t>> poolOrder() override {
        std::vector<std::pair<int64_t, int64_t>> out;
        for (const char* sql : {"SELECT pool_score, id FROM accounts WHERE pool_score > 0 AND cheat = 0 "
                                "ORDER BY pool_score DESC, id",
                                "SELECT pool_score, id FROM accounts WHERE pool_score < 0 AND cheat = 0 "
                                "ORDER BY pool_score DESC, id"}) {
            Query q(s_, sql);
            while (q.step()) out.emplace_back(q.i(0), q.i(1));
        }
        return out;
    }

    // One plus the number of unflagged accounts ahead: those with a higher score, and those with
    // the same score and a lower id. With accounts 1, 4 and 7 at scores 9, 5 and 5, account 7 has
    // one above it and one tied before it, which makes place 3. Zeros are not counted, as in
    // poolRanking, so an account at 0 comes right behind the positive ones. The score is taken
    // from the argument, not from the table.
    int64_t poolPosition(const Account& a) override {
        Query q(
            s_,
            "SELECT (SELECT COUNT(*) FROM accounts WHERE pool_score > ? AND pool_score <> 0 AND cheat = 0) + "
            "(SELECT COUNT(*) FROM accounts WHERE pool_score = ? AND pool_score <> 0 AND cheat = 0 AND id < "
            "?)");
        q.bind(a.poolScore).bind(a.poolScore).bind(a.id);
        // A SELECT of plain counts yields exactly one row, so the result of step needs no test; an
        // error still throws.
        q.step();
        return q.i(0) + 1;
    }

    // Counts flagged accounts too. SUM over an empty table is NULL, which COALESCE turns into 0.
    int64_t sumOfEggs() override {
        Query q(s_, "SELECT COALESCE(SUM(eggs), 0) FROM accounts");
        q.step();
        return q.i(0);
    }

    // The result 0 can mean an empty table as well as an account without tickets.
    int64_t minTickets() override {
        Query q(s_, "SELECT COALESCE(MIN(tickets), 0) FROM accounts");
        q.step();
        return q.i(0);
    }

    // An entry is known by match and account together; empty means the account has no entry in
    // this match.
    std::optional<MatchEntry> matchEntry(int64_t matchId, int64_t accountId) override {
        Query q(s_,
                "SELECT match_coin, score, pending_gold, joined_at, updated_at, staked, bet_reported "
                "FROM match_entries WHERE match_id = ? AND account_id = ?");
        q.bind(matchId).bind(accountId);
        if (!q.step()) return std::nullopt;
        return MatchEntry{matchId, accountId, q.i(0), q.i(1), q.i(2), q.i(3), q.i(4), q.i(5), q.i(6)};
    }

    // On an existing entry joined_at is deliberately missing from the update list: it decides ties
    // in the ranking, so the time of the first save stays, whatever the argument holds.
    void saveMatchEntry(const MatchEntry& e) override {
        Query q(
            s_,
            "INSERT INTO match_entries (match_id, account_id, match_coin, score, pending_gold, joined_at, "
            "updated_at, staked, bet_reported) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
            "ON CONFLICT (match_id, account_id) DO UPDATE SET "
            "match_coin = excluded.match_coin, score = excluded.score, pending_gold = excluded.pending_gold, "
            "updated_at = excluded.updated_at, staked = excluded.staked, bet_reported = "
            "excluded.bet_reported");
        q.bind(e.matchId).bind(e.accountId).bind(e.matchCoin).bind(e.score).bind(e.pendingGold);
        q.bind(e.joinedAt).bind(e.updatedAt).bind(e.staked).bind(e.betReported);
        q.run();
    }

    // Ties go to the earlier entry and then to the lower account id. That last key makes the order
    // complete, so that pages read in one transaction neither repeat nor skip a row: limit 20 with
    // offset 40 gives places 41 to 60. Flagged accounts are left out before the paging, so they
    // leave no gaps.
    std::vector<RankRow> matchRanking(int64_t matchId, int64_t limit, int64_t offset) override {
        Query q(s_,
                "SELECT e.account_id, a.sys_account, e.score FROM match_entries e JOIN accounts a "
                "ON a.id = e.account_id WHERE e.match_id = ? AND a.cheat = 0 ORDER BY e.score DESC, "
                "e.joined_at, e.account_id "
                "LIMIT ? OFFSET ?");
        q.bind(matchId).bind(limit).bind(offset);
        return readRanking(q);
    }

    // The place matchRanking would give this entry, from three counts, one for each sort key. For
    // an entry with score 100, joined at 50, account 7: another with score 120, one with 100
    // joined at 40, and one with 100 joined at 50 by account 3 are all ahead, so the place is 4. A
    // change to the sort order there has to be repeated here.
    int64_t matchPosition(const MatchEntry& e) override {
        Query q(s_,
                "SELECT (SELECT COUNT(*) FROM match_entries e JOIN accounts a ON a.id = e.account_id WHERE "
                "e.match_id = ? AND a.cheat = 0 AND e.score > ?) + "
                "(SELECT COUNT(*) FROM match_entries e JOIN accounts a ON a.id = e.account_id WHERE "
                "e.match_id = ? AND a.cheat = 0 AND e.score = ? AND e.joined_at < ?) + "
                "(SELECT COUNT(*) FROM match_entries e JOIN accounts a ON a.id = e.account_id WHERE "
                "e.match_id = ? AND a.cheat = 0 AND e.score = ? AND e.joined_at = ? "
                "AND e.account_id < ?)");
        // The nine values follow the three counts: match and score; match, score and time; match,
        // score, time and account.
        q.bind(e.matchId).bind(e.score).bind(e.matchId).bind(e.score).bind(e.joinedAt);
        q.bind(e.matchId).bind(e.score).bind(e.joinedAt).bind(e.accountId);
        q.step();
        return q.i(0) + 1;
    }

    // Flagged accounts are included here, so the number can be larger than the count of rows
    // matchRanking can show.
    int64_t matchEntrants(int64_t matchId) override {
        Query q(s_, "SELECT COUNT(*) FROM match_entries WHERE match_id = ?");
        q.bind(matchId);
        q.step();
        return q.i(0);
    }

    // The existence of the row is the answer; its contents are not read.
    bool matchSettled(int64_t matchId) override {
        Query q(s_, "SELECT 1 FROM match_settled WHERE match_id = ?");
        q.bind(matchId);
        return q.step();
    }

    // A second call for the same match is ignored and the first time stays, so settling may be
    // marked again without an error.
    void markMatchSettled(int64_t matchId, int64_t at) override {
        Query q(s_, "INSERT OR IGNORE INTO match_settled (match_id, settled_at) VALUES (?, ?)");
        q.bind(matchId).bind(at);
        q.run();
    }

    void addPurchase(const Purchase& p) override {
        Query q(
            s_,
            "INSERT INTO purchases (account_id, package_id, kind, match_id, money, amount, name, pay_method, "
            "at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        q.bind(p.accountId).bind(int64_t{p.packageId}).bind(int64_t{p.kind}).bind(p.matchId);
        q.bind(int64_t{p.money}).bind(p.amount).bind(p.name).bind(p.payMethod).bind(p.at);
        q.run();
    }

    // Newest first by id, that is, by order of insertion and not by the stored time. An offset
    // past the end gives an empty list.
    std::vector<Purchase> purchases(int64_t accountId, int64_t limit, int64_t offset) override {
        Query q(s_,
                "SELECT package_id, kind, match_id, money, amount, name, pay_method, at FROM purchases "
                "WHERE account_id = ? ORDER BY id DESC LIMIT ? OFFSET ?");
        q.bind(accountId).bind(limit).bind(offset);
        std::vector<Purchase> out;
        while (q.step()) {
            Purchase p;
            p.accountId = accountId;
            p.packageId = static_cast<int>(q.i(0));
            p.kind = static_cast<int>(q.i(1));
            p.matchId = q.i(2);
            p.money = static_cast<int>(q.i(3));
            p.amount = q.i(4);
            p.name = q.s(5);
            p.payMethod = q.s(6);
            p.at = q.i(7);
            out.push_back(std::move(p));
        }
        return out;
    }

    // The pair of account and source can be granted once: a second grant with the same source is
    // skipped without an error, even if the first has long been claimed. Repeating the step that
    // hands out a grant therefore gives nothing twice, provided it builds the same source text.
    // The argument's id and claimed flag are not stored; a new grant starts unclaimed.
    void addGrant(const Grant& g) override {
        Query q(
            s_,
            "INSERT OR IGNORE INTO grants (account_id, source, name, amount, at, type, match_id, goods_id, "
            "represent, image) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        q.bind(g.accountId).bind(g.source).bind(g.name).bind(g.amount).bind(g.at).bind(int64_t{g.type});
        q.bind(g.matchId).bind(int64_t{g.goodsId}).bind(g.represent).bind(g.image);
        q.run();
    }

// The column numbers in readGrant depend on this order.
#define GRANT_COLUMNS \
    "id, account_id, source, name, amount, at, type, match_id, goods_id, represent, image, claimed"

    static Grant readGrant(const Query& q) {
        Grant g;
        g.id = q.i(0);
        g.accountId = q.i(1);
        g.source = q.s(2);
        g.name = q.s(3);
        g.amount = q.i(4);
        g.at = q.i(5);
        g.type = static_cast<int>(q.i(6));
        g.matchId = q.i(7);
        g.goodsId = static_cast<int>(q.i(8));
        g.represent = q.s(9);
        g.image = q.s(10);
        g.claimed = q.i(11) != 0;
        return g;
    }

    // Unclaimed grants, newest first. The index on account, claimed and id has them in this order,
    // so the limit ends the scan early.
    std::vector<Grant> openGrants(int64_t accountId, int64_t limit) override {
        Query q(s_, "SELECT " GRANT_COLUMNS
                    " FROM grants WHERE account_id = ? AND claimed = 0 ORDER BY id DESC LIMIT ?");
        q.bind(accountId).bind(limit);
        std::vector<Grant> out;
        while (q.step()) out.push_back(readGrant(q));
        return out;
    }

    // Finds a grant whoever owns it and whether or not it is claimed; the result carries both
    // facts for the caller to compare.
    std::optional<Grant> grantById(int64_t id) override {
        Query q(s_, "SELECT " GRANT_COLUMNS " FROM grants WHERE id = ?");
        q.bind(id);
        if (!q.step()) return std::nullopt;
        return readGrant(q);
    }

    // Only sets the mark. Crediting what the grant gives is a separate step that belongs in the
    // same transaction, and the caller checks beforehand that the grant is still open: the UPDATE
    // itself does not ask and would replace an earlier claim time.
    void markGrantClaimed(int64_t id, int64_t at) override {
        Query q(s_, "UPDATE grants SET claimed = 1, claimed_at = ? WHERE id = ?");
        q.bind(at).bind(id);
        q.run();
    }

    // An account that never had these goods has no row, which counts as owning 0.
    int64_t ownedGoods(int64_t accountId, int goodsId) override {
        Query q(s_, "SELECT count FROM owned_goods WHERE account_id = ? AND goods_id = ?");
        q.bind(accountId).bind(int64_t{goodsId});
        return q.step() ? q.i(0) : 0;
    }

    // Takes the new total, not the change: an account that owns 3 and gets 2 more is saved with 5.
    // A negative total fails the CHECK and throws.
    void saveOwnedGoods(int64_t accountId, int goodsId, int64_t count) override {
        Query q(s_,
                "INSERT INTO owned_goods (account_id, goods_id, count) VALUES (?, ?, ?) "
                "ON CONFLICT (account_id, goods_id) DO UPDATE SET count = excluded.count");
        q.bind(accountId).bind(int64_t{goodsId}).bind(count);
        q.run();
    }

    // Goods used up keep a row with count 0, which the condition leaves out.
    std::vector<OwnedGoods> ownedGoodsList(int64_t accountId) override {
        Query q(
            s_,
            "SELECT goods_id, count FROM owned_goods WHERE account_id = ? AND count > 0 ORDER BY goods_id");
        q.bind(accountId);
        std::vector<OwnedGoods> out;
        while (q.step()) out.push_back(OwnedGoods{static_cast<int>(q.i(0)), q.i(1)});
        return out;
    }

    // The number of all open grants, which may exceed what openGrants returns under its limit.
    int64_t waitingGrants(int64_t accountId) override {
        Query q(s_, "SELECT COUNT(*) FROM grants WHERE account_id = ? AND claimed = 0");
        q.bind(accountId);
        q.step();
        return q.i(0);
    }

    // One row per account, holding the last day saved; the caller compares the day to see whether
    // the progress is still current.
    std::optional<TaskTally> taskTally(int64_t accountId) override {
        Query q(s_, "SELECT day, last, progress FROM task_tally WHERE account_id = ?");
        q.bind(accountId);
        if (!q.step()) return std::nullopt;
        return TaskTally{accountId, q.i(0), q.s(1), q.s(2)};
    }

    // Overwrites the previous day's row, so no history of the tally is kept here; what was
    // collected on each day stays in task_collects.
    void saveTaskTally(const TaskTally& t) override {
        Query q(s_,
                "INSERT INTO task_tally (account_id, day, last, progress) VALUES (?, ?, ?, ?) ON CONFLICT "
                "(account_id) DO UPDATE SET day = excluded.day, last = excluded.last, progress = "
                "excluded.progress");
        q.bind(t.accountId).bind(t.day).bind(t.last).bind(t.progress);
        q.run();
    }

    // The question to ask before addTaskCollect, in the same transaction, because the insert
    // throws on a repeat.
    bool taskCollected(int64_t accountId, int taskId, int64_t day) override {
        Query q(s_, "SELECT 1 FROM task_collects WHERE account_id = ? AND task_id = ? AND day = ?");
        q.bind(accountId).bind(int64_t{taskId}).bind(day);
        return q.step();
    }

    void addTaskCollect(int64_t accountId, int taskId, int64_t day, int64_t eggs, int64_t at) override {
        // A plain INSERT: collecting a task twice on one day would be a fault, and fails the request.
        Query q(s_, "INSERT INTO task_collects (account_id, task_id, day, eggs, at) VALUES (?, ?, ?, ?, ?)");
        q.bind(accountId).bind(int64_t{taskId}).bind(day).bind(eggs).bind(at);
        q.run();
    }

    // Returns the id of the new row, which the argument's own id field does not influence. The
    // order number is unique over all accounts, so a repeated one throws and nothing is stored.
    int64_t addExchange(const Exchange& e) override {
        Query q(
            s_,
            "INSERT INTO exchanges (account_id, prize_id, order_no, name, image, eggs, status, at, sent_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        q.bind(e.accountId).bind(int64_t{e.prizeId}).bind(e.orderNo).bind(e.name).bind(e.image).bind(e.eggs);
        q.bind(e.status).bind(e.at).bind(e.sentAt);
        q.run();
        // Valid because the insert has just run on this connection and no other has followed it.
        return sqlite3_last_insert_rowid(s_.db());
    }

// The column numbers in readExchange depend on this order.
#define EXCHANGE_COLUMNS "id, account_id, prize_id, order_no, name, image, eggs, status, at, sent_at"

    static Exchange readExchange(const Query& q) {
        Exchange e;
        e.id = q.i(0);
        e.accountId = q.i(1);
        e.prizeId = static_cast<int>(q.i(2));
        e.orderNo = q.s(3);
        e.name = q.s(4);
        e.image = q.s(5);
        e.eggs = q.i(6);
        e.status = q.s(7);
        e.at = q.i(8);
        e.sentAt = q.i(9);
        return e;
    }

    std::optional<Exchange> exchangeById(int64_t id) override {
        Query q(s_, "SELECT " EXCHANGE_COLUMNS " FROM exchanges WHERE id = ?");
        q.bind(id);
        if (!q.step()) return std::nullopt;
        return readExchange(q);
    }

    // Newest first, for paging through one account's history; exchangesWithStatus goes the other
    // way.
    std::vector<Exchange> exchanges(int64_t accountId, int64_t limit, int64_t offset) override {
        Query q(s_, "SELECT " EXCHANGE_COLUMNS
                    " FROM exchanges WHERE account_id = ? ORDER BY id DESC LIMIT ? OFFSET ?");
        q.bind(accountId).bind(limit).bind(offset);
        std::vector<Exchange> out;
        while (q.step()) out.push_back(readExchange(q));
        return out;
    }

    int64_t exchangeCount(int64_t accountId) override {
        Query q(s_, "SELECT COUNT(*) FROM exchanges WHERE account_id = ?");
        q.bind(accountId);
        q.step();
        return q.i(0);
    }

    // How many of this prize are taken. Refunded exchanges (status '已退款') do not count, so a
    // refund frees its piece again. The text must match the status that saveExchangeState is
    // given, character for character.
    int64_t exchangesOfPrize(int prizeId) override {
        Query q(s_, "SELECT COUNT(*) FROM exchanges WHERE prize_id = ? AND status <> '已退款'");
        q.bind(int64_t{prizeId});
        q.step();
        return q.i(0);
    }

    // Oldest first and over all accounts, so with a limit the ones that have waited longest are
    // seen first.
    std::vector<Exchange> exchangesWithStatus(const std::string& status, int64_t limit) override {
        Query q(s_, "SELECT " EXCHANGE_COLUMNS " FROM exchanges WHERE status = ? ORDER BY id LIMIT ?");
        q.bind(status).bind(limit);
        std::vector<Exchange> out;
        while (q.step()) out.push_back(readExchange(q));
        return out;
    }

    // Touches the status and the sending time only. Name, image and price remain as they were when
    // the exchange was made, whatever the argument holds.
    void saveExchangeState(const Exchange& e) override {
        Query q(s_, "UPDATE exchanges SET status = ?, sent_at = ? WHERE id = ?");
        q.bind(e.status).bind(e.sentAt).bind(e.id);
        q.run();
    }

    std::optional<Account> accountBySysAccount(const std::string& sysAccount) override {
        Query q(s_, "SELECT " ACCOUNT_COLUMNS " FROM accounts WHERE sys_account = ?");
        q.bind(sysAccount);
        if (!q.step()) return std::nullopt;
        return readAccount(q);
    }

    std::optional<Operator> operatorByName(const std::string& name) override {
        Query q(s_, "SELECT name, password_hash, created_at FROM operators WHERE name = ?");
        q.bind(name);
        if (!q.step()) return std::nullopt;
        return Operator{q.s(0), q.s(1), q.i(2)};
    }

    // Adds an operator or gives an existing one a new password hash; created_at keeps its first
    // value. Sessions already open are not touched here: ending them takes a call to
    // endSessionsOf.
    void saveOperator(const Operator& o) override {
        Query q(s_,
                "INSERT INTO operators (name, password_hash, created_at) VALUES (?, ?, ?) "
                "ON CONFLICT (name) DO UPDATE SET password_hash = excluded.password_hash");
        q.bind(o.name).bind(o.passwordHash).bind(o.createdAt);
        q.run();
    }

    // The operator must exist, since the writer connection enforces the reference to operators;
    // otherwise the insert throws.
    void addSession(const OperatorSession& s) override {
        Query q(s_,
                "INSERT INTO operator_sessions (id_hash, operator, csrf, created_at) VALUES (?, ?, ?, ?)");
        q.bind(s.idHash).bind(s.operatorName).bind(s.csrf).bind(s.createdAt);
        q.run();
    }

    // Looks the session up by hash alone. Its age is not tested, so createdAt is returned for the
    // caller to judge.
    std::optional<OperatorSession> sessionByIdHash(const std::string& idHash) override {
        Query q(s_, "SELECT id_hash, operator, csrf, created_at FROM operator_sessions WHERE id_hash = ?");
        q.bind(idHash);
        if (!q.step()) return std::nullopt;
        return OperatorSession{q.s(0), q.s(1), q.s(2), q.i(3)};
    }

    void endSession(const std::string& idHash) override {
        Query q(s_, "DELETE FROM operator_sessions WHERE id_hash = ?");
        q.bind(idHash);
        q.run();
    }

    // Strictly older than the bound, while sessionsSince includes it: with a bound of 1000, a
    // session created at 1000 is kept here and listed there, so one bound splits the sessions
    // without overlap.
    void endSessionsBefore(int64_t createdBefore) override {
        Query q(s_, "DELETE FROM operator_sessions WHERE created_at < ?");
        q.bind(createdBefore);
        q.run();
    }

    std::vector<OperatorSession> sessionsSince(int64_t createdSince) override {
        Query q(s_,
                "SELECT id_hash, operator, csrf, created_at FROM operator_sessions WHERE created_at >= ? "
                "ORDER BY operator, created_at, id_hash");
        q.bind(createdSince);
        std::vector<OperatorSession> out;
        while (q.step()) out.push_back(OperatorSession{q.s(0), q.s(1), q.s(2), q.i(3)});
        return out;
    }

    void endSessionsOf(const std::string& operatorName) override {
        Query q(s_, "DELETE FROM operator_sessions WHERE operator = ?");
        q.bind(operatorName);
        q.run();
    }

    // The sessions go first because they refer to the operator's row: with foreign keys enforced,
    // deleting the row while one is left would fail. The audit log has no such reference, so the
    // operator's entries stay. Returns whether there was an operator to remove; an unknown name is
    // no error.
    bool removeOperator(const std::string& name) override {
        const bool known = operatorByName(name).has_value();
        endSessionsOf(name);
        Query q(s_, "DELETE FROM operators WHERE name = ?");
        q.bind(name);
        q.run();
        return known;
    }

    void addAudit(const AuditEntry& e) override {
        Query q(
            s_,
            "INSERT INTO audit_log (operator, at, action, target, before, after) VALUES (?, ?, ?, ?, ?, ?)");
        q.bind(e.operatorName).bind(e.at).bind(e.action).bind(e.target).bind(e.before).bind(e.after);
        q.run();
    }

    // The last entries written, newest first.
    std::vector<AuditEntry> auditLog(int64_t limit) override {
        Query q(
            s_,
            "SELECT id, operator, at, action, target, before, after FROM audit_log ORDER BY id DESC LIMIT ?");
        q.bind(limit);
        std::vector<AuditEntry> out;
        while (q.step()) out.push_back(AuditEntry{q.i(0), q.s(1), q.i(2), q.s(3), q.s(4), q.s(5), q.s(6)});
        return out;
    }

    // Returns the hash of the request beside the answer, so that the caller can tell a repeated
    // request from a different one that reuses the id.
    std::optional<StoredAnswer> storedAnswer(int64_t accountId, const std::string& method,
                                             const std::string& requestId) override {
        Query q(s_,
                "SELECT request_hash, answer FROM answers WHERE account_id = ? AND method = ? AND request_id "
                "= ?");
        q.bind(accountId).bind(method).bind(requestId);
        if (!q.step()) return std::nullopt;
        return StoredAnswer{q.s(0), q.s(1)};
    }

    void storeAnswer(int64_t accountId, const std::string& method, const std::string& requestId,
                     const StoredAnswer& answer, int64_t at) override {
        // A plain INSERT: a second answer under the same id would be a fault, and fails the request.
        Query q(s_,
                "INSERT INTO answers (account_id, method, request_id, request_hash, answer, at, refused) "
                "VALUES (?, ?, ?, ?, ?, ?, ?)");
        q.bind(accountId).bind(method).bind(requestId).bind(answer.requestHash).bind(answer.answer).bind(at);
        q.bind(int64_t{answer.refused ? 1 : 0});
        q.run();
    }

    // Deletes at most limit old answers, refusals and others measured against their own age
    // bounds. The limit sits in a subselect because a plain DELETE accepts LIMIT only in specially
    // built SQLite libraries. Returns the number deleted: a result equal to the limit means more
    // may be left, a smaller one that none older than the bounds remain.
    int64_t purgeAnswers(int64_t keptBefore, int64_t refusalsBefore, int64_t limit) override {
        Query q(s_,
                "DELETE FROM answers WHERE rowid IN (SELECT rowid FROM answers WHERE refused = 1 AND at < ? "
                "UNION ALL SELECT rowid FROM answers WHERE refused = 0 AND at < ? LIMIT ?)");
        q.bind(refusalsBefore).bind(keptBefore).bind(limit);
        q.run();
        // Reports on the latest completed DELETE, so the query has to be run to its end first.
        return sqlite3_changes(s_.db());
    }

    // Collects totals over whole tables, then figures per local day from sinceDay on. The parts
    // are separate statements and agree with each other because they run in one transaction. Each
    // query has its own block, which resets its statement before the next begins.
    DashboardFigures dashboard(int64_t todayStart, int64_t sinceDay, int64_t utcOffsetSeconds) override {
        DashboardFigures f;
        {
            // A comparison yields 1 or 0 in SQLite, so summing it counts the rows for which it
            // holds. On an empty table SUM gives NULL, hence the COALESCE.
            Query q(s_,
                    "SELECT COUNT(*), COALESCE(SUM(created_at >= ?), 0), COALESCE(SUM(cheat <> 0), 0), "
                    "COALESCE(SUM(eggs), 0) FROM accounts");
            q.bind(todayStart);
            q.step();
            f.accounts = q.i(0);
            f.newToday = q.i(1);
            f.flagged = q.i(2);
            f.eggsHeld = q.i(3);
        }
        {
            Query q(s_,
                    "SELECT COALESCE(SUM(updated_at >= ?), 0), COALESCE(SUM(bet_total), 0), "
                    "COALESCE(SUM(earn_total), 0) FROM classic_state");
            q.bind(todayStart);
            q.step();
            f.reportedToday = q.i(0);
            f.classicStaked = q.i(1);
            f.classicWon = q.i(2);
        }
        {
            // Refunded exchanges (status '已退款') do not count as eggs spent; those with '待发货' are
            // still waiting to be shipped.
            Query q(s_,
                    "SELECT COALESCE(SUM(CASE WHEN status <> '已退款' THEN eggs ELSE 0 END), 0), "
                    "COALESCE(SUM(status = '待发货'), 0) FROM exchanges");
            q.step();
            f.eggsExchanged = q.i(0);
            f.exchangesWaiting = q.i(1);
        }
        {
            Query q(s_, "SELECT COALESCE(SUM(eggs), 0) FROM task_collects");
            q.step();
            f.taskEggs = q.i(0);
        }
        {
            Query q(s_,
                    "SELECT COALESCE(SUM(rounds), 0), COALESCE(SUM(staked), 0), COALESCE(SUM(won), 0) FROM "
                    "pool_ledger");
            q.step();
            f.poolRounds = q.i(0);
            f.poolStaked = q.i(1);
            f.poolWon = q.i(2);
        }
        // Three queries contribute to the same days, each knowing only some of them. The map
        // merges them by day number and keeps the days in order.
        std::map<int64_t, DayFigures> days;
        // Creates the day with its figures at zero when first asked for, so a query can fill in
        // its part whether or not an earlier one has seen that day.
        auto dayOf = [&](int64_t d) -> DayFigures& {
            DayFigures& x = days[d];
            x.day = d;
            return x;
        };
        // The first second of sinceDay in local time. With an offset of 28800 (eight hours) and
        // day 20000 this is 1728000000 - 28800 = 1727971200; the queries add the offset back and
        // divide, 1728000000 / 86400 = 20000, so the first day is counted in full and none before
        // it appears.
        const int64_t since = sinceDay * 86400 - utcOffsetSeconds;
        {
            Query q(
                s_,
                "SELECT (created_at + ?) / 86400, COUNT(*) FROM accounts WHERE created_at >= ? GROUP BY 1");
            q.bind(utcOffsetSeconds).bind(since);
            while (q.step()) dayOf(q.i(0)).newAccounts = q.i(1);
        }
        {
            Query q(s_,
                    "SELECT (at + ?) / 86400, COUNT(*), SUM(eggs) FROM exchanges WHERE at >= ? AND status <> "
                    "'已退款' "
                    "GROUP BY 1");
            q.bind(utcOffsetSeconds).bind(since);
            while (q.step()) {
                dayOf(q.i(0)).exchanges = q.i(1);
                dayOf(q.i(0)).exchangedEggs = q.i(2);
            }
        }
        {
            Query q(s_, "SELECT (at + ?) / 86400, SUM(eggs) FROM task_collects WHERE at >= ? GROUP BY 1");
            q.bind(utcOffsetSeconds).bind(since);
            while (q.step()) dayOf(q.i(0)).taskEggs = q.i(1);
        }
        // Ascending by day. A day on which none of the three queries found a row is missing, not
        // zero.
        for (auto& [d, x] : days) f.days.push_back(x);
        return f;
    }

    std::vector<Account> flaggedAccounts(int64_t limit) override {
        Query q(s_, "SELECT " ACCOUNT_COLUMNS " FROM accounts WHERE cheat <> 0 ORDER BY id LIMIT ?");
        q.bind(limit);
        std::vector<Account> out;
        while (q.step()) out.push_back(readAccount(q));
        return out;
    }

    // Empty when the key was never saved, which differs from a saved empty value.
    std::optional<std::string> setting(const std::string& key) override {
        Query q(s_, "SELECT value FROM settings WHERE key = ?");
        q.bind(key);
        if (!q.step()) return std::nullopt;
        return q.s(0);
    }

    void saveSetting(const std::string& key, const std::string& value, int64_t at) override {
        Query q(s_,
                "INSERT INTO settings (key, value, updated_at) VALUES (?, ?, ?) "
                "ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at");
        q.bind(key).bind(value).bind(at);
        q.run();
    }

    void addFeedback(const Feedback& f) override {
        Query q(s_, "INSERT INTO feedback (account_id, at, text) VALUES (?, ?, ?)");
        q.bind(f.accountId).bind(f.at).bind(f.text);
        q.run();
    }

    // How many messages the account has sent from that time on, the bound included. The index on
    // account and time covers exactly this question.
    int64_t feedbackSince(int64_t accountId, int64_t since) override {
        Query q(s_, "SELECT COUNT(*) FROM feedback WHERE account_id = ? AND at >= ?");
        q.bind(accountId).bind(since);
        return q.step() ? q.i(0) : 0;
    }

    // Feedback carries no foreign key to accounts, so the left join keeps a message whose account
    // is not found and gives it an empty name; an inner join would hide it.
    std::vector<Feedback> feedbackList(int64_t limit) override {
        Query q(s_,
                "SELECT f.id, f.account_id, f.at, f.text, COALESCE(a.sys_account, '') FROM feedback f "
                "LEFT JOIN accounts a ON a.id = f.account_id ORDER BY f.id DESC LIMIT ?");
        q.bind(limit);
        std::vector<Feedback> out;
        while (q.step()) out.push_back(Feedback{q.i(0), q.i(1), q.i(2), q.s(3), q.s(4)});
        return out;
    }

    std::optional<PlayerDetails> playerDetails(int64_t accountId) override {
        Query q(s_, "SELECT name, phone, qq, address, updated_at FROM player_details WHERE account_id = ?");
        q.bind(accountId);
        if (!q.step()) return std::nullopt;
        return PlayerDetails{accountId, q.s(0), q.s(1), q.s(2), q.s(3), q.i(4)};
    }

    // Replaces all the details at once: a field the caller leaves empty is stored empty and does
    // not keep its former value.
    void savePlayerDetails(const PlayerDetails& d) override {
        Query q(s_,
                "INSERT INTO player_details (account_id, name, phone, qq, address, updated_at) "
                "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (account_id) DO UPDATE SET name = excluded.name, "
                "phone = excluded.phone, qq = excluded.qq, address = excluded.address, "
                "updated_at = excluded.updated_at");
        q.bind(d.accountId).bind(d.name).bind(d.phone).bind(d.qq).bind(d.address).bind(d.updatedAt);
        q.run();
    }

    // Stores a round and drops those that have become too old for the account. Round numbers are
    // unique per account, so recording the same one twice throws.
    void addPoolRound(const PoolRoundRecord& r, int64_t keep) override {
        Query q(
            s_,
            "INSERT INTO pool_rounds (account_id, number, at, stakes, ratio, lamps, win, tickets_before, "
            "tickets_after, eggs_before, eggs_after, guesses) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        q.bind(r.accountId).bind(r.number).bind(r.at).bind(r.stakes).bind(int64_t{r.ratio}).bind(r.lamps);
        q.bind(r.win).bind(r.ticketsBefore).bind(r.ticketsAfter).bind(r.eggsBefore).bind(r.eggsAfter);
        q.bind(r.guesses);
        q.run();
        Query d(s_, "DELETE FROM pool_rounds WHERE account_id = ? AND number <= ?");
        // With round 120 and keep 50, rounds up to 70 go and 71 to 120 stay, which is 50. This
        // relies on the numbers rising by one from round to round.
        d.bind(r.accountId).bind(r.number - keep);
        d.run();
    }

    // Appends to the round's text, with ";" between entries: "a" first, then "a;b". The entry is
    // bound twice because both branches of the CASE name it. If the round has already been dropped
    // by addPoolRound, no row matches and nothing happens.
    void addPoolGuess(int64_t accountId, int64_t number, const std::string& entry) override {
        Query q(s_,
                "UPDATE pool_rounds SET guesses = CASE WHEN guesses = '' THEN ? ELSE guesses || ';' || ? END "
                "WHERE account_id = ? AND number = ?");
        q.bind(entry).bind(entry).bind(accountId).bind(number);
        q.run();
    }

    std::vector<PoolRoundRecord> poolRounds(int64_t accountId, int64_t limit) override {
        Query q(s_,
                "SELECT number, at, stakes, ratio, lamps, win, tickets_before, tickets_after, eggs_before, "
                "eggs_after, guesses FROM pool_rounds WHERE account_id = ? ORDER BY number DESC LIMIT ?");
        q.bind(accountId).bind(limit);
        std::vector<PoolRoundRecord> out;
        while (q.step())
            out.push_back(PoolRoundRecord{accountId, q.i(0), q.i(1), q.s(2), static_cast<int>(q.i(3)), q.s(4),
                                          q.i(5), q.i(6), q.i(7), q.i(8), q.i(9), q.s(10)});
        return out;
    }

    // Stores a report and keeps the newest ones, counted separately for each account and mode, so
    // that frequent reports of one mode do not push out those of another.
    void addReport(const ReportRecord& r, int64_t keep) override {
        Query q(
            s_,
            "INSERT INTO report_history (account_id, mode, match_id, at, coin, bet, earn, counters, taken) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        q.bind(r.accountId).bind(r.mode).bind(r.matchId).bind(r.at).bind(r.coin).bind(r.bet).bind(r.earn);
        q.bind(r.counters).bind(int64_t{r.taken ? 1 : 0});
        q.run();
        // Ids are shared by all accounts and have gaps, so the cut-off cannot be computed as in
        // addPoolRound. OFFSET skips the newest rows to keep and finds the next one: with keep 3
        // and ids 4, 9, 10 and 12 it finds 4, and 4 and anything older goes. With no more than
        // keep rows the subselect is NULL, the comparison is not true, and nothing is deleted.
        Query d(s_,
                "DELETE FROM report_history WHERE account_id = ? AND mode = ? AND id <= (SELECT id FROM "
                "report_history WHERE account_id = ? AND mode = ? ORDER BY id DESC LIMIT 1 OFFSET ?)");
        d.bind(r.accountId).bind(r.mode).bind(r.accountId).bind(r.mode).bind(keep);
        d.run();
    }

    // All modes together, newest first; the limit applies to the mixture.
    std::vector<ReportRecord> reports(int64_t accountId, int64_t limit) override {
        Query q(s_,
                "SELECT mode, match_id, at, coin, bet, earn, counters, taken FROM report_history WHERE "
                "account_id = ? ORDER BY id DESC LIMIT ?");
        q.bind(accountId).bind(limit);
        std::vector<ReportRecord> out;
        while (q.step())
            out.push_back(
                ReportRecord{accountId, q.s(0), q.i(1), q.i(2), q.i(3), q.i(4), q.i(5), q.s(6), q.i(7) != 0});
        return out;
    }

    // Adds up the tables that grow with players and their activity; the pool's single row, the
    // operator tables, the audit log and the settings are not part of it. Each count walks a whole
    // table or index, so the cost rises with the data.
    int64_t totalRows() override {
        Query q(s_,
                "SELECT (SELECT COUNT(*) FROM accounts) + (SELECT COUNT(*) FROM classic_state) + "
                "(SELECT COUNT(*) FROM match_entries) + (SELECT COUNT(*) FROM match_settled) + "
                "(SELECT COUNT(*) FROM purchases) + (SELECT COUNT(*) FROM grants) + "
                "(SELECT COUNT(*) FROM exchanges) + (SELECT COUNT(*) FROM answers) + (SELECT COUNT(*) FROM "
                "owned_goods) + "
                "(SELECT COUNT(*) FROM task_tally) + (SELECT COUNT(*) FROM task_collects) + "
                "(SELECT COUNT(*) FROM pool_ledger) + (SELECT COUNT(*) FROM feedback) + "
                "(SELECT COUNT(*) FROM player_details) + (SELECT COUNT(*) FROM pool_rounds) + "
                "(SELECT COUNT(*) FROM report_history)");
        q.step();
        return q.i(0);
    }

private:
    // Borrowed from the store, which keeps the connection alive and to one thread while the
    // function runs.
    SqliteConn& s_;
};

}  // namespace

namespace {
// SQLite's memory statistics take one process-wide mutex on every allocation and free, which every
// connection's thread then queues on. Set once, before SQLite is first used; later it is too late
// and the call changes nothing.
const bool kNoMemoryStatistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
}  // namespace

// Opens one connection, either the writer or a reader. NOMUTEX leaves out SQLite's own locking, so
// a connection may be used by one thread at a time: the store's mutex sees to that for the writer,
// and taking a reader off its shelf does for the others.
SqliteConn::SqliteConn(const std::string& path, bool reader) : reader_(reader) {
    (void)kNoMemoryStatistics;
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite usually returns a handle even when opening fails: it holds the error text and
        // still has to be closed. The text is copied before the close frees it.
        const std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError("sqlite: cannot open " + path + ": " + msg);
    }
    // A constructor that throws runs no destructor, so the handle is closed here by hand.
    try {
        // Waits up to five seconds for a lock held by another connection instead of failing at
        // once.
        sqlite3_busy_timeout(db_, 5000);
        if (reader) {
            // The file is opened for writing either way; this setting is what makes a write on a
            // reader fail with SQLITE_READONLY, on which readOrWrite depends.
            exec("PRAGMA query_only = ON");
            // There is a reader per concurrent request: each caches little, the system's file cache
            // holds the rest once for all of them.
            exec("PRAGMA cache_size = -512");
        } else {
            // With a write-ahead log, readers go on seeing their snapshot while the writer
            // commits. The mode is stored in the file, so the readers need not set it, but the
            // writer has to be opened before them.
            exec("PRAGMA journal_mode = WAL");
            // Every commit moves money (wallets, the pool, grants): synced before it is answered, so
            // an answer the device acted on survives a power cut too, not only a crash of the service.
            exec("PRAGMA synchronous = FULL");
            // Off by default in SQLite and set per connection. It has no effect inside a
            // transaction, so it has to come before migrate begins one.
            exec("PRAGMA foreign_keys = ON");
            // Savepoint journals (one per request in a group commit) stay in memory, not in temp files.
            exec("PRAGMA temp_store = MEMORY");
        }
    } catch (...) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

SqliteConn::~SqliteConn() {
    // Statements first, or the close leaks.
    for (auto& [sql, st] : statements_) sqlite3_finalize(st);
    // A reader may still have its snapshot open here; closing the connection rolls it back.
    sqlite3_close(db_);
}

// Runs every statement in the text, which the migrations need, since a prepared statement holds
// just one. It compiles the text anew each time; statements that run per request go through
// statement or step.
void SqliteConn::exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        // The message belongs to SQLite's allocator: it is copied first, then freed by SQLite's
        // own function, which also accepts null.
        const std::string msg = err ? err : sqlite3_errmsg(db_);
        sqlite3_free(err);
        throw StoreError("sqlite: " + msg);
    }
}

// Compiles each SQL text once per connection and returns the same statement afterwards. The
// connection owns it until it closes, so callers reset it but do not finalize it. The persistent
// flag tells SQLite that the statement will live long. A text that fails to compile is not
// remembered.
sqlite3_stmt* SqliteConn::statement(const char* sql) {
    auto it = statements_.find(sql);
    if (it != statements_.end()) return it->second;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
        throw StoreError(std::string("sqlite: ") + sqlite3_errmsg(db_));
    statements_.emplace(sql, st);
    return st;
}

// Runs a statement without parameters through the cache. It serves BEGIN, COMMIT and the
// savepoints, which come with every batch or read.
void SqliteConn::step(const char* sql) {
    Query q(*this, sql);
    q.run();
}

// The order matters: the lock on the file first, then the writer, which sets the journal mode,
// then the schema, and last the hook. The file descriptor is used for nothing but the lock. If the
// file is new it is created empty, which SQLite takes for an empty database.
SqliteStore::SqliteStore(const std::string& path) : path_(path) {
    // The service is the database's only user; a second one on the same file is refused at once
    // rather than left to wait on SQLite's locks.
    lockFd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lockFd_ < 0) throw StoreError("sqlite: cannot open " + path + ": " + std::strerror(errno));
    // Does not wait: a lock held elsewhere fails at once. flock locks are separate from the POSIX
    // locks SQLite takes on the same file, so the two do not block each other.
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockFd_);
        throw StoreError("sqlite: " + path + " is in use by another service");
    }
    try {
        writer_ = std::make_unique<SqliteConn>(path, false);
        migrate();
        // Set on the writer because it alone commits changes. Installing it switches off SQLite's
        // automatic checkpoint, so onWalCommit has to do that work from here on.
        sqlite3_wal_hook(writer_->db(), &SqliteStore::onWalCommit, this);
    } catch (...) {
        // The writer is closed before the descriptor, for the same reason as in the destructor,
        // which does not run when the constructor throws.
        writer_.reset();
        ::close(lockFd_);
        throw;
    }
}

// Expects that no read or write is still running: a reader in use is on no shelf and would not be
// closed here.
SqliteStore::~SqliteStore() {
    for (Shelf& s : shelves_) s.idle.clear();
    writer_.reset();
    // Only after every connection is closed: closing a descriptor of the file drops the process's
    // POSIX locks on it, SQLite's included.
    ::close(lockFd_);
}

// The entry at index v leads to version v + 1, so the number of entries is the newest version.
int SqliteStore::latestSchemaVersion() {
    return static_cast<int>(std::size(kMigrations));
}

// The lock waits for a running batch, since SQLite refuses to change this setting inside a
// transaction. With NORMAL, a commit in WAL mode is not synced by itself: a power cut may lose the
// latest commits but leaves the database consistent.
void SqliteStore::setFullSync(bool full) {
    std::lock_guard<std::mutex> lock(mutex_);
    writer_->exec(full ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL");
}

// Reads through the writer connection and therefore takes its mutex, waiting for a batch in
// progress.
int SqliteStore::schemaVersion() {
    std::lock_guard<std::mutex> lock(mutex_);
    Query q(*writer_, "SELECT COALESCE(MAX(version), 0) FROM schema_version");
    q.step();
    return static_cast<int>(q.i(0));
}

// Applies the missing migrations in one transaction. Schema changes in SQLite can be rolled back
// like data, so a failure on the way leaves the old version untouched. Takes no mutex, because it
// runs from the constructor, before other threads can know the store.
void SqliteStore::migrate() {
    writer_->exec("BEGIN IMMEDIATE");
    try {
        writer_->exec(
            "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER PRIMARY KEY, applied_at INTEGER)");
        int current = 0;
        {
            Query q(*writer_, "SELECT COALESCE(MAX(version), 0) FROM schema_version");
            q.step();
            current = static_cast<int>(q.i(0));
        }
        // A database written by a newer service may have a form this code does not know, so it
        // refuses to start rather than work on it.
        if (current > latestSchemaVersion())
            throw StoreError("sqlite: the database has schema version " + std::to_string(current) +
                             ", newer than this service knows (" + std::to_string(latestSchemaVersion()) +
                             ")");
        // At version 12 this runs the entries at index 12 and 13 and records versions 13 and 14.
        // When the database is current the loop does nothing.
        for (int v = current; v < latestSchemaVersion(); ++v) {
            writer_->exec(kMigrations[v]);
            // One row per version, so the table also tells when each was applied. strftime returns
            // text, which the INTEGER column stores as a number. The query ends with each turn of
            // the loop, before the next schema change or the COMMIT.
            Query q(*writer_,
                    "INSERT INTO schema_version (version, applied_at) VALUES (?, strftime('%s','now'))");
            q.bind(int64_t{v + 1});
            q.run();
        }
        writer_->exec("COMMIT");
    } catch (...) {
        // Called directly and its result ignored: through exec, a failing ROLLBACK would throw and
        // hide the error that led here.
        sqlite3_exec(writer_->db(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Runs all jobs of a batch in one transaction, so that they share one sync to disk. A job's
// exception is stored in the job, for write to rethrow to its own caller. The batch must hold at
// least one job; write makes sure of it by queueing its own. The mutex keeps setFullSync and
// schemaVersion off the writer meanwhile.
void SqliteStore::runBatch(const std::deque<JobPtr>& batch) {
    std::lock_guard<std::mutex> lock(mutex_);
    const ops::CommitTimer timer;
    ops::metrics().batchSize.observe(static_cast<double>(batch.size()));
    try {
        // IMMEDIATE takes the write lock at the start, so a conflict shows here, before any job
        // has run, and not in the middle of one.
        writer_->step("BEGIN IMMEDIATE");
        SqliteTx tx(*writer_);
        // A job alone needs no savepoint: if it throws, the whole transaction is its own to drop.
        const bool alone = batch.size() == 1;
        for (const JobPtr& job : batch) {
            // Lets a failing job be undone without the others: if the second of three throws, its
            // changes go, while the first and third are committed.
            if (!alone) writer_->step("SAVEPOINT job");
            try {
                (*job->fn)(tx);
                if (!alone) writer_->step("RELEASE job");
            } catch (...) {
                // The function may belong to another thread's caller, so the exception is kept and
                // not thrown here.
                job->error = std::current_exception();
                if (!alone) {
                    // Rolling back to a savepoint undoes its changes but leaves the savepoint
                    // standing; the RELEASE removes it. If SQLite had to abandon the whole
                    // transaction, as it may on a full disk, the savepoint is gone, this throws,
                    // and the outer catch fails the rest of the batch.
                    writer_->step("ROLLBACK TO job");
                    writer_->step("RELEASE job");
                }
            }
        }
        // In a larger batch the failed jobs are already undone by their savepoints, so COMMIT is
        // right even when every one of them failed.
        writer_->step(alone && batch.front()->error ? "ROLLBACK" : "COMMIT");
    } catch (...) {
        // BEGIN, a savepoint or COMMIT failed: nothing of this batch is kept.
        sqlite3_exec(writer_->db(), "ROLLBACK", nullptr, nullptr, nullptr);
        // Jobs that had succeeded have lost their changes too, so they get the batch's error. A
        // job with an error of its own keeps it, as it says more.
        for (const JobPtr& job : batch)
            if (!job->error) job->error = std::current_exception();
    }
    // Before any caller of this batch returns: a read that begins after its answer sees the commit.
    commits_.fetch_add(1, std::memory_order_release);
}

// The state is set under the lock so that a waiter cannot check it and fall asleep in between. The
// waiter may return before notify_one has run; the signalling side holds a shared pointer to the
// job, which keeps the condition variable alive.
void SqliteStore::Job::signal(State s) {
    {
        std::lock_guard<std::mutex> lock(m);
        state = s;
    }
    wake.notify_one();
}

// Waits until the job has been run by a leader (done) or its thread is to lead the next batch
// (lead). The condition covers a signal that came before the wait as well as a wake-up without
// cause.
SqliteStore::Job::State SqliteStore::Job::await() {
    std::unique_lock<std::mutex> lock(m);
    wake.wait(lock, [&] { return state != State::queued; });
    return state;
}

// Returns once the function's changes are committed, or throws what the function or the commit
// threw. The function may run on another caller's thread, the leader's, so it must not rely on
// thread-local state. It must not call write itself either: the inner job would wait for a leader
// that is busy running the outer one.
void SqliteStore::write(const std::function<void(StoreTx&)>& fn) {
    const JobPtr job = std::make_shared<Job>();
    // A pointer to the caller's function, not a copy. It stays valid because this call does not
    // return before the job has been run.
    job->fn = &fn;
    bool lead = false;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        queue_.push_back(job);
        // The first to find no leader becomes one. The flag then stays set while the lead passes
        // from thread to thread, so there is one leader at a time.
        lead = !leading_;
        leading_ = true;
    }
    // A new leader skips the wait. A waiting caller either finds its job done or is told to lead,
    // and then goes on below.
    if (!lead && job->await() == Job::State::done) {
        if (job->error) std::rethrow_exception(job->error);
        return;
    }
    // Lead one batch: everything queued by now, our own job among it.
    std::deque<JobPtr> batch;
    {
        // Empties the queue in one step; callers arriving later form the next batch. A job
        // promoted to lead was left in the queue, so it is in this batch too. For example, A runs
        // alone while B and C queue up; A then names B, which runs B and C, and C only waits.
        std::lock_guard<std::mutex> lock(queueMutex_);
        batch.swap(queue_);
    }
    runBatch(batch);
    JobPtr next;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        // Checked and cleared under one lock: a caller that queues just before is seen here, and
        // one that queues just after finds no leader and leads itself. Otherwise a job could be
        // left waiting with nobody to run it.
        if (queue_.empty())
            leading_ = false;
        else
            next = queue_.front();
    }
    // The next batch starts first; then the callers served here get their answers.
    if (next) next->signal(Job::State::lead);
    // The leader's own job is skipped, as nobody waits on it.
    for (const JobPtr& j : batch)
        if (j != job) j->signal(Job::State::done);
    // Comes last: thrown any earlier, it would leave the other callers of the batch waiting.
    if (job->error) std::rethrow_exception(job->error);
}

// Several shelves, each with its own mutex, so that readers on different threads seldom wait for
// each other. A thread keeps its shelf for life, and giveBack thus returns a connection to where
// takeReader looks next. With eight shelves, the first and the ninth thread would share one.
SqliteStore::Shelf& SqliteStore::shelf() {
    // Threads are dealt shelves in turn as they first read.
    static std::atomic<size_t> dealt{0};
    thread_local const size_t mine = dealt.fetch_add(1, std::memory_order_relaxed) % kShelves;
    return shelves_[mine];
}

// Prefers the connection put back last, which is the likeliest to hold a current snapshot and a
// warm cache. It may come with its transaction still open; read decides whether that can be used.
// The shelf's lock is released before a new connection is opened, as that takes longer.
std::unique_ptr<SqliteConn> SqliteStore::takeReader() {
    {
        Shelf& s = shelf();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.idle.empty()) {
            std::unique_ptr<SqliteConn> conn = std::move(s.idle.back());
            s.idle.pop_back();
            return conn;
        }
    }
    // As many as there are concurrent readers: the callers' threads bound them.
    return std::make_unique<SqliteConn>(path_, true);
}

// From here on the connection may be taken by another thread, or have its snapshot closed by
// onWalCommit, so the caller must not use it any more.
void SqliteStore::giveBack(std::unique_ptr<SqliteConn> conn) {
    Shelf& s = shelf();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.idle.push_back(std::move(conn));
}

// Runs the function on a consistent view of the database without waiting for the writer. The
// transaction is left open afterwards, so that the next read on this connection can skip beginning
// one as long as no batch has ended since. The function sees every write that was answered before
// the read began.
void SqliteStore::read(const std::function<void(StoreTx&)>& fn) {
    const ops::Busy busy(ops::metrics().readersBusy);
    std::unique_ptr<SqliteConn> conn = takeReader();
    // Taken before the snapshot is: a commit ending in between only makes the snapshot look older
    // than it is, never newer.
    const uint64_t commits = commits_.load(std::memory_order_acquire);
    // With snapshotAt 7 and the counter still at 7 the open snapshot is reused; once a batch has
    // raised it to 8, the old view is closed and a new one begun.
    if (conn->snapshotOpen && conn->snapshotAt != commits) {
        conn->snapshotOpen = false;
        conn->step("ROLLBACK");
    }
    if (!conn->snapshotOpen) {
        // A plain BEGIN does not look at the database yet: the snapshot is fixed by the function's
        // first SELECT. It can thus contain a commit later than the number noted here, which costs
        // at most one needless renewal.
        conn->step("BEGIN");
        conn->snapshotOpen = true;
        conn->snapshotAt = commits;
    }
    try {
        SqliteTx tx(*conn);
        fn(tx);
    } catch (...) {
        // A connection whose transaction could not be ended is dropped, not reused.
        conn->snapshotOpen = false;
        // The direct call reports failure by its result instead of throwing, so the function's own
        // exception is the one that reaches the caller.
        if (sqlite3_exec(conn->db(), "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK)
            giveBack(std::move(conn));
        throw;
    }
    // Goes back with its transaction open on purpose. An idle snapshot keeps the log from being
    // reused, which is why onWalCommit closes those on the shelves.
    giveBack(std::move(conn));
}

// SQLite calls this after each commit of the writer, on the thread that leads the batch and with
// the store's mutex held. When the log has grown long enough it copies the log's pages into the
// database file. Readers in use are on no shelf and keep their snapshots.
int SqliteStore::onWalCommit(void* store, sqlite3* db, const char*, int pages) {
    // SQLite's own automatic checkpoint, which this hook replaces, runs at the same length.
    constexpr int kCheckpointPages = 1000;
    // At 999 pages nothing happens; at 1000 the checkpoint runs, and again after later commits
    // while the log stays that long.
    if (pages < kCheckpointPages) return SQLITE_OK;
    auto* self = static_cast<SqliteStore*>(store);
    // A checkpoint cannot go past the oldest snapshot in use, and idle connections may hold one
    // for a long time. Each shelf stays locked while its snapshots are closed, so no thread can
    // take a connection halfway through; read begins a new transaction when it finds the flag
    // cleared.
    for (Shelf& s : self->shelves_) {
        std::lock_guard<std::mutex> lock(s.mutex);
        for (auto& conn : s.idle)
            if (conn->snapshotOpen) {
                conn->snapshotOpen = false;
                sqlite3_exec(conn->db(), "ROLLBACK", nullptr, nullptr, nullptr);
            }
    }
    // PASSIVE copies what it can without waiting for readers or blocking them; what is left waits
    // for the next long commit. The result is ignored for that reason.
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    // An error returned here would make the COMMIT report failure although the data is already
    // committed, and the batch's callers would be told that their writes were lost.
    return SQLITE_OK;
}

// For functions that often turn out to need no write: they run on a reader first and go through
// the write queue only if they try one. The function may therefore run twice, the second time from
// its beginning and perhaps on newer data, so whatever it changes outside the transaction must
// bear repeating. Other exceptions pass through without a second run.
void SqliteStore::readOrWrite(const std::function<void(StoreTx&)>& fn) {
    try {
        read(fn);
        return;
    } catch (const StoreNeedsWrite&) {
        // Seen in a consistent view, nothing was written; the write below starts afresh.
    }
    write(fn);
}

}  // namespace service
