// Text made safe for one log line, for anything a client or a database server wrote: every log
// line of the service is one event, whatever the text holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace service {

// Control bytes (newlines included), DEL, bytes above ASCII and the backslash written as \xNN
// escapes, cut at maxLen bytes (a "..." marks the cut).
std::string logText(std::string_view text, size_t maxLen = 120);

}  // namespace service
