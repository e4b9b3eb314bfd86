// A value an operator can replace while the service runs: readers take the current snapshot and
// keep it for their whole request, so a change never shows half-applied.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace service {

template <class T>
class Live {
public:
    Live() : value_(std::make_shared<const T>()) {}
    explicit Live(T value) : value_(std::make_shared<const T>(std::move(value))) {}

    // Thread-safe: snapshots taken after this see the new value.
    void set(T value) {
        auto fresh = std::make_shared<const T>(std::move(value));
        std::lock_guard<std::mutex> lock(mutex_);
        value_ = std::move(fresh);
    }
    std::shared_ptr<const T> get() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return value_;
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const T> value_;
};

}  // namespace service
