#include "app/SaveScramble.h"

#include "app/KVBase64.h"

namespace SaveScramble {

std::string apply(const std::string& text, const std::string& key) {
    if (key.empty()) return text;
    // A three-byte key repeats as 0, 1, 2, 0; bytes past the fifth are ignored.
    const std::size_t period = key.size() < 5 ? key.size() : 5;
    std::string out = text;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(out[i] ^ key[i % period]);
    return out;
}

std::string applyAndEncode(const std::string& text, const std::string& key) {
    return KVBase64::EncodeXored(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                                 reinterpret_cast<const unsigned char*>(key.data()), key.size());
}

std::string fromStored(const std::string& text, const std::string& key) {
    int count = 0;
    // Qualified: with std::string arguments, argument-dependent lookup would also find std::apply.
    return SaveScramble::apply(KVBase64::Decode(text.data(), static_cast<int>(text.size()), count), key);
}

}  // namespace SaveScramble
