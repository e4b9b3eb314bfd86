// The table kept across a crash, as plain JSON: what is stored while something is at stake, and what
// a damaged or forged member reads back as.
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include "app/SaveSettings.h"
#include "core/TableSnapshot.h"

namespace {

// A text that does not parse marks the test as failed but does not stop it, because EXPECT_TRUE
// carries on; the caller then works with whatever value was left.
Json::Value parse(const std::string& text) {
    Json::Value value;
    EXPECT_TRUE(Json::Reader().parse(text, value)) << text;
    return value;
}

// Expected numbers go through the same encoder as the stored ones, so the tests hold without
// spelling out a masked number.
int m(int value) {
    return saveMaskEnc(value);
}

// The position in the list is the symbol's index, the apple at 0 and the bar at 7. Zeros are
// masked as well, so a plain 0 in the file is not the same as a stored stake of nothing.
Json::Value maskedArray(std::initializer_list<int> values) {
    Json::Value out(Json::arrayValue);
    for (int v : values) out.append(m(v));
    return out;
}

TEST(TableSnapshot, NothingAtStakeIsNotStoredAndWhatIsComesBackWhole) {
    rules::TableState table(SaveSettings::current().mask);
    EXPECT_FALSE(TableSnapshot::of(table, nullptr));
    table.setBet(FRUIT_BAR, 3);
    table.setQuickStart(true);  // the last round's stakes, already paid for
    EXPECT_FALSE(TableSnapshot::of(table, nullptr));

    // With quick start off, the same bar stake of 3 counts as at stake again, which is why it
    // turns up as the last entry of the stored array.
    table.setQuickStart(false);
    // 99 units must survive the trip, while the damaged cases below show 100 being refused, so the
    // two together pin the upper limit.
    table.setBet(FRUIT_APPLE, 99);
    table.setRatio(100);
    table.setBonus(2400);
    table.setCurBonus(1200);
    // The round carries its own stakes, apart from the table's. Its ratio is 10 against the
    // table's 100, and cat, plane and pool are 2, 3 and 4, so a mixed-up field shows as a wrong
    // number.
    OpenRound round;
    round.result = {RUNTYPE_KAIHUOCHE, {3, 4, 5}};
    round.stakes.bets[FRUIT_BAR] = 3;
    round.stakes.betRatio = 10;
    round.stakes.catRatio = 2;
    round.stakes.planeRatio = 3;
    round.stakes.poolRatio = 4;
    round.scored = 2;
    const std::optional<TableSnapshot> snapshot = TableSnapshot::of(table, &round);
    ASSERT_TRUE(snapshot);
    const Json::Value json = snapshot->toJson();
    // Stakes, ratios and amounts are masked in the file.
    EXPECT_EQ(json["bet"], maskedArray({99, 0, 0, 0, 0, 0, 0, 3}));
    EXPECT_EQ(json["bonus"].asInt(), m(2400));
    EXPECT_EQ(json["round"]["ratio"].asInt(), m(10));

    // The snapshot goes through real text, written and parsed again, so the checks cover what a
    // file would hold and not just the value in memory.
    const std::optional<TableSnapshot> back = TableSnapshot::fromJson(parse(Json::FastWriter().write(json)));
    ASSERT_TRUE(back);
    rules::TableState restored(SaveSettings::current().mask);
    back->restoreInto(restored);
    EXPECT_EQ(restored.bet(FRUIT_APPLE), 99);
    EXPECT_EQ(restored.bet(FRUIT_BAR), 3);
    EXPECT_EQ(restored.ratio(), 100);
    EXPECT_EQ(restored.bonus(), 2400);
    EXPECT_EQ(restored.curBonus(), 1200);
    EXPECT_FALSE(restored.quickStart());
    // This has to be an ASSERT: the lines after it dereference the optional round.
    ASSERT_TRUE(back->round);
    EXPECT_EQ(back->round->result, (RoundResult{RUNTYPE_KAIHUOCHE, {3, 4, 5}}));
    EXPECT_EQ(back->round->scored, 2);
    EXPECT_EQ(back->round->stakes.bets[FRUIT_BAR], 3);
    EXPECT_EQ(back->round->stakes.betRatio, 10);
    EXPECT_EQ(back->round->stakes.catRatio, 2);
    EXPECT_EQ(back->round->stakes.planeRatio, 3);
    EXPECT_EQ(back->round->stakes.poolRatio, 4);
}

// A member the table never writes reads as nothing at stake, never as a stake or a win.
TEST(TableSnapshot, DamagedMembersReadAsNothingAtStake) {
    const struct {
        const char* what;
        Json::Value stored;
        // What a damaged table is expected to give: 0 for stake and bonuses but 1 for the ratio,
        // since a ratio is a multiplier and 1 is its neutral value.
        int apple, ratio, bonus, curBonus;
        bool round;
    } cases[] = {
        {"a stake of 100 units",
         [] {
             Json::Value t(Json::objectValue);
             t["bet"] = maskedArray({100, 0, 0, 0, 0, 0, 0, 0});
             return t;
         }(),
         0, 1, 0, 0, false},
        {"a negative stake",
         [] {
             Json::Value t(Json::objectValue);
             // The stake is properly masked, so it is its sign that has to get it refused.
             t["bet"] = maskedArray({-4, 0, 0, 0, 0, 0, 0, 0});
             return t;
         }(),
         0, 1, 0, 0, false},
        {"seven stakes for eight symbols",
         [] {
             Json::Value t(Json::objectValue);
             // Each 9 would be a valid stake by itself. A list of the wrong length is dropped
             // whole, so the apple reads 0 and not 9.
             t["bet"] = maskedArray({9, 9, 9, 9, 9, 9, 9});
             return t;
         }(),
         0, 1, 0, 0, false},
        {"an unmasked stake and ratio", parse(R"({"bet":[9,0,0,0,0,0,0,0],"ratio":10})"), 0, 1, 0, 0, false},
        {"a ratio of 7 and a negative bonus",
         [] {
             Json::Value t(Json::objectValue);
             t["ratio"] = m(7);
             t["bonus"] = m(-300);
             t["cur_bonus"] = m(-1);
             return t;
         }(),
         0, 1, 0, 0, false},
        {"strings for numbers",
         [] {
             // JsonCpp's asInt throws on a string value, so a member's type has to be checked
             // before it is converted.
             Json::Value t = parse(R"({"bet":["9","0","0","0","0","0","0","0"],"ratio":"10","bonus":"500"})");
             return t;
         }(),
         0, 1, 0, 0, false},
        {"a round of no run type", parse(R"({"round":{"type":0,"lamps":[3]}})"), 0, 1, 0, 0, false},
        {"a round that is not an object", parse(R"({"round":[1,3]})"), 0, 1, 0, 0, false},
        {"a good table",
         [] {
             // The one case that must be accepted; without it, a reader that refused everything
             // would pass.
             Json::Value t(Json::objectValue);
             t["bet"] = maskedArray({12, 0, 0, 0, 0, 0, 0, 0});
             t["ratio"] = m(10);
             t["bonus"] = m(80);
             t["cur_bonus"] = m(40);
             // Run type and lamps are stored plain, and a round holding just these two is still
             // accepted.
             t["round"] = parse(R"({"type":1,"lamps":[22]})");
             return t;
         }(),
         12, 10, 80, 40, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<TableSnapshot> snapshot = TableSnapshot::fromJson(c.stored);
        // A bad member costs only itself: the snapshot still exists, with that member at its
        // neutral value.
        ASSERT_TRUE(snapshot);
        EXPECT_EQ(snapshot->bets[FRUIT_APPLE], c.apple);
        for (int f = 1; f < FRUIT_COUNT; ++f) EXPECT_EQ(snapshot->bets[static_cast<std::size_t>(f)], 0);
        EXPECT_EQ(snapshot->ratio, c.ratio);
        EXPECT_EQ(snapshot->bonus, c.bonus);
        EXPECT_EQ(snapshot->curBonus, c.curBonus);
        EXPECT_EQ(snapshot->round.has_value(), c.round);
    }
    // Only a stored value that is not an object gives no snapshot. Json::Reader accepts a bare
    // null, string or number at the root by default, so parse() does not fail on these.
    for (const char* notATable : {"null", "[1,2]", "\"table\"", "12"})
        EXPECT_FALSE(TableSnapshot::fromJson(parse(notATable))) << notATable;
}

// A round's ratios out of range read as what cannot pay more than the stakes did.
TEST(TableSnapshot, AStoredRoundsRatiosAreBounded) {
    const Json::Value stored = parse(
        R"({"round":{"type":1,"lamps":[22,"x",4],"scored":-3,"ratio":10,"cat":-2,"plane":-1,"pool":0}})");
    const std::optional<TableSnapshot> snapshot = TableSnapshot::fromJson(stored);
    ASSERT_TRUE(snapshot && snapshot->round);
    // The lamp that is not a number is left out and the others keep their order, so [22,"x",4]
    // becomes 22, 4.
    EXPECT_EQ(snapshot->round->result.second, (std::vector<int>{22, 4}));
    EXPECT_EQ(snapshot->round->scored, 0);
    EXPECT_EQ(snapshot->round->stakes.betRatio, 1);  // 10 unmasked is no masked ratio
    EXPECT_EQ(snapshot->round->stakes.catRatio, 0);
    EXPECT_EQ(snapshot->round->stakes.planeRatio, 0);
    // The pool ratio multiplies the bonus, so it falls back to 1 and not to 0 as cat and plane do.
    EXPECT_EQ(snapshot->round->stakes.poolRatio, 1);
}

}  // namespace
