/*
 * Turns bytes into Base64 text and back. Encode handles whole three-byte groups first and then
 * pads a rest of one or two bytes; Decode takes four characters at a time and looks them up in a
 * table derived from the same alphabet, so both directions agree. Decoding stops at the first
 * malformed group but keeps the bytes gained before it.
 */
#include "app/KVBase64.h"

#include <array>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kGroupsPerLine = 19;

constexpr std::array<signed char, 256> makeReverse() {
    // Entries left at -1 mark characters outside the alphabet. '=' is among them, so the decoder
    // has to test for it before the lookup.
    std::array<signed char, 256> table{};
    for (auto& v : table) v = -1;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    return table;
}
constexpr std::array<signed char, 256> kReverse = makeReverse();

bool isBreak(char c) { return c == '\r' || c == '\n'; }

}  // namespace

std::string KVBase64::Encode(const unsigned char* bytes, int length) {
    std::string out;
    if (!bytes || length <= 0) return out;
    const int groups = length / 3;
    // For 60 bytes this gives 20 groups, hence 80 characters, plus 2 for the one line break: 82.
    out.reserve(static_cast<std::size_t>(length + 2) / 3 * 4 + static_cast<std::size_t>(groups / kGroupsPerLine) * 2);
    for (int g = 0; g < groups; ++g) {
        // Bytes 77, 97 and 110 join to 5071214, which splits into the sextets 19, 22, 5 and 46:
        // "TWFu".
        const unsigned v = (unsigned{bytes[3 * g]} << 16) | (unsigned{bytes[3 * g + 1]} << 8) | bytes[3 * g + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
        if ((g + 1) % kGroupsPerLine == 0) out += "\r\n";
    }
    const int rest = length - groups * 3;
    if (rest > 0) {
        const unsigned b0 = bytes[3 * groups];
        const unsigned b1 = rest == 2 ? bytes[3 * groups + 1] : 0u;
        // The absent bytes count as zero bits: a single byte 77 gives the sextets 19 and 16, hence
        // "TQ==".
        const unsigned v = (b0 << 16) | (b1 << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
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
        // Empty input is well formed; a negative length, or null text with a positive length, is
        // not.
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
            // The cast keeps the index within 0 to 255 where char is signed.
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
        // Two, three or four characters yield one, two or three bytes. The caller's count is added
        // to, not reset, so it must start at a known value.
        count += have - 1;
        padded = have < 4;
        pos += 4;
    }
    wellFormed = true;
    return out;
}
