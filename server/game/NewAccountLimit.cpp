/*
 * Limits account creation per client address with a sliding window of creation times.
 * clientAddress picks the address out of the connection and its forwarding header, limitKey turns
 * it into the key counted under, and NewAccountLimit::take checks and records under one mutex,
 * shared with set.
 */
#include "server/game/NewAccountLimit.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace service {

namespace {

// The address in its one canonical text, or "" when it is not an IP address.
std::string canonical(const std::string& address) {
    unsigned char bytes[16];
    char text[INET6_ADDRSTRLEN];
    if (inet_pton(AF_INET, address.c_str(), bytes) == 1) return inet_ntop(AF_INET, bytes, text, sizeof text);
    if (inet_pton(AF_INET6, address.c_str(), bytes) == 1)
        return inet_ntop(AF_INET6, bytes, text, sizeof text);
    return {};
}

std::string trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

}  // namespace

bool isIpAddress(const std::string& text) {
    return !canonical(text).empty();
}

std::string limitKey(const std::string& address) {
    unsigned char bytes[16];
    if (inet_pton(AF_INET6, address.c_str(), bytes) != 1) return address;
    static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    char text[INET6_ADDRSTRLEN];
    if (std::memcmp(bytes, kMapped, 12) == 0) return inet_ntop(AF_INET, bytes + 12, text, sizeof text);
    // Clearing the low 8 bytes gives all addresses of one /64 the same key.
    std::memset(bytes + 8, 0, 8);
    return std::string(inet_ntop(AF_INET6, bytes, text, sizeof text)) + "/64";
}

std::string clientAddress(const std::string& peer, const std::string& forwardedFor,
                          const std::vector<std::string>& trustedProxies) {
    auto trusted = [&](const std::string& a) {
        const std::string c = canonical(a);
        return !c.empty() && std::any_of(trustedProxies.begin(), trustedProxies.end(),
                                         [&](const std::string& t) { return canonical(t) == c; });
    };
    // The header counts only when a trusted proxy is the peer; from anyone else it is ignored.
    if (!trusted(peer) || forwardedFor.empty()) return peer;
    // From the right: each trusted hop appended what it saw.
    size_t end = forwardedFor.size();
    while (true) {
        // With "A, B" and B trusted, the first pass reads B and moves end to the comma, and the
        // second reads A. The test for end 0 keeps end - 1 from wrapping when the header starts
        // with a comma.
        const size_t comma = forwardedFor.rfind(',', end == 0 ? 0 : end - 1);
        const size_t start = comma == std::string::npos || comma >= end ? 0 : comma + 1;
        const std::string hop = canonical(trimmed(forwardedFor.substr(start, end - start)));
        if (hop.empty()) return peer;
        // When every hop is trusted, the leftmost one is returned.
        if (!trusted(hop) || start == 0) return hop;
        end = comma;
    }
}

void NewAccountLimit::set(int perWindow, int64_t windowSeconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    perWindow_ = perWindow < 0 ? 0 : perWindow;
    window_ = windowSeconds < 1 ? 1 : windowSeconds;
    // New settings start every address from zero.
    recent_.clear();
}

bool NewAccountLimit::take(const std::string& address, int64_t now) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (perWindow_ == 0 || address.empty()) return true;
    // Now and then, forget addresses with nothing left in the window, so the map stays as small as
    // the set of recently creating addresses.
    if (++takes_ % 1024 == 0) {
        // back() needs a non-empty deque: take leaves at least one time in each entry, since it
        // either adds one or refuses because perWindow_ (at least 1 here) are present.
        for (auto it = recent_.begin(); it != recent_.end();)
            it = it->second.back() <= now - window_ ? recent_.erase(it) : std::next(it);
    }
    std::deque<int64_t>& times = recent_[limitKey(address)];
    while (!times.empty() && times.front() <= now - window_) times.pop_front();
    // A refused attempt is not recorded, so retrying does not lengthen the wait. With 2 per 3600 s
    // and creations at 0 and 100, a third is refused at 3599 and allowed at 3600.
    if (static_cast<int>(times.size()) >= perWindow_) return false;
    times.push_back(now);
    return true;
}

}  // namespace service
