// The odds engine decides the same rounds and leaves the same draw lists whichever way its lists are
// held: the game's persistent tree or the lab's blocks, over enough cycles that the lists span many
// blocks, under every gains type.
#include <gtest/gtest.h>

#include <array>

#include "rules/OddsEngine.h"

namespace {

struct Player {
    explicit Player(rules::DrawList::Storage storage) {
        odds.minList = rules::DrawList(storage);
        odds.maxList = rules::DrawList(storage);
    }
    rules::PlainBook book;
    rules::Rand48 random{20270104};
    rules::OddsState odds;
    rules::OddsContext ctx{book, random, bets, nullptr};
    static constexpr std::array<int, FRUIT_COUNT> bets{1, 1, 1, 1, 1, 1, 1, 1};
};

TEST(DrawStorage, TheEngineDecidesTheSameRoundsWithEitherStorage) {
    Player tree(rules::DrawList::Storage::Shared);
    Player blocks(rules::DrawList::Storage::Unshared);
    std::array<int, 3> typesSeen{};
    for (int round = 1; round <= 150000; ++round) {
        rules::decideRound(tree.odds, tree.ctx);
        rules::decideRound(blocks.odds, blocks.ctx);
        ASSERT_EQ(blocks.odds.runType, tree.odds.runType) << "round " << round;
        ASSERT_EQ(blocks.odds.targets, tree.odds.targets) << "round " << round;
        ASSERT_EQ(blocks.odds.minRun, tree.odds.minRun) << "round " << round;
        ++typesSeen[static_cast<std::size_t>(tree.odds.gainsType)];
        // Long stretches ahead, behind and in between (the built-in model's band is 160 to 240), so
        // each gains type reads its own model entries.
        const int phase = (round / 3000) % 3;
        for (Player* p : {&tree, &blocks})
            p->book.setGains(phase == 2 ? 200 : p->book.gains() + (phase == 0 ? 60 : -120));
        if (round % 5000 == 0) {
            ASSERT_EQ(blocks.odds.minList.entries(), tree.odds.minList.entries()) << "round " << round;
            ASSERT_EQ(blocks.odds.maxList.entries(), tree.odds.maxList.entries()) << "round " << round;
        }
    }
    EXPECT_GT(tree.odds.maxList.size(), 1000u) << "the lists should span many blocks";
    for (int type = 0; type < 3; ++type) EXPECT_GT(typesSeen[static_cast<std::size_t>(type)], 1000) << type;
}

}  // namespace
