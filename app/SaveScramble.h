// The save files' scramble: byte i of a text XOR-ed with byte (i mod 5) of the key (cycled over the
// key when it is shorter; an empty key changes nothing). It is its own inverse and keeps the length.
// SystemData::MakeCode and InverseCode are these under the bridge's names.
#pragma once

#include <string>

namespace SaveScramble {

std::string apply(const std::string& text, const std::string& key);
// KVBase64::Encode of apply(text, key), in one pass without the scrambled copy.
std::string applyAndEncode(const std::string& text, const std::string& key);
// Stored text (Base64, line breaks allowed) decoded, then unscrambled.
std::string fromStored(const std::string& text, const std::string& key);

}  // namespace SaveScramble
