/*
 * Scans the text once without recursion, tracking string state and open brackets.
 */
#include "engine/base/JsonDepth.h"

namespace engine {

bool jsonNestsWithin(const std::string& text, int limit) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // With limit 1, "[[" stops at the second bracket.
            if (++depth > limit) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // Closers at depth zero are skipped, so they cannot offset later openers.
            --depth;
        }
    }
    return true;
}

}  // namespace engine
