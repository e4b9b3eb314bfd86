/*
 * Blanks out, in a message, the passwords found in a database URL. The URL is searched in two
 * places, the userinfo and password= parameters; each find is collected both as written and
 * percent-decoded, since a message may quote either form, and then replaced by ***.
 */
#include "server/store/RedactUrl.h"

#include <algorithm>
#include <vector>

namespace service {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoded, with escapes that are not valid left as written.
std::string decoded(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // p%40ss becomes p@ss: 4 * 16 + 0 is 64, the "@". A "%" without two characters after it is
        // copied as it is.
        if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

void replaceAll(std::string& text, const std::string& what) {
    if (what.empty()) return;
    // The search goes on behind the stars just written; a password of "*" would otherwise match
    // its own replacement without end.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 3))
        text.replace(at, what.size(), "***");
}

}  // namespace

std::string redactUrlPassword(const std::string& message, const std::string& url) {
    std::vector<std::string> secrets;
    const size_t scheme = url.find("://");
    const size_t from = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t query = url.find('?', from);
    // The userinfo ends at the last "@" before the query: a malformed URL may hold more than one.
    const size_t at = url.rfind('@', query == std::string::npos ? std::string::npos : query);
    if (at != std::string::npos && at >= from) {
        // The first colon ends the user name, so u:a:b@h gives a:b. In u@h:5432 the colon lies
        // behind the "@" and starts a port.
        const size_t colon = url.find(':', from);
        if (colon != std::string::npos && colon < at)
            secrets.push_back(url.substr(colon + 1, at - colon - 1));
    }
    // A plain text match, so sslpassword= is found as well.
    for (size_t p = url.find("password=", from); p != std::string::npos; p = url.find("password=", p + 1)) {
        const size_t start = p + 9;
        const size_t end = url.find('&', start);
        secrets.push_back(url.substr(start, end == std::string::npos ? std::string::npos : end - start));
    }
    std::string out = message;
    // Longest first, so a password holding another one is replaced whole.
    std::vector<std::string> all;
    for (const std::string& s : secrets) {
        all.push_back(s);
        all.push_back(decoded(s));
    }
    std::sort(all.begin(), all.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& s : all) replaceAll(out, s);
    return out;
}

}  // namespace service
