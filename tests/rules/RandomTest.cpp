// The rules' random source draws what the C library's 48-bit generator draws, seed for seed.
#include <gtest/gtest.h>

#include <cstdlib>

#include "rules/Random.h"

namespace {

TEST(Rand48, DrawsTheCLibrarySequenceForEverySeed) {
    for (long seed : {0L, 1L, 11L, 20261224L, 0x7fffffffL, -5L, 0x1234567890L}) {
        srand48(seed);
        rules::Rand48 own(seed);
        for (int i = 0; i < 5000; ++i) ASSERT_EQ(own.next(), lrand48()) << "seed " << seed << " draw " << i;
    }
}

TEST(Rand48, TwoSourcesWithOneSeedDoNotShareDraws) {
    rules::Rand48 a(7), b(7);
    const long first = a.next();
    a.next();
    EXPECT_EQ(b.next(), first) << "b is not moved by a's draws";
    // The process source is the C library's own.
    srand48(99);
    const long expected = lrand48();
    srand48(99);
    EXPECT_EQ(rules::Rand48::process().next(), expected);
}

TEST(Rand48, RangeStaysInsideItsBounds) {
    rules::Rand48 r(3);
    for (int i = 0; i < 20000; ++i) {
        const int v = r.range(11, 20);
        ASSERT_GE(v, 11);
        ASSERT_LE(v, 20);
    }
    // The largest draw maps to b, never b + 1.
    EXPECT_EQ(randomInRange(0x7fffffffL, 0, 23), 23);
}

}  // namespace
