/*
 * Finds a request's client by walking the forwarded list from right to left, past trusted proxies,
 * and falls back to the peer. With P and Q trusted, peer P and the list "X, C, Q", Q is skipped
 * and C returned; X is never read.
 */
#include "server/ops/ClientAddress.h"

#include <algorithm>

namespace service::ops {

namespace {

// Tests characters and length only, not the address's form. An empty entry, "unknown" or a
// bracketed address fails and ends the walk.
bool plainAddress(std::string_view s) {
    if (s.empty() || s.size() > 45) return false;  // the longest text form of an IPv6 address
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '.' ||
               c == ':';
    });
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::string clientAddress(const std::string& peer, std::string_view forwardedFor,
                          const std::vector<std::string>& trusted) {
    // Compares text exactly, so another spelling of the same IPv6 address does not match.
    auto isTrusted = [&](std::string_view a) {
        return std::find(trusted.begin(), trusted.end(), a) != trusted.end();
    };
    if (!isTrusted(peer)) return peer;
    std::string_view rest = forwardedFor;
    while (!rest.empty()) {
        const size_t comma = rest.rfind(',');
        const std::string_view entry =
            trimmed(comma == std::string_view::npos ? rest : rest.substr(comma + 1));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(0, comma);
        // What lies left of a malformed entry was written by someone we cannot vouch for.
        if (!plainAddress(entry)) break;
        if (!isTrusted(entry)) return std::string(entry);
    }
    return peer;
}

}  // namespace service::ops
