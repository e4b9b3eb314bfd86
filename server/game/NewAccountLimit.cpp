#include "server/game/NewAccountLimit.h"

#include <iterator>

namespace service {

void NewAccountLimit::set(int perWindow, int64_t windowSeconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    perWindow_ = perWindow < 0 ? 0 : perWindow;
    window_ = windowSeconds < 1 ? 1 : windowSeconds;
    recent_.clear();
}

bool NewAccountLimit::take(const std::string& address, int64_t now) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (perWindow_ == 0 || address.empty()) return true;
    // Now and then, forget addresses with nothing left in the window, so the map stays as small as
    // the set of recently creating addresses.
    if (++takes_ % 1024 == 0) {
        for (auto it = recent_.begin(); it != recent_.end();)
            it = it->second.back() <= now - window_ ? recent_.erase(it) : std::next(it);
    }
    std::deque<int64_t>& times = recent_[address];
    while (!times.empty() && times.front() <= now - window_) times.pop_front();
    if (static_cast<int>(times.size()) >= perWindow_) return false;
    times.push_back(now);
    return true;
}

}  // namespace service
