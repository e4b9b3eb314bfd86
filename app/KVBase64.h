// Base64 of the save files: the standard alphabet with '=' padding and "\r\n" after every 76 output
// characters (after each run of 19 whole 3-byte groups, even at the very end, never after a padded
// group). The decoder skips line breaks between 4-character groups only, where the encoder puts them.
#pragma once

#include <cstddef>
#include <string>

class KVBase64 {
public:
    static std::string Encode(const unsigned char* bytes, int length);
    // Encode of the bytes each XOR-ed with key byte (i mod keyLength), in one pass; keyLength 0 XORs
    // nothing.
    static std::string EncodeXored(const unsigned char* bytes, std::size_t length, const unsigned char* key,
                                   std::size_t keyLength);
    // The bytes of one output line: 19 groups of 3.
    static constexpr std::size_t kLineBytes = 57;
    // The length of the encoding of `length` bytes.
    static std::size_t EncodedLength(std::size_t length);
    // Writes the part of EncodeXored(bytes, length, key, keyLength) that encodes bytes [begin, end) at
    // its place in out (EncodedLength(length) characters); begin is a multiple of kLineBytes, end one
    // too or length. Parts of one text may be written in any order, or at once from several threads.
    static void EncodeXoredPart(const unsigned char* bytes, std::size_t length, std::size_t begin,
                                std::size_t end, const unsigned char* key, std::size_t keyLength, char* out);
    // Decodes up to the first character that is not part of a well-formed group (a stray character,
    // a break inside a group, or anything after a padded group) and adds the number of decoded bytes
    // to count. Returns the decoded bytes; wellFormed tells whether the whole input was consumed.
    static std::string Decode(const char* text, int length, int& count);
    static std::string Decode(const char* text, int length, int& count, bool& wellFormed);
};
