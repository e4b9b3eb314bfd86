// A draw list of the odds engine: (odds model, count) entries in order. The lists grow cycle after
// cycle and are kept in every save-file write, so they are held as a persistent balanced tree by
// position (an implicit treap): picking and taking an entry by position costs O(log n), and a copy,
// such as the one a deferred save-file member keeps, costs O(1) and never sees later changes. Nodes
// no copy shares are changed in place, so a list nobody copies (the odds lab's) allocates nothing
// to take an entry. A list and its copies belong to one thread.
// A list made Unshared (the odds lab's, never copied) is held instead as blocks of entries in one
// array with a Fenwick tree of their sizes: the same entries in the same order, but a take touches a
// few cache lines however long the list grows, where the tree's nodes outgrow the cache. Copying it
// copies every entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace rules {

class DrawList {
public:
    using Entry = std::pair<int, int>;  // (odds model, count)
    enum class Storage { Shared, Unshared };

    DrawList();
    explicit DrawList(Storage storage);
    DrawList(const DrawList& other);
    DrawList& operator=(const DrawList& other);
    DrawList(DrawList&&) noexcept;
    DrawList& operator=(DrawList&&) noexcept;
    ~DrawList();

    std::size_t size() const;
    bool empty() const { return size() == 0; }
    // Empties the list; it keeps its storage.
    void clear();
    void pushBack(int model, int count);
    // The entry at `index` (below size()); its count drops by one and it leaves the list at 0.
    // Returns its model.
    int takeAt(std::size_t index);
    // The entries in order.
    std::vector<Entry> entries() const;

    // A run of the list in order, for renderings kept between calls: one entry, or a whole subtree
    // that stays as it is while `kept` is held (a held node is shared, and shared nodes never
    // change), so the same `kept` always stands for the same entries.
    struct Piece {
        std::shared_ptr<const void> kept;  // null: the piece is `entry` alone
        Entry entry{};
    };
    // The list in order as pieces: subtrees of at most maxEntries entries whole, the entries above
    // them one by one. An Unshared list gives single entries only.
    void forEachPiece(std::size_t maxEntries, const std::function<void(const Piece&)>& visit) const;
    // The whole list as one piece; kept is null for an empty or an Unshared list.
    Piece whole() const;
    // The entries a piece stands for, appended in order.
    static void appendEntries(const Piece& piece, std::vector<Entry>& out);

private:
    struct Node;
    using Ptr = std::shared_ptr<Node>;
    static std::size_t sizeOf(const Ptr& node);
    static Ptr make(Entry entry, std::uint32_t priority, Ptr left, Ptr right);
    static Ptr merge(const Ptr& a, const Ptr& b, bool unique);
    static Ptr take(const Ptr& node, std::size_t index, int& model, bool unique);

    struct Blocks;

    Ptr root_;
    std::unique_ptr<Blocks> blocks_;  // set when Unshared; the tree is then unused
    // Tree shape only: its own sequence, never the game's random generator.
    std::uint64_t priorities_ = 0x9e3779b97f4a7c15ULL;
};

}  // namespace rules
