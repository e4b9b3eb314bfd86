/*
 * Keeps the player's coins, stakes, bonus and counters for one save file and applies the betting
 * rules to them. Coins and counters live in store_, the JSON copy of the file; stakes, bonus and
 * the open round are fields that storeTable folds into it at each write. Rule methods open a Batch
 * and go through setters such as setCoin and setBonus, which also redraw the displays, and the
 * outermost Batch then writes the file once. Construction reads the file and lets recoverTable
 * settle what an interrupted session left on the table; init then applies a first-coin grant.
 */
#include "core/GameData.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/GameScene.h"
#include "app/KVFile.h"
#include "app/Router.h"
#include "app/SaveFile.h"
#include "app/SaveSettings.h"
#include "app/VisibleRect.h"
#include "bridge/SystemData.h"
#include "engine/base/Log.h"
#include "engine/resource/FileUtils.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/scene/Sprite.h"

namespace {

GameData* sharedInstance = nullptr;
// Open Batch scopes; the file is written when the last one ends.
int batchDepth = 0;
// The game state whose writes a Batch defers: the one alive, also while it is still being built.
GameData* liveInstance = nullptr;

// Indexed by Family, so the order here must follow that enum.
constexpr const char* kFamilyNames[] = {"s_a", "s_b", "s_c", "b_a", "s_f", "s_g"};
constexpr const char* kDailyCounters[] = {"earn_coin", "bet_coin", "win_times"};
// Set beside "first_coin" when the grant is already in the coins.
constexpr const char* kFirstCoinPaid = "first_coin_paid";
// The table's state while something is at stake.
constexpr const char* kTableKey = "table";

// Coins are int32 in the file; sums that would leave the range stop at its edge.
int clampToInt(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX)); }

}  // namespace

// --- lifecycle ---

GameData* GameData::sharedGameData() {
    if (sharedInstance) return sharedInstance;
    auto* data = new GameData();
    if (!data->init()) {
        data->release();
        return nullptr;
    }
    // Published only after init has succeeded: until then isSharedGameData stays false and only
    // liveInstance points at the new state. After a failure the next call tries again.
    sharedInstance = data;
    return sharedInstance;
}

void GameData::purgeGameData() {
    // The pointer is cleared before the release, so code reached from the destructor finds no
    // shared state.
    GameData* data = std::exchange(sharedInstance, nullptr);
    if (data) data->release();
}

bool GameData::isSharedGameData() { return sharedInstance != nullptr; }

bool GameData::grantCoins(const std::string& fileName, int amount) {
    // A live state holds its own copy of this file and would overwrite a change made directly on
    // disk at its next write, so the grant has to go through it.
    if (sharedInstance && sharedInstance->getFileName() == fileName) {
        GameData* data = sharedInstance;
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
        // A balance of 200 and a grant of 1000 give 1200; a negative balance counts as 0.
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
    // Only the outermost scope writes, so rule methods can call each other freely. Table changes
    // count as well as dirty_, because setters such as setBonus mark the table without asking for
    // a write.
    if (--batchDepth > 0 || !liveInstance) return;
    if (liveInstance->dirty_ || liveInstance->tableChanged_) liveInstance->write();
}

_MODETYPE GameData::currentMode() {
    return GameScene::isSharedGameScene() ? GameScene::sharedGameScene()->getModeType() : MODETYPE_CLASSIC;
}

GameData::GameData() {
    static unsigned built = 0;
    serial_ = ++built;
    // Must come before the Batch below: its end writes through liveInstance, and sharedInstance is
    // not set yet.
    liveInstance = this;
    // These fields hold masked values, so an empty table has to be stored as enc(0) and not left
    // at a plain 0.
    for (int& bet : bets_) bet = enc(0);
    bonus_ = enc(0);
    betRatio_ = enc(1);
    loadDigitFrames();

    SystemData* system = SystemData::sharedSystemData();
    switch (currentMode()) {
        case MODETYPE_MATCH:
            // Each match has a file of its own: account "77" in match 12 uses "a77match12".
            fileName_ = system->getUserProfile("match") + std::to_string(GameScene::sharedGameScene()->getMatchID());
            break;
        case MODETYPE_POOL:
            fileName_ = system->getUserProfile("pool");
            break;
        default:
            fileName_ = system->getUserProfile("classic");
            break;
    }
    open(fileName_);
    {
        // Before any write, which would store this state's empty table over the one in the file.
        const Batch oneWrite;
        recoverTable();
        if (currentMode() == MODETYPE_MATCH) setCount("enter", getCount("enter") + 1);
    }
}

GameData::~GameData() {
    engine::log("release game data");
    // Cleared only when it still points here, since a state built later may have taken the place.
    if (liveInstance == this) liveInstance = nullptr;
    for (auto& family : digitFrames_) {
        for (auto& frame : family) frame.reset();
    }
    // Written whatever the flags or an open Batch say, so changes stored without a flush still
    // reach the file.
    write();
}

bool GameData::init() {
    // Keeps the coins, the removal of the paid mark and the zeroed "first_coin" in one write; with
    // separate writes, a stop in between could apply the grant twice.
    const Batch oneWrite;
    if (currentMode() == MODETYPE_MATCH) setEgg(getTotalBonus());
    setStrForKey("odds_id", "init");
    setStrForKey("notice_id", "init");
    showAllBet();
    showBonus();
    showThan();

    const int absent = saveAbsent();
    const int coin = getCoin();
    const int firstCoin = getIntForKey("first_coin", absent);
    // With 100 coins and a first coin of 500, an unpaid grant gives 600. With the paid mark the
    // 500 is already inside the balance, which then stays as it is.
    const bool paid = getIntForKey(kFirstCoinPaid, 0) != 0;
    if (firstCoin != absent) {
        if (paid)
            setCoin(coin == absent ? 0 : coin);
        else
            setCoin(coin == absent ? firstCoin : clampToInt(std::int64_t{coin} + firstCoin));
        delNodeByKey(kFirstCoinPaid);
        // A first gift means a new player.
        if (firstCoin != 0) setGuide(true);
        // A stored 0 adds nothing at the next start and does not turn the guide on again.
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

int GameData::getCoin() { return dec(getIntForKey("coin", enc(saveAbsent()))); }

// Coins have no field of their own: the masked number in store_ is the balance. Outside a Batch
// each call writes the file, so changes that belong together need a Batch around them.
void GameData::setCoin(int coin) {
    setIntForKey("coin", enc(coin));
    flush();
    showCoin();
}

// Marks the table as changed but does not flush; outside a Batch the new bonus reaches the file
// only with the next write.
void GameData::setBonus(int bonus) {
    bonus_ = enc(bonus);
    tableChanged_ = true;
    showBonus();
}

void GameData::setEgg(int egg) {
    egg_ = egg;
    showEgg(egg);
}

void GameData::setThan(int than) {
    than_ = than;
    showThan();
}

void GameData::setPool(int pool) {
    pool_ = pool;
    showPool();
}

int GameData::getTotalBonus() { return dec(getIntForKey("total_bonus", enc(0))); }

void GameData::setTotalBonus(int total) {
    setIntForKey("total_bonus", enc(total));
    flush();
}

int GameData::getBetByFruit(_FRUIT fruit) const {
    if (fruit < 0 || fruit >= FRUIT_COUNT) return 0;
    return dec(bets_[fruit]);
}

void GameData::setBetByFruit(_FRUIT fruit, int bet) {
    if (fruit < 0 || fruit >= FRUIT_COUNT) return;
    bets_[fruit] = enc(bet);
    tableChanged_ = true;
    showBet(fruit);
}

// The sum is in stake units, not coins; callers multiply it by the bet ratio to get the cost.
int GameData::getAllBet() const {
    int sum = 0;
    for (int f = 0; f < FRUIT_COUNT; ++f) sum += getBetByFruit(static_cast<_FRUIT>(f));
    return sum;
}

// Clears the stakes without paying anything back. A caller that owes a refund has to work it out
// first, as revertBetCoinBonus does.
void GameData::resetAllBet(int) {
    for (int f = 0; f < FRUIT_COUNT; ++f) setBetByFruit(static_cast<_FRUIT>(f), 0);
}

void GameData::setGameStatus(_GAMESTATUS status) {
    gameStatus_ = status;
    tableChanged_ = true;
    engine::log("change game status\t%d", static_cast<int>(status));
}

int GameData::getRandom(int a, int b) { return randomInRange(lrand48(), a, b); }

// --- rules ---

int GameData::onBetClicked(_FRUIT fruit, int n) {
    RETURN_IF(gameStatus_ == GAMESTATUS_PLAYING, 0, "playing");
    RETURN_IF(fruit < 0 || fruit >= FRUIT_COUNT || n <= 0, 0, "bad bet\t%d\t%d", static_cast<int>(fruit), n);
    engine::log("on fruit %d clicked", static_cast<int>(fruit));
    // The stake and its price go into the same write, so the file cannot hold one without the
    // other.
    const Batch oneWrite;
    if (quickStart_) {
        // The stakes on the table belong to the last round: start from an empty table.
        quickStart_ = false;
        resetAllBet(0);
        // The uncollected win is paid before the price check below, so it can already pay for this
        // stake. In pool mode it is dropped, because wins there are paid in eggs.
        if (currentMode() != MODETYPE_POOL) setCoin(clampToInt(std::int64_t{getCoin()} + getBonus()));
        setBonus(0);
        setCurBonus(0);
    }
    // With 500 coins, 10 units at ratio 10 leave 400. The sum is done in 64 bits so that a large
    // product cannot wrap around and look affordable.
    const std::int64_t left = std::int64_t{getCoin()} - std::int64_t{n} * getBetRatio();
    // A fruit holds at most 99 units, the two digits showBet can draw: 89 + 10 is taken, 95 + 10
    // is refused. unmaskedBets relies on the same limit.
    if (getBetByFruit(fruit) + n < 100 && left >= 0) {
        setBetByFruit(fruit, getBetByFruit(fruit) + n);
        setCoin(static_cast<int>(left));
        // The press sounds must stand in the sound enum in fruit order, starting with the apple's.
        VisibleRect::playEffect(static_cast<_AUDIO_EFFECT>(static_cast<int>(AUDIO_EFFECT_PRESS_APPLE) + static_cast<int>(fruit)), false);
        return 1;
    }
    VisibleRect::playEffect(AUDIO_EFFECT_BUTTON, false);
    // Too few coins takes precedence over a full stake: when both apply, the shop opens.
    if (left < 0) {
        engine::log("not enough coin");
        Router::pushNamedScene("coin shop");
    } else {
        engine::log("bet full");
    }
    return 0;
}

// Starts a round. Returns 0 on success, -1 while a round is running, -2 without a stake and -3
// when a repeated stake cannot be paid.
int GameData::onStartClicked() {
    engine::log("on start clicked");
    RETURN_IF(gameStatus_ == GAMESTATUS_PLAYING, -1, "playing");
    RETURN_IF(getAllBet() == 0, -2, "none bet");
    const Batch oneWrite;
    // Counts only what guessing added to the win: 20 doubled to 40 adds 20. It has to run before
    // both values are cleared below.
    setCountThanSizeCoin(getCountThanSizeCoin() + getBonus() - getCurBonus());
    setCoin(clampToInt(std::int64_t{getCoin()} + getBonus()));
    setBonus(0);
    setCurBonus(0);
    // quickStart_ means the stakes on the table were spent by the last round and must be bought
    // again. Fresh stakes were paid in onBetClicked. With 5 coins, a bonus of 20 and repeated
    // stakes costing 15, the balance goes to 25 and then 10.
    if (quickStart_) {
        const std::int64_t left = std::int64_t{getCoin()} - std::int64_t{getAllBet()} * getBetRatio();
        // A refusal here keeps the bonus already moved into the coins; the Batch still stores it
        // on the way out.
        RETURN_IF(left < 0, -3, "not enough coin");
        setCoin(static_cast<int>(left));
    }
    quickStart_ = true;
    setGameStatus(GAMESTATUS_PLAYING);
    setCountStart(getCountStart() + 1);
    for (int f = 0; f < FRUIT_COUNT; ++f) {
        // The daily counter is kept in coins: 3 units at ratio 10 count as 30.
        const int staked = getBetRatio() * getBetByFruit(static_cast<_FRUIT>(f));
        setCountTask("bet_coin", f, getCountTask("bet_coin", f) + staked);
    }
    return 0;
}

// Uses the same return codes and the same charge for repeated stakes as onStartClicked, but leaves
// the start and "bet_coin" counters alone.
int GameData::onPoolStartClicked() {
    engine::log("on start clicked");
    RETURN_IF(gameStatus_ == GAMESTATUS_PLAYING, -1, "playing");
    RETURN_IF(getAllBet() == 0, -2, "none bet");
    const Batch oneWrite;
    // The egg display catches up with the pending egg count only now, when the next round starts.
    setEgg(getTmpEgg());
    // Pool wins are paid in eggs: the bonus never becomes coins.
    setBonus(0);
    setCurBonus(0);
    if (quickStart_) {
        const std::int64_t left = std::int64_t{getCoin()} - std::int64_t{getAllBet()} * getBetRatio();
        RETURN_IF(left < 0, -3, "not enough coin");
        setCoin(static_cast<int>(left));
    }
    quickStart_ = true;
    setGameStatus(GAMESTATUS_PLAYING);
    return 0;
}

// Clears the table and gives back what is still the player's: the pending bonus after a round, or
// the price of stakes not yet played. quickStart_ stays set in the first case, so the next bet
// again begins with an empty table.
void GameData::revertBetCoinBonus() {
    const Batch oneWrite;
    if (quickStart_) {
        // The stakes were spent by the last round: nothing to refund.
        if (currentMode() != MODETYPE_POOL) setCoin(clampToInt(std::int64_t{getCoin()} + getBonus()));
        setBonus(0);
        resetAllBet(0);
        return;
    }
    for (int f = 0; f < FRUIT_COUNT; ++f) {
        const auto fruit = static_cast<_FRUIT>(f);
        const int stake = getBetByFruit(fruit);
        // Stakes are units, so 3 units at ratio 10 return 30 coins.
        if (stake != 0) setCoin(clampToInt(std::int64_t{getCoin()} + std::int64_t{getBetRatio()} * stake));
        setBetByFruit(fruit, 0);
    }
}

void GameData::onThanClicked(_BETSIZE size) {
    RETURN_IF(gameStatus_ != GAMESTATUS_WIN || getBonus() == 0, , "wrong game status");
    const Batch oneWrite;
    const bool big = size == BETSIZE_BIG;
    int number = 0;
    // A 30 % chance whatever was guessed; the number shown agrees with the outcome.
    if (getRandom(1, 100) <= 30) {
        number = big ? getRandom(11, 20) : getRandom(1, 10);
        VisibleRect::playEffect(AUDIO_EFFECT_GET2, false);
        // The status stays at win and curBonus keeps the original amount, so the player may guess
        // again and onStartClicked can still tell the gain from the win.
        setBonus(clampToInt(std::int64_t{getBonus()} * 2));
        setCountThanSizeNub(getCountThanSizeNub() + 1);
    } else {
        number = big ? getRandom(1, 10) : getRandom(11, 20);
        VisibleRect::playEffect(AUDIO_EFFECT_GOODLUCK, false);
        setBonus(0);
        setCurBonus(0);
        // Leaving the win status blocks further guesses, as there is nothing left to double.
        setGameStatus(GAMESTATUS_IDLE);
    }
    setThan(number);
}

void GameData::onThanArrowClicked(_THANARROW arrow) {
    RETURN_IF(gameStatus_ != GAMESTATUS_WIN || getCurBonus() == 0, , "wrong game status");
    const int half = getCurBonus() / 2;
    // The two parts add up to the whole win even when it is odd. For a win of 5 with guessStep_ at
    // 0, two presses down move 2 and then 3, taking the bonus from 5 to 3 to 0.
    const int rest = getCurBonus() - half;
    int moved = 0;  // from the bonus to the coins; negative moves coins into the bonus
    if (arrow == THANARROW_DOWN) {
        if (getBonus() > 0) {
            moved = guessStep_ % 2 == 0 ? half : rest;
            ++guessStep_;
        } else {
            guessStep_ = 0;
        }
    } else {
        // Compared in 64 bits because twice a large win would overflow an int.
        if (std::int64_t{getBonus()} < 2 * std::int64_t{getCurBonus()}) {
            moved = guessStep_ % 2 != 0 ? -rest : -half;
            // The raise comes out of the coins: refused when they cannot cover it.
            if (std::int64_t{getCoin()} + moved < 0) {
                VisibleRect::playEffect(AUDIO_EFFECT_BUTTON, false);
                engine::log("not enough coin");
                return;
            }
            ++guessStep_;
        } else {
            guessStep_ = 0;
        }
    }
    const Batch oneWrite;
    setCoin(clampToInt(std::int64_t{getCoin()} + moved));
    setBonus(getBonus() - moved);
}

// --- displays ---

void GameData::loadDigitFrames() {
    auto& cache = engine::SpriteFrameCache::getInstance();
    for (int family = 0; family < kFamilyCount; ++family) {
        int missing = 0;
        for (int d = 0; d < 10; ++d) {
            const std::string name = std::string("num_led_") + kFamilyNames[family] + "_" + std::to_string(d) + ".png";
            if (cache.hasSpriteFrame(name)) {
                digitFrames_[family][d] = cache.getSpriteFrameByName(name);
            } else {
                ++missing;
            }
        }
        if (missing) engine::log("led digits %s: %d frames missing", kFamilyNames[family], missing);
    }
}

void GameData::drawDigit(engine::Node* display, int tag, Family family, int digit) {
    auto* sprite = dynamic_cast<engine::Sprite*>(display->getChildByTag(tag));
    engine::SpriteFrame* frame = digitFrames_[family][static_cast<std::size_t>(digit)].get();
    if (sprite && frame) sprite->setSpriteFrame(frame);
}

// Draws from the lowest digit, which is tag 0, and stops at the first tag without a child. Short
// numbers get leading zeros and surplus high digits are dropped: 1234 on three digits shows 234. A
// null display is skipped, so values can be set before initNode.
void GameData::drawNumber(engine::Node* display, Family family, int value) {
    if (!display) return;
    // No LED shows a sign: a negative amount (never expected) shows as zeros rather than as a gain.
    if (value < 0) engine::log("negative value on a display\t%d", value);
    std::int64_t v = value < 0 ? 0 : value;
    for (int i = 0; i < static_cast<int>(display->getChildrenCount()) && display->getChildByTag(i); ++i) {
        drawDigit(display, i, family, static_cast<int>(v % 10));
        v /= 10;
    }
}

void GameData::showBet(_FRUIT fruit) {
    engine::Node* display = getNodeBet();
    if (!display || fruit < 0 || fruit >= FRUIT_COUNT) return;
    const int bet = getBetByFruit(fruit);
    // Adding 10 before the second remainder keeps the digit within 0 to 9 for negative values too,
    // as it indexes the frame table.
    const int units = ((bet % 10) + 10) % 10;
    const int tens = ((bet / 10) % 10 + 10) % 10;
    // Each fruit owns two tags, units first: 37 on fruit 2 puts 7 on tag 4 and 3 on tag 5.
    if (display->getChildByTag(2 * fruit)) drawDigit(display, 2 * fruit, kFamilySB, units);
    if (display->getChildByTag(2 * fruit + 1)) drawDigit(display, 2 * fruit + 1, kFamilySB, tens);
}

void GameData::showAllBet() {
    for (int f = 0; f < FRUIT_COUNT; ++f) showBet(static_cast<_FRUIT>(f));
}

void GameData::showCoin() {
    if (!getNodeCoin()) return;
    drawNumber(getNodeCoin(), currentMode() == MODETYPE_POOL ? kFamilySF : kFamilySA, getCoin());
}

void GameData::showBonus() {
    drawNumber(getNodeBonus(), currentMode() == MODETYPE_POOL ? kFamilySC : kFamilySA, getBonus());
}

void GameData::showEgg(int value) {
    drawNumber(getNodeEgg(), currentMode() == MODETYPE_MATCH ? kFamilySG : kFamilySC, value);
}

void GameData::showThan() { drawNumber(getNodeThan(), kFamilyBA, than_); }

void GameData::showPool() { drawNumber(getNodePool(), kFamilySC, pool_); }

// --- storage ---

void GameData::open(const std::string& name) {
    SaveFile::read(engine::FileUtils::getInstance().getWritablePath() + name, store_);
}

// Inside a Batch this only notes that a write is due; the end of the outermost Batch carries it
// out.
void GameData::flush() {
    if (batchDepth > 0) {
        dirty_ = true;
        return;
    }
    write();
}

void GameData::write() {
    // Comes first so that the coins and the table in the file belong to the same moment;
    // recoverTable pays out on that basis.
    storeTable();
    dirty_ = false;
    tableChanged_ = false;
    // Deferred values are not in store_, so their renderers are handed over separately.
    SaveFile::write(engine::FileUtils::getInstance().getWritablePath() + fileName_, store_, deferred_);
}

int GameData::getIntForKey(const std::string& key, int fallback) const {
    if (store_.empty()) return fallback;
    const Json::Value* v = store_.find(key.data(), key.data() + key.size());
    // A member of another type, or a number outside the int range, is treated like a missing one.
    return v && v->isInt() ? v->asInt() : fallback;
}

// Changes memory only and does not set dirty_. Callers flush afterwards or use saveDataByKey,
// which does both.
void GameData::setIntForKey(const std::string& key, int value) {
    store_.removeMember(key);
    store_[key] = value;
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
    if (store_.empty()) return fallback;
    const Json::Value* v = store_.find(key.data(), key.data() + key.size());
    return v && v->isString() ? v->asString() : fallback;
}

void GameData::setStrForKey(const std::string& key, const std::string& value) {
    store_.removeMember(key);
    store_[key] = value;
}

Json::Value GameData::getValueForKey(const std::string& key) const {
    // A deferred key is rendered afresh on each read, and it takes precedence over store_.
    if (const auto it = deferred_.find(key); it != deferred_.end()) return it->second();
    const Json::Value* v = store_.find(key.data(), key.data() + key.size());
    return v ? *v : Json::Value();
}

void GameData::setValueForKey(const std::string& key, const Json::Value& value) {
    // An old renderer under this key would otherwise hide the new value, since getValueForKey asks
    // deferred_ first.
    deferred_.erase(key);
    store_.removeMember(key);
    store_[key] = value;
}

// The renderer runs later, when the value is read, and is still handed over in the destructor's
// write. Whatever it captures has to live that long.
void GameData::setDeferredValueForKey(const std::string& key, std::function<Json::Value()> render) {
    store_.removeMember(key);
    deferred_[key] = std::move(render);
}

void GameData::delNodeByKey(const std::string& key) {
    deferred_.erase(key);
    if (store_.empty() || key.empty()) return;
    store_.removeMember(key);
}

int GameData::getIntForKeyDec(const std::string& key, int fallback) const {
    if (store_.empty()) return fallback;
    const Json::Value* v = store_.find(key.data(), key.data() + key.size());
    // Only a stored number is unmasked; the fallback is returned as given, so pass it plain.
    return v && v->isInt() ? dec(v->asInt()) : fallback;
}

// May change the store although it reads: an old "bet_coin_3" moves to "bet_coin_3enc" in memory
// and reaches the file with the next write.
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
    // The day is the part before the first space; text without a space is taken whole.
    const std::string date = text.substr(0, text.find(' '));
    // Any different day, even an earlier one, starts the daily counters again.
    if (date == getStrForKey("ClientTime", "")) return;
    saveDataByKey("ClientTime", date);
    for (const char* counter : kDailyCounters) {
        for (int f = 0; f < FRUIT_COUNT; ++f) setCountTask(counter, f, 0);
    }
}

int GameData::enc(int value) { return saveMaskEnc(value); }
int GameData::dec(int value) { return saveMaskDec(value); }

// --- the table across a crash ---

namespace {

Json::Value maskedBets(const std::array<int, FRUIT_COUNT>& bets) {
    Json::Value out(Json::arrayValue);
    for (int bet : bets) out.append(saveMaskEnc(bet));
    return out;
}

std::array<int, FRUIT_COUNT> unmaskedBets(const Json::Value& in) {
    std::array<int, FRUIT_COUNT> bets{};
    // A list of the wrong length cannot be matched to the fruits, so it counts as no stakes at
    // all.
    if (!in.isArray() || in.size() != FRUIT_COUNT) return bets;
    for (Json::ArrayIndex f = 0; f < FRUIT_COUNT; ++f) {
        // A stake outside 0..99 was never written by the table: read as none.
        const int bet = in[f].isInt() ? saveMaskDec(in[f].asInt()) : 0;
        bets[f] = bet >= 0 && bet < 100 ? bet : 0;
    }
    return bets;
}

int maskedMember(const Json::Value& object, const char* key, int fallback) {
    const Json::Value* v = object.find(key, key + std::strlen(key));
    return v && v->isInt() ? saveMaskDec(v->asInt()) : fallback;
}

int plainMember(const Json::Value& object, const char* key, int fallback) {
    const Json::Value* v = object.find(key, key + std::strlen(key));
    return v && v->isInt() ? v->asInt() : fallback;
}

bool validRatio(int ratio) {
    return ratio == 1 || ratio == 10 || ratio == 100;
}

}  // namespace

// Keeps the result and stakes so that the round can be scored even if its run never ends. This
// only marks the table, so a Batch or a later write has to put it into the file.
void GameData::beginRound(const RoundResult& result, const RoundStakes& stakes) {
    openRound_ = OpenRound{result, stakes, 0};
    tableChanged_ = true;
}

// steps is the number of score steps already applied, and finishOpenRound resumes there. The count
// and the values those steps changed should reach the file in one write, or a restart would repeat
// or skip a step.
void GameData::roundStepScored(int steps) {
    if (!getOpenRound()) return;
    openRound_.scored = steps;
    tableChanged_ = true;
}

void GameData::endRound() {
    if (!getOpenRound()) return;
    openRound_ = OpenRound{};
    tableChanged_ = true;
}

void GameData::finishOpenRound() {
    const OpenRound* round = getOpenRound();
    if (!round) {
        setGameStatus(GAMESTATUS_IDLE);
        return;
    }
    const Batch oneWrite;
    // A copy, because round points at the state's own record, which endRound clears.
    const OpenRound open = *round;
    const RoundScore score = scoreRound(open.result, open.stakes);
    if (open.scored < score.steps()) {
        int won = 0;
        // With 2 of 5 steps scored, steps 2, 3 and 4 are still applied.
        for (int step = open.scored; step < score.steps(); ++step)
            won += applyScoreStep(*this, score, step, open.stakes);
        engine::log("round scored without its run\t%d\t%d", static_cast<int>(open.result.first), won);
    }
    endRound();
    // The bonus decides the status, so a win made by these late steps can be collected or guessed
    // on as usual.
    setGameStatus(getBonus() != 0 ? GAMESTATUS_WIN : GAMESTATUS_IDLE);
}

void GameData::storeTable() {
    bool staked = false;
    for (int f = 0; f < FRUIT_COUNT; ++f) staked = staked || getBetByFruit(static_cast<_FRUIT>(f)) != 0;
    // Stakes count only until they are played; with quickStart_ set they are spent, and restoring
    // them would refund lost coins. When nothing is at stake the key is removed, so the next start
    // finds nothing to settle.
    const bool atStake = getOpenRound() || getBonus() != 0 || (staked && !quickStart_);
    if (!atStake) {
        delNodeByKey(kTableKey);
        return;
    }
    Json::Value table(Json::objectValue);
    std::array<int, FRUIT_COUNT> bets{};
    for (int f = 0; f < FRUIT_COUNT; ++f)
        bets[static_cast<std::size_t>(f)] = getBetByFruit(static_cast<_FRUIT>(f));
    table["bet"] = maskedBets(bets);
    // The ratio and bonus fields are masked already and go in as they are; curBonus_ is plain and
    // needs enc.
    table["ratio"] = betRatio_;
    table["bonus"] = bonus_;
    table["cur_bonus"] = enc(curBonus_);
    table["quick"] = quickStart_ ? 1 : 0;
    if (const OpenRound* round = getOpenRound()) {
        Json::Value r(Json::objectValue);
        r["type"] = static_cast<int>(round->result.first);
        r["lamps"] = Json::Value(Json::arrayValue);
        for (int lamp : round->result.second) r["lamps"].append(lamp);
        r["scored"] = round->scored;
        r["bet"] = maskedBets(round->stakes.bets);
        r["ratio"] = enc(round->stakes.betRatio);
        r["cat"] = round->stakes.catRatio;
        r["plane"] = round->stakes.planeRatio;
        r["pool"] = round->stakes.poolRatio;
        table["round"] = r;
    }
    setValueForKey(kTableKey, table);
}

// Settles a table left in the file, in this order: restore the fields, finish an open round, pay
// the bonus, refund unplayed stakes, empty the table. The round must come before the payment
// because its score can raise the bonus.
void GameData::recoverTable() {
    const Json::Value table = getValueForKey(kTableKey);
    if (!table.isObject()) return;
    // A write in the middle would store the paid coins together with a table that is still full,
    // and the next start would pay again. The write comes after the fields are cleared, so payment
    // and removal of the key go together.
    const Batch oneWrite;
    const bool pool = currentMode() == MODETYPE_POOL;
    const std::array<int, FRUIT_COUNT> bets = unmaskedBets(table["bet"]);
    const int ratio = maskedMember(table, "ratio", 1);
    for (int f = 0; f < FRUIT_COUNT; ++f)
        bets_[static_cast<std::size_t>(f)] = enc(bets[static_cast<std::size_t>(f)]);
    // A ratio other than 1, 10 or 100 falls back to 1, since refunds are multiplied by it.
    betRatio_ = enc(validRatio(ratio) ? ratio : 1);
    bonus_ = enc(std::max(maskedMember(table, "bonus", 0), 0));
    curBonus_ = std::max(maskedMember(table, "cur_bonus", 0), 0);
    quickStart_ = plainMember(table, "quick", 0) != 0;

    const Json::Value& r = table["round"];
    if (r.isObject() && !pool) {
        OpenRound round;
        round.result.first = static_cast<_RUNTYPE>(plainMember(r, "type", RUNTYPE_NONE_0));
        if (r["lamps"].isArray())
            for (const Json::Value& lamp : r["lamps"])
                if (lamp.isInt()) round.result.second.push_back(lamp.asInt());
        // A negative count would make finishOpenRound start before the first step.
        round.scored = std::max(plainMember(r, "scored", 0), 0);
        round.stakes.bets = unmaskedBets(r["bet"]);
        const int roundRatio = maskedMember(r, "ratio", 1);
        round.stakes.betRatio = validRatio(roundRatio) ? roundRatio : 1;
        // Numbers out of range are pulled to the lowest allowed value: a "cat" of -5 becomes 0 and
        // a "pool" of 0 becomes 1.
        round.stakes.catRatio = std::max(plainMember(r, "cat", 1), 0);
        round.stakes.planeRatio = std::max(plainMember(r, "plane", 1), 0);
        round.stakes.poolRatio = std::max(plainMember(r, "pool", 1), 1);
        // A missing or unreadable type falls back to this value and means there is no round to
        // finish.
        if (round.result.first != RUNTYPE_NONE_0) {
            openRound_ = round;
            poolRatio_ = round.stakes.poolRatio;
            finishOpenRound();
        }
    }
    // Pool tickets and eggs are the service's: its next answer sets them, so nothing is paid here.
    const auto storedCoins = [this] { return getCoin() == saveAbsent() ? 0 : getCoin(); };
    if (!pool) {
        if (getBonus() != 0) {
            setCountThanSizeCoin(getCountThanSizeCoin() + getBonus() - getCurBonus());
            engine::log("pending win collected after restart\t%d", getBonus());
            // A balance missing from the file counts as 0 here, so the marker for absence is not
            // added to the win. With 100 coins and a bonus of 40 the balance becomes 140.
            setCoin(clampToInt(std::int64_t{storedCoins()} + getBonus()));
        }
        // Only unplayed stakes are returned: 3 units at ratio 10 give back 30 coins.
        if (!quickStart_ && getAllBet() != 0) {
            const std::int64_t refund = std::int64_t{getAllBet()} * getBetRatio();
            engine::log("stakes refunded after restart\t%lld", static_cast<long long>(refund));
            setCoin(clampToInt(std::int64_t{storedCoins()} + refund));
        }
    }
    openRound_ = OpenRound{};
    for (int& bet : bets_) bet = enc(0);
    bonus_ = enc(0);
    betRatio_ = enc(1);
    curBonus_ = 0;
    quickStart_ = false;
    poolRatio_ = 1;
    gameStatus_ = GAMESTATUS_IDLE;
    // Forces the write even when no coins moved, as in pool mode, so the settled table also leaves
    // the file.
    tableChanged_ = true;
}
