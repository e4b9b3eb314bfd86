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
    return std::make_shared<const Node>(Node{entry, priority, size, std::move(left), std::move(right)});
}

// All of a, then all of b; only the nodes on the merged path are new.
DrawList::Ptr DrawList::merge(const Ptr& a, const Ptr& b) {
    if (!a) return b;
    if (!b) return a;
    if (a->priority > b->priority) return make(a->entry, a->priority, a->left, merge(a->right, b));
    return make(b->entry, b->priority, merge(a, b->left), b->right);
}

DrawList::Ptr DrawList::take(const Ptr& node, std::size_t index, int& model) {
    const std::size_t left = sizeOf(node->left);
    if (index < left) return make(node->entry, node->priority, take(node->left, index, model), node->right);
    if (index > left)
        return make(node->entry, node->priority, node->left, take(node->right, index - left - 1, model));
    model = node->entry.first;
    if (node->entry.second > 1)
        return make({model, node->entry.second - 1}, node->priority, node->left, node->right);
    return merge(node->left, node->right);
}

void DrawList::pushBack(int model, int count) {
    priorities_ += 0x9e3779b97f4a7c15ULL;  // splitmix64
    std::uint64_t z = priorities_;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    root_ = merge(root_, make({model, count}, static_cast<std::uint32_t>(z ^ (z >> 31)), nullptr, nullptr));
}

int DrawList::takeAt(std::size_t index) {
    if (index >= size()) return -1;
    int model = -1;
    root_ = take(root_, index, model);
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
