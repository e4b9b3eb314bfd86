/*
 * Turns bytes into line-broken Base64, optionally XOR-ing them with a short repeating key on the
 * way, and turns such text back into bytes without undoing the XOR. Encode and EncodeXored size
 * the output with EncodedLength and leave the writing to EncodeXoredPart, which derives both its
 * output position and its key phase from the absolute byte offset; that is what lets parts be
 * written independently. Decode works group by group and keeps what it has decoded when it meets a
 * malformed one.
 */
#include "app/KVBase64.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kGroupsPerLine = 19;  // 76 output characters

// Characters outside the alphabet map to -1, '=' and line breaks included, so Decode must deal
// with those two before it looks a character up.
constexpr std::array<signed char, 256> makeReverse() {
    std::array<signed char, 256> table{};
    for (auto& v : table) v = -1;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    return table;
}
constexpr std::array<signed char, 256> kReverse = makeReverse();

// The two characters of every 12-bit value, so that a 3-byte group takes two look-ups.
constexpr std::array<std::array<char, 2>, 4096> makePairs() {
    std::array<std::array<char, 2>, 4096> table{};
    // The upper six bits pick the first character, the lower six the second: "Man" is 0x4D616E,
    // whose halves 0x4D6 and 0x16E give "TW" and "Fu".
    for (int i = 0; i < 4096; ++i) table[static_cast<std::size_t>(i)] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
    return table;
}
constexpr std::array<std::array<char, 2>, 4096> kPairs = makePairs();

bool isBreak(char c) {
    return c == '\r' || c == '\n';
}

}  // namespace

std::string KVBase64::Encode(const unsigned char* bytes, int length) {
    if (!bytes || length <= 0) return {};
    return EncodeXored(bytes, static_cast<std::size_t>(length), nullptr, 0);
}

std::size_t KVBase64::EncodedLength(std::size_t length) {
    const std::size_t groups = length / 3;
    // Only whole groups count towards breaks: 56 bytes take 76 characters, 57 take 78 with the
    // break, 58 take 82.
    return (groups + (length % 3 ? 1 : 0)) * 4 + groups / kGroupsPerLine * 2;
}

std::string KVBase64::EncodeXored(const unsigned char* bytes, std::size_t length, const unsigned char* key,
                                  std::size_t keyLength) {
    if (!bytes || length == 0) return {};
    std::string out(EncodedLength(length), '\0');
    EncodeXoredPart(bytes, length, 0, length, key, keyLength, out.data());
    return out;
}

void KVBase64::EncodeXoredPart(const unsigned char* bytes, std::size_t length, std::size_t begin,
                               std::size_t end, const unsigned char* key, std::size_t keyLength, char* out) {
    if (!bytes || begin >= end || end > length) return;
    // The key repeated so that a line starting at any key phase reads its bytes without a division,
    // eight at a time; longer keys are cut to 5.
    if (keyLength > 5) keyLength = 5;
    constexpr std::size_t kPeriod = 5;
    unsigned char pattern[kPeriod + kLineBytes + 8];
    // The zeros stay when there is no key, and XOR with them changes nothing.
    std::memset(pattern, 0, sizeof pattern);
    for (std::size_t at = 0; keyLength && at < sizeof pattern; at += keyLength)
        std::memcpy(pattern + at, key, std::min(keyLength, sizeof pattern - at));
    // A step of 1 keeps the remainders below from dividing by zero when the key is empty.
    const std::size_t phaseStep = keyLength ? keyLength : 1;
    const auto putGroup = [](char* o, std::uint32_t v) {
        std::memcpy(o, &kPairs[v >> 12], 2);
        std::memcpy(o + 2, &kPairs[v & 0xFFF], 2);
    };
    // Exact only for a begin on a line boundary: byte 114 starts the third line, at character 156.
    char* o = out + begin / kLineBytes * (kGroupsPerLine * 4 + 2);
    std::size_t at = begin;
    // Whole lines: 18 groups two at a time from one 8-byte read, then the 19th.
    for (; at + kLineBytes <= end; at += kLineBytes) {
        const unsigned char* in = bytes + at;
        // The phase comes from the offset in the whole text, not in this part: with a 5-byte key,
        // byte 57 starts at key byte 2.
        const unsigned char* pad = pattern + at % phaseStep;
        for (std::size_t g = 0; g < 18; g += 2, in += 6, pad += 6, o += 8) {
            std::uint64_t v, k;
            // Eight bytes are read but six used; the last read of a line covers its bytes 48 to
            // 55, so it never leaves the line.
            std::memcpy(&v, in, 8);
            std::memcpy(&k, pad, 8);
            v ^= k;
            // Puts the first input byte on top, so the shifts below pick bytes 0 to 2 and 3 to 5
            // on either byte order.
            if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
            putGroup(o, static_cast<std::uint32_t>(v >> 40));
            putGroup(o + 4, static_cast<std::uint32_t>(v >> 16) & 0xFFFFFF);
        }
        putGroup(o, (std::uint32_t{static_cast<unsigned char>(in[0] ^ pad[0])} << 16) |
                        (std::uint32_t{static_cast<unsigned char>(in[1] ^ pad[1])} << 8) |
                        static_cast<unsigned char>(in[2] ^ pad[2]));
        o[4] = '\r';
        o[5] = '\n';
        o += 6;
    }
    // The last, short line: whole groups, then a padded one.
    const unsigned char* in = bytes + at;
    const unsigned char* pad = pattern + at % phaseStep;
    // Fewer than 57 bytes remain, so at most 18 whole groups follow and no break is due.
    for (; at + 3 <= end; at += 3, in += 3, pad += 3, o += 4)
        putGroup(o, (std::uint32_t{static_cast<unsigned char>(in[0] ^ pad[0])} << 16) |
                        (std::uint32_t{static_cast<unsigned char>(in[1] ^ pad[1])} << 8) |
                        static_cast<unsigned char>(in[2] ^ pad[2]));
    const std::size_t rest = end - at;
    // One leftover byte gives two characters and "==", two give three and "=": "M" alone becomes
    // "TQ==".
    if (rest > 0) {
        const unsigned b0 = static_cast<unsigned char>(in[0] ^ pad[0]);
        const unsigned b1 = rest == 2 ? static_cast<unsigned char>(in[1] ^ pad[1]) : 0u;
        const unsigned v = (b0 << 16) | (b1 << 8);
        o[0] = kAlphabet[(v >> 18) & 63];
        o[1] = kAlphabet[(v >> 12) & 63];
        o[2] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        o[3] = '=';
    }
}

std::string KVBase64::Decode(const char* text, int length, int& count) {
    bool wellFormed = false;
    return Decode(text, length, count, wellFormed);
}

std::string KVBase64::Decode(const char* text, int length, int& count, bool& wellFormed) {
    std::string out;
    wellFormed = false;
    if (!text || length <= 0) {
        // Empty input counts as well formed, a negative length or null text with a positive length
        // does not.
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
        // Missing sextets count as zero, which keeps the decoded bytes at the same shifts for
        // short groups.
        for (int i = 0; i < 4; ++i) v = (v << 6) | static_cast<unsigned>(i < have ? sextets[i] : 0);
        out += static_cast<char>((v >> 16) & 0xFF);
        if (have > 2) out += static_cast<char>((v >> 8) & 0xFF);
        if (have > 3) out += static_cast<char>(v & 0xFF);
        // Added to the caller's value, never reset here, so it must be set beforehand; it also
        // covers groups decoded before a failure.
        count += have - 1;
        padded = have < 4;
        pos += 4;
    }
    wellFormed = true;
    return out;
}
