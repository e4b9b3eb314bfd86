// Boxes of nodes in window coordinates, for tests that a control lies inside its frame and covers
// no text.
#pragma once

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "engine/base/Geometry.h"
#include "engine/scene/Node.h"

namespace testing_support {

// The generated frames (list rows, bars, task rows) draw their rim within this many units of each edge.
constexpr float kFrameRim = 5;

// The node's content rectangle through all its parents' transforms.
inline engine::Rect worldBox(const engine::Node* node) {
    const engine::Size s = node->getContentSize();
    const engine::Vec2 a = node->convertToWorldSpace({0, 0});
    const engine::Vec2 b = node->convertToWorldSpace({s.width, s.height});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

// Whether inner lies within outer shrunk by inset on every side.
inline bool insideOf(const engine::Rect& inner, const engine::Rect& outer, float inset = 0) {
    return inner.getMinX() >= outer.getMinX() + inset && inner.getMaxX() <= outer.getMaxX() - inset &&
           inner.getMinY() >= outer.getMinY() + inset && inner.getMaxY() <= outer.getMaxY() - inset;
}

// Whether the two share any area (boxes that only touch do not).
inline bool overlap(const engine::Rect& a, const engine::Rect& b) {
    return a.getMinX() < b.getMaxX() && b.getMinX() < a.getMaxX() && a.getMinY() < b.getMaxY() &&
           b.getMinY() < a.getMaxY();
}

inline std::string describe(const engine::Rect& r) {
    std::ostringstream out;
    out << "(" << r.getMinX() << ", " << r.getMinY() << ")-(" << r.getMaxX() << ", " << r.getMaxY() << ")";
    return out.str();
}

}  // namespace testing_support
