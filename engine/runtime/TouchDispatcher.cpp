/*
 * Offers a beginning touch to the handlers in order, then sends its later events to those that
 * claimed it. touchBegan() fills claimers_ and deliver() walks it. While depth_ is above 0 a
 * dispatch is running: additions wait in pending_, removals only flag entries and null claimer
 * slots, and finishDispatch() settles both when the outermost dispatch ends. There is one claimer
 * list, so an accepted touchBegan() starts it afresh.
 */
#include "engine/runtime/TouchDispatcher.h"

#include <algorithm>

namespace engine {

// The pointer leads into a vector and is valid only until that vector changes. Flagged entries are
// skipped, so a handler removed and added again during a dispatch gets a new pending entry.
TouchDispatcher::Entry* TouchDispatcher::find(const TouchHandler* handler) {
    for (Entry& e : entries_)
        if (e.handler == handler && !e.removed) return &e;
    for (Entry& e : pending_)
        if (e.handler == handler && !e.removed) return &e;
    return nullptr;
}

void TouchDispatcher::addHandler(TouchHandler* handler, int priority, bool swallows) {
    if (!handler) return;
    if (Entry* e = find(handler)) {
        // The sequence stays as it was, so adding a handler again does not move it ahead of others
        // with equal priority.
        e->priority = priority;
        e->swallows = swallows;
        unsorted_ = true;
        return;
    }
    Entry entry{handler, priority, swallows, ++sequence_, false};
    if (depth_ > 0) {
        pending_.push_back(entry);
    } else {
        entries_.push_back(entry);
        unsorted_ = true;
    }
}

void TouchDispatcher::removeHandler(TouchHandler* handler) {
    for (Entry& e : entries_)
        if (e.handler == handler) e.removed = true;
    for (Entry& e : pending_)
        if (e.handler == handler) e.removed = true;
    // Nulling keeps the positions intact for a deliver() loop that may be walking the list.
    std::replace(claimers_.begin(), claimers_.end(), handler, static_cast<TouchHandler*>(nullptr));
    if (depth_ == 0) finishDispatch();
}

void TouchDispatcher::removeAllHandlers() {
    for (Entry& e : entries_) e.removed = true;
    for (Entry& e : pending_) e.removed = true;
    std::fill(claimers_.begin(), claimers_.end(), nullptr);
    if (depth_ == 0) finishDispatch();
}

void TouchDispatcher::setPriority(TouchHandler* handler, int priority) {
    if (Entry* e = find(handler)) {
        e->priority = priority;
        // During a dispatch the flag just waits, so the current touch keeps its serving order.
        unsorted_ = true;
    }
}

void TouchDispatcher::setSwallows(TouchHandler* handler, bool swallows) {
    if (Entry* e = find(handler)) e->swallows = swallows;
}

bool TouchDispatcher::hasHandler(const TouchHandler* handler) const {
    auto live = [&](const Entry& e) { return e.handler == handler && !e.removed; };
    return std::any_of(entries_.begin(), entries_.end(), live) ||
           std::any_of(pending_.begin(), pending_.end(), live);
}

void TouchDispatcher::sortIfNeeded() {
    if (!unsorted_ || depth_ > 0) return;
    std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        // The higher sequence goes first: handlers added as 1, 2, 3 with equal priority are served
        // 3, 2, 1.
        return a.priority != b.priority ? a.priority < b.priority : a.sequence > b.sequence;
    });
    unsorted_ = false;
}

// Erases flagged entries first, then takes over pending ones, then sorts. Inside a nested dispatch
// it does nothing, because an outer loop still holds indices into the lists.
void TouchDispatcher::finishDispatch() {
    if (depth_ > 0) return;
    std::erase_if(entries_, [](const Entry& e) { return e.removed; });
    // A handler added and removed within the same dispatch is dropped here without having been
    // served.
    for (const Entry& e : pending_)
        if (!e.removed) entries_.push_back(e);
    if (!pending_.empty()) unsorted_ = true;
    pending_.clear();
    std::erase(claimers_, nullptr);
    sortIfNeeded();
}

// Works on a copy, so a call in the middle of a dispatch disturbs nothing. Setting the copy's
// depth_ to 0 lets it merge its pending entries, which gives the order the next touch will meet.
std::vector<TouchHandler*> TouchDispatcher::handlersInOrder() const {
    TouchDispatcher copy = *this;
    copy.depth_ = 0;
    copy.finishDispatch();
    copy.unsorted_ = true;
    copy.sortIfNeeded();
    std::vector<TouchHandler*> out;
    for (const Entry& e : copy.entries_) out.push_back(e.handler);
    return out;
}

void TouchDispatcher::touchBegan(Touch& touch) {
    if (!dispatchEvents_) return;
    sortIfNeeded();
    claimers_.clear();
    ++depth_;
    // entries_ is not resized while depth_ > 0 (additions wait in pending_), so indices stay valid.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].removed) continue;
        TouchHandler* handler = entries_[i].handler;
        if (!handler->onTouchBegan(touch)) continue;
        if (entries_[i].removed) continue;  // removed itself while claiming
        claimers_.push_back(handler);
        if (entries_[i].swallows) break;
    }
    --depth_;
    finishDispatch();
}

void TouchDispatcher::deliver(Touch& touch, Phase phase) {
    ++depth_;
    // A handler may remove others meanwhile; their slots in claimers_ turn null.
    for (std::size_t i = 0; i < claimers_.size(); ++i) {
        TouchHandler* handler = claimers_[i];
        if (!handler) continue;
        switch (phase) {
            case Phase::Moved:
                handler->onTouchMoved(touch);
                break;
            case Phase::Ended:
                handler->onTouchEnded(touch);
                break;
            case Phase::Cancelled:
                handler->onTouchCancelled(touch);
                break;
        }
    }
    --depth_;
    // Moves keep the claimers for the events to come. After an end or cancel they are cleared, but
    // only at the outermost level, since an enclosing loop may still be reading them.
    if (phase != Phase::Moved && depth_ == 0) claimers_.clear();
    finishDispatch();
}

void TouchDispatcher::touchMoved(Touch& touch) {
    deliver(touch, Phase::Moved);
}
void TouchDispatcher::touchEnded(Touch& touch) {
    deliver(touch, Phase::Ended);
}
void TouchDispatcher::touchCancelled(Touch& touch) {
    deliver(touch, Phase::Cancelled);
}

}  // namespace engine
