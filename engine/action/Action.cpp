/*
 * Binds an action to its node and unbinds it on stop, leaving originalTarget_ set.
 */
#include "engine/action/Action.h"

namespace engine {

void Action::startWithTarget(Node* target) {
    target_ = target;
    originalTarget_ = target;
    done_ = false;
}

void Action::stop() {
    target_ = nullptr;
}

}  // namespace engine
