/*
 * Delivers named posts synchronously, in order of registration, while letting callbacks change the
 * list. Removal only marks entries, and compact erases them once no post is running, so the
 * indices of a running post stay valid. Observers are held as plain pointers and must be removed
 * before they are destroyed.
 */
#include "engine/runtime/NotificationCenter.h"

#include <algorithm>

#include "engine/base/Log.h"

namespace engine {

NotificationCenter& NotificationCenter::getInstance() {
    // Never deleted, so observers destroyed during static destruction can still unregister.
    static NotificationCenter* center = new NotificationCenter();
    return *center;
}

void NotificationCenter::addObserver(Ref* observer, Callback callback, const std::string& name) {
    RETURN_IF(!observer || !callback, , "NotificationCenter: null observer or callback for '%s'",
              name.c_str());
    // Marked entries do not count, so an observer removed inside a callback can be added again at
    // once.
    RETURN_IF(hasObserver(observer, name), , "NotificationCenter: observer already added for '%s'",
              name.c_str());
    entries_.push_back({observer, name, std::move(callback), false});
}

void NotificationCenter::removeObserver(Ref* observer, const std::string& name) {
    for (Entry& e : entries_)
        if (e.observer == observer && e.name == name) e.removed = true;
    compact();
}

int NotificationCenter::removeAllObservers(Ref* observer) {
    int removed = 0;
    for (Entry& e : entries_) {
        if (e.observer == observer && !e.removed) {
            e.removed = true;
            ++removed;
        }
    }
    compact();
    return removed;
}

bool NotificationCenter::hasObserver(const Ref* observer, const std::string& name) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return e.observer == observer && e.name == name && !e.removed;
    });
}

void NotificationCenter::purge() {
    for (Entry& e : entries_) e.removed = true;
    compact();
}

void NotificationCenter::compact() {
    if (depth_ == 0) std::erase_if(entries_, [](const Entry& e) { return e.removed; });
}

void NotificationCenter::postNotification(const std::string& name, Ref* object) {
    // With 3 entries at the start, a fourth added by a callback is not reached by this loop,
    // though a nested post would reach it.
    const std::size_t count = entries_.size();
    ++depth_;
    for (std::size_t i = 0; i < count; ++i) {
        if (entries_[i].removed || entries_[i].name != name) continue;
        // A copy: the callback may remove its own entry, and entries_ may grow (and move) meanwhile.
        Callback callback = entries_[i].callback;
        callback(object);
    }
    // A nested post goes from 2 to 1 here and erases nothing; the outer one reaches 0 and
    // compacts.
    --depth_;
    compact();
}

}  // namespace engine
