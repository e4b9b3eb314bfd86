// How deep a JSON text nests, measured without parsing it. The JSON library recurses once per level,
// so a text of some thousands of "[" from outside (a hostile service, a tampered file) would overflow
// the stack; outside input is measured first and refused when it nests deeper than any real one.
#pragma once

#include <string>

namespace engine {

// Whether no array or object in `text` nests deeper than `limit` levels (brackets inside strings,
// escaped quotes included, are not counted). Malformed text is left to the parser.
bool jsonNestsWithin(const std::string& text, int limit);

// Deeper than any answer, save file or scene the game reads.
constexpr int kJsonDepthLimit = 64;

}  // namespace engine
