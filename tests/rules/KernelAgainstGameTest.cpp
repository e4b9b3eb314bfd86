// The rules kernel against the game that plays it: from a fresh save and one seed, GameData and Odds
// (the facades, writing the save file) and a bare kernel state deal the same rounds, pay the same
// wins and coins, and the save file ends holding exactly the kernel's counters and cycle, over a
// table of stake patterns, ratios and double-up and stake-arrow choices.
#include <gtest/gtest.h>
#include <json/reader.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/KVFile.h"
#include "app/SaveFile.h"
#include "app/SaveSettings.h"
#include "bridge/SystemData.h"
#include "core/GameData.h"
#include "core/Odds.h"
#include "rules/OddsEngine.h"
#include "rules/Table.h"
#include "tests/app/StateTestSupport.h"

namespace {

// Never skips the double-up on both sides. Alternate guesses big on even rounds and small on odd
// ones, so one pattern takes both branches.
enum class Guess { Never, Big, Small, Alternate };

// One row of the table, played once by playGame and once by playKernel. The stakes are indexed by
// fruit, and a 0 there places no bet at all.
struct Pattern {
    const char* name;
    std::array<int, FRUIT_COUNT> stakes;
    int ratio;
    Guess guess;
    int restakeEvery;  // a new one-unit stake every that many rounds (0: the same stakes throughout)
    bool arrows;       // lower then raise the double-up stake after each win
    int coins;
    int rounds;
};

// What either side reports for one round, compared as a whole. A refused start fills only the code
// and the coins, so the other members keep their defaults on both sides and still compare equal.
struct Round {
    int code = 0;  // of the start
    _RUNTYPE type = RUNTYPE_NONE_0;
    std::vector<int> lamps;
    // The bonus read as soon as the round is settled, before the arrows and the guess; bonus and
    // coins below are read after them. A mismatch therefore shows which step the two sides parted
    // at.
    int scored = 0;
    int bonus = 0;
    int coins = 0;
    bool operator==(const Round& o) const {
        return code == o.code && type == o.type && lamps == o.lamps && scored == o.scored &&
               bonus == o.bonus && coins == o.coins;
    }
};

// Spells out every member that operator== compares, so a failed assertion shows the one that
// differs. The run type is printed as its number.
std::string describe(const Round& r) {
    std::string s = "start " + std::to_string(r.code) + ", type " + std::to_string(r.type) + " [";
    for (int lamp : r.lamps) s += std::to_string(lamp) + " ";
    return s + "] scored " + std::to_string(r.scored) + ", bonus " + std::to_string(r.bonus) + ", coins " +
           std::to_string(r.coins);
}

// True means big and false means small. Never also gives false, so a caller has to rule it out
// first, as both players do.
bool guessBig(Guess g, int round) {
    return g == Guess::Big || (g == Guess::Alternate && round % 2 == 0);
}

// Plays a pattern through the game's singletons and through a bare kernel state. The two players
// must take the same steps in the same order, since a single extra draw on one side would shift
// every later round.
class KernelAgainstGame : public state_test::StateTest {
protected:
    void SetUp() override {
        StateTest::SetUp();
        SystemData::sharedSystemData()->setSysAccount("7");
    }
    // The singletons outlive a test unless they are purged here, and the next test would then go
    // on with this one's coins and cycle.
    void TearDown() override {
        Odds::purgeOdds();
        GameData::purgeGameData();
        if (KVFile::isSharedKVFile()) KVFile::purgeKVFile();
    }

    // Plays the pattern through GameData and Odds as a player's clicks would, and returns one
    // entry for each round, including a refused last one.
    std::vector<Round> playGame(const Pattern& p, long seed) {
        // This seeds the C library's generator for the whole process, whose sequence rules::Rand48
        // repeats for the same seed. It comes before the singletons are fetched, so a draw made
        // while they are built counts as well.
        srand48(seed);
        GameData* data = GameData::sharedGameData();
        data->setCoin(p.coins);
        data->setBetRatio(p.ratio);
        // Fruits are staked in index order and zero stakes are skipped, just as playKernel does
        // it.
        for (int f = 0; f < FRUIT_COUNT; ++f)
            if (p.stakes[static_cast<std::size_t>(f)] > 0)
                data->onBetClicked(static_cast<_FRUIT>(f), p.stakes[static_cast<std::size_t>(f)]);
        // Odds is fetched only once the stakes are placed; playKernel likewise stakes first and
        // reads its model afterwards.
        Odds* odds = Odds::sharedOdds();
        std::vector<Round> rounds;
        for (int round = 1; round <= p.rounds; ++round) {
            // With restakeEvery 7, round 7 stakes fruit 1, round 14 fruit 2 and round 56 fruit 0
            // again. Testing for 0 first also keeps the remainder from dividing by zero.
            if (p.restakeEvery && round % p.restakeEvery == 0)
                data->onBetClicked(static_cast<_FRUIT>((round / p.restakeEvery) % FRUIT_COUNT), 1);
            Round r;
            {
                // Lives until the end of this block, so it spans the start, the draw and
                // beginRound, and is gone before the round is finished below.
                const GameData::Batch oneWrite;
                r.code = data->onStartClicked();
                // On -3 the game puts bet and bonus back before its coins are read. playKernel
                // calls collect at the same point, so the last entries compare after the same
                // step.
                if (r.code == -3) data->revertBetCoinBonus();
                // A refused start draws nothing, which leaves both random sequences at the same
                // place.
                if (r.code == 0) {
                    const RoundResult result = odds->run();
                    r.type = result.first;
                    r.lamps = result.second;
                    data->beginRound(result, RoundStakes::current());
                }
            }
            // A refused start is recorded and ends the play, so the list may be shorter than
            // p.rounds.
            if (r.code != 0) {
                r.coins = data->getCoin();
                rounds.push_back(r);
                break;
            }
            // Settles the round that beginRound opened. The bonus and the status read below depend
            // on it.
            data->finishOpenRound();
            r.scored = data->getBonus();
            // Down and then up exercises both directions of the stake arrow, and only while there
            // is a win to stake.
            if (p.arrows && data->getGameStatus() == GAMESTATUS_WIN) {
                data->onThanArrowClicked(THANARROW_DOWN);
                data->onThanArrowClicked(THANARROW_UP);
            }
            // The status is read again after the arrows. One guess at most is made in a round,
            // even when it wins.
            if (p.guess != Guess::Never && data->getGameStatus() == GAMESTATUS_WIN)
                data->onThanClicked(guessBig(p.guess, round) ? BETSIZE_BIG : BETSIZE_SMALL);
            r.bonus = data->getBonus();
            r.coins = data->getCoin();
            rounds.push_back(r);
        }
        return rounds;
    }

    // All the state of the kernel's side. The test owns it and passes it in, so that the counters,
    // the lists and the model can still be compared with the save file after the play.
    struct Kernel {
        rules::PlainBook book;
        rules::TableState table{SaveSettings::current().mask};
        rules::OddsState odds;
        rules::Rand48 random;
    };

    // Makes the calls that playGame reaches through the facades directly on the kernel, in the
    // same order. The generator in k is replaced by a freshly seeded one, so k needs no seed of
    // its own.
    std::vector<Round> playKernel(const Pattern& p, long seed, Kernel& k) {
        k.random = rules::Rand48(seed);
        k.book.setCoin(p.coins);
        k.table.setRatio(p.ratio);
        for (int f = 0; f < FRUIT_COUNT; ++f)
            if (p.stakes[static_cast<std::size_t>(f)] > 0)
                rules::stake(k.table, k.book, f, p.stakes[static_cast<std::size_t>(f)], nullptr);
        std::array<int, FRUIT_COUNT> bets = k.table.bets();
        rules::OddsContext ctx{k.book, k.random, bets, nullptr};
        // No facade prepares the bare state, so the cycle's run is set to 0 and the state's own
        // model is read by hand before the first round.
        k.book.setCurRun(0);
        rules::readModel(k.odds, *k.odds.model, ctx);
        std::vector<Round> rounds;
        rules::RoundScore score;
        for (int round = 1; round <= p.rounds; ++round) {
            if (p.restakeEvery && round % p.restakeEvery == 0)
                rules::stake(k.table, k.book, (round / p.restakeEvery) % FRUIT_COUNT, 1, nullptr);
            Round r;
            r.code = rules::start(k.table, k.book, nullptr).code;
            if (r.code == -3) rules::collect(k.table, k.book);
            if (r.code != 0) {
                r.coins = k.book.coin();
                rounds.push_back(r);
                break;
            }
            // The array that ctx was built with is refilled before each draw, after any new stake
            // and the start, so the round is decided on the current bets.
            bets = k.table.bets();
            rules::decideRound(k.odds, ctx);
            const RoundResult result{k.odds.runType, k.odds.targets};
            r.type = result.first;
            r.lamps = result.second;
            // The bets and two of the ratios come from the table, the cat and plane ratios from
            // the odds state. They are gathered after decideRound so that they belong to the round
            // being scored.
            rules::RoundStakes stakes;
            stakes.bets = bets;
            stakes.betRatio = k.table.ratio();
            stakes.catRatio = k.odds.catRatio;
            stakes.planeRatio = k.odds.planeRatio;
            stakes.poolRatio = k.table.poolRatio;
            rules::scoreRoundInto(result, stakes, score);
            rules::finishRound(k.table, k.book, score, 0, stakes, nullptr);
            // The status is set by hand from the bonus, since the arrows and the guess below both
            // test for a win.
            k.table.setStatus(k.table.bonus() != 0 ? GAMESTATUS_WIN : GAMESTATUS_IDLE, nullptr);
            r.scored = k.table.bonus();
            if (p.arrows && k.table.status() == GAMESTATUS_WIN) {
                rules::moveStake(k.table, k.book, THANARROW_DOWN, nullptr);
                rules::moveStake(k.table, k.book, THANARROW_UP, nullptr);
            }
            if (p.guess != Guess::Never && k.table.status() == GAMESTATUS_WIN)
                rules::doubleUp(k.table, k.book, k.random, guessBig(p.guess, round), nullptr);
            r.bonus = k.table.bonus();
            r.coins = k.book.coin();
            rounds.push_back(r);
        }
        return rounds;
    }

    // The singletons are purged before the file is opened, so it is read in its final state;
    // pointers to them must not be used afterwards. EXPECT is used because ASSERT cannot stand in
    // a function that returns a value.
    Json::Value savedFile() {
        Odds::purgeOdds();
        GameData::purgeGameData();
        std::ifstream in(dir.path() + "a7classic", std::ios::binary);
        Json::Value stored;
        EXPECT_TRUE(SaveFile::decode(std::string(std::istreambuf_iterator<char>(in), {}), stored));
        return stored;
    }
};

// Gives a list the shape it has in the save file: entries (3, 2) and (5, 1) become [[3,2],[5,1]].
// The order counts in the comparison, and an empty list gives an empty array, not null.
Json::Value draws(const rules::DrawList& list) {
    Json::Value out(Json::arrayValue);
    for (const auto& [model, count] : list.entries()) {
        Json::Value pair(Json::arrayValue);
        pair.append(model);
        pair.append(count);
        out.append(pair);
    }
    return out;
}

TEST_F(KernelAgainstGame, SameRoundsSameCoinsSameSaveFile) {
    // The stakes follow the fruit index, with apple first and bar last. In the last row 3000
    // rounds is only an upper limit, as the coins are meant to run out and end the play.
    const Pattern patterns[] = {
        {"one unit on each, ratio 1, never doubled",
         {1, 1, 1, 1, 1, 1, 1, 1},
         1,
         Guess::Never,
         0,
         false,
         100000000,
         1500},
        {"heavy bar at ratio 100, doubled big",
         {0, 0, 0, 0, 0, 0, 2, 9},
         100,
         Guess::Big,
         0,
         false,
         100000000,
         1200},
        {"apple only at ratio 10, doubled small, arrows",
         {20, 0, 0, 0, 0, 0, 0, 0},
         10,
         Guess::Small,
         0,
         true,
         50000000,
         1200},
        {"mixed stakes, alternate guesses, re-staked every 7 rounds",
         {3, 1, 0, 5, 0, 2, 0, 1},
         10,
         Guess::Alternate,
         7,
         true,
         80000000,
         1500},
        {"too few coins: the table runs dry",
         {5, 5, 5, 5, 5, 5, 5, 5},
         10,
         Guess::Never,
         0,
         false,
         3000,
         3000},
    };
    // Raised before each pattern, so the first one plays with 20270105 and no two share a seed.
    long seed = 20270104;
    for (const Pattern& p : patterns) {
        SCOPED_TRACE(p.name);
        ++seed;
        // A fresh save: the file and every generation kept beside it.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            if (entry.path().filename().string().rfind("a7classic", 0) == 0)
                std::filesystem::remove(entry.path());
        // savedFile also drops the singletons, so the next pattern builds new ones on an emptied
        // directory.
        const std::vector<Round> game = playGame(p, seed);
        const Json::Value file = savedFile();
        Kernel k;
        const std::vector<Round> kernel = playKernel(p, seed, k);
        // Checks that both sides stopped at the same round, and keeps kernel[i] below within
        // bounds.
        ASSERT_EQ(game.size(), kernel.size());
        for (std::size_t i = 0; i < game.size(); ++i)
            ASSERT_EQ(game[i], kernel[i])
                << "round " << i + 1 << ": game " << describe(game[i]) << ", kernel " << describe(kernel[i]);

        // Coins, total bonus and the daily counters are stored XORed with the mask, and a second
        // XOR with the same mask gives the plain number back. The counters after them are stored
        // plain.
        const int mask = SaveSettings::current().mask;
        EXPECT_EQ(file["coin"].asInt() ^ mask, k.book.coin());
        EXPECT_EQ(file["total_bonus"].asInt() ^ mask, k.book.totalBonus());
        EXPECT_EQ(file["start"].asInt(), k.book.count(rules::Counter::Start));
        EXPECT_EQ(file["than_nub"].asInt(), k.book.count(rules::Counter::ThanNub));
        EXPECT_EQ(file["than_coin"].asInt(), k.book.count(rules::Counter::ThanCoin));
        const struct {
            const char* name;
            rules::Daily counter;
        } daily[] = {{"earn_coin", rules::Daily::EarnCoin},
                     {"bet_coin", rules::Daily::BetCoin},
                     {"win_times", rules::Daily::WinTimes}};
        for (const auto& d : daily)
            for (int f = 0; f < FRUIT_COUNT; ++f) {
                // The keys are made of name, fruit index and suffix, as in earn_coin_0enc for
                // fruit 0.
                const std::string key = std::string(d.name) + "_" + std::to_string(f) + "enc";
                // A counter never written reads as 0.
                EXPECT_EQ(file.isMember(key) ? file[key].asInt() ^ mask : 0, k.book.daily(d.counter, f))
                    << key;
            }
        for (int e = 0; e < rules::kEventCount; ++e) {
            const std::string name = std::string("evt_") + rules::kEventNames[e];
            EXPECT_EQ(file[name + "_nub"].asInt(), k.book.eventNub(e)) << name;
            // Event coins are read as 64 bits, unlike the event's count above.
            EXPECT_EQ(file[name + "_coin"].asInt64(), k.book.eventCoin(e)) << name;
        }
        EXPECT_EQ(file["cur_gains"].asInt(), k.book.gains());
        EXPECT_EQ(file["cur_run"].asInt(), k.book.curRun());
        EXPECT_EQ(file["gains_type"].asInt(), k.book.gainsType());
        EXPECT_EQ(file["min_run"].asInt(), k.odds.minRun);
        EXPECT_EQ(file["min"], draws(k.odds.minList));
        EXPECT_EQ(file["max"], draws(k.odds.maxList));
        // The whole stored object is compared, so members that the rules never read must be kept
        // too.
        EXPECT_EQ(file["odds"], *k.odds.model->json);
        // Without a started round the comparisons above could pass on zeros alone.
        EXPECT_GT(k.book.count(rules::Counter::Start), 0);
    }
}

// A model from the service that does not read is refused by the game with a line naming its key,
// and the one in use goes on.
TEST_F(KernelAgainstGame, AnInvalidServiceModelIsRefusedAndThePreviousKept) {
    Odds* odds = Odds::sharedOdds();
    Json::Value bad;
    Json::Reader().parse(Odds::builtInOddsText(), bad);
    // The cat ratio below is the only fault in an otherwise valid model, so the refusal has to
    // name that key.
    bad["id"] = "svc-bad";
    bad["cat"][0]["ratio"] = -1000;
    // A copy taken before the bad model is offered, to compare with afterwards.
    const Json::Value before = odds->getOddsJson();
    odds->setOddsJson(bad);
    EXPECT_EQ(odds->getOddsJson(), before);
    bool named = false;
    // The line must begin with the prefix and contain the key in its quotes.
    for (const std::string& line : log.lines())
        named = named ||
                (line.rfind("server odds refused: ", 0) == 0 && line.find("\"cat\"") != std::string::npos);
    EXPECT_TRUE(named);
    // The built-in cycles last 20 or 25 rounds, so 30 rounds pass a cycle start, where a model's
    // id would reach the save.
    for (int round = 0; round < 30; ++round) odds->run();
    EXPECT_NE(GameData::sharedGameData()->readStrDataByKey("odds_id"), "svc-bad");
}

}  // namespace
