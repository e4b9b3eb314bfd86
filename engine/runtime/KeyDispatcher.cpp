/*
 * Keeps a list of back-key handlers and calls them from newest to oldest. Removal only marks an
 * entry while depth_ is above zero, because the delivery loop indexes into entries_ and erasing
 * would shift what it has yet to visit. The marked entries are erased when the outermost delivery
 * ends, or at once by a removal outside a delivery.
 */
#include "engine/runtime/KeyDispatcher.h"

#include <algorithm>

namespace engine {

void KeyDispatcher::addHandler(KeyHandler* handler, Node* owner) {
    // A handler removed and added again during a delivery gets a new entry, since hasHandler()
    // skips marked ones.
    if (!handler || hasHandler(handler)) return;
    entries_.push_back({handler, owner, false});
}

void KeyDispatcher::removeHandler(KeyHandler* handler) {
    for (Entry& e : entries_)
        if (e.handler == handler) e.removed = true;
    if (depth_ == 0) std::erase_if(entries_, [](const Entry& e) { return e.removed; });
}

void KeyDispatcher::removeAllHandlers() {
    for (Entry& e : entries_) e.removed = true;
    if (depth_ == 0) entries_.clear();
}

bool KeyDispatcher::hasHandler(const KeyHandler* handler) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& e) { return e.handler == handler && !e.removed; });
}

int KeyDispatcher::dispatchBack(const std::function<bool(Node* owner)>& accept) {
    // Only those registered when the key arrived take part, newest first; entries_ only grows meanwhile.
    const std::size_t count = entries_.size();
    int delivered = 0;
    ++depth_;
    for (std::size_t i = count; i-- > 0;) {
        if (entries_[i].removed) continue;
        if (accept && !accept(entries_[i].owner)) continue;
        ++delivered;
        entries_[i].handler->keyBackClicked();
    }
    --depth_;
    if (depth_ == 0) std::erase_if(entries_, [](const Entry& e) { return e.removed; });
    return delivered;
}

}  // namespace engine
