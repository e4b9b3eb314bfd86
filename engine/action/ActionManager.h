// Steps every running action once per frame, per target in order of first use. Targets are not owned
// (a Node removes its actions when it is destroyed); each is held while its actions step. Actions may
// be added or removed from inside a step: removed ones stop at once, added ones first step next frame.
// Removal costs amortised O(1) in the number of targets: a target's slot is only marked, and the list
// is swept once a frame or when half of it is marked (a shower of coins dies one node at a time).
#pragma once

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/base/Ref.h"

namespace engine {

class Action;
class Node;

class ActionManager {
public:
    ActionManager();
    ~ActionManager();
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;

    // Retains the action and starts it on the target; `paused` pauses the target (a node off the stage).
    void addAction(Action* action, Node* target, bool paused);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);
    // Also forgets whether the target was paused.
    void removeAllActionsFromTarget(Node* target);
    void removeAllActions();
    Action* getActionByTag(int tag, const Node* target) const;
    std::size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    std::size_t getNumberOfRunningActions() const;

    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    bool isTargetPaused(const Node* target) const;

    void update(float dt);

private:
    struct Element;
    Element* find(const Node* target) const;
    // Removes `action` from a live element; false when it is not there.
    bool removeFrom(Element& element, const Action* action);
    void retire(Element& element);
    void compact();
    std::vector<std::unique_ptr<Element>> elements_;
    // Marked elements (and elements with emptied slots) not yet swept out of elements_.
    std::size_t retired_ = 0;
    bool slotsEmptied_ = false;
    std::unordered_map<const Node*, Element*> index_;
    std::unordered_set<const Node*> paused_;
    bool updating_ = false;
};

}  // namespace engine
