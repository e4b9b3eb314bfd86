// A draw list's save-file text, [[model,count],...], kept between writes by the list's unchanged
// subtrees: after a round has taken or added a few entries, a write renders only the subtrees those
// touched and copies the rest; a list unchanged since the last write is copied whole, without a walk
// over nodes scattered in memory. The bytes are those the JSON library's compact writer gives for the
// array. Belongs, like the list, to one thread.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "rules/DrawList.h"

class DrawListText {
public:
    // Appends the list's text to out.
    void write(const rules::DrawList& list, std::string& out);

private:
    struct Kept {
        std::shared_ptr<const void> piece;  // held, so that its nodes stay what the text says
        std::string text;                   // its entries, comma-separated, without brackets
        unsigned used = 0;                  // the last write that used it
    };
    std::unordered_map<const void*, Kept> kept_;
    unsigned writes_ = 0;
    Kept whole_;  // the last text written, brackets included
};
