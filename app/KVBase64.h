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
    // Decodes up to the first character that is not part of a well-formed group (a stray character,
    // a break inside a group, or anything after a padded group) and adds the number of decoded bytes
    // to count. Returns the decoded bytes; wellFormed tells whether the whole input was consumed.
    static std::string Decode(const char* text, int length, int& count);
    static std::string Decode(const char* text, int length, int& count, bool& wellFormed);
};
