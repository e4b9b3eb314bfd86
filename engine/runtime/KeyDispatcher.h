// The back key: delivered to every registered handler, most recently registered first. Layers register
// while they are on the stage with the keypad enabled; the Director only delivers to handlers that
// belong to the running scene. Registration changes during a delivery are safe.
#pragma once

#include <functional>
#include <vector>

namespace engine {

class Node;

class KeyHandler {
public:
    virtual ~KeyHandler() = default;
    virtual void keyBackClicked() = 0;
};

class KeyDispatcher {
public:
    // `owner` is the node that decides whether the handler is in the running scene (may be null: always).
    void addHandler(KeyHandler* handler, Node* owner);
    void removeHandler(KeyHandler* handler);
    void removeAllHandlers();
    bool hasHandler(const KeyHandler* handler) const;
    // Calls keyBackClicked on each handler accepted by the filter; returns how many were called.
    int dispatchBack(const std::function<bool(Node* owner)>& accept);

private:
    struct Entry {
        KeyHandler* handler;
        Node* owner;
        bool removed;
    };
    std::vector<Entry> entries_;
    int depth_ = 0;
};

}  // namespace engine
