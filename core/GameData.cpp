/*
 * Holds the state of the running game and ties the rules to the displays and the save file. A
 * player's action runs through act, which lets a rule change the table and the book and then
 * carries out the redraws, sound or shop it asked for. Changed values go into the save store
 * first; flush writes the file, or only marks it dirty while a Batch is open. The table and any
 * open round are stored with each write, so that construction can recover them after a crash. init
 * then takes over a first-coin grant.
 */
#include "core/GameData.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "app/GameScene.h"
#include "app/KVFile.h"
#include "app/Router.h"
#include "app/SaveSettings.h"
#include "app/VisibleRect.h"
#include "bridge/SystemData.h"
#include "engine/base/Log.h"

namespace {

GameData* sharedInstance = nullptr;
// Open Batch scopes; the file is written when the last one ends.
int batchDepth = 0;
// The game state whose writes a Batch defers: the one alive, also while it is still being built.
GameData* liveInstance = nullptr;

// Set beside "first_coin" when the grant is already in the coins.
constexpr const char* kFirstCoinPaid = "first_coin_paid";

// Coins are int32 in the file; sums that would leave the range stop at its edge.
using rules::clampToInt;

static_assert(AUDIO_EFFECT_BUTTON == 17 && AUDIO_EFFECT_GET2 == 25 && AUDIO_EFFECT_GOODLUCK == 29 &&
                  AUDIO_EFFECT_PRESS_APPLE == 35,
              "the rules ask for sounds by these numbers");

}  // namespace

// --- lifecycle ---

GameData* GameData::sharedGameData() {
    // sharedInstance is set only once init has succeeded, so isSharedGameData() is still false
    // during construction and init.
    if (sharedInstance) return sharedInstance;
    auto* data = new GameData();
    if (!data->init()) {
        data->release();
        return nullptr;
    }
    sharedInstance = data;
    return sharedInstance;
}

void GameData::purgeGameData() {
    // The pointer is cleared before the release, so code running from the destructor no longer
    // finds a shared instance.
    GameData* data = std::exchange(sharedInstance, nullptr);
    if (data) data->release();
}

bool GameData::isSharedGameData() {
    return sharedInstance != nullptr;
}

// With account "42", match 7 gives "a42match7". The other modes ignore matchID, and a mode not
// listed uses the classic file.
std::string GameData::saveFileName(_MODETYPE mode, int matchID) {
    SystemData* system = SystemData::sharedSystemData();
    switch (mode) {
        case MODETYPE_MATCH:
            return system->getUserProfile("match") + std::to_string(matchID);
        case MODETYPE_POOL:
            return system->getUserProfile("pool");
        default:
            return system->getUserProfile("classic");
    }
}

bool GameData::grantCoins(const std::string& fileName, int amount) {
    // A live state holds its own copy of this file's values and would write them over a change
    // made directly in the file, so the grant goes through it.
    if (sharedInstance && sharedInstance->getFileName() == fileName) {
        GameData* data = sharedInstance;
        // Added in 64 bits before clamping: 2147483600 plus 100 stops at 2147483647 instead of
        // wrapping.
        data->setCoin(clampToInt(std::int64_t{data->getCoin()} + amount));
        engine::log("grant coin\t%d\tto game data", amount);
        return true;
    }
    return KVFile::addCoins(fileName, amount);
}

bool GameData::grantFirstCoin(const std::string& fileName, int amount) {
    if (sharedInstance && sharedInstance->getFileName() == fileName) {
        // A live game state has already taken its first-coin grant; this one is paid as it stands.
        const Batch oneWrite;
        // A negative count is taken as zero, so the player gets the full amount. setCoin flushes
        // by itself; the Batch holds that write back until both marks below are set, so coins and
        // marks reach the file together.
        sharedInstance->setCoin(clampToInt(std::int64_t{std::max(sharedInstance->getCoin(), 0)} + amount));
        sharedInstance->setIntForKey("first_coin", amount);
        sharedInstance->setIntForKey(kFirstCoinPaid, 1);
        return true;
    }
    // In the coins from the moment it arrives, so every screen that reads them sees it; "first_coin"
    // still tells the next game state that a new player has come.
    return KVFile::change(fileName, [amount](KVFile& file) {
        file.setCoin(clampToInt(std::int64_t{file.getCoin()} + amount));
        file.setIntForKey("first_coin", amount);
        file.setIntForKey(kFirstCoinPaid, 1);
    });
}

GameData::Batch::Batch() {
    ++batchDepth;
}

GameData::Batch::~Batch() {
    endBatch();
}

void GameData::endBatch() {
    // With two scopes open, the inner end only lowers the depth from 2 to 1; the outer end brings
    // it to 0 and writes. The destructor clears liveInstance, so a scope that outlives the game
    // state writes nothing.
    if (--batchDepth > 0 || !liveInstance) return;
    // A rule may change the table without any flush, so the table's own flag counts as well as
    // dirty_.
    if (liveInstance->dirty_ || liveInstance->table_.changed) liveInstance->write();
}

// Without a game scene the mode counts as classic, which also decides which save file a new state
// opens.
_MODETYPE GameData::currentMode() {
    return GameScene::isSharedGameScene() ? GameScene::sharedGameScene()->getModeType() : MODETYPE_CLASSIC;
}

GameData::GameData() : table_(SaveSettings::current().mask) {
    static unsigned built = 0;
    serial_ = ++built;
    // Must come before the Batch below, whose end writes through this pointer.
    liveInstance = this;

    const _MODETYPE mode = currentMode();
    fileName_ = saveFileName(mode, mode == MODETYPE_MATCH ? GameScene::sharedGameScene()->getMatchID() : 0);
    open(fileName_);
    // Loaded before recoverTable, which may finish an interrupted round and add it to this
    // history.
    history_.load(getValueForKey(RoundHistory::kKey));
    {
        // Before any write, which would store this state's empty table over the one in the file.
        const Batch oneWrite;
        recoverTable();
        if (currentMode() == MODETYPE_MATCH) setCount("enter", getCount("enter") + 1);
    }
}

GameData::~GameData() {
    engine::log("release game data");
    // A newer state may already have taken this place; it must stay registered for its batches.
    if (liveInstance == this) liveInstance = nullptr;
    displays_.releaseFrames();
    // Written without looking at dirty_ or batchDepth, so changes still deferred by an open Batch
    // are not lost.
    write();
}

bool GameData::init() {
    const Batch oneWrite;
    // In a match the egg display starts from the total bonus kept in the file.
    if (currentMode() == MODETYPE_MATCH) setEgg(getTotalBonus());
    setStrForKey("odds_id", "init");
    setStrForKey("notice_id", "init");
    showAllBet();
    showBonus();
    showThan();

    const int absent = saveAbsent();
    const int coin = getCoin();
    const int firstCoin = getIntForKey("first_coin", absent);
    const bool paid = getIntForKey(kFirstCoinPaid, 0) != 0;
    // With 200 coins and a first_coin of 500, an unpaid grant gives 700, while a paid one leaves
    // 200 because the coins already include it. With no coin entry, the unpaid grant gives 500 and
    // the paid one 0.
    if (firstCoin != absent) {
        if (paid)
            setCoin(coin == absent ? 0 : coin);
        else
            setCoin(coin == absent ? firstCoin : clampToInt(std::int64_t{coin} + firstCoin));
        // A mark left behind would make a later unpaid first_coin look as if it were already in
        // the coins.
        delNodeByKey(kFirstCoinPaid);
        // A first gift means a new player.
        if (firstCoin != 0) setGuide(true);
        // Set to 0 rather than removed: the next start finds it present, adds nothing and does not
        // turn the guide on. The Batch puts this in the same write as the coins; a crash between
        // two separate writes would pay the grant twice.
        saveDataByKey("first_coin", 0);
    } else {
        setCoin(coin == absent ? 0 : coin);
    }
    return true;
}

void GameData::initNode(engine::Node* bet, engine::Node* coin, engine::Node* egg, engine::Node* bonus,
                        engine::Node* than, engine::Node* pool) {
    setNodeBet(bet);
    setNodeCoin(coin);
    setNodeEgg(egg);
    setNodeBonus(bonus);
    setNodeThan(than);
    setNodePool(pool);
}

// --- values ---

int GameData::getCoin() {
    // The fallback is masked too, so that unmasking gives saveAbsent() back when there is no
    // entry. Callers must therefore expect that marker as well as a real count.
    return dec(getIntForKey("coin", enc(saveAbsent())));
}

void GameData::setCoin(int coin) {
    setIntForKey("coin", enc(coin));
    // The new value is in the store before showCoin, which reads it back from there, even when a
    // Batch defers the file write.
    flush();
    showCoin();
}

void GameData::setBonus(int bonus) {
    table_.setBonus(bonus);
    showBonus();
}

void GameData::setEgg(int egg) {
    egg_ = egg;
    showEgg(egg);
}

void GameData::setThan(int than) {
    table_.than = than;
    showThan();
}

void GameData::setPool(int pool) {
    pool_ = pool;
    showPool();
}

int GameData::getTotalBonus() {
    return dec(getIntForKey("total_bonus", enc(0)));
}

void GameData::setTotalBonus(int total) {
    setIntForKey("total_bonus", enc(total));
    flush();
}

int GameData::getBetByFruit(_FRUIT fruit) const {
    return table_.bet(fruit);
}

void GameData::setBetByFruit(_FRUIT fruit, int bet) {
    // Callers cast plain ints to _FRUIT, so a value outside the table is dropped here without a
    // redraw.
    if (fruit < 0 || fruit >= FRUIT_COUNT) return;
    table_.setBet(fruit, bet);
    showBet(fruit);
}

int GameData::getAllBet() const {
    return table_.allBet();
}

void GameData::resetAllBet(int) {
    for (int f = 0; f < FRUIT_COUNT; ++f) setBetByFruit(static_cast<_FRUIT>(f), 0);
}

void GameData::setGameStatus(_GAMESTATUS status) {
    table_.setStatus(status, &trace_);
}

int GameData::getRandom(int a, int b) {
    return randomInRange(lrand48(), a, b);
}

// --- rules ---

template <class Rule>
rules::Effects GameData::act(Rule rule) {
    // Counted by hand instead of with a Batch, because a refused rule must leave without
    // triggering the write at a batch's end. Anything already dirty then waits for the next write.
    ++batchDepth;
    // Set before the rule runs, since the rules see only the table and cannot ask for the mode.
    table_.pool = currentMode() == MODETYPE_POOL;
    const rules::Effects effects = rule();
    if (effects.refused)
        --batchDepth;
    else
        endBatch();
    // Runs for refused actions too, so a refusal can still play a sound or open the shop. Unless
    // an outer Batch is open, the file has been written by now.
    carryOut(effects);
    return effects;
}

void GameData::carryOut(const rules::Effects& effects) {
    using rules::Effects;
    // redraw is a set of bits, so one action can ask for several displays at once.
    if (effects.redraw & Effects::kBets) showAllBet();
    if (effects.redraw & Effects::kCoin) showCoin();
    if (effects.redraw & Effects::kBonus) showBonus();
    if (effects.redraw & Effects::kThan) showThan();
    if (effects.redraw & Effects::kEgg) setEgg(getTmpEgg());
    // A negative number means no sound; 17 plays AUDIO_EFFECT_BUTTON, as the assertion at the top
    // guarantees.
    if (effects.sound >= 0) VisibleRect::playEffect(static_cast<_AUDIO_EFFECT>(effects.sound), false);
    if (effects.openShop) Router::pushNamedScene("coin shop");
}

int GameData::onBetClicked(_FRUIT fruit, int n) {
    return act([&] { return rules::stake(table_, book_, fruit, n, &trace_); }).code;
}

int GameData::onStartClicked() {
    return act([&] { return rules::start(table_, book_, &trace_); }).code;
}

int GameData::onPoolStartClicked() {
    return act([&] { return rules::poolStart(table_, book_, &trace_); }).code;
}

void GameData::revertBetCoinBonus() {
    act([&] { return rules::collect(table_, book_); });
}

void GameData::onThanClicked(_BETSIZE size) {
    rules::Rand48 random = rules::Rand48::process();
    // Keeps act from writing at its own end, so the new table and the history entry for the guess
    // go out in one write.
    const Batch oneWrite;
    // Read before the rule runs, because the rule changes the bonus. Afterwards a bonus other than
    // 0 means the guess was won.
    const int stake = getBonus();
    const rules::Effects effects =
        act([&] { return rules::doubleUp(table_, book_, random, size == BETSIZE_BIG, &trace_); });
    if (!effects.refused) noteDoubleUp(size == BETSIZE_BIG, table_.than, getBonus() != 0, stake);
}

void GameData::onThanArrowClicked(_THANARROW arrow) {
    act([&] { return rules::moveStake(table_, book_, arrow, &trace_); });
}

// --- displays ---

void GameData::showBet(_FRUIT fruit) {
    displays_.showBet(fruit, getBetByFruit(fruit));
}

void GameData::showAllBet() {
    for (int f = 0; f < FRUIT_COUNT; ++f) showBet(static_cast<_FRUIT>(f));
}

void GameData::showCoin() {
    // The coins are read from the file only when there is a display to show them.
    if (getNodeCoin()) displays_.showCoin(getCoin(), currentMode());
}

void GameData::showBonus() {
    displays_.showBonus(getBonus(), currentMode());
}

void GameData::showEgg(int value) {
    displays_.showEgg(value, currentMode());
}

void GameData::showThan() {
    displays_.showThan(table_.than);
}

void GameData::showPool() {
    displays_.showPool(pool_);
}

// --- storage ---

void GameData::open(const std::string& name) {
    save_.open(SaveStore::pathOf(name));
}

void GameData::flush() {
    if (batchDepth > 0) {
        dirty_ = true;
        return;
    }
    write();
}

// Every write of the game state's file passes here, the table's state with it.
void GameData::write() {
    // The table has to be in the store before save_.write(), which would otherwise put out the
    // state of an earlier write.
    storeTable();
    dirty_ = false;
    table_.changed = false;
    save_.write();
}

int GameData::getIntForKey(const std::string& key, int fallback) const {
    return save_.getInt(key, fallback);
}

// Changes the store only; without a later flush or write the value does not reach the file.
// saveDataByKey does both.
void GameData::setIntForKey(const std::string& key, int value) {
    save_.setInt(key, value);
}

void GameData::saveDataByKey(const std::string& key, int value) {
    setIntForKey(key, value);
    flush();
}

void GameData::saveDataByKey(const std::string& key, const std::string& value) {
    setStrForKey(key, value);
    flush();
}

std::string GameData::getStrForKey(const std::string& key, const std::string& fallback) const {
    return save_.getStr(key, fallback);
}

void GameData::setStrForKey(const std::string& key, const std::string& value) {
    save_.setStr(key, value);
}

Json::Value GameData::getValueForKey(const std::string& key) const {
    return save_.getValue(key);
}

void GameData::setValueForKey(const std::string& key, const Json::Value& value) {
    save_.setValue(key, value);
}

void GameData::setDeferredValueForKey(const std::string& key, std::function<Json::Value()> render) {
    save_.setDeferred(key, std::move(render), {});
}

void GameData::setDeferredValueForKey(const std::string& key, std::function<Json::Value()> render,
                                      std::function<void(std::string&)> writeCompact) {
    save_.setDeferred(key, std::move(render), std::move(writeCompact));
}

void GameData::delNodeByKey(const std::string& key) {
    save_.remove(key);
}

int GameData::getIntForKeyDec(const std::string& key, int fallback) const {
    return save_.getMaskedInt(key, fallback);
}

// Reading can change the store: for name "n" and fruit 3, a nonzero "n_3" is removed and saved
// masked as "n_3enc". There is no flush, so the move reaches the file with the next write; until
// then the file still has the old key and a restart simply repeats it.
int GameData::getCountTask(const std::string& name, int fruit) {
    if (fruit < 0 || fruit >= FRUIT_COUNT) return 0;
    const std::string oldKey = name + "_" + std::to_string(fruit);
    const std::string key = oldKey + "enc";
    const int old = getIntForKey(oldKey, 0);
    if (old != 0) {
        // An unmasked counter from an older save file: take it over masked.
        delNodeByKey(oldKey);
        setIntForKey(key, enc(old));
        return old;
    }
    return getIntForKeyDec(key, 0);
}

void GameData::setCountTask(const std::string& name, int fruit, int n) {
    if (fruit < 0 || fruit >= FRUIT_COUNT) return;
    setIntForKey(name + "_" + std::to_string(fruit) + "enc", enc(n));
    flush();
}

void GameData::parseAndSaveServerTime(const Json::Value& time) {
    if (!time.isString() || time.asString().empty()) return;
    const std::string text = time.asString();
    // Only the part before the first space is compared; without a space, find returns npos and the
    // whole text is taken.
    const std::string date = text.substr(0, text.find(' '));
    // The same date ends here, so the daily counters are cleared once per change of date, however
    // many answers arrive. Any different date clears them, an earlier one included.
    if (date == getStrForKey("ClientTime", "")) return;
    saveDataByKey("ClientTime", date);
    for (const char* counter : SaveLedger::kDailyCounters) {
        for (int f = 0; f < FRUIT_COUNT; ++f) setCountTask(counter, f, 0);
    }
}

int GameData::enc(int value) {
    return saveMaskEnc(value);
}
int GameData::dec(int value) {
    return saveMaskDec(value);
}

// --- the table across a crash ---

void GameData::beginRound(const RoundResult& result, const RoundStakes& stakes) {
    openRound_ = OpenRound{result, stakes, 0};
    // Nothing is written yet; the flag makes the end of the surrounding or next Batch write the
    // file with the round in it.
    table_.changed = true;
}

void GameData::roundStepScored(int steps) {
    if (!getOpenRound()) return;
    openRound_.scored = steps;
    table_.changed = true;
}

void GameData::endRound() {
    if (!getOpenRound()) return;
    // keepRound reads the round through a reference to openRound_, so it must run before the reset
    // below.
    keepRound(openRound_);
    openRound_ = OpenRound{};
    table_.changed = true;
}

int GameData::scoreStep(const RoundScore& score, int step, const rules::RoundStakes& stakes) {
    if (step < 0 || step >= score.steps()) return 0;
    // The win and the count of scored steps must reach the file together. If the win were saved
    // alone, recovery would score that step a second time.
    const Batch oneWrite;
    const int win = rules::applyScoreStep(table_, book_, score, step, stakes, &trace_);
    showBonus();
    // The count of finished steps, not an index: after step 2 it is 3, which is also the index
    // where recovery continues.
    roundStepScored(step + 1);
    return win;
}

void GameData::finishOpenRound() {
    const OpenRound* round = getOpenRound();
    if (!round) {
        setGameStatus(GAMESTATUS_IDLE);
        return;
    }
    const Batch oneWrite;
    // Copied because round points into openRound_, which endRound clears.
    const OpenRound open = *round;
    const RoundScore score = scoreRound(open.result, open.stakes);
    // With 3 steps of which 1 was scored, steps 1 and 2 are still to come; with all 3 scored, the
    // win is already on the table and is not added again.
    if (open.scored < score.steps()) {
        const int won = rules::finishRound(table_, book_, score, open.scored, open.stakes, &trace_);
        showBonus();
        engine::log("round scored without its run\t%d\t%d", static_cast<int>(open.result.first), won);
    }
    endRound();
    // An unclaimed bonus leaves the table in the win state, so the player can still act on it.
    setGameStatus(getBonus() != 0 ? GAMESTATUS_WIN : GAMESTATUS_IDLE);
}

void GameData::keepRound(const OpenRound& round) {
    rules::RoundRecord kept;
    kept.time = static_cast<long long>(std::time(nullptr));
    kept.mode = currentMode();
    kept.stakes = round.stakes.bets;
    kept.ratio = round.stakes.betRatio;
    kept.run = round.result.first;
    // % keeps the sign in C++, hence the second step: with N lamps, -1 becomes N-1 and N becomes
    // 0. The loop keeps the temporary score alive because lamps is a direct member of it; through
    // a function returning a reference it would not.
    for (const LampWin& lamp : scoreRound(round.result, round.stakes).lamps)
        kept.lamps.push_back(((lamp.lamp % Ring::kLampCount) + Ring::kLampCount) % Ring::kLampCount);
    // The round's wins are all on the table (the start collected the one before), and the coins
    // do not move while it runs: the stakes were charged before it began.
    const std::int64_t coin = std::max(getCoin(), 0);
    kept.win = getBonus();
    // With 900 coins now, stakes of 100 and a bonus of 50, before is 1000 and after is 950. In the
    // pool the bonus is not counted as coins, so after stays 900.
    kept.before = clampToInt(coin + round.stakes.cost());
    kept.after = kept.mode == MODETYPE_POOL ? static_cast<int>(coin) : clampToInt(coin + getBonus());
    history_.add(std::move(kept));
    storeHistory();
}

void GameData::noteDoubleUp(bool big, int result, bool won, int stake) {
    const std::int64_t coin = std::max(getCoin(), 0);
    const int after = currentMode() == MODETYPE_POOL ? static_cast<int>(coin) : clampToInt(coin + getBonus());
    // When the history does not take the guess, nothing has changed and no write is asked for.
    if (!history_.addGuess({big, result, won, stake}, after)) return;
    storeHistory();
    flush();
}

void GameData::storeHistory() {
    DeferredMember member = history_.member();
    setDeferredValueForKey(RoundHistory::kKey, std::move(member.value), std::move(member.writeCompact));
}

void GameData::storeTable() {
    // A pool round is the service's to settle: open on the device only while it runs.
    const OpenRound* round = currentMode() == MODETYPE_POOL ? nullptr : getOpenRound();
    // With nothing to keep, the old snapshot is removed; otherwise the next start would recover a
    // table that is long finished.
    if (const std::optional<TableSnapshot> snapshot = TableSnapshot::of(table_, round))
        setValueForKey(TableSnapshot::kKey, snapshot->toJson());
    else
        delNodeByKey(TableSnapshot::kKey);
}

void GameData::recoverTable() {
    const std::optional<TableSnapshot> snapshot =
        TableSnapshot::fromJson(getValueForKey(TableSnapshot::kKey));
    if (!snapshot) return;
    const Batch oneWrite;
    const bool pool = currentMode() == MODETYPE_POOL;
    snapshot->restoreInto(table_);
    if (snapshot->round && !pool) {
        openRound_ = *snapshot->round;
        // The ratio comes from the stakes of the interrupted round, so the rest of it is scored on
        // the terms it was started with.
        table_.poolRatio = openRound_.stakes.poolRatio;
        finishOpenRound();
    }
    // Pool tickets and eggs are the service's: its next answer sets them, so nothing is paid here.
    table_.pool = pool;
    rules::settleAfterRestart(table_, book_, &trace_);
    // In the pool the snapshot's round is never taken up, so no open round may remain in either
    // case.
    openRound_ = OpenRound{};
    showCoin();
}
