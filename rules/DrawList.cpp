#include "rules/DrawList.h"

#include <algorithm>

namespace rules {

// Blocks of up to kBlock entries, in list order, with a Fenwick tree over their sizes to find the
// block of a position. Pushes fill the last block; a take that empties an entry closes the gap in its
// block only, so blocks thin out and the array is packed again once they average under half full.
struct DrawList::Blocks {
    static constexpr std::uint32_t kBlock = 64;
    struct Block {
        std::uint32_t used = 0;
        Entry at[kBlock];
    };
    std::vector<Block> blocks;
    std::vector<std::uint32_t> fenwick{0};  // 1-based: fenwick[k] sums blocks (k - lowbit(k), k]
    std::size_t count = 0;

    static std::size_t lowbit(std::size_t k) { return k & (~k + 1); }

    std::uint32_t prefix(std::size_t k) const {
        std::uint32_t sum = 0;
        for (; k > 0; k &= k - 1) sum += fenwick[k];
        return sum;
    }
    void add(std::size_t k, std::uint32_t delta) {
        for (; k < fenwick.size(); k += lowbit(k)) fenwick[k] += delta;
    }
    void appendBlock() {
        blocks.emplace_back();
        const std::size_t k = blocks.size();
        fenwick.push_back(prefix(k - 1) - prefix(k - lowbit(k)));
    }
    void pushBack(Entry entry) {
        if (blocks.empty() || blocks.back().used == kBlock) appendBlock();
        Block& last = blocks.back();
        last.at[last.used++] = entry;
        add(blocks.size(), 1);
        ++count;
    }
    int takeAt(std::size_t index) {
        // The last block whose preceding blocks hold at most `index` entries.
        std::size_t block = 0, rest = index;
        std::size_t step = 1;
        while (step * 2 < fenwick.size()) step *= 2;
        for (; step > 0; step /= 2)
            if (block + step < fenwick.size() && fenwick[block + step] <= rest) {
                block += step;
                rest -= fenwick[block];
            }
        Block& b = blocks[block];
        Entry& entry = b.at[rest];
        const int model = entry.first;
        if (entry.second > 1) {
            --entry.second;
            return model;
        }
        std::copy(b.at + rest + 1, b.at + b.used, b.at + rest);
        --b.used;
        add(block + 1, static_cast<std::uint32_t>(-1));
        --count;
        if (blocks.size() > 8 && blocks.size() * kBlock > 2 * count) pack();
        return model;
    }
    void pack() {
        std::vector<Block> packed;
        packed.reserve(count / kBlock + 1);
        for (const Block& b : blocks)
            for (std::uint32_t i = 0; i < b.used; ++i) {
                if (packed.empty() || packed.back().used == kBlock) packed.emplace_back();
                packed.back().at[packed.back().used++] = b.at[i];
            }
        blocks = std::move(packed);
        fenwick.assign(blocks.size() + 1, 0);
        for (std::size_t k = 1; k < fenwick.size(); ++k) {
            fenwick[k] += blocks[k - 1].used;
            if (k + lowbit(k) < fenwick.size()) fenwick[k + lowbit(k)] += fenwick[k];
        }
    }
    void clear() {
        blocks.clear();
        fenwick.assign(1, 0);
        count = 0;
    }
};

DrawList::DrawList(Storage storage) {
    if (storage == Storage::Unshared) blocks_ = std::make_unique<Blocks>();
}

DrawList::DrawList(const DrawList& other)
    : root_(other.root_),
      blocks_(other.blocks_ ? std::make_unique<Blocks>(*other.blocks_) : nullptr),
      priorities_(other.priorities_) {}

DrawList& DrawList::operator=(const DrawList& other) {
    if (this != &other) *this = DrawList(other);
    return *this;
}

DrawList::DrawList() = default;
DrawList::DrawList(DrawList&&) noexcept = default;
DrawList& DrawList::operator=(DrawList&&) noexcept = default;
DrawList::~DrawList() = default;

void DrawList::clear() {
    root_.reset();
    if (blocks_) blocks_->clear();
}

struct DrawList::Node {
    Entry entry;
    std::uint32_t priority;
    std::size_t size;
    Ptr left, right;
};

std::size_t DrawList::sizeOf(const Ptr& node) {
    return node ? node->size : 0;
}

std::size_t DrawList::size() const {
    return blocks_ ? blocks_->count : sizeOf(root_);
}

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
        Ptr child = toLeft ? take(node->left, index, model, unique)
                           : take(node->right, index - left - 1, model, unique);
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
    if (blocks_) return blocks_->pushBack({model, count});
    priorities_ += 0x9e3779b97f4a7c15ULL;  // splitmix64
    std::uint64_t z = priorities_;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    const Ptr last = make({model, count}, static_cast<std::uint32_t>(z ^ (z >> 31)), nullptr, nullptr);
    root_ = merge(root_, last, true);
}

int DrawList::takeAt(std::size_t index) {
    if (index >= size()) return -1;
    if (blocks_) return blocks_->takeAt(index);
    int model = -1;
    root_ = take(root_, index, model, true);
    return model;
}

namespace {
template <class Node>
void appendInOrder(const Node* at, std::vector<DrawList::Entry>& out) {
    std::vector<const Node*> stack;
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
}
}  // namespace

std::vector<DrawList::Entry> DrawList::entries() const {
    std::vector<Entry> out;
    out.reserve(size());
    if (blocks_) {
        for (const Blocks::Block& b : blocks_->blocks) out.insert(out.end(), b.at, b.at + b.used);
        return out;
    }
    appendInOrder(root_.get(), out);
    return out;
}

void DrawList::forEachPiece(std::size_t maxEntries, const std::function<void(const Piece&)>& visit) const {
    if (blocks_) {
        for (const Blocks::Block& b : blocks_->blocks)
            for (std::uint32_t i = 0; i < b.used; ++i) visit({nullptr, b.at[i]});
        return;
    }
    // Only the nodes above the whole subtrees are walked: a few per maxEntries entries.
    const std::function<void(const Ptr&)> walk = [&](const Ptr& node) {
        if (!node) return;
        if (node->size <= maxEntries) return visit({std::static_pointer_cast<const void>(node), {}});
        walk(node->left);
        visit({nullptr, node->entry});
        walk(node->right);
    };
    walk(root_);
}

DrawList::Piece DrawList::whole() const {
    if (blocks_ || !root_) return {};
    return {std::static_pointer_cast<const void>(root_), {}};
}

void DrawList::appendEntries(const Piece& piece, std::vector<Entry>& out) {
    if (!piece.kept) return out.push_back(piece.entry);
    appendInOrder(static_cast<const Node*>(piece.kept.get()), out);
}

}  // namespace rules
