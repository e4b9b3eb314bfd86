#include "app/KVBase64.h"

#include <array>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kGroupsPerLine = 19;  // 76 output characters

constexpr std::array<signed char, 256> makeReverse() {
    std::array<signed char, 256> table{};
    for (auto& v : table) v = -1;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    return table;
}
constexpr std::array<signed char, 256> kReverse = makeReverse();

bool isBreak(char c) {
    return c == '\r' || c == '\n';
}

}  // namespace

std::string KVBase64::Encode(const unsigned char* bytes, int length) {
    if (!bytes || length <= 0) return {};
    return EncodeXored(bytes, static_cast<std::size_t>(length), nullptr, 0);
}

std::string KVBase64::EncodeXored(const unsigned char* bytes, std::size_t length, const unsigned char* key,
                                  std::size_t keyLength) {
    if (!bytes || length == 0) return {};
    // The key repeated over 60 bytes, a multiple of the 3-byte group and of every key length up to 5,
    // so the loop steps through it without a division; longer keys are cut to 5.
    constexpr std::size_t kSpan = 60;
    if (keyLength > 5) keyLength = 5;
    unsigned char pattern[kSpan];
    for (std::size_t i = 0; i < kSpan; ++i) pattern[i] = keyLength ? key[i % keyLength] : 0;
    const std::size_t groups = length / 3;
    const std::size_t rest = length - groups * 3;
    std::string out((groups + (rest ? 1 : 0)) * 4 + groups / static_cast<std::size_t>(kGroupsPerLine) * 2,
                    '\0');
    char* o = out.data();
    const unsigned char* in = bytes;
    std::size_t k = 0;
    int inLine = 0;
    for (std::size_t g = 0; g < groups; ++g) {
        const unsigned v = (unsigned{static_cast<unsigned char>(in[0] ^ pattern[k])} << 16) |
                           (unsigned{static_cast<unsigned char>(in[1] ^ pattern[k + 1])} << 8) |
                           static_cast<unsigned char>(in[2] ^ pattern[k + 2]);
        in += 3;
        k += 3;
        if (k == kSpan) k = 0;
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        o[2] = kAlphabet[(v >> 6) & 63];
        o[3] = kAlphabet[v & 63];
        o += 4;
        if (++inLine == kGroupsPerLine) {
            o[0] = '\r';
            o[1] = '\n';
            o += 2;
            inLine = 0;
        }
    }
    if (rest > 0) {
        const unsigned b0 = static_cast<unsigned char>(in[0] ^ pattern[k]);
        const unsigned b1 = rest == 2 ? static_cast<unsigned char>(in[1] ^ pattern[k + 1]) : 0u;
        const unsigned v = (b0 << 16) | (b1 << 8);
        o[0] = kAlphabet[(v >> 18) & 63];
        o[1] = kAlphabet[(v >> 12) & 63];
        o[2] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        o[3] = '=';
    }
    return out;
}

std::string KVBase64::Decode(const char* text, int length, int& count) {
    bool wellFormed = false;
    return Decode(text, length, count, wellFormed);
}

std::string KVBase64::Decode(const char* text, int length, int& count, bool& wellFormed) {
    std::string out;
    wellFormed = false;
    if (!text || length <= 0) {
        wellFormed = length == 0;
        return out;
    }
    int pos = 0;
    bool padded = false;
    while (true) {
        while (pos < length && isBreak(text[pos])) ++pos;
        if (pos >= length) break;
        if (padded || length - pos < 4) return out;  // data after the final group, or a cut group
        int sextets[4];
        int have = 0;
        for (; have < 4; ++have) {
            const char c = text[pos + have];
            if (c == '=') break;
            const int v = kReverse[static_cast<unsigned char>(c)];
            if (v < 0) return out;
            sextets[have] = v;
        }
        // A group stops at '='; only "xx==" and "xxx=" are whole groups.
        if (have < 2) return out;
        for (int i = have; i < 4; ++i) {
            if (text[pos + i] != '=') return out;
        }
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 6) | static_cast<unsigned>(i < have ? sextets[i] : 0);
        out += static_cast<char>((v >> 16) & 0xFF);
        if (have > 2) out += static_cast<char>((v >> 8) & 0xFF);
        if (have > 3) out += static_cast<char>(v & 0xFF);
        count += have - 1;
        padded = have < 4;
        pos += 4;
    }
    wellFormed = true;
    return out;
}
