#include "rules/DrawList.h"

namespace rules {

struct DrawList::Node {
    Entry entry;
    std::uint32_t priority;
    std::size_t size;
    Ptr left, right;
};

std::size_t DrawList::sizeOf(const Ptr& node) { return node ? node->size : 0; }

std::size_t DrawList::size() const { return sizeOf(root_); }

DrawList::Ptr DrawList::make(Entry entry, std::uint32_t priority, Ptr left, Ptr right) {
    const std::size_t size = 1 + sizeOf(left) + sizeOf(right);
    return std::make_shared<Node>(Node{entry, priority, size, std::move(left), std::move(right)});
}

// All of a, then all of b. Nodes that no copy of the list shares (`unique`: held only along a path
// of such nodes) are changed in place; the others are copied, so a copy never sees the change.
DrawList::Ptr DrawList::merge(const Ptr& a, const Ptr& b, bool unique) {
    if (!a) return b;
    if (!b) return a;
    if (a->priority > b->priority) {
        if (unique && a.use_count() == 1) {
            a->right = merge(a->right, b, true);
            a->size = 1 + sizeOf(a->left) + sizeOf(a->right);
            return a;
        }
        return make(a->entry, a->priority, a->left, merge(a->right, b, false));
    }
    if (unique && b.use_count() == 1) {
        b->left = merge(a, b->left, true);
        b->size = 1 + sizeOf(b->left) + sizeOf(b->right);
        return b;
    }
    return make(b->entry, b->priority, merge(a, b->left, false), b->right);
}

DrawList::Ptr DrawList::take(const Ptr& node, std::size_t index, int& model, bool unique) {
    unique = unique && node.use_count() == 1;
    const std::size_t left = sizeOf(node->left);
    if (index != left) {
        const bool toLeft = index < left;
        Ptr child = toLeft ? take(node->left, index, model, unique) : take(node->right, index - left - 1, model, unique);
        if (unique) {
            (toLeft ? node->left : node->right) = std::move(child);
            node->size = 1 + sizeOf(node->left) + sizeOf(node->right);
            return node;
        }
        return toLeft ? make(node->entry, node->priority, std::move(child), node->right)
                      : make(node->entry, node->priority, node->left, std::move(child));
    }
    model = node->entry.first;
    if (node->entry.second > 1) {
        if (unique) {
            --node->entry.second;
            return node;
        }
        return make({model, node->entry.second - 1}, node->priority, node->left, node->right);
    }
    return merge(node->left, node->right, unique);
}

void DrawList::pushBack(int model, int count) {
    priorities_ += 0x9e3779b97f4a7c15ULL;  // splitmix64
    std::uint64_t z = priorities_;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    const Ptr last = make({model, count}, static_cast<std::uint32_t>(z ^ (z >> 31)), nullptr, nullptr);
    root_ = merge(root_, last, true);
}

int DrawList::takeAt(std::size_t index) {
    if (index >= size()) return -1;
    int model = -1;
    root_ = take(root_, index, model, true);
    return model;
}

std::vector<DrawList::Entry> DrawList::entries() const {
    std::vector<Entry> out;
    out.reserve(size());
    std::vector<const Node*> stack;
    const Node* at = root_.get();
    while (at || !stack.empty()) {
        while (at) {
            stack.push_back(at);
            at = at->left.get();
        }
        at = stack.back();
        stack.pop_back();
        out.push_back(at->entry);
        at = at->right.get();
    }
    return out;
}

}  // namespace rules
