// Play-table geometry in design units (320 x 480, origin bottom left, y up). The table background
// art and the mode scene files both read it, so the lamps sit on their sockets.
#pragma once

namespace assetgen::layout {

constexpr double kScreenW = 320, kScreenH = 480;

// The ring: a square of 7 x 7 cells, the 24 lamps on its border.
constexpr double kCell = 40;
constexpr double kRingLeft = 20, kRingBottom = 176;
constexpr double kRingSize = 7 * kCell;  // 280

// Kind of each lamp, in running order (lamp 0 first).
constexpr int kLampKind[24] = {0, 1, 4, 8,  9,  16, 0, 3, 2, 6, 13, 12,
                               0, 5, 4, 10, 11, 17, 0, 7, 2, 6, 15, 14};

// Centre of lamp 0..23. Lamps run clockwise; lamp 0 sits on the top row so that the two lucky
// lamps (5 and 17) are the middles of the right and left columns.
inline void lampCenter(int lamp, double& x, double& y) {
    int p = (lamp + 4) % 24;  // border position, 0 = top-left corner, clockwise
    int col = 0, row = 0;     // row 0 = top
    if (p < 6) {
        col = p;
        row = 0;
    } else if (p < 12) {
        col = 6;
        row = p - 6;
    } else if (p < 18) {
        col = 6 - (p - 12);
        row = 6;
    } else {
        col = 0;
        row = 6 - (p - 18);
    }
    x = kRingLeft + kCell * col + kCell / 2;
    y = kRingBottom + kRingSize - kCell * row - kCell / 2;
}

// Bet buttons and their two-digit stake displays, one column per symbol.
constexpr double kBetColumnW = 40;
inline double betColumnX(int symbol) {
    return kBetColumnW * symbol + kBetColumnW / 2;
}
constexpr double kBetLedY = 160;
constexpr double kBetButtonY = 116;

// Inner area of the ring.
constexpr double kInnerLeft = kRingLeft + kCell, kInnerBottom = kRingBottom + kCell;
constexpr double kInnerW = 5 * kCell;

// Bonus and coin displays (top of the inner area).
constexpr double kBonusX = 110, kCoinX = 210, kTopLedY = 392, kTopCaptionY = 409;
// The big/small number with its stake arrows.
constexpr double kThanX = 160, kThanY = 340, kArrowDx = 52;
constexpr double kThanCaptionY = 370;
constexpr double kGuessY = 286, kGuessDx = 42;
// Egg (left) and pool (right) displays.
constexpr double kEggX = 110, kPoolX = 210, kLowLedY = 236, kLowCaptionY = 253;

// Bottom deck.
constexpr double kRatioX = 40, kRatioY = 62;
constexpr double kRuleX = 40, kRuleY = 24;
constexpr double kStartX = 160, kStartY = 44;
constexpr double kHintX = 280, kHintY = 62;
constexpr double kGoodsX = 280, kGoodsY = 24;

// Top strip.
constexpr double kTopStripY = 468;
constexpr double kNoticeW = 196, kNoticeH = 18;

}  // namespace assetgen::layout
