// The table's history of rounds: written in the write that ends the round and in the write of each
// double-up, capped at fifty, masked, and absent from files that never saw a round.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/GameScene.h"
#include "app/Router.h"
#include "app/SaveFile.h"
#include "app/SaveSettings.h"
#include "app/VisibleRect.h"
#include "bridge/SystemData.h"
#include "core/GameData.h"
#include "core/RoundHistory.h"
#include "engine/base/Ref.h"
#include "tests/app/StateTestSupport.h"

namespace {

// Every write of a save file, decoded, in order; the bytes still reach the real files.
class RecordedWrites : public FileSaveStorage {
public:
    bool write(const std::string& path, const std::string& bytes) override {
        record(bytes);
        return FileSaveStorage::write(path, bytes);
    }
    bool writeStore(const std::string& path, const Json::Value& store,
                    const DeferredMembers& deferred) override {
        record(SaveFile::encode(store, deferred));
        return FileSaveStorage::writeStore(path, store, deferred);
    }
    std::vector<Json::Value> stores;

private:
    void record(const std::string& bytes) {
        Json::Value store;
        SaveFile::decode(bytes, store);
        stores.push_back(store);
    }
};

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int unmask(const Json::Value& v) {
    return v.asInt() ^ SaveSettings::current().mask;
}

class RoundHistoryTest : public state_test::StateTest {
protected:
    void SetUp() override {
        StateTest::SetUp();
        SystemData::sharedSystemData()->setSysAccount("7");
        engine::UserDefaults::getInstance().setBoolForKey("switch_effect", false);
        VisibleRect::sharedVisibleRect()->setIsOpenMusicEffict(false);
    }
    void TearDown() override {
        SaveStorage::install(nullptr);
        GameData::purgeGameData();
        Router::reset();
        engine::AutoreleasePool::current().drain();
    }
    // Stakes, then the round as the table plays it: start and decision in one write, its scoring, then
    // its end with the status in one write.
    void playRound(GameData* data, const RoundResult& result,
                   const std::vector<std::pair<_FRUIT, int>>& stakes) {
        for (const auto& [fruit, n] : stakes) ASSERT_EQ(data->onBetClicked(fruit, n), 1);
        {
            const GameData::Batch oneWrite;
            ASSERT_EQ(data->onStartClicked(), 0);
            data->beginRound(result, RoundStakes::current());
        }
        const GameData::OpenRound open = *data->getOpenRound();
        const RoundScore score = scoreRound(open.result, open.stakes);
        for (int step = 0; step + 1 < score.steps(); ++step) data->scoreStep(score, step, open.stakes);
        const GameData::Batch oneWrite;
        if (score.steps() > 0) data->scoreStep(score, score.steps() - 1, open.stakes);
        data->endRound();
        data->setGameStatus(data->getBonus() != 0 ? GAMESTATUS_WIN : GAMESTATUS_IDLE);
    }
    Json::Value stored() {
        Json::Value store;
        SaveFile::decode(readBytes(dir.path() + "a7classic"), store);
        return store;
    }
};

TEST_F(RoundHistoryTest, ARoundReachesTheHistoryInTheWriteThatEndsIt) {
    RecordedWrites writes;
    SaveStorage::install(&writes);
    GameData* data = GameData::sharedGameData();
    data->setCoin(1000);
    data->setBetRatio(10);
    const long long t0 = std::time(nullptr);
    // Lamp 0 is the big apple (x5); two units at ratio 10 pay 100.
    playRound(data, {RUNTYPE_NORMAL, {0}}, {{FRUIT_APPLE, 2}});
    ASSERT_GE(writes.stores.size(), 2u);
    const Json::Value& last = writes.stores.back();
    const Json::Value& beforeEnd = writes.stores[writes.stores.size() - 2];
    EXPECT_TRUE(beforeEnd["table"]["round"].isObject());
    EXPECT_FALSE(beforeEnd.isMember("history"));
    EXPECT_FALSE(last["table"].isMember("round"));
    ASSERT_EQ(last["history"].size(), 1u);

    const Json::Value& entry = last["history"][0];
    EXPECT_GE(entry["time"].asInt64(), t0);
    EXPECT_LE(entry["time"].asInt64(), std::time(nullptr));
    EXPECT_EQ(entry["mode"], "classic");
    EXPECT_EQ(entry["run"], "normal");
    ASSERT_EQ(entry["lamps"].size(), 1u);
    EXPECT_EQ(entry["lamps"][0], 0);
    EXPECT_EQ(unmask(entry["ratio"]), 10);
    EXPECT_EQ(unmask(entry["stakes"][0]), 2);
    EXPECT_EQ(unmask(entry["stakes"][7]), 0);
    EXPECT_EQ(unmask(entry["win"]), 100);
    EXPECT_EQ(unmask(entry["before"]), 1000);
    EXPECT_EQ(unmask(entry["after"]), 1080);  // 980 coins, 100 on the table
    // Masked: the plain figures are nowhere in the stored entry.
    EXPECT_NE(entry["win"].asInt(), 100);
    EXPECT_NE(entry["before"].asInt(), 1000);

    // The double-up: one write, the guess on the same entry, the coins it leaves.
    srand48(1);  // a first draw of 30 or less: the guess wins
    ASSERT_LE(randomInRange(lrand48(), 1, 100), 30);
    srand48(1);
    const std::size_t writesBefore = writes.stores.size();
    data->onThanClicked(BETSIZE_BIG);
    ASSERT_EQ(data->getBonus(), 200);
    EXPECT_EQ(writes.stores.size(), writesBefore + 1);
    const std::vector<rules::RoundRecord> rounds = RoundHistory::read(writes.stores.back()["history"]);
    ASSERT_EQ(rounds.size(), 1u);
    ASSERT_EQ(rounds[0].guesses.size(), 1u);
    EXPECT_TRUE(rounds[0].guesses[0].big);
    EXPECT_TRUE(rounds[0].guesses[0].won);
    EXPECT_EQ(rounds[0].guesses[0].result, data->getThan());
    EXPECT_EQ(rounds[0].guesses[0].stake, 100);
    EXPECT_EQ(rounds[0].after, 1180);
    EXPECT_EQ(unmask(writes.stores.back()["history"][0]["guesses"][0]["stake"]), 100);

    // A refused double-up (no win on the table) writes nothing and adds no guess.
    data->revertBetCoinBonus();
    const std::size_t afterCollect = writes.stores.size();
    data->onThanClicked(BETSIZE_SMALL);
    EXPECT_EQ(writes.stores.size(), afterCollect);
    EXPECT_EQ(data->getHistory().rounds()[0].guesses.size(), 1u);
}

TEST_F(RoundHistoryTest, EachRoundIsKeptOnceAndTheFiftyFirstDropsTheOldest) {
    GameData* data = GameData::sharedGameData();
    data->setCoin(100000);
    // A round that lights nothing and one on the big apple (lamp 6, x5) alternate.
    for (int round = 1; round <= 51; ++round) {
        data->revertBetCoinBonus();
        if (round % 2)
            playRound(data, {RUNTYPE_NOTHING, {}}, {{FRUIT_BAR, round % 10 + 1}});
        else
            playRound(data, {RUNTYPE_NORMAL, {6}}, {{FRUIT_APPLE, round % 10 + 1}});
    }
    const std::vector<rules::RoundRecord> rounds = RoundHistory::read(stored()["history"]);
    ASSERT_EQ(rounds.size(), 50u);
    // Round 1 (a bar stake of 2) is gone; round 2 (an apple stake of 3) is the oldest kept.
    EXPECT_EQ(rounds.front().stakes[FRUIT_APPLE], 3);
    EXPECT_EQ(rounds.front().run, RUNTYPE_NORMAL);
    EXPECT_EQ(rounds.back().stakes[FRUIT_BAR], 2);  // round 51
    EXPECT_EQ(rounds.back().run, RUNTYPE_NOTHING);
    EXPECT_TRUE(rounds.back().lamps.empty());
    EXPECT_EQ(rounds.back().win, 0);
    // Without a double-up each round starts with the coins the one before left.
    for (std::size_t i = 1; i < rounds.size(); ++i) EXPECT_EQ(rounds[i].before, rounds[i - 1].after) << i;
    // The game state built again reads the same list.
    GameData::purgeGameData();
    EXPECT_EQ(GameData::sharedGameData()->getHistory().rounds().size(), 50u);
}

TEST_F(RoundHistoryTest, ARoundCompletedAfterACrashIsKeptOnce) {
    {
        GameData* data = GameData::sharedGameData();
        data->setCoin(500);
        ASSERT_EQ(data->onBetClicked(FRUIT_ORANGE, 4), 1);
        const GameData::Batch oneWrite;
        ASSERT_EQ(data->onStartClicked(), 0);
        // Lamp 8 is the big orange (x10): 40 to pay, never scored before the "crash".
        data->beginRound({RUNTYPE_NORMAL, {8}}, RoundStakes::current());
    }
    // The file as a kill leaves it: the instance is dropped without its last write.
    const std::string killed = readBytes(dir.path() + "a7classic");
    GameData::purgeGameData();
    std::ofstream(dir.path() + "a7classic", std::ios::binary | std::ios::trunc) << killed;

    GameData* data = GameData::sharedGameData();
    ASSERT_EQ(data->getHistory().rounds().size(), 1u);
    const rules::RoundRecord& round = data->getHistory().rounds()[0];
    EXPECT_EQ(round.win, 40);
    EXPECT_EQ(round.before, 500);
    EXPECT_EQ(round.after, 536);
    EXPECT_EQ(data->getCoin(), 536);  // the restart collected the win
    GameData::purgeGameData();
    EXPECT_EQ(RoundHistory::read(stored()["history"]).size(), 1u);
    // Opened again, nothing is completed twice.
    EXPECT_EQ(GameData::sharedGameData()->getHistory().rounds().size(), 1u);
}

TEST_F(RoundHistoryTest, AFileWithoutHistoryKeepsItsBytesUntilARoundIsPlayed) {
    const std::string golden = readBytes(std::string(KESTROVA_APP_FIXTURES) + "/golden-save-digest");
    std::ofstream(dir.path() + "a7classic", std::ios::binary) << golden;
    EXPECT_TRUE(RoundHistory::ofFile("a7classic").empty());
    EXPECT_EQ(readBytes(dir.path() + "a7classic"), golden);
    // Looking at a mode never played makes no file for it.
    EXPECT_TRUE(RoundHistory::ofFile("a7pool").empty());
    EXPECT_FALSE(std::ifstream(dir.path() + "a7pool").good());

    GameData* data = GameData::sharedGameData();
    EXPECT_TRUE(data->getHistory().rounds().empty());
    EXPECT_EQ(data->getCoin(), 1234);
    // Stakes taken back: no round, no history member.
    ASSERT_EQ(data->onBetClicked(FRUIT_LEMON, 1), 1);
    data->revertBetCoinBonus();
    EXPECT_EQ(readBytes(dir.path() + "a7classic"), golden);

    playRound(data, {RUNTYPE_NOTHING, {}}, {{FRUIT_LEMON, 1}});
    const Json::Value store = stored();
    EXPECT_EQ(store["history"].size(), 1u);
    EXPECT_EQ(store["ClientTime"], "2026-12-24");
    EXPECT_EQ(RoundHistory::ofFile("a7classic").size(), 1u);
}

TEST(RoundHistoryList, TheStoredListIsWrittenByteForByteAsTheLibraryWritesIt) {
    RoundHistory history;
    Json::Value store(Json::objectValue);
    store["coin"] = 5;
    store["zeta"] = "after the history";
    for (std::size_t n : {0u, 1u, 51u}) {
        for (std::size_t i = history.rounds().size(); i < n; ++i) {
            rules::RoundRecord r;
            r.time = 1700000000 + static_cast<long long>(i);
            r.stakes[i % FRUIT_COUNT] = static_cast<int>(i % 100);
            r.lamps = {static_cast<int>(i % 24)};
            r.win = static_cast<int>(i) * 1000;
            history.add(r);
        }
        if (n == 51) history.addGuess({true, 17, true, 9}, 1234);
        const DeferredMembers deferred = {{RoundHistory::kKey, history.member()}};
        EXPECT_EQ(SaveFile::encode(store, deferred), SaveFile::encodeThroughLibrary(store, deferred)) << n;
        EXPECT_EQ(history.member().value(), RoundHistory::stored(history.rounds())) << n;
    }
}

TEST(RoundHistoryList, DamagedEntriesAreLeftOutAndTheRestRead) {
    rules::RoundRecord good;
    good.time = 1700000000;
    good.stakes[FRUIT_BAR] = 9;
    good.run = RUNTYPE_CAT;
    good.lamps = {23};
    Json::Value list = RoundHistory::stored({good, good});
    list[0]["lamps"][0] = 24;
    list.append("not a round");
    list.append(Json::Value(Json::objectValue));
    const std::vector<rules::RoundRecord> rounds = RoundHistory::read(list);
    ASSERT_EQ(rounds.size(), 1u);
    EXPECT_EQ(rounds[0].stakes[FRUIT_BAR], 9);
    EXPECT_EQ(rounds[0].lamps, std::vector<int>{23});
    EXPECT_TRUE(RoundHistory::read(Json::Value("history")).empty());
    EXPECT_TRUE(RoundHistory::read(Json::Value()).empty());
}

}  // namespace
