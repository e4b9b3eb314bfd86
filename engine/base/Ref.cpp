/*
 * Implements the release side of reference counting and the pool that postpones it.
 */
#include "engine/base/Ref.h"

#include <algorithm>
#include <cassert>

namespace engine {

void Ref::release() {
    assert(refs_ > 0 && "release of a dead object");
    if (--refs_ == 0) delete this;
}

Ref* Ref::autorelease() {
    AutoreleasePool::current().add(this);
    return this;
}

AutoreleasePool& AutoreleasePool::current() {
    static AutoreleasePool pool;
    return pool;
}

void AutoreleasePool::drain() {
    while (!objects_.empty()) {
        std::vector<Ref*> batch;
        // Destructors may autorelease while the batch is walked; they then append to the emptied
        // objects_, which the outer loop picks up.
        batch.swap(objects_);
        for (Ref* object : batch) object->release();
    }
}

bool AutoreleasePool::contains(const Ref* object) const {
    // References already moved into a draining batch are not found.
    return std::find(objects_.begin(), objects_.end(), object) != objects_.end();
}

}  // namespace engine
