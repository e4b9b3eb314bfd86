// The odds engine's draw lists: picking and taking by position as a plain list would (the entry at
// that position loses one count and leaves at 0, the others keep their order), and copies that later
// changes never reach, since a save-file write keeps one.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "core/Odds.h"

namespace {

using Entries = std::vector<std::pair<int, int>>;

// The rule as a plain list states it.
int takeFromPlain(Entries& list, std::size_t at) {
    const int model = list[at].first;
    if (--list[at].second <= 0) list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
    return model;
}

TEST(DrawList, TakesByPositionExactlyAsAPlainList) {
    DrawList tree;
    Entries plain;
    std::uint32_t r = 12345;  // the test's own sequence of positions and pushes
    auto next = [&r] { return r = r * 1103515245u + 12345u, (r >> 8); };
    for (int op = 0; op < 20000; ++op) {
        // Grows on average, like the lists cycle after cycle, with runs of takes that empty it too.
        if (plain.empty() || next() % 8 < 3) {
            const int model = static_cast<int>(next() % 15);
            const int count = 1 + static_cast<int>(next() % 20);
            tree.pushBack(model, count);
            plain.emplace_back(model, count);
        } else {
            const std::size_t at = next() % plain.size();
            ASSERT_EQ(tree.takeAt(at), takeFromPlain(plain, at)) << "op " << op;
        }
        ASSERT_EQ(tree.size(), plain.size()) << "op " << op;
        if (op % 250 == 0) {
            ASSERT_EQ(tree.entries(), plain) << "op " << op;
        }
    }
    EXPECT_EQ(tree.entries(), plain);
    EXPECT_GT(plain.size(), 100u) << "the sequence should have grown the list";
}

TEST(DrawList, ACopyKeepsWhatItHeldWhileTheListGoesOn) {
    DrawList list;
    for (int i = 0; i < 50; ++i) list.pushBack(i % 15, 1 + i % 3);
    const Entries before = list.entries();
    const DrawList copy = list;
    for (int i = 0; i < 40; ++i) list.takeAt(static_cast<std::size_t>(i * 7) % list.size());
    list.pushBack(3, 9);
    EXPECT_EQ(copy.entries(), before);
    EXPECT_NE(list.entries(), before);
}

TEST(DrawList, APositionPastTheEndTakesNothing) {
    DrawList list;
    EXPECT_EQ(list.takeAt(0), -1);
    list.pushBack(7, 2);
    EXPECT_EQ(list.takeAt(1), -1);
    EXPECT_EQ(list.entries(), (Entries{{7, 2}}));
    EXPECT_EQ(list.takeAt(0), 7);
    EXPECT_EQ(list.takeAt(0), 7);
    EXPECT_TRUE(list.empty());
}

}  // namespace
