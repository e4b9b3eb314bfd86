// Named broadcasts to observers. An observer is any Ref (not retained); a Node is removed from every
// name when it is destroyed. Observers may add or remove observers (themselves included) inside a
// callback: a removed observer is not called again, an added one hears only later posts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/base/Ref.h"

namespace engine {

class NotificationCenter {
public:
    using Callback = std::function<void(Ref* object)>;
    static NotificationCenter& getInstance();

    // A second registration of the same (observer, name) is ignored (logged).
    void addObserver(Ref* observer, Callback callback, const std::string& name);
    void removeObserver(Ref* observer, const std::string& name);
    // Returns how many registrations were removed.
    int removeAllObservers(Ref* observer);
    void postNotification(const std::string& name, Ref* object = nullptr);
    bool hasObserver(const Ref* observer, const std::string& name) const;
    // Drops everything (tests).
    void purge();

private:
    struct Entry {
        Ref* observer;
        std::string name;
        Callback callback;
        bool removed;
    };
    void compact();
    std::vector<Entry> entries_;
    int depth_ = 0;
};

}  // namespace engine
