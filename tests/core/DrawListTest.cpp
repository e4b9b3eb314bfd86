// The odds engine's draw lists, held either way: picking and taking by position as a plain list would
// (the entry at that position loses one count and leaves at 0, the others keep their order), and
// copies that later changes never reach, since a save-file write keeps one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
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

struct Sequence {
    const char* name;
    DrawList::Storage storage;
    int ops;
    std::uint32_t pushesOutOf8;  // the share of operations that push
    int drainFrom;               // from this operation on, pushes only into an empty list
    std::size_t atLeast;         // entries the list reaches at some point
};

class DrawListSequence : public ::testing::TestWithParam<Sequence> {};

TEST_P(DrawListSequence, TakesByPositionExactlyAsAPlainList) {
    const Sequence& c = GetParam();
    DrawList tree(c.storage);
    Entries plain;
    std::size_t largest = 0;
    std::uint32_t r = 12345;  // the test's own sequence of positions and pushes
    auto next = [&r] { return r = r * 1103515245u + 12345u, (r >> 8); };
    for (int op = 0; op < c.ops; ++op) {
        // Grows on average, like the lists cycle after cycle, with runs of takes that empty it too.
        if (plain.empty() || next() % 8 < (op < c.drainFrom ? c.pushesOutOf8 : 0u)) {
            const int model = static_cast<int>(next() % 15);
            const int count = 1 + static_cast<int>(next() % 20);
            tree.pushBack(model, count);
            plain.emplace_back(model, count);
        } else {
            const std::size_t at = next() % plain.size();
            ASSERT_EQ(tree.takeAt(at), takeFromPlain(plain, at)) << "op " << op;
        }
        ASSERT_EQ(tree.size(), plain.size()) << "op " << op;
        largest = std::max(largest, plain.size());
        if (op % 250 == 0) {
            ASSERT_EQ(tree.entries(), plain) << "op " << op;
        }
    }
    EXPECT_EQ(tree.entries(), plain);
    EXPECT_GT(largest, c.atLeast) << "the sequence should have grown the list";
}

// The unshared rows grow past many blocks, thin them with takes and drain them, so blocks fill,
// empty and are packed again (the drained row several times).
INSTANTIATE_TEST_SUITE_P(
    DrawList, DrawListSequence,
    ::testing::Values(Sequence{"Shared", DrawList::Storage::Shared, 20000, 3, 20000, 100},
                      Sequence{"Unshared", DrawList::Storage::Unshared, 20000, 3, 20000, 100},
                      Sequence{"UnsharedLong", DrawList::Storage::Unshared, 200000, 4, 200000, 5000},
                      Sequence{"UnsharedGrownThenDrained", DrawList::Storage::Unshared, 200000, 4, 30000,
                               2000}),
    [](const ::testing::TestParamInfo<Sequence>& row) { return std::string(row.param.name); });

class DrawListStorage : public ::testing::TestWithParam<DrawList::Storage> {};

TEST_P(DrawListStorage, ACopyKeepsWhatItHeldWhileTheListGoesOn) {
    DrawList list(GetParam());
    for (int i = 0; i < 50; ++i) list.pushBack(i % 15, 1 + i % 3);
    const Entries before = list.entries();
    const DrawList copy = list;
    for (int i = 0; i < 40; ++i) list.takeAt(static_cast<std::size_t>(i * 7) % list.size());
    list.pushBack(3, 9);
    EXPECT_EQ(copy.entries(), before);
    EXPECT_NE(list.entries(), before);
}

TEST_P(DrawListStorage, ACopyGoesOnByItselfToo) {
    DrawList list(GetParam());
    for (int i = 0; i < 300; ++i) list.pushBack(i % 15, 1);
    DrawList copy = list;
    const Entries before = list.entries();
    for (int i = 0; i < 200; ++i) EXPECT_EQ(copy.takeAt(0), i % 15);
    EXPECT_EQ(copy.size(), 100u);
    EXPECT_EQ(list.entries(), before);
}

TEST_P(DrawListStorage, AClearedListStartsAgainEmpty) {
    DrawList list(GetParam());
    for (int i = 0; i < 500; ++i) list.pushBack(i % 15, 2);
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.takeAt(0), -1);
    list.pushBack(4, 1);
    list.pushBack(9, 3);
    EXPECT_EQ(list.entries(), (Entries{{4, 1}, {9, 3}}));
    EXPECT_EQ(list.takeAt(1), 9);
    EXPECT_EQ(list.takeAt(0), 4);
    EXPECT_EQ(list.entries(), (Entries{{9, 2}}));
}

TEST_P(DrawListStorage, APositionPastTheEndTakesNothing) {
    DrawList list(GetParam());
    EXPECT_EQ(list.takeAt(0), -1);
    list.pushBack(7, 2);
    EXPECT_EQ(list.takeAt(1), -1);
    EXPECT_EQ(list.entries(), (Entries{{7, 2}}));
    EXPECT_EQ(list.takeAt(0), 7);
    EXPECT_EQ(list.takeAt(0), 7);
    EXPECT_TRUE(list.empty());
}

INSTANTIATE_TEST_SUITE_P(DrawList, DrawListStorage,
                         ::testing::Values(DrawList::Storage::Shared, DrawList::Storage::Unshared),
                         [](const ::testing::TestParamInfo<DrawList::Storage>& row) {
                             return std::string(row.param == DrawList::Storage::Shared ? "Shared"
                                                                                       : "Unshared");
                         });

}  // namespace
