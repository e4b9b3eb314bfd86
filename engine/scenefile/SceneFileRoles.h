// The roles a scene-file owner (or a custom-class node) plays while a document is read: it takes the
// nodes named by "member", turns "selector" names into callbacks, and hears when a node is complete.
#pragma once

#include <cstring>

#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/scene/ControlButton.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Node.h"

namespace engine {

class NodeLoader;

class MemberVariableAssigner {
public:
    virtual ~MemberVariableAssigner() = default;
    // True when the target took the node under this name. False raises the "Assert error" box.
    virtual bool onAssignMember(Ref* target, const char* memberName, Node* node) = 0;
};

class SelectorResolver {
public:
    virtual ~SelectorResolver() = default;
    // An empty callback means the name is unknown (logged; the item stays without a callback).
    virtual MenuCallback onResolveMenuItemSelector(Ref* target, const char* selectorName) { return {}; }
    virtual ControlCallback onResolveControlSelector(Ref* target, const char* selectorName) { return {}; }
};

class NodeLoaderListener {
public:
    virtual ~NodeLoaderListener() = default;
    // The node's properties, bindings and whole subtree are done.
    virtual void onNodeLoaded(Node* node, NodeLoader* loader) = 0;
};

// For onAssignMember: when memberName is `name`, stores the node into `slot` (releasing the node held
// before) and returns true; a node of the wrong kind (or none) raises the "Assert error" box with the
// name, leaves the slot as it was and still returns true, since the name was this slot's.
// Returns false for any other name.
template <class T>
bool bindMember(const char* memberName, const char* name, Node* node, RefPtr<T>& slot, const char* function,
                int line) {
    if (!memberName || std::strcmp(memberName, name) != 0) return false;
    T* typed = dynamic_cast<T*>(node);
    if (!typed) {
        assertBox(name, function, line);
        return true;
    }
    slot = typed;
    return true;
}

}  // namespace engine

// Inside onAssignMember(Ref* target, const char* memberName, Node* node):
//   ENGINE_BIND_MEMBER("_menuBet", engine::Menu, menuBet_);
#define ENGINE_BIND_MEMBER(NAME, TYPE, SLOT) \
    if (::engine::bindMember<TYPE>(memberName, NAME, node, SLOT, __func__, __LINE__)) return true
