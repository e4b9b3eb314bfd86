// How many accounts one client address may create within a sliding window: a script that makes
// accounts for their first coins and tickets gets a few, then 429s. Thread-safe.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace service {

bool isIpAddress(const std::string& text);

// What the limit counts an address as: an IPv6 client by its /64 (one subscriber's network, where
// every address is its own), an IPv4-mapped one as the IPv4 address, anything else as written.
std::string limitKey(const std::string& address);

// The client's address: the connection's peer, or, when the peer is one of the trusted proxies, the
// last address in X-Forwarded-For that is not one of them (what the first trusted proxy saw; the
// ones before it the client may have written itself). An unreadable header gives the peer.
std::string clientAddress(const std::string& peer, const std::string& forwardedFor,
                          const std::vector<std::string>& trustedProxies);

class NewAccountLimit {
public:
    // perWindow 0 (the default) allows any number.
    void set(int perWindow, int64_t windowSeconds);
    // True, and counted, when the address (its limitKey) may create one more account at `now`
    // (seconds). An empty address (not known) is never limited.
    bool take(const std::string& address, int64_t now);

private:
    std::mutex mutex_;
    int perWindow_ = 0;
    int64_t window_ = 3600;
    std::unordered_map<std::string, std::deque<int64_t>> recent_;  // creation times, oldest first
    uint64_t takes_ = 0;
};

}  // namespace service
