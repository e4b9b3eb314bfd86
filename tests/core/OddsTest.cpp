/*
 * Exercises the odds engine against a real save file, from its built-in object through single
 * draws to whole cycles of rounds. The engine, the game state and the key-value files are shared
 * instances, so a test that wants a new start drops the engine and the game state and then writes
 * or deletes the file they load from. A cycle is a number of rounds with its own draw lists; the
 * gains type and the odds object in use are settled when it starts. Tests therefore set up values
 * before the first engine access, or play past the cycle's end to see a change arrive.
 */
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>

#include "app/KVFile.h"
#include "app/SaveFile.h"
#include "app/SaveSettings.h"
#include "bridge/SystemData.h"
#include "core/GameData.h"
#include "core/Odds.h"
#include "tests/app/StateTestSupport.h"

namespace {

using Draws = Odds::Draws;

// Gives each test a seeded generator, a known account and helpers that reach the engine through
// stored files. Since the instances outlive a test body, teardown has to drop them or their state
// would carry over into the next test.
class OddsTest : public state_test::StateTest {
protected:
    // The tests open the save by the literal name a7classic, so this account and that name have to
    // change together. The fixed seed makes the drand48 family repeat its sequence, which keeps
    // the statistical checks from varying between runs.
    void SetUp() override {
        StateTest::SetUp();
        SystemData::sharedSystemData()->setSysAccount("7");
        srand48(11);
    }
    // Drops the engine first, then the game state, then the files, the same order the tests use
    // when they start over in mid-test.
    void TearDown() override {
        Odds::purgeOdds();
        GameData::purgeGameData();
        KVFile::purgeKVFile();
    }
    // Stores values in the classic file before the game state reads it.
    void prepare(const std::function<void(KVFile&)>& fill) {
        // Works on the file behind the game state's back, so call it before the first sharedOdds()
        // or after purging both the engine and the game state. The purge at the end makes the next
        // user open the file anew.
        KVFile* file = KVFile::sharedKVFile("a7classic");
        fill(*file);
        KVFile::purgeKVFile();
    }
    // Parses afresh on each call, so a test may alter its copy without touching the expected value
    // of another check.
    static Json::Value builtIn() {
        Json::Value odds;
        Json::Reader().parse(Odds::builtInOddsText(), odds);
        return odds;
    }
    // Replaces the whole array of 11 counters, so whatever an earlier call left pending is wiped.
    // An item outside 0 to 10 matches no slot and leaves all counters at zero.
    void charge(int item, int count) {
        KVFile* file = KVFile::sharedKVFile("charge_event");
        Json::Value counts(Json::arrayValue);
        for (int i = 0; i < 11; ++i) counts.append(i == item ? count : 0);
        file->setValueForKey("charge_event", counts);
        KVFile::purgeKVFile();
    }
    // Purges after reading so that the next look, by the test or the engine, starts from the file
    // and not from this instance.
    int chargeCount(int item) {
        KVFile* file = KVFile::sharedKVFile("charge_event");
        const int n = file->getValueForKey("charge_event")[item].asInt();
        KVFile::purgeKVFile();
        return n;
    }
};

TEST_F(OddsTest, BuiltInObjectIsOneCompactTextInTheGivenKeyOrder) {
    const std::string text = Odds::builtInOddsText();
    EXPECT_EQ(text.find(' '), std::string::npos);
    const char* order[] = {"\"gains\"", "\"model\"",    "\"little_pic\"", "\"lucky_pic\"",   "\"start\"",
                           "\"end\"",   "\"sel_high\"", "\"sel_low\"",    "\"lucky_light\"", "\"cat\"",
                           "\"sea\"",   "\"bar\"",      "\"plane\""};
    // Holds the offset of the previous key. The assertion on npos has to come first, because npos
    // + 1 wraps to 0. Comparing found + 1 lets the first key pass even at offset 0.
    std::size_t at = 0;
    for (const char* key : order) {
        const std::size_t found = text.find(std::string(key) + ":");
        ASSERT_NE(found, std::string::npos) << key;
        EXPECT_GT(found + 1, at) << key;
        at = found;
    }
    EXPECT_LT(text.find("\"first\""), text.find("\"normal\""));
    EXPECT_LT(text.find("\"more\""), text.find("\"less\""));
    const Json::Value odds = builtIn();
    // A service object carries an id, as the later tests add one; the built-in object is
    // recognised by having none.
    EXPECT_FALSE(odds.isMember("id"));
    EXPECT_EQ(odds["model"][1]["total"].asInt(), 25);
    EXPECT_EQ(odds["plane"][2]["fruit"][6].asInt(), 40);
}

TEST_F(OddsTest, AFreshSaveFileStartsACycleOfGainsTypeTwo) {
    Odds* odds = Odds::sharedOdds();
    ASSERT_NE(odds, nullptr);
    GameData* data = GameData::sharedGameData();
    EXPECT_EQ(odds->getCrtRunID(), 0);
    EXPECT_EQ(odds->getCrtGainsValue(), 100);
    EXPECT_TRUE(log.has("set first gains value"));
    // Starts the cycle by hand, without run(), so the lists can be checked before a draw is taken
    // from them. Gains of 100 lie under the lower threshold of 160, hence the type LESS.
    odds->setCrtRunID(1);
    odds->resetOddsRun();
    EXPECT_EQ(odds->getGainsType(), GAINSTYPE_LESS);
    EXPECT_EQ(odds->getTotalRun(), 20);
    // Pairs are draw index and count. The min counts add up to 4 + 1 + 1 + 2 + 2 + 6 = 16, which
    // is also the min run, and the max counts to 6 + 1 + 10 = 17.
    EXPECT_EQ(odds->getMinList(), (Draws{{7, 4}, {10, 1}, {11, 1}, {12, 2}, {13, 2}, {14, 6}}));
    EXPECT_EQ(odds->getMinRun(), 16);
    EXPECT_EQ(odds->getMaxList(), (Draws{{7, 6}, {13, 1}, {14, 10}}));
    EXPECT_EQ(data->getValueForKey("odds"), builtIn());

    // The same through a whole round: one draw has been taken off the lists.
    Odds::purgeOdds();
    GameData::purgeGameData();
    // With both instances gone and the file deleted, the next sharedOdds() finds no earlier state,
    // so run() itself moves the run ID from 0 to 1 and starts the cycle.
    testing_support::removeSave(dir.path() + "a7classic");
    odds = Odds::sharedOdds();
    const RoundResult round = odds->run();
    EXPECT_EQ(odds->getCrtRunID(), 1);
    EXPECT_EQ(odds->getGainsType(), GAINSTYPE_LESS);
    int left = 0;
    for (const auto& d : odds->getMinList()) left += d.second;
    for (const auto& d : odds->getMaxList()) left += d.second;
    // The round may take its draw from either list, so only the sum is fixed: 33 at the start, 32
    // after one round.
    EXPECT_EQ(left, 16 + 17 - 1);
    EXPECT_TRUE(log.has("round\t1\todds model\t" + std::to_string(odds->getOddsModel())));
    EXPECT_GE(round.first, RUNTYPE_NORMAL);
}

// Both thresholds belong to the outer types: 240 is already MORE and 160 is still LESS, while 161
// to 239 is NORMAL.
TEST_F(OddsTest, GainsTypeIsDecidedByTheThresholds) {
    const struct {
        int gains;
        _GAINSTYPE type;
    } cases[] = {{240, GAINSTYPE_MORE},   {239, GAINSTYPE_NORMAL},  {160, GAINSTYPE_LESS},
                 {161, GAINSTYPE_NORMAL}, {100000, GAINSTYPE_MORE}, {-500, GAINSTYPE_LESS}};
    for (const auto& c : cases) {
        Odds::purgeOdds();
        GameData::purgeGameData();
        prepare([&](KVFile& f) {
            f.setIntForKey("cur_gains", c.gains);
            // A run of 0 means no cycle is under way, which is what makes the engine decide the
            // type anew instead of taking a stored one.
            f.setIntForKey("cur_run", 0);
        });
        Odds* odds = Odds::sharedOdds();
        EXPECT_EQ(odds->getGainsType(), c.type) << c.gains;
        // The default of -1 is no valid type here, so a type that was not stored cannot pass as a
        // match.
        EXPECT_EQ(GameData::sharedGameData()->getIntForKey("gains_type", -1), c.type);
        EXPECT_TRUE(log.has("change gains type\t" + std::to_string(c.type)));
    }
    // Within a cycle the stored type holds whatever the gains.
    Odds::purgeOdds();
    GameData::purgeGameData();
    prepare([](KVFile& f) {
        f.setIntForKey("cur_gains", 10000);
        f.setIntForKey("cur_run", 5);
        // The stored 2 is LESS, while gains of 10000 would give MORE if they were judged again, so
        // the two outcomes cannot be confused.
        f.setIntForKey("gains_type", 2);
    });
    EXPECT_EQ(Odds::sharedOdds()->getGainsType(), GAINSTYPE_LESS);
}

TEST_F(OddsTest, CurRunWrapsAndTheCycleResetsExactlyThen) {
    Odds* odds = Odds::sharedOdds();
    std::vector<int> seen;
    // With 20 rounds to a cycle, 41 rounds cross the boundary twice: IDs run 1 to 20, 1 to 20,
    // then 1 again.
    for (int round = 0; round < 41; ++round) {
        // Without clearing, the line logged in the first round would still be found in round 2 and
        // the check below would fail.
        log.clear();
        odds->run();
        seen.push_back(odds->getCrtRunID());
        // "parse odds" is logged only when a new cycle re-reads the object.
        EXPECT_EQ(log.has("parse odds"), odds->getCrtRunID() == 1) << round;
        EXPECT_EQ(odds->getTotalRun(), 20);
    }
    for (int round = 0; round < 41; ++round) EXPECT_EQ(seen[static_cast<std::size_t>(round)], round % 20 + 1);
    // Draw lists survive a new instance on the same file.
    const Draws minList = odds->getMinList();
    // The list was copied by value above because the purge ends the instance it came from; the old
    // engine pointer must not be used until it is fetched again.
    Odds::purgeOdds();
    EXPECT_TRUE(log.has("release odds"));
    odds = Odds::sharedOdds();
    // Loads the lists explicitly, since no round is played on the new instance before they are
    // compared.
    odds->readModelFromFile();
    EXPECT_EQ(odds->getMinList(), minList);
}

TEST_F(OddsTest, EveryRoundYieldsAPlayableResult) {
    Odds* odds = Odds::sharedOdds();
    std::set<int> types;
    for (int round = 0; round < 500; ++round) {
        const RoundResult r = odds->run();
        types.insert(r.first);
        for (int lamp : r.second) {
            // These two types are not held to the lamp range; the switch below checks their
            // entries 1 and 2 against fixed values instead.
            if (r.first == RUNTYPE_KAIHUOCHE || r.first == RUNTYPE_DAHUOCHE) break;
            ASSERT_GE(lamp, 0);
            ASSERT_LT(lamp, 24);
        }
        switch (r.first) {
            case RUNTYPE_NORMAL:
            case RUNTYPE_CAT:
                ASSERT_EQ(r.second.size(), 1u);
                break;
            case RUNTYPE_XSY:
            case RUNTYPE_DSY:
                ASSERT_EQ(r.second.size(), 3u);
                break;
            case RUNTYPE_XSX:
            case RUNTYPE_DSX:
                ASSERT_EQ(r.second.size(), 4u);
                break;
            case RUNTYPE_PLANE:
                ASSERT_EQ(r.second.size(), 5u);
                break;
            case RUNTYPE_KAIHUOCHE:
                ASSERT_EQ(r.second[1], 3);
                ASSERT_EQ(r.second[2], 17);
                break;
            case RUNTYPE_DAHUOCHE:
                ASSERT_EQ(r.second[1], 4);
                ASSERT_EQ(r.second[2], 5);
                break;
            default:
                // Types without a case of their own must come with no targets at all.
                ASSERT_TRUE(r.second.empty());
        }
        if (r.first == RUNTYPE_CAT) {
            // The lowest bit of a kind tells the two variants of a symbol apart, and a cat round
            // may land only on the odd one.
            ASSERT_EQ(Ring::kindOfLamp(r.second[0]) % 2, 1);
        }
    }
    // Shows that both types really turned up in the 500 rounds, so the checks for them above did
    // run.
    EXPECT_TRUE(types.count(RUNTYPE_NORMAL));
    EXPECT_TRUE(types.count(RUNTYPE_CAT));
}

TEST_F(OddsTest, PlanePassesFourDistinctEvenLampsAndNeverTheTarget) {
    Odds* odds = Odds::sharedOdds();
    std::set<int> targets;
    bool passedLuckyLamp = false;
    for (int i = 0; i < 3000; ++i) {
        // Sets up a plane round directly, so 3000 samples are drawn without using up draw lists or
        // passing through cycles.
        odds->setPlane();
        ASSERT_EQ(odds->getRunType(), RUNTYPE_PLANE);
        const std::vector<int>& t = odds->getTargets();
        ASSERT_EQ(t.size(), 5u);
        const int target = t.back();
        targets.insert(target);
        // The last entry is the target and the four before it are passed on the way. Putting them
        // in a set merges duplicates, so a size of 4 proves they differ.
        const std::set<int> passing(t.begin(), t.end() - 1);
        ASSERT_EQ(passing.size(), 4u);
        ASSERT_FALSE(passing.count(target));
        for (int lamp : passing) ASSERT_EQ(Ring::kindOfLamp(lamp) % 2, 0) << lamp;
        passedLuckyLamp = passedLuckyLamp || passing.count(5);
    }
    // Weights 0,0,0,0,0,30,30,30,10: star, seven, small bar (22) and big bar (23) only.
    EXPECT_EQ(targets, (std::set<int>{15, 11, 22, 23}));
    EXPECT_TRUE(passedLuckyLamp);
}

TEST_F(OddsTest, SelectLowWithNoStakesRanksSymbolsInOrder) {
    Odds* odds = Odds::sharedOdds();
    for (int rank = 0; rank < 8; ++rank) {
        // With no stakes all wins tie, and ties keep symbol order in both rankings, so the max
        // ranking is not simply the min ranking reversed.
        EXPECT_EQ(odds->getFruitByMinWin(rank), rank);
        EXPECT_EQ(odds->getFruitByMaxWin(rank), rank);
    }
    for (int i = 0; i < 500; ++i) {
        odds->setSelLow();
        ASSERT_EQ(odds->getRunType(), RUNTYPE_NORMAL);
        const int kind = Ring::kindOfLamp(odds->getTargets()[0]);
        // Built-in weights reach ranks 0..4 only.
        ASSERT_LT(kind / 2, 5);
    }
    GameData* data = GameData::sharedGameData();
    data->setCoin(1000);
    data->onBetClicked(FRUIT_APPLE, 5);  // 25 big, 10 small
    data->onBetClicked(FRUIT_BAR, 1);    // 120 big, 50 small
    // Ranking goes by the possible win and not by the stake: one coin on the bar outranks five on
    // the apple, 120 against 25. The other six symbols win nothing and fill the low ranks.
    EXPECT_EQ(odds->getFruitByMaxWin(0), FRUIT_BAR);
    EXPECT_EQ(odds->getFruitByMaxWin(1), FRUIT_APPLE);
    EXPECT_EQ(odds->getFruitByMinWin(7), FRUIT_BAR);
    EXPECT_EQ(odds->getFruitByMinWin(6), FRUIT_APPLE);
}

TEST_F(OddsTest, APendingBigFourItemForcesRunTypeFiveAndIsUsedUp) {
    charge(2, 2);
    Odds* odds = Odds::sharedOdds();
    EXPECT_TRUE(odds->isCharged());
    EXPECT_EQ(odds->getChargeModel(), ODDSMODEL_EVENT_START);
    // Two pending items cover two rounds, one used up by each, so the stored count goes from 2 to
    // 1 to 0.
    for (int expectedLeft : {1, 0}) {
        const RoundResult r = odds->run();
        EXPECT_EQ(odds->getOddsModel(), ODDSMODEL_EVENT_START);
        EXPECT_EQ(r.first, RUNTYPE_DSX);
        ASSERT_EQ(r.second.size(), 4u);
        EXPECT_EQ(std::set<int>(r.second.begin(), r.second.end()).size(), 4u);
        for (int lamp : r.second) EXPECT_EQ(Ring::kindOfLamp(lamp) % 2, 0);
        EXPECT_EQ(chargeCount(2), expectedLeft);
    }
    EXPECT_FALSE(odds->isCharged());
    // Once the counters are all zero, the event index falls back to -1.
    EXPECT_EQ(odds->getChargeEvt(), -1);
}

// Items 8 to 10 run under the LUCKY model, the others listed under EVENT_START.
TEST_F(OddsTest, EachEventItemGivesItsRound) {
    const struct {
        int item;
        _ODDSMODEL model;
        _RUNTYPE type;
    } cases[] = {
        {0, ODDSMODEL_EVENT_START, RUNTYPE_DSY},     {1, ODDSMODEL_EVENT_START, RUNTYPE_XSY},
        {3, ODDSMODEL_EVENT_START, RUNTYPE_XSX},     {4, ODDSMODEL_EVENT_START, RUNTYPE_EVENT_6},
        {7, ODDSMODEL_EVENT_START, RUNTYPE_EVENT_9}, {8, ODDSMODEL_LUCKY, RUNTYPE_KAIHUOCHE},
        {9, ODDSMODEL_LUCKY, RUNTYPE_DAHUOCHE},      {10, ODDSMODEL_LUCKY, RUNTYPE_PLANE},
    };
    Odds* odds = Odds::sharedOdds();
    for (const auto& c : cases) {
        // The same engine is kept for all cases, so it has to notice the changed file by itself. A
        // count of 1 is used up by the one round, leaving nothing pending for the next case.
        charge(c.item, 1);
        const RoundResult r = odds->run();
        EXPECT_EQ(odds->getOddsModel(), c.model) << c.item;
        EXPECT_EQ(r.first, c.type) << c.item;
        EXPECT_FALSE(odds->isCharged());
    }
}

// Service objects that are malformed are incomplete: the built-in object takes over at the next
// cycle start, and nothing reads past an array or divides by a zero total.
TEST_F(OddsTest, AMalformedServiceObjectGivesWayToTheBuiltInOne) {
    // Starts from a newly parsed built-in object each time, so each case has just its own defect.
    // The changes loop over all entries of a key, so the result does not depend on which entry the
    // engine looks at.
    auto withChange = [](const std::function<void(Json::Value&)>& change) {
        Json::Value odds;
        Json::Reader().parse(Odds::builtInOddsText(), odds);
        odds["id"] = "svc-1";
        change(odds);
        return odds;
    };
    const std::vector<std::pair<const char*, Json::Value>> bad = {
        {"total 0", withChange([](Json::Value& o) {
             for (auto& m : o["model"]) m["total"] = 0;
         })},
        {"total negative", withChange([](Json::Value& o) {
             for (auto& m : o["model"]) m["total"] = -3;
         })},
        {"short min", withChange([](Json::Value& o) {
             // The built-in lists hold draws of index 14, so they need at least 15 elements;
             // cutting to 14 drops just that last index.
             for (auto& m : o["model"]) m["min"].resize(14);
         })},
        {"short max", withChange([](Json::Value& o) {
             for (auto& m : o["model"]) m["max"].resize(3);
         })},
        {"short weights", withChange([](Json::Value& o) {
             for (auto& w : o["lucky_pic"]) w.resize(2);
         })},
        {"long weights", withChange([](Json::Value& o) {
             for (auto& w : o["start"]) w.append(5);
         })},
        {"negative weight", withChange([](Json::Value& o) {
             for (auto& p : o["plane"]) p["fruit"][0] = -10;
         })},
        {"text weight", withChange([](Json::Value& o) {
             // Text is refused even when it spells a number; weights have to be JSON numbers.
             for (auto& p : o["cat"]) p["fruit"][0] = "10";
         })},
        {"float total", withChange([](Json::Value& o) {
             // asInt() would quietly cut 20.5 down to 20, so a check of the value alone would let
             // this pass; the type has to be checked too.
             for (auto& m : o["model"]) m["total"] = 20.5;
         })},
        {"gains text", withChange([](Json::Value& o) { o["gains"]["normal"] = "200"; })},
        {"one entry only", withChange([](Json::Value& o) { o["sel_low"].resize(1); })},
        {"missing key", withChange([](Json::Value& o) { o.removeMember("plane"); })},
        {"ratio text", withChange([](Json::Value& o) {
             for (auto& p : o["plane"]) p["ratio"] = "x";
         })},
    };
    for (const auto& [what, odds] : bad) {
        Odds::purgeOdds();
        GameData::purgeGameData();
        testing_support::removeSave(dir.path() + "a7classic");
        Odds* engine = Odds::sharedOdds();
        EXPECT_FALSE(engine->initOdds(odds)) << what;
        engine->setOddsJson(odds);
        // Finish the cycle under way, then the next cycle starts on the built-in object.
        for (int round = 0; round < 21; ++round) engine->run();
        EXPECT_EQ(engine->getCrtRunID(), 1) << what;
        EXPECT_EQ(engine->getOddsJson(), builtIn()) << what;
        // The stored copy matters as well: a broken object left in the save would be loaded again
        // by the next engine.
        EXPECT_EQ(GameData::sharedGameData()->getValueForKey("odds"), builtIn()) << what;
        EXPECT_EQ(engine->getTotalRun(), 20) << what;
    }
}

TEST_F(OddsTest, AGoodServiceObjectIsUsedFromTheNextCycle) {
    Json::Value odds = builtIn();
    odds["id"] = "svc-7";
    // A total of 3 differs from the 20 of the built-in cycle, which makes it visible which object
    // is in force.
    for (auto& m : odds["model"]) m["total"] = 3;
    Odds* engine = Odds::sharedOdds();
    // Puts a cycle under way first. The object handed over next must leave that cycle's total at
    // 20 and take effect in round 21.
    engine->run();
    engine->setOddsJson(odds);
    EXPECT_TRUE(log.has("use server odds"));
    EXPECT_EQ(engine->getTotalRun(), 20);
    for (int round = 2; round <= 21; ++round) engine->run();
    EXPECT_EQ(engine->getTotalRun(), 3);
    EXPECT_EQ(GameData::sharedGameData()->readStrDataByKey("odds_id"), "svc-7");
    EXPECT_EQ(GameData::sharedGameData()->getValueForKey("odds"), odds);
}

TEST_F(OddsTest, EmptyDrawListsGiveNothingSafely) {
    // A cycle of 30 rounds with only 2 draws in it.
    Json::Value odds = builtIn();
    for (auto& m : odds["model"]) {
        for (auto& v : m["min"]) v = 0;
        for (auto& v : m["max"]) v = 0;
        // One min and two max draws amount to two draws, not three, because the max count includes
        // the min one: 1 + (2 - 1) = 2. All of them have index 0, hence kind 0 in the first two
        // rounds.
        m["min"][0] = 1;
        m["max"][0] = 2;
        m["total"] = 30;
    }
    prepare([&](KVFile& f) { f.setValueForKey("odds", odds); });
    Odds* engine = Odds::sharedOdds();
    int nothing = 0;
    for (int round = 1; round <= 30; ++round) {
        const RoundResult r = engine->run();
        if (round <= 2) {
            EXPECT_EQ(r.first, RUNTYPE_NORMAL);
            EXPECT_EQ(Ring::kindOfLamp(r.second[0]), 0);
        } else {
            EXPECT_EQ(r.first, RUNTYPE_NOTHING);
            EXPECT_TRUE(r.second.empty());
            ++nothing;
        }
    }
    // Running dry does not end the cycle early: the remaining 30 - 2 = 28 rounds still count and
    // yield an empty result.
    EXPECT_EQ(nothing, 28);
    EXPECT_TRUE(log.has("no draw left in cycle at round 3"));
    // The next cycle tops the lists up again.
    EXPECT_EQ(engine->run().first, RUNTYPE_NORMAL);
}

TEST_F(OddsTest, StoredDrawListsStopAtAnEmptyOrBrokenElement) {
    prepare([](KVFile& f) {
        Json::Value min;
        // Reading stops at the empty element, so [14,3] behind it is dropped although it is well
        // formed. In the max list the index 99 is out of range and cuts off [14,2] the same way.
        Json::Reader().parse("[[7,2],[13,1],[],[14,3]]", min);
        Json::Value max;
        Json::Reader().parse("[[7,1],[99,1],[14,2]]", max);
        f.setValueForKey("min", min);
        f.setValueForKey("max", max);
        f.setIntForKey("min_run", 3);
        // A run of 4 places the save inside a cycle, where stored lists are meant to be taken up
        // again.
        f.setIntForKey("cur_run", 4);
    });
    Odds* odds = Odds::sharedOdds();
    odds->readModelFromFile();
    EXPECT_EQ(odds->getMinList(), (Draws{{7, 2}, {13, 1}}));
    EXPECT_EQ(odds->getMaxList(), (Draws{{7, 1}}));
    EXPECT_EQ(odds->getMinRun(), 3);
}

TEST_F(OddsTest, WeightedChoiceTakesTheFirstIndexWhoseSumReachesTheDraw) {
    std::vector<int> hits(4, 0);
    int none = 0;
    for (int i = 0; i < 20000; ++i) {
        // The weights are shares of 100 and their running sums are 10, 10, 50 and 80. A draw of 10
        // takes index 0 and 11 takes index 2; index 1 adds nothing and cannot be reached. Draws
        // from 81 to 100 exceed the last sum and give -1, the 20 percent counted as none.
        const int index = Odds::getOddsByRandom({10, 0, 40, 30});
        if (index < 0) {
            ++none;
        } else {
            ++hits[static_cast<std::size_t>(index)];
        }
    }
    EXPECT_EQ(hits[1], 0);
    // The margin of 0.02 is more than five standard deviations at 20000 samples, so only a real
    // shift in the shares would exceed it.
    EXPECT_NEAR(hits[0] / 20000.0, 0.10, 0.02);
    EXPECT_NEAR(hits[2] / 20000.0, 0.40, 0.02);
    EXPECT_NEAR(none / 20000.0, 0.20, 0.02);
    EXPECT_EQ(Odds::getOddsByRandom({}), -1);
}

}  // namespace

namespace {

// The draw lists are kept by the engine between rounds and written to the file only as rendered
// JSON: an engine (and a game state) built anew from the file every round must decide the very same
// rounds and leave the very same lists.
TEST_F(OddsTest, AnEngineRebuiltFromTheFileEveryRoundDecidesTheSameRounds) {
    // Both plays begin with no instances, no save file and the same seed. The generator is not
    // reseeded between rounds, so building an engine from the file must not use up a random
    // number, or the two sequences would drift apart.
    const auto play = [&](bool rebuildEveryRound) {
        Odds::purgeOdds();
        GameData::purgeGameData();
        testing_support::removeSave(dir.path() + "a7classic");
        srand48(20261224);
        std::vector<RoundResult> rounds;
        for (int round = 0; round < 300; ++round) {
            if (rebuildEveryRound) {
                Odds::purgeOdds();
                GameData::purgeGameData();
            }
            // Needs its name: an unnamed temporary would end on this line. As a local it spans the
            // whole round and is gone before the next iteration purges the game state.
            const GameData::Batch oneWrite;
            rounds.push_back(Odds::sharedOdds()->run());
        }
        // Ends both instances before the file is read, so the comparison sees what is left on disk
        // and not what is still in memory.
        Odds::purgeOdds();
        GameData::purgeGameData();
        Json::Value stored;
        std::ifstream in(dir.path() + "a7classic", std::ios::binary);
        // An EXPECT is needed here, since a failing ASSERT returns without a value and this lambda
        // returns a pair.
        EXPECT_TRUE(SaveFile::decode(std::string(std::istreambuf_iterator<char>(in), {}), stored));
        return std::make_pair(rounds, stored);
    };
    const auto [kept, keptFile] = play(false);
    const auto [rebuilt, rebuiltFile] = play(true);
    EXPECT_EQ(kept, rebuilt);
    for (const char* key : {"min", "max", "min_run", "cur_run", "cur_gains", "gains_type", "odds"})
        EXPECT_EQ(keptFile[key], rebuiltFile[key]) << key;
    // A key missing from both files would read as null on each side and compare equal, so this
    // makes sure there was a list to compare.
    EXPECT_GT(keptFile["max"].size(), 0u);
}

}  // namespace
