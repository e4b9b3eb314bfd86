// The daily egg tasks. The device reports its play counters; the service keeps what they grew by
// each service day (from these requests and from the classic reports) and judges every task on
// that tally, so a task pays once per account and day, and counters a device made up pay nothing.
#include "server/game/GameService.h"
#include "server/game/Vocabulary.h"

#include "server/game/IntegerText.h"
#include "server/game/Request.h"
#include "server/game/Rules.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>

namespace service {

namespace {

constexpr int kStart = 24, kEvents = 25;
constexpr int kMax = 2147483647;
constexpr int64_t kTopBetRatio = 100;

int64_t tallyOf(const TaskConfig& t, const TaskCounters& progress) {
    auto perSymbol = [&](int base) {
        if (t.symbol >= 0) return progress[base + t.symbol];
        int64_t sum = 0;
        for (int f = 0; f < 8; ++f) sum += progress[base + f];
        return sum;
    };
    if (t.counter == "earn_coin") return perSymbol(0);
    if (t.counter == "bet_coin") return perSymbol(8);
    if (t.counter == "win_times") return perSymbol(16);
    if (t.counter == "start") return progress[kStart];
    for (int e = 0; e < 7; ++e)
        if (t.event == kEventNames[e]) return progress[kEvents + e];
    return 0;
}

// The largest multiple of one lamp's payout a round can pay on one symbol: every lamp of the
// symbol lit, or the cat's or the plane's multiplier of a classic model given out.
int64_t roundMultiple(int64_t classicTopRatio, int symbol) {
    int64_t lamps = 0;
    for (int l = 0; l < kLampCount; ++l)
        if (lampKind(l) / 2 == symbol && lampKind(l) < 16) ++lamps;
    return std::max<int64_t>({lamps, classicTopRatio, 1});
}

}  // namespace

bool GameService::tallyTaskCounters(StoreTx& tx, int64_t accountId, int64_t today, const TaskCounters& cur,
                                    bool sameDay, TaskCounters& progress) {
    const std::optional<TaskTally> kept = tx.taskTally(accountId);
    TaskCounters last{};
    const bool known = kept && readIntegerArray(kept->last, last);
    progress.fill(0);
    if (kept && kept->day == today && !readIntegerArray(kept->progress, progress)) progress.fill(0);
    TaskCounters next = cur;
    for (int i = 0; i < kTaskCounterCount; ++i) {
        if (cur[i] < 0) {  // not reported: as before
            next[i] = known ? last[i] : 0;
            continue;
        }
        if (!known) {
            // First sight: today's counters count (a new player), lifetime ones are where the tally starts.
            if (i < kStart) progress[i] += cur[i];
            continue;
        }
        if (cur[i] >= last[i]) {
            progress[i] += cur[i] - last[i];
        } else if (i >= kStart || sameDay) {
            return false;
        } else {
            progress[i] += cur[i];  // cleared by a new date, then played
        }
    }
    TaskTally tally{accountId, today, joinIntegers(next), joinIntegers(progress)};
    // A report that adds nothing leaves the row as it is: no write, so no commit to sync.
    if (!kept || kept->day != tally.day || kept->last != tally.last || kept->progress != tally.progress)
        tx.saveTaskTally(tally);
    return true;
}

void GameService::rebaseTaskTally(StoreTx& tx, int64_t accountId, const TaskCounters& restored) {
    const std::optional<TaskTally> kept = tx.taskTally(accountId);
    TaskCounters last{};
    if (!kept || !readIntegerArray(kept->last, last)) return;
    for (int i = 0; i < kTaskCounterCount; ++i)
        if (restored[i] >= 0) last[i] = restored[i];
    const std::string text = joinIntegers(last);
    if (text != kept->last) tx.saveTaskTally(TaskTally{accountId, kept->day, text, kept->progress});
}

TaskCounters GameService::keptTaskProgress(StoreTx& tx, int64_t accountId, int64_t today) {
    TaskCounters progress{};
    const std::optional<TaskTally> kept = tx.taskTally(accountId);
    if (!kept || kept->day != today || !readIntegerArray(kept->progress, progress)) progress.fill(0);
    return progress;
}

bool GameService::plausibleTaskCounters(const TaskCounters& cur) const {
    const int64_t topRatio = odds_.get()->classicTopRatio;
    for (int f = 0; f < 8; ++f) {
        const int64_t earn = cur[f], bet = cur[8 + f], wins = cur[16 + f];
        if (earn > 0 && wins == 0) return false;
        const int64_t multiple = roundMultiple(topRatio, f);
        if (wins > 0 && bet == 0) {
            // The device clears the day's counters when an answer brings a new date, even mid-round:
            // a round staked before that and scored after leaves its win without its stake. One such
            // win, within what one round can pay on the symbol, is that, not a lie.
            if (wins > 1 || earn > int64_t{kMaxStake} * kTopBetRatio * kindOdds(2 * f) * multiple)
                return false;
            continue;
        }
        // bet and the odds fit easily; the model's multiplier might not.
        const int64_t perUnit = bet * kindOdds(2 * f);
        if (perUnit <= std::numeric_limits<int64_t>::max() / multiple && earn > perUnit * multiple)
            return false;
    }
    return true;
}

Json::Value GameService::getCaidanTask(const Json::Value& body) {
    const DeviceInfo device = readInfo(body);
    const Json::Value& task = object(body, "task", "body");
    const Json::Value& game = object(body, "game", "body");
    TaskCounters cur{};
    const char* const daily[] = {"earn_coin", "bet_coin", "win_times"};
    for (int k = 0; k < 3; ++k) {
        const std::array<int, 8> v = eightCounters(task, daily[k], "task", 0, kMax);
        for (int f = 0; f < 8; ++f) cur[8 * k + f] = v[f];
    }
    cur[kStart] = integer(game, "start", "game", 0, kMax);
    const Json::Value& evt = object(game, "evt", "game");
    for (int e = 0; e < 7; ++e)
        cur[kEvents + e] = integer(object(evt, kEventNames[e], "game.evt"), "nub",
                                   std::string("game.evt.") + kEventNames[e], 0, kMax);
    const int64_t now = clock_.now();
    const int64_t today = localDayNumber(now, config_.utcOffsetSeconds);
    Json::Value out(Json::objectValue);
    out["task"] = Json::Value(Json::arrayValue);
    store_.write([&](StoreTx& tx) {
        Account a = authenticate(tx, device, now);
        const std::optional<ClassicState> classic = tx.classicState(a.id);
        // The device clears its daily counters only on a classic answer with a new date.
        const bool sameDay = classic && classic->countersDay >= 0 &&
                             classic->countersDay == classic->toldDay && classic->toldDay == today;
        TaskCounters progress{};
        bool honest = plausibleTaskCounters(cur);
        if (honest && classic && classic->restoreGen > 0) {
            // A lost or older save given the last report's state back and not yet reporting from it:
            // its counters may be lower and are counted once it does.
            progress = keptTaskProgress(tx, a.id, today);
        } else if (honest) {
            honest = tallyTaskCounters(tx, a.id, today, cur, sameDay, progress);
        }
        if (!honest && !a.cheat) {
            a.cheat = true;
            tx.saveAccount(a);
        }
        for (const TaskConfig& t : config_.tasks) {
            int state = 2;
            if (tx.taskCollected(a.id, t.id, today))
                state = 1;
            else if (honest && !a.cheat && tallyOf(t, progress) >= t.atLeast)
                state = 3;
            Json::Value row(Json::objectValue);
            row["id"] = t.id;
            row["type"] = t.type;
            row["state"] = state;
            row["egg"] = std::to_string(t.egg) + "彩蛋";
            row["tit"] = t.tit;
            row["condition"] = t.condition;
            row["present"] = t.present;
            out["task"].append(row);
        }
        out["egg"] = static_cast<Json::Int64>(a.eggs);
        out["cheat"] = a.cheat;
    });
    return out;
}

Json::Value GameService::receiveCaidanTask(const Json::Value& body) {
    const DeviceInfo device = readInfo(body);
    const int id = integerOrDigits(body, "index", "body", 1, 2000000000);
    auto task = std::find_if(config_.tasks.begin(), config_.tasks.end(),
                             [&](const TaskConfig& t) { return t.id == id; });
    if (task == config_.tasks.end()) throw RequestError(400, "index names no task");
    const int64_t now = clock_.now();
    const int64_t today = localDayNumber(now, config_.utcOffsetSeconds);
    Json::Value out(Json::objectValue);
    store_.write([&](StoreTx& tx) {
        Account a = authenticate(tx, device, now);
        TaskCounters progress{};
        const std::optional<TaskTally> tally = tx.taskTally(a.id);
        const bool counted = tally && tally->day == today && readIntegerArray(tally->progress, progress);
        const bool done = counted && tallyOf(*task, progress) >= task->atLeast;
        // A flagged account collects nothing; a task pays once a service day.
        if (a.cheat || !done || tx.taskCollected(a.id, task->id, today)) {
            out["result"] = 0;
        } else {
            a.eggs += task->egg;
            tx.saveAccount(a);
            tx.addTaskCollect(a.id, task->id, today, task->egg, now);
            out["result"] = 1;
        }
        out["egg"] = static_cast<Json::Int64>(a.eggs);
    });
    return out;
}

}  // namespace service
