// Integers kept in one text as the store holds them ("3,0,-1"): a classic report's counters, the egg
// tasks' tally, a pool round's stakes and lamps. One writer and one reader for all of them.
#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>

namespace service {

template <class Ints>
std::string joinIntegers(const Ints& values) {
    std::string out;
    for (const auto v : values) {
        if (!out.empty()) out.push_back(',');
        char buf[24];
        out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
    }
    return out;
}

// Calls take(v) for each integer in order; false (some taken) when the text is not such a list or
// take refuses one. An empty text holds none.
template <class T, class Take>
bool readIntegers(std::string_view text, Take&& take) {
    if (text.empty()) return true;
    const char* p = text.data();
    const char* const last = p + text.size();
    while (true) {
        T v{};
        const auto [end, ec] = std::from_chars(p, last, v);
        if (ec != std::errc() || !take(v)) return false;
        if (end == last) return true;
        if (*end != ',') return false;
        p = end + 1;
    }
}

// Exactly N integers.
template <class T, std::size_t N>
bool readIntegerArray(std::string_view text, std::array<T, N>& out) {
    std::size_t n = 0;
    return readIntegers<T>(text,
                           [&](T v) {
                               if (n == N) return false;
                               out[n++] = v;
                               return true;
                           }) &&
           n == N;
}

}  // namespace service
