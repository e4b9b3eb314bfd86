/*
 * Steps running actions frame by frame, with one live element per target holding that target's
 * actions. addAction() files an action under its target and starts it; update() then walks
 * elements and slots by index and drops actions that report done. Removals may arrive in the
 * middle of that walk, so while updating_ is set elements stay in place and are marked dead, a
 * single removed action leaves a null slot, and compact() clears both when the pass ends.
 */
#include "engine/action/ActionManager.h"

#include <algorithm>

#include "engine/action/Action.h"
#include "engine/base/Log.h"
#include "engine/scene/Node.h"

namespace engine {

// Held by unique_ptr in elements_, so the pointers in index_ and in a running update() stay valid
// when that vector grows.
struct ActionManager::Element {
    Node* target;
    std::vector<RefPtr<Action>> actions;  // null slots: removed during an update, swept at its end
    bool dead = false;
};

ActionManager::ActionManager() = default;
ActionManager::~ActionManager() = default;

ActionManager::Element* ActionManager::find(const Node* target) const {
    auto it = index_.find(target);
    return it == index_.end() ? nullptr : it->second;
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    RETURN_IF(!action || !target, , "ActionManager::addAction: null action or target");
    RETURN_IF(action->getTarget(), , "ActionManager::addAction: the action is already running");
    Element* element = find(target);
    if (!element) {
        elements_.push_back(std::make_unique<Element>());
        element = elements_.back().get();
        element->target = target;
        index_[target] = element;
    }
    // False leaves an earlier pause in force; it does not resume the target.
    if (paused) paused_.insert(target);
    element->actions.emplace_back(action);
    action->startWithTarget(target);
}

bool ActionManager::removeFrom(Element& element, const Action* action) {
    auto slot = std::find_if(element.actions.begin(), element.actions.end(),
                             [action](const RefPtr<Action>& a) { return a.get() == action; });
    if (slot == element.actions.end()) return false;
    // Moved out so the action outlives its slot. stop() comes last, when the action is already
    // gone from the element and the bookkeeping is done.
    RefPtr<Action> hold = std::move(*slot);
    if (updating_) {
        // The pass in progress walks the slots by index: leave the hole for the sweep at its end.
        slotsEmptied_ = true;
    } else {
        element.actions.erase(slot);
        if (element.actions.empty()) retire(element);
    }
    hold->stop();
    return true;
}

// Forgets the target at once (a new action on it starts a new element at the end); the element itself
// leaves elements_ at the next sweep.
void ActionManager::retire(Element& element) {
    index_.erase(element.target);
    element.dead = true;
    ++retired_;
}

void ActionManager::removeAction(Action* action) {
    if (!action) return;
    if (Element* element = find(action->getOriginalTarget())) removeFrom(*element, action);
    // With 10 elements the sweep waits for the sixth retirement (12 > 10, while five give only
    // 10). During a pass it is left to update().
    if (!updating_ && retired_ * 2 > elements_.size()) compact();
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    Element* element = find(target);
    if (!element) return;
    for (const RefPtr<Action>& slot : element->actions) {
        if (slot && slot->getTag() == tag) {
            removeFrom(*element, slot.get());
            // removeFrom() may have erased from the vector being iterated, so the loop must end
            // here, after the first match.
            break;
        }
    }
    if (!updating_ && retired_ * 2 > elements_.size()) compact();
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    // Done before the lookup, since a target can be paused without having any actions.
    paused_.erase(target);
    Element* element = find(target);
    if (!element) return;
    retire(*element);
    std::vector<RefPtr<Action>> doomed;
    // Swapped out before any stop() runs, so a stop() that calls back into the manager cannot
    // disturb the loop below.
    doomed.swap(element->actions);
    for (RefPtr<Action>& action : doomed)
        if (action) action->stop();
    if (!updating_ && retired_ * 2 > elements_.size()) compact();
}

void ActionManager::removeAllActions() {
    paused_.clear();
    // Collected first because each removal may run compact(), which erases from elements_.
    std::vector<Node*> targets;
    for (const auto& element : elements_)
        if (!element->dead) targets.push_back(element->target);
    for (Node* target : targets) removeAllActionsFromTarget(target);
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    const Element* element = find(target);
    if (!element) return nullptr;
    for (const RefPtr<Action>& action : element->actions)
        if (action && action->getTag() == tag) return action.get();
    return nullptr;
}

std::size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    const Element* element = find(target);
    if (!element) return 0;
    return static_cast<std::size_t>(
        std::count_if(element->actions.begin(), element->actions.end(), [](const auto& a) { return a; }));
}

std::size_t ActionManager::getNumberOfRunningActions() const {
    std::size_t n = 0;
    for (const auto& [target, element] : index_) n += getNumberOfRunningActionsInTarget(target);
    return n;
}

void ActionManager::pauseTarget(Node* target) {
    if (target) paused_.insert(target);
}

void ActionManager::resumeTarget(Node* target) {
    paused_.erase(target);
}

bool ActionManager::isTargetPaused(const Node* target) const {
    return paused_.count(target) != 0;
}

// Must not run during a pass, because it shifts the indexes update() walks by. A live element
// whose slots were all emptied goes too; it was never retired, so its index_ entry has to be
// erased here.
void ActionManager::compact() {
    std::erase_if(elements_, [this](std::unique_ptr<Element>& element) {
        std::erase_if(element->actions, [](const RefPtr<Action>& a) { return !a; });
        if (!element->dead && !element->actions.empty()) return false;
        if (!element->dead) index_.erase(element->target);
        return true;
    });
    retired_ = 0;
    slotsEmptied_ = false;
}

void ActionManager::update(float dt) {
    if (updating_) return;
    updating_ = true;
    // Elements and actions added during this pass sit past these counts and start stepping next frame.
    const std::size_t elementCount = elements_.size();
    for (std::size_t e = 0; e < elementCount; ++e) {
        Element* element = elements_[e].get();
        if (element->dead || paused_.count(element->target)) continue;
        // Keeps the node alive if a step drops the last other reference to it.
        RefPtr<Node> holdTarget(element->target);
        const std::size_t actionCount = element->actions.size();
        for (std::size_t i = 0; i < actionCount && !element->dead && !paused_.count(element->target); ++i) {
            RefPtr<Action> action = element->actions[i];
            if (!action) continue;
            action->step(dt);
            // dead is tested before the slot is read again: removeAllActionsFromTarget() swaps the
            // vector empty, so actions[i] would be out of range.
            if (element->dead || !action->isDone()) continue;
            // Done: drop it unless something already removed it (or replaced the slot).
            if (element->actions[i].get() == action.get()) {
                element->actions[i].reset();
                slotsEmptied_ = true;
                action->stop();
            }
        }
    }
    updating_ = false;
    if (retired_ > 0 || slotsEmptied_) compact();
}

}  // namespace engine
