// Keeps a database URL's password out of messages. libpq quotes the parts of a URL it cannot read
// (an unclosed "[", a bad percent escape in the password) in its errors, and the service prints
// those errors, so every message that can carry the URL goes through here first.
#pragma once

#include <string>

namespace service {

// The message with every password the URL may hold replaced by "***": the userinfo password (as
// written and percent-decoded) and any "password=" parameter. Works on malformed URLs too: it reads
// the text as written, not as libpq would parse it.
std::string redactUrlPassword(const std::string& message, const std::string& url);

}  // namespace service
