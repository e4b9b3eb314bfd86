/*
 * Escapes text byte by byte; maxLen counts input bytes, so the result can be about four times
 * longer.
 */
#include "server/store/LogText.h"

namespace service {

std::string logText(std::string_view text, size_t maxLen) {
    static const char* const hex = "0123456789abcdef";
    std::string out;
    const bool cut = text.size() > maxLen;
    for (char ch : text.substr(0, maxLen)) {
        const auto u = static_cast<unsigned char>(ch);
        // Escaping the backslash keeps a literal \x0a distinct from an escaped newline.
        if (u < 0x20 || u >= 0x7f || u == '\\') {
            out += "\\x";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += ch;
        }
    }
    if (cut) out += "...";
    return out;
}

}  // namespace service
