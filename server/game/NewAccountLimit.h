// How many accounts one client address may create within a sliding window: a script that makes
// accounts for their first coins and tickets gets a few, then 429s. Thread-safe.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace service {

class NewAccountLimit {
public:
    // perWindow 0 (the default) allows any number.
    void set(int perWindow, int64_t windowSeconds);
    // True, and counted, when the address may create one more account at `now` (seconds). An
    // empty address (not known) is never limited.
    bool take(const std::string& address, int64_t now);

private:
    std::mutex mutex_;
    int perWindow_ = 0;
    int64_t window_ = 3600;
    std::unordered_map<std::string, std::deque<int64_t>> recent_;  // creation times, oldest first
    uint64_t takes_ = 0;
};

}  // namespace service
