// The game state of the play table: a facade over the rules' table (rules/Table.h: stakes, bet ratio,
// the pending win "bonus", the double-up number, the status, the rules of staking, starting,
// collecting and the big/small double-up) that carries out what the rules ask (sounds, the coin shop,
// the six LED displays in LedDisplays) and holds the current mode's save file in a SaveStore, where
// the coins and counters the rules read and write live (through SaveLedger); plus the egg and pool
// counters and a few flags. What is at stake is kept in the same file (TableSnapshot), so that the
// next game state after a crash completes the round and gives the table back.
// A singleton while a play table is open; built on the save file of the current account and mode.
// Stakes, bonus and bet ratio are held masked; coins and counters are masked in the file.
#pragma once

#include <json/value.h>

#include <functional>
#include <string>

#include "app/GameTypes.h"
#include "app/SaveStore.h"
#include "core/LedDisplays.h"
#include "core/LogTrace.h"
#include "core/RoundHistory.h"
#include "core/RoundScore.h"
#include "core/SaveLedger.h"
#include "core/TableSnapshot.h"
#include "engine/scene/Node.h"
#include "rules/Table.h"

class GameData : public engine::Node {
public:
    // Builds the instance on first use (save file chosen by the live GameScene's mode and match).
    static GameData* sharedGameData();
    // Destroys the instance, which writes its save file once more.
    static void purgeGameData();
    static bool isSharedGameData();
    // The save file of a mode's table for the current account (a match's carries its id).
    static std::string saveFileName(_MODETYPE mode, int matchID);

    // Adds coins to the save file `fileName`: through the live game state when it holds that file
    // (so its next write cannot undo the grant), otherwise through KVFile. False when the file cannot
    // be opened or another KVFile is open.
    static bool grantCoins(const std::string& fileName, int amount);
    // The service's first-time grant: added to the coins of `fileName` at once and remembered as
    // "first_coin", so the next game state shows the guide without adding it twice.
    static bool grantFirstCoin(const std::string& fileName, int amount);

    // The writes of one player action as one atomic write: while any Batch lives, flush() only marks
    // the file changed; the outermost Batch writes it once when it ends, also when only the table's
    // stakes, bonus or status changed. Destroying the game state always writes at once.
    class Batch {
    public:
        Batch();
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
    };

    // The round being played, kept in the save file from its start until it is scored.
    using OpenRound = ::OpenRound;
    void beginRound(const RoundResult& result, const RoundStakes& stakes);
    const OpenRound* getOpenRound() const {
        return openRound_.result.first == RUNTYPE_NONE_0 ? nullptr : &openRound_;
    }
    void roundStepScored(int steps);
    // Applies one scoring step of the rules in one write and records it on the open round.
    int scoreStep(const RoundScore& score, int step, const rules::RoundStakes& stakes);
    void endRound();
    // Scores what the open round has left, ends it and sets the status by the bonus; without an open
    // round only gives the table back (idle).
    void finishOpenRound();
    // The table's last rounds; endRound adds the round it ends.
    const RoundHistory& getHistory() const { return history_; }
    // Adds a double-up to the newest round of the history, in the write of the double-up itself.
    void noteDoubleUp(bool big, int result, bool won, int stake);

    // Match-mode egg, "odds_id"/"notice_id", the first-coin grant and the guide flag; always true.
    bool init() override;
    // The displays, in this order; each shows its value with the frames "num_led_<family>_<d>.png".
    void initNode(engine::Node* bet, engine::Node* coin, engine::Node* egg, engine::Node* bonus,
                  engine::Node* than, engine::Node* pool);

    virtual int getEgg() const { return egg_; }
    virtual int getThan() const { return table_.than; }
    virtual int getPool() const { return pool_; }
    virtual int getCurBonus() const { return table_.curBonus(); }
    virtual void setCurBonus(int value) { table_.setCurBonus(value); }
    virtual _GAMESTATUS getGameStatus() const { return table_.status(); }
    virtual bool getQuickStart() const { return table_.quickStart(); }
    virtual void setQuickStart(bool value) { table_.setQuickStart(value); }
    virtual bool getGuide() const { return guide_; }
    virtual void setGuide(bool value) { guide_ = value; }
    virtual bool getShowGuide() const { return showGuide_; }
    virtual void setShowGuide(bool value) { showGuide_ = value; }
    virtual int getTmpEgg() const { return tmpEgg_; }
    virtual void setTmpEgg(int value) { tmpEgg_ = value; }
    virtual int getTmpPool() const { return tmpPool_; }
    virtual void setTmpPool(int value) { tmpPool_ = value; }
    virtual int getGuessStep() const { return table_.guessStep; }
    virtual void setGuessStep(int value) { table_.guessStep = value; }
    virtual int getPoolRatio() const { return table_.poolRatio; }
    virtual void setPoolRatio(int value) { table_.poolRatio = value; }
    virtual engine::Node* getNodeBet() const { return displays_.node(LedDisplays::kBet); }
    virtual void setNodeBet(engine::Node* node) { displays_.setNode(LedDisplays::kBet, node); }
    virtual engine::Node* getNodeCoin() const { return displays_.node(LedDisplays::kCoin); }
    virtual void setNodeCoin(engine::Node* node) { displays_.setNode(LedDisplays::kCoin, node); }
    virtual engine::Node* getNodeEgg() const { return displays_.node(LedDisplays::kEgg); }
    virtual void setNodeEgg(engine::Node* node) { displays_.setNode(LedDisplays::kEgg, node); }
    virtual engine::Node* getNodeBonus() const { return displays_.node(LedDisplays::kBonus); }
    virtual void setNodeBonus(engine::Node* node) { displays_.setNode(LedDisplays::kBonus, node); }
    virtual engine::Node* getNodeThan() const { return displays_.node(LedDisplays::kThan); }
    virtual void setNodeThan(engine::Node* node) { displays_.setNode(LedDisplays::kThan, node); }
    virtual engine::Node* getNodePool() const { return displays_.node(LedDisplays::kPool); }
    virtual void setNodePool(engine::Node* node) { displays_.setNode(LedDisplays::kPool, node); }

    // --- values (a setter with a display redraws it) ---
    // The sentinel when "coin" was never stored.
    int getCoin();
    void setCoin(int coin);
    int getBonus() const { return table_.bonus(); }
    void setBonus(int bonus);
    int getBetRatio() const { return table_.ratio(); }
    void setBetRatio(int ratio) { table_.setRatio(ratio); }
    void setEgg(int egg);
    void setThan(int than);
    void setPool(int pool);
    int getTotalBonus();
    void setTotalBonus(int total);
    int getBetByFruit(_FRUIT fruit) const;
    void setBetByFruit(_FRUIT fruit, int bet);
    int getAllBet() const;
    void resetAllBet(int unused = 0);
    void setGameStatus(_GAMESTATUS status);

    // A uniform integer in [a, b] from lrand48 (never above b).
    static int getRandom(int a, int b);

    // --- rules ---
    // 1 when n units were staked on the symbol, 0 when refused.
    int onBetClicked(_FRUIT fruit, int n);
    // 0 may start, -1 a round is running, -2 nothing staked, -3 not enough coins to re-stake.
    int onStartClicked();
    int onPoolStartClicked();
    void revertBetCoinBonus();
    void onThanClicked(_BETSIZE size);
    void onThanArrowClicked(_THANARROW arrow);

    // --- displays ---
    void showBet(_FRUIT fruit);
    void showAllBet();
    void showCoin();
    void showBonus();
    void showEgg(int value);
    void showThan();
    void showPool();

    // --- storage ---
    const std::string& getFileName() const { return fileName_; }
    // Tells game states apart: every one built gets the next number, from 1.
    unsigned getSerial() const { return serial_; }
    void open(const std::string& name);
    void flush();
    // Absent, null or non-integer values give the default.
    int getIntForKey(const std::string& key, int fallback) const;
    void setIntForKey(const std::string& key, int value);
    void saveDataByKey(const std::string& key, int value);
    void saveDataByKey(const std::string& key, const std::string& value);
    int readIntDataByKey(const std::string& key) const { return getIntForKey(key, 0); }
    // Absent, null or non-string values give the default.
    std::string getStrForKey(const std::string& key, const std::string& fallback) const;
    std::string readStrDataByKey(const std::string& key) const { return getStrForKey(key, ""); }
    void setStrForKey(const std::string& key, const std::string& value);
    Json::Value getValueForKey(const std::string& key) const;
    void setValueForKey(const std::string& key, const Json::Value& value);
    // Like setValueForKey, but the value is rendered only when the file is written (or the key read):
    // for large members rewritten every round. `render` must hold its own copy of what it renders.
    void setDeferredValueForKey(const std::string& key, std::function<Json::Value()> render);
    // The same, with what appends the value's compact JSON text straight to the file's text (the
    // bytes the JSON library's compact writer gives for render()); it must hold its own copy too.
    void setDeferredValueForKey(const std::string& key, std::function<Json::Value()> render,
                                std::function<void(std::string&)> writeCompact);
    void delNodeByKey(const std::string& key);
    // dec(value), or the default as it is when absent.
    int getIntForKeyDec(const std::string& key, int fallback) const;
    int getCount(const std::string& key) const { return readIntDataByKey(key); }
    void setCount(const std::string& key, int n) { saveDataByKey(key, n); }
    int getCountStart() const { return getCount("start"); }
    void setCountStart(int n) { setCount("start", n); }
    int getCountThanSizeNub() const { return getCount("than_nub"); }
    void setCountThanSizeNub(int n) { setCount("than_nub", n); }
    int getCountThanSizeCoin() const { return getCount("than_coin"); }
    void setCountThanSizeCoin(int n) { setCount("than_coin", n); }
    // Per-symbol masked counters name_<f>enc; an old unmasked name_<f> is taken over on reading.
    int getCountTask(const std::string& name, int fruit);
    void setCountTask(const std::string& name, int fruit, int n);
    // Zeroes the daily per-symbol counters when the date of "ClientTime" differs from the stored one.
    void parseAndSaveServerTime(const Json::Value& time);

    static int enc(int value);
    static int dec(int value);

    GameData();

protected:
    ~GameData() override;

private:
    static _MODETYPE currentMode();
    // Runs a rule as one player action: one write at the end, none when it was refused before it
    // touched anything. Then carries out what it asks.
    template <class Rule>
    rules::Effects act(Rule rule);
    void carryOut(const rules::Effects& effects);
    static void endBatch();
    // Encodes the store, with the table's state, and writes it now: the one place the file, and with
    // it the round's state, is written.
    void write();
    // The stakes, bonus and open round as stored under "table"; removed when nothing is at stake.
    void storeTable();
    // After a crash: completes the round the file holds, collects its win, refunds unplayed stakes.
    void recoverTable();
    // The history entry of a round that ends now, and the history stored with the next write.
    void keepRound(const OpenRound& round);
    void storeHistory();

    SaveStore save_;
    unsigned serial_ = 0;
    std::string fileName_;
    rules::TableState table_;
    SaveLedger book_{*this};
    LogTrace trace_;
    int egg_ = 0;
    int pool_ = 0;
    bool guide_ = false;
    bool showGuide_ = false;
    int tmpEgg_ = 0;
    int tmpPool_ = 0;
    OpenRound openRound_;
    RoundHistory history_;
    bool dirty_ = false;
    LedDisplays displays_;
};
