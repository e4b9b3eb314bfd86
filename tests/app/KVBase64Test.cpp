/*
 * Pins down the Base64 text that KVBase64 writes and reads: the standard alphabet and padding, a
 * CRLF after every 19 whole groups, and a decoder that skips line breaks between groups but stops
 * at malformed input. Two helpers turn the pointer-and-length calls into std::string ones, and
 * seeded random bytes feed the length and round-trip checks.
 */
#include "app/KVBase64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

std::string encode(const std::string& bytes) {
    return KVBase64::Encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<int>(bytes.size()));
}

std::string decode(const std::string& text, int& count, bool& wellFormed) {
    return KVBase64::Decode(text.data(), static_cast<int>(text.size()), count, wellFormed);
}

// The standard fixes mt19937's sequence, so a length that fails gets the same bytes on the next
// run.
std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string out(n, '\0');
    for (auto& c : out) c = static_cast<char>(gen() & 0xFF);
    return out;
}

TEST(KVBase64, EncodesTheStandardVectors) {
    // The last case has bytes above 127 and reaches the end of the alphabet: FF FE FD splits into
    // 63, 63, 59, 61, which is "//79".
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xff\xfe\xfd", "//79"},
    };
    for (const auto& [plain, coded] : cases) EXPECT_EQ(encode(plain), coded) << plain;
}

TEST(KVBase64, BreaksAfterEveryNineteenWholeGroups) {
    struct Case {
        std::size_t bytes;
        std::size_t length;
        int breaks;
        std::string tail;
    };
    // Length is four characters per started group plus two per break: 58 bytes make 20 groups, so
    // 80 + 2 = 82.
    const Case cases[] = {
        {56, 76, 0, "="},     // 18 groups and a padded one: no break anywhere
        {57, 78, 1, "\r\n"},  // exactly one line: the break is written even though nothing follows
        {58, 82, 1, "=="},    // a second line holding the padded group, with no break after it
        {59, 82, 1, "="},    {114, 156, 2, "\r\n"}, {115, 160, 2, "=="},
    };
    for (const Case& c : cases) {
        const std::string text = encode(randomBytes(c.bytes, 7));
        EXPECT_EQ(text.size(), c.length) << c.bytes;
        EXPECT_EQ(text.substr(text.size() - c.tail.size()), c.tail) << c.bytes;
        int breaks = 0;
        for (std::size_t i = 0; (i = text.find("\r\n", i)) != std::string::npos; i += 2) {
            // A full line takes 76 characters and its break two, so breaks belong at 76, 154 and
            // so on.
            EXPECT_EQ(i, 76u + 78u * static_cast<std::size_t>(breaks)) << "break inside a line";
            ++breaks;
        }
        EXPECT_EQ(breaks, c.breaks) << c.bytes;
        if (c.bytes == 58) {
            EXPECT_EQ(text.substr(76, 2), "\r\n");
        }
    }
}

TEST(KVBase64, RoundTripsEveryLengthAndCountsTheBytes) {
    // 240 bytes run past four full lines of 57 and cover every padding case on each.
    for (std::size_t n = 0; n <= 240; ++n) {
        const std::string bytes = randomBytes(n, static_cast<unsigned>(n));
        int count = 0;
        bool wellFormed = false;
        EXPECT_EQ(decode(encode(bytes), count, wellFormed), bytes) << n;
        EXPECT_EQ(count, static_cast<int>(n));
        EXPECT_TRUE(wellFormed);
    }
}

TEST(KVBase64, AddsToTheCountItIsGiven) {
    // Decode adds to count instead of setting it: 10 plus the five bytes of "fooba" gives 15.
    // Callers that want one text's size must start from zero.
    int count = 10;
    KVBase64::Decode("Zm9vYmE=", 8, count);
    EXPECT_EQ(count, 15);
}

TEST(KVBase64, StopsAtMalformedInputAndSaysSo) {
    struct Case {
        const char* text;
        std::string decoded;
    };
    const Case cases[] = {
        {"Zm9v*mFy", "foo"},      // a stray character
        {"Zm9vY\r\nmFy", "foo"},  // a break inside a group is not skipped
        {"Zg==Zm9v", "f"},        // nothing may follow a padded group
        {"Zm9vYm", "foo"},        // a cut group
        {"Z===", ""},             // one character is no group
    };
    for (const Case& c : cases) {
        int count = 0;
        // Starts true so that Decode itself has to clear it; the whole groups before the fault are
        // still returned and counted.
        bool wellFormed = true;
        EXPECT_EQ(decode(c.text, count, wellFormed), c.decoded) << c.text;
        EXPECT_FALSE(wellFormed) << c.text;
        EXPECT_EQ(count, static_cast<int>(c.decoded.size()));
    }
}

TEST(KVBase64, SkipsBreaksBetweenGroups) {
    int count = 0;
    bool wellFormed = false;
    // Breaks may also lead, trail or repeat, and a bare line feed counts as one.
    EXPECT_EQ(decode("\r\nZm9v\r\n\nYmFy\r\n", count, wellFormed), "foobar");
    EXPECT_TRUE(wellFormed);
}

}  // namespace
