#include "core/DrawListText.h"

#include <charconv>
#include <utility>
#include <vector>

namespace {

// About 12 KB of text a subtree: a round that takes an entry re-renders one (some microseconds),
// and a write walks a few nodes per subtree above them, each likely a cache miss after 10^6 rounds
// of copies.
constexpr std::size_t kPieceEntries = 2048;

// "[model,count]" per entry, comma-separated.
void appendEntries(const std::vector<rules::DrawList::Entry>& entries, std::string& out) {
    // Per entry at most "," + "[" + 11 + "," + 11 + "]".
    const std::size_t start = out.size();
    out.resize(start + entries.size() * 26);
    char* p = out.data() + start;
    char* const end = out.data() + out.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i) *p++ = ',';
        *p++ = '[';
        p = std::to_chars(p, end, entries[i].first).ptr;
        *p++ = ',';
        p = std::to_chars(p, end, entries[i].second).ptr;
        *p++ = ']';
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
}

}  // namespace

void DrawListText::write(const rules::DrawList& list, std::string& out) {
    rules::DrawList::Piece all = list.whole();
    if (all.kept && all.kept == whole_.piece) {
        out += whole_.text;
        return;
    }
    const std::size_t start = out.size();
    const unsigned now = ++writes_;
    std::vector<rules::DrawList::Entry> entries;
    bool first = true;
    out += '[';
    list.forEachPiece(kPieceEntries, [&](const rules::DrawList::Piece& piece) {
        if (!first) out += ',';
        first = false;
        if (!piece.kept) {
            entries.assign(1, piece.entry);
            return appendEntries(entries, out);
        }
        auto [at, fresh] = kept_.try_emplace(piece.kept.get());
        Kept& kept = at->second;
        if (fresh) {
            kept.piece = piece.kept;
            entries.clear();
            rules::DrawList::appendEntries(piece, entries);
            appendEntries(entries, kept.text);
        }
        kept.used = now;
        out += kept.text;
    });
    out += ']';
    // Only what this text used is kept: subtrees no longer in the list are let go.
    std::erase_if(kept_, [now](const auto& item) { return item.second.used != now; });
    whole_.piece = std::move(all.kept);
    if (whole_.piece) whole_.text.assign(out, start);
}
