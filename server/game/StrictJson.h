// The JSON reader for request bodies: RFC 8259 text only (no comments, no byte-order mark, no
// trailing data, no leading zeros or bare signs, no raw control characters in strings), no
// duplicate member names, nesting at most depthLimit deep, and every text and member name valid
// UTF-8 (escaped surrogates only as whole pairs). Builds the same Json::Value, types included, that
// jsoncpp's strict reader builds for the same text; several times faster, which matters because
// every request is parsed.
#pragma once

#include <json/json.h>

#include <string_view>

namespace service {

enum class JsonRead { ok, malformed, notUtf8 };

// On anything but ok, out is unspecified. notUtf8 is only returned for text that is otherwise
// well-formed.
JsonRead readStrictJson(std::string_view text, Json::Value& out, int depthLimit = 64);

}  // namespace service
