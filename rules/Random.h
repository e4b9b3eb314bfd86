// The random source of the rules: the C library's 48-bit generator (the lrand48 family) as an
// object, so that each player, replication or request draws its own sequence. Seeded with s it
// gives exactly what srand48(s) then lrand48() give; unseeded, what an unseeded process gives.
// The game shares one sequence with code outside the rules (the runs' animations), so it draws
// from the process generator itself through `process()`.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "rules/GameTypes.h"

namespace rules {

class Rand48 {
public:
    // The C library's state before any seeding.
    Rand48() = default;
    // As srand48(seed): only the low 32 bits of the seed count.
    explicit Rand48(long seed) { seed48(seed); }
    // Draws from ::lrand48, sharing the process's sequence.
    static Rand48 process() {
        Rand48 r;
        r.process_ = true;
        return r;
    }

    void seed48(long seed) {
        state_ = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(seed)) << 16) | 0x330EU;
    }
    // As lrand48(): uniform in [0, 2^31).
    long next();
    // The game's uniform integer in [a, b].
    int range(int a, int b) { return randomInRange(next(), a, b); }

private:
    std::uint64_t state_ = 0x1234ABCD330EULL;
    bool process_ = false;
};

inline long Rand48::next() {
    if (process_) return ::lrand48();
    state_ = (state_ * 0x5DEECE66DULL + 0xBULL) & 0xFFFFFFFFFFFFULL;
    return static_cast<long>(state_ >> 17);
}

}  // namespace rules
