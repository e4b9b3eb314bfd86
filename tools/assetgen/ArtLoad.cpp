// The start-up sheet "load": play-table art, logo, dialogs, lobby, match list and list-screen frames.
#include "tools/assetgen/Art.h"
#include "tools/assetgen/Layout.h"
#include "tools/assetgen/Symbols.h"

#include <cmath>

namespace assetgen {

namespace L = layout;

// Pressed and normal faces share one image size, so a caller can swap them without moving the
// layout. The pressed look comes from three changes made together: a body 30 % darker, a text fill
// 20 % darker, and dy = 1 applied to both the face's top edge and the text.
Image textButton(int w, int h, Rgb base, const std::string& text, bool pressed, double fontSize,
                 Rgb textColor) {
    Image img(w, h);
    Ctx cr(img);
    Rgb body = pressed ? darker(base, 0.3) : base;
    double dy = pressed ? 1 : 0;
    // The top edge moves down by dy while the height loses dy, so the bottom edge stays at h - 1
    // in both states. With h = 32 the face spans y 1 to 31 when normal and 2 to 31 when pressed.
    glossyRect(cr, 1, 1 + dy, w - 2, h - 2 - dy, h * 0.3, body, darker(base, 0.55), 1.5);
    TextStyle st;
    // A fontSize of 0, the default, or below means half the button's height: a 40 high button gets
    // size 20.
    st.size = fontSize > 0 ? fontSize : h * 0.5;
    st.fill = pressed ? darker(textColor, 0.2) : textColor;
    st.outline = darker(base, 0.6);
    // The outline grows with the text but never gets thinner than 0.8: size 15 gives 1.35, while
    // size 8 would give 0.72 and is raised to 0.8.
    st.outlineWidth = std::max(0.8, st.size * 0.09);
    drawText(cr, text, w / 2.0, h / 2.0 + dy, st);
    return img;
}

// Paints back to front: a shadow reaching the image's bottom edge at h, the rim ending at h - 2,
// then the fill 4 units inside the rim on all sides. The two lowest units therefore show shadow
// alone, and content placed on the panel should keep clear of the outer 5 to 6 units.
Image framePanel(int w, int h, Rgb fill, Rgb rim, double radius) {
    Image img(w, h);
    Ctx cr(img);
    roundRect(cr, 1, 2, w - 2, h - 2, radius);
    setColor(cr, hex(0x000000, 0.4));
    cairo_fill(cr);
    roundRect(cr, 1, 1, w - 2, h - 3, radius);
    fillVertical(cr, 0, h, lighter(rim, 0.4), darker(rim, 0.3));
    // fillVertical leaves its path current, which the stroke at the end of this function relies
    // on. The rim's path has to be dropped here, or it would stay part of the next fill and
    // stroke.
    cairo_new_path(cr);
    // The corner radius shrinks by the rim's 4 units so that the band keeps its width round the
    // corners: 14 becomes 10. Small radii stop at 2, as 3 - 4 would be negative.
    roundRect(cr, 5, 5, w - 10, h - 11, std::max(2.0, radius - 4));
    fillVertical(cr, 5, h - 6, lighter(fill, 0.15), darker(fill, 0.08));
    setColor(cr, darker(rim, 0.5));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    return img;
}

// Walks the rectangle clockwise from its top left corner with one running index, so the
// alternation carries on round the corners. The sides hold nx + 1, ny, nx and ny - 1 bulbs, 2 *
// (nx + ny) together. That is always even, so the last bulb differs from the first and the pattern
// closes without two equal neighbours. w must be at least one spacing, because nx = 0 would divide
// by zero.
void marqueeBulbs(cairo_t* cr, double x, double y, double w, double h, double spacing, double radius,
                  bool alternate) {
    // Draws a soft halo of 2.2 times the radius first and the bulb over it, with the bright spot
    // shifted up and left. Even indexes are pale yellow with a stronger halo, odd ones orange;
    // with alternate off all are pale yellow. The path is cleared after both fills because
    // fillRadial keeps it.
    auto bulb = [&](double bx, double by, int i) {
        bool on = !alternate || i % 2 == 0;
        Rgb c = on ? hex(0xfff6a0) : hex(0xff7a20);
        cairo_arc(cr, bx, by, radius * 2.2, 0, 2 * M_PI);
        fillRadial(cr, bx, by, radius * 2.2, hex(0xfff0a0, on ? 0.5 : 0.25), hex(0xffa000, 0));
        cairo_new_path(cr);
        cairo_arc(cr, bx, by, radius, 0, 2 * M_PI);
        fillRadial(cr, bx - radius * 0.3, by - radius * 0.3, radius * 1.2, hex(0xffffff), c);
        cairo_new_path(cr);
    };
    int i = 0;
    // The spacing is a minimum: the counts are cut to whole numbers and the bulbs are then spread
    // over the full side. For 308 x 468 at 16, nx is 19 and ny is 29, which gives real steps of
    // about 16.2 and 16.1.
    int nx = static_cast<int>(w / spacing), ny = static_cast<int>(h / spacing);
    // The four loops share out the corners so that none is drawn twice, which would double its
    // halo: the top row takes both of its corners, the right side adds the bottom right one, the
    // bottom row the bottom left one, and the left side stops short at both ends.
    for (int k = 0; k <= nx; ++k, ++i) bulb(x + w * k / nx, y, i);
    for (int k = 1; k <= ny; ++k, ++i) bulb(x + w, y + h * k / ny, i);
    for (int k = nx - 1; k >= 0; --k, ++i) bulb(x + w * k / nx, y + h, i);
    for (int k = ny - 1; k >= 1; --k, ++i) bulb(x, y + h * k / ny, i);
}

// The glow fills the whole picture first, then the rays go over it as one path filled once, and
// the bulbs come last so that neither layer tints them. cy is measured from the top, in Cairo's
// direction.
Image sunburstBackdrop(double cy, double glowRadius, Rgb inner, Rgb outer, int rays, Rgb rayColor,
                       double bulbRadius) {
    Image img(320, 480);
    Ctx cr(img);
    cairo_rectangle(cr, 0, 0, 320, 480);
    fillRadial(cr, 160, cy, glowRadius, inner, outer);
    cairo_new_path(cr);
    cairo_translate(cr, 160, cy);
    for (int k = 0; k < rays; ++k) {
        // A ray takes half of its share of the circle and leaves the other half open. With 32 rays
        // the share is 11.25 degrees and the wedge 5.625. The length of 600 reaches past the
        // farthest corner for any cy inside the picture, where the distance is at most about 506.
        const double start = k * 2 * M_PI / rays;
        cairo_move_to(cr, 0, 0);
        cairo_arc(cr, 0, 0, 600, start, start + M_PI / rays);
        cairo_close_path(cr);
    }
    setColor(cr, rayColor);
    cairo_fill(cr);
    // Undoes the move to the glow's centre. marqueeBulbs takes picture coordinates, and with cy =
    // 200 its first bulb would otherwise land at (168, 208) instead of (8, 8).
    cairo_identity_matrix(cr);
    marqueeBulbs(cr, 8, 8, 304, 464, 16, bulbRadius, true);
    return img;
}

namespace {

// Indexed by symbol number, in the same order as the names in taskIcon, so apple shows x5 and bar
// x120. In this sheet the values are just text on the bet buttons.
constexpr int kBigOdds[] = {5, 10, 15, 20, 20, 30, 40, 120};

// Cairo draws with y down; design positions have y up.
double flipY(double y) {
    // For a rectangle, pass its upper design edge, that is bottom plus height, since Cairo wants
    // the edge with the smaller y. Heights stay as they are; flipping the bottom edge instead
    // would place the shape one height too low.
    return L::kScreenH - y;
}

// x, y, w and h describe the opening, and the frame grows outward from it by width. The gold is
// filled across the whole rectangle, opening included, so callers must paint the contents after
// this call. Adding width to the radius keeps the inner and outer corners concentric.
void chromeFrame(cairo_t* cr, double x, double y, double w, double h, double r, double width) {
    roundRect(cr, x - width, y - width, w + 2 * width, h + 2 * width, r + width);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y - width, 0, y + h + width);
    cairo_pattern_add_color_stop_rgb(p, 0, 1.0, 0.92, 0.6);
    cairo_pattern_add_color_stop_rgb(p, 0.25, 0.85, 0.6, 0.15);
    cairo_pattern_add_color_stop_rgb(p, 0.5, 1.0, 0.85, 0.4);
    cairo_pattern_add_color_stop_rgb(p, 0.75, 0.7, 0.45, 0.1);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.95, 0.8, 0.4);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    // Gives up this function's own reference. The context took another one in cairo_set_source, so
    // the order is sound even though the pattern is still the current source.
    cairo_pattern_destroy(p);
    // cairo_fill consumed the path, so the outline has to build it again.
    roundRect(cr, x - width, y - width, w + 2 * width, h + 2 * width, r + width);
    setColor(cr, hex(0x4a2a00));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

// Layers are painted strictly back to front: cabinet, stripes, top strip, ring, inner area, deck,
// column wells, bulbs. Positions come from the layout constants, which count y upward, so vertical
// ones pass through flipY. Moving a layer earlier lets a later one cover it.
Image tableBackground() {
    Image img(static_cast<int>(L::kScreenW), static_cast<int>(L::kScreenH));
    Ctx cr(img);
    // cabinet body
    cairo_rectangle(cr, 0, 0, L::kScreenW, L::kScreenH);
    fillVertical(cr, 0, L::kScreenH, hex(0x4a0c52), hex(0x14031e));
    cairo_new_path(cr);
    // diagonal pin-stripes on the cabinet
    setColor(cr, hex(0xffffff, 0.035));
    cairo_set_line_width(cr, 2);
    // The stripes run at 45 degrees, 480 across for 480 down. Starting at k = -480 is what fills
    // the lower left: that first line enters at (-480, 0) and ends at (0, 480). All of them form
    // one path, stroked once.
    for (int k = -480; k < 320; k += 12) {
        cairo_move_to(cr, k, 0);
        cairo_line_to(cr, k + 480, 480);
    }
    cairo_stroke(cr);

    // top strip
    cairo_rectangle(cr, 0, 0, L::kScreenW, 24);
    fillVertical(cr, 0, 24, hex(0x2a2a3a), hex(0x0a0a12));
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 23, L::kScreenW, 1.5);
    setColor(cr, hex(0xffc840));
    cairo_fill(cr);

    // ring bezel with sockets
    double rx = L::kRingLeft, ry = flipY(L::kRingBottom + L::kRingSize), rs = L::kRingSize;
    // The bezel adds 5 units outside the ring's square. It also paints gold over the square
    // itself, which the dark fill that follows covers again.
    chromeFrame(cr, rx, ry, rs, rs, 6, 5);
    roundRect(cr, rx, ry, rs, rs, 5);
    setColor(cr, hex(0x120408));
    cairo_fill(cr);
    for (int lamp = 0; lamp < 24; ++lamp) {
        double cx, cy;
        // lampCenter answers in design coordinates, so cy is flipped below while cx is used as it
        // is. The socket is a 39 unit square round that centre, hence the 19.5.
        L::lampCenter(lamp, cx, cy);
        roundRect(cr, cx - 19.5, flipY(cy) - 19.5, 39, 39, 5);
        setColor(cr, hex(0x000000));
        cairo_fill(cr);
    }
    // inner velvet area
    double ix = L::kInnerLeft, iy = flipY(L::kInnerBottom + L::kInnerW), iw = L::kInnerW;
    // The opening is inset by 3 and the frame is 2 wide, so its outer edge lies at ix + 1 and one
    // unit of the inner square stays free around it.
    chromeFrame(cr, ix + 3, iy + 3, iw - 6, iw - 6, 6, 2);
    roundRect(cr, ix + 3, iy + 3, iw - 6, iw - 6, 6);
    fillRadial(cr, ix + iw / 2, iy + iw * 0.45, iw * 0.75, hex(0x9a1030), hex(0x2a0210));
    cairo_new_path(cr);
    // a faint sunburst behind the big/small number, clipped to the inner area
    cairo_save(cr);
    // The wedges are 160 long and may run past the inner area, so its outline serves as a clip.
    // The clip is set before the translate because the outline is in picture coordinates. The
    // wedges repeat every 15 degrees and are 7.5 wide.
    roundRect(cr, ix + 3, iy + 3, iw - 6, iw - 6, 6);
    cairo_clip(cr);
    cairo_translate(cr, L::kThanX, flipY(L::kThanY));
    for (int k = 0; k < 24; ++k) {
        cairo_move_to(cr, 0, 0);
        cairo_arc(cr, 0, 0, 160, k * M_PI / 12, k * M_PI / 12 + M_PI / 24);
        cairo_close_path(cr);
    }
    setColor(cr, hex(0xffc060, 0.06));
    cairo_fill(cr);
    // Drops both the clip and the translate. Without it the deck, the wells and the bulbs would be
    // shifted and cut to the inner area.
    cairo_restore(cr);

    // bottom deck
    double deckTop = flipY(L::kRingBottom - 8);
    // The deck begins 8 units under the ring, and the bezel uses 5 of them, which leaves a gap of
    // 3. The height stops 3 units above the bottom of the screen.
    roundRect(cr, 4, deckTop, L::kScreenW - 8, L::kScreenH - deckTop - 3, 8);
    fillVertical(cr, deckTop, L::kScreenH, hex(0x23345a), hex(0x070c1c));
    setColor(cr, hex(0x8fb0ff, 0.6));
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    // bet column wells
    for (int f = 0; f < 8; ++f) {
        double cx = L::betColumnX(f);
        // The well runs from 12 above the bet LED's position to 28 below the button's. The upper
        // edge alone needs flipping; the height is a plain difference of two design values and is
        // the same in both directions.
        roundRect(cr, cx - 19, flipY(L::kBetLedY + 12), 38, (L::kBetLedY + 12) - (L::kBetButtonY - 28), 5);
        setColor(cr, hex(0x000000, 0.35));
        cairo_fill(cr);
    }
    // marquee bulbs round the cabinet edge
    marqueeBulbs(cr, 6, 30, L::kScreenW - 12, deckTop - 36, 14, 1.8, true);
    return img;
}

// kind packs what the lamp shows: 0 to 15 are symbol * 2, plus 1 for the small version, and 16 and
// 17 are the two lucky lamps. So 6 is symbol 3 big, 7 is symbol 3 small and 15 is symbol 7 small.
// buildLoadSheet names the frames by the same split, so both must change together.
Image lampFrame(int kind, bool lit) {
    Image img(static_cast<int>(L::kCell), static_cast<int>(L::kCell));
    Ctx cr(img);
    bool lucky = kind >= 16;
    bool big = !lucky && kind % 2 == 0;
    int symbol = kind / 2;
    Rgb rim = lucky ? (kind == 16 ? hex(0x30c050) : hex(0xff60a0)) : big ? hex(0xffc030) : hex(0xc8d0e0);
    roundRect(cr, 1, 1, 38, 38, 6);
    fillVertical(cr, 1, 39, lighter(rim, 0.5), darker(rim, 0.45));
    cairo_new_path(cr);
    roundRect(cr, 4, 4, 32, 32, 4);
    if (lit) {
        fillRadial(cr, 20, 18, 26, hex(0xffffff),
                   lucky ? (kind == 16 ? hex(0x60ff80) : hex(0xff80c0)) : hex(0xffb020));
    } else {
        fillRadial(cr, 20, 16, 26, lucky ? (kind == 16 ? hex(0x123a1a) : hex(0x3a1228)) : hex(0x4a1424),
                   hex(0x120208));
    }
    // Clears the face's path, which the radial fill kept, before the symbol is drawn.
    cairo_new_path(cr);
    if (lucky) {
        drawLucky(cr, kind - 16, 20, 17, 24);
        TextStyle st;
        st.size = 7.5;
        st.fill = lit ? hex(0xffffff) : hex(0xd0d0d0);
        st.outline = kind == 16 ? hex(0x0a5010) : hex(0x701040);
        st.outlineWidth = 1.2;
        drawText(cr, "LUCKY", 20, 32.5, st);
    } else if (big) {
        drawSymbol(cr, symbol, 20, 20, 29);
    } else {
        // A small lamp moves its symbol up by 3.5 and shrinks it from 29 to 18, which frees the
        // strip at y 32 for the odds: x50 for symbol 7, x2 for the others.
        drawSymbol(cr, symbol, 20, 16.5, 18);
        TextStyle st;
        st.size = 8.5;
        st.fill = hex(0xffffff);
        st.outline = hex(0x202060);
        st.outlineWidth = 1.3;
        drawText(cr, symbol == 7 ? "x50" : "x2", 20, 32, st);
    }
    // The veil goes on after the symbol and text, so it dims them together with the face. It
    // covers the inner 32 x 32 and leaves the coloured rim at full strength. A lit lamp gets a
    // white edge and a sheen instead.
    if (!lit) {
        roundRect(cr, 4, 4, 32, 32, 4);
        setColor(cr, hex(0x000000, 0.5));
        cairo_fill(cr);
    } else {
        roundRect(cr, 4.5, 4.5, 31, 31, 4);
        setColor(cr, hex(0xffffff, 0.9));
        cairo_set_line_width(cr, 1.2);
        cairo_stroke(cr);
        sheen(cr, 4, 4, 32, 32, 0.45);
    }
    return img;
}

// symbol indexes both the colour table here and kBigOdds, so it must lie in 0 to 7.
Image betButton(int symbol, bool pressed) {
    const int w = 38, h = 52;
    Image img(w, h);
    Ctx cr(img);
    double dy = pressed ? 1.5 : 0;
    static const unsigned colors[] = {0xe02828, 0xf07800, 0xe0c000, 0xd09000,
                                      0x20a040, 0x2080e0, 0x9030d0, 0x303030};
    Rgb c = hex(colors[symbol]);
    // Darkening c here, before its first use, carries the pressed look into the body, its rim and
    // the outline of the white face, since all are derived from c.
    if (pressed) c = darker(c, 0.25);
    glossyRect(cr, 1, 1 + dy, w - 2, h - 2 - dy, 7, c, darker(c, 0.6), 1.5);
    // white face holding the symbol
    roundRect(cr, 4, 4 + dy, w - 8, 30, 5);
    // The gradient stays at y 4 to 34 while the face itself shifts by dy.
    fillVertical(cr, 4, 34, hex(pressed ? 0xd8d8d0 : 0xffffff), hex(pressed ? 0xa8a8a0 : 0xd8dce8));
    setColor(cr, darker(c, 0.5));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    drawSymbol(cr, symbol, w / 2.0, 19 + dy, 25);
    TextStyle st;
    st.size = 11;
    st.fill = hex(0xfff4a0);
    st.outline = hex(0x000000, 0.8);
    st.outlineWidth = 1.3;
    drawText(cr, "x" + std::to_string(kBigOdds[symbol]), w / 2.0, 43 + dy, st);
    return img;
}

Image arrowButton(bool right, bool pressed) {
    Image img(30, 30);
    Ctx cr(img);
    Rgb c = pressed ? hex(0xb05000) : hex(0xff8a10);
    glossyCircle(cr, 15, 15 + (pressed ? 1 : 0), 13, c, hex(0x602000), 1.5);
    cairo_save(cr);
    cairo_translate(cr, 15, 15 + (pressed ? 1 : 0));
    // One triangle, pointing right, serves both directions. The origin already sits at the
    // button's centre, so the mirror turns the arrow in place: the tip moves from x 6 to -6.
    // Scaling before the translate would throw it off the picture.
    if (!right) cairo_scale(cr, -1, 1);
    cairo_move_to(cr, -4, -7);
    cairo_line_to(cr, 6, 0);
    cairo_line_to(cr, -4, 7);
    cairo_close_path(cr);
    setColor(cr, hex(0xffffff));
    // Keeps the triangle's path for the outline that follows.
    cairo_fill_preserve(cr);
    setColor(cr, hex(0x602000));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_restore(cr);
    return img;
}

// The metal rim is what remains visible between the outer shape at 0.5 and the dark inset at 2.5,
// 2 units on each side.
Image ledPanel(int w, int h) {
    Image img(w, h);
    Ctx cr(img);
    roundRect(cr, 0.5, 0.5, w - 1, h - 1, 4);
    fillVertical(cr, 0, h, hex(0xb0b8c8), hex(0x485060));
    cairo_new_path(cr);
    insetPanel(cr, 2.5, 2.5, w - 5, h - 5, 3, hex(0x140404));
    return img;
}

// The text size is fixed at 10.5 whatever the width, so a longer text needs a larger w: the "than"
// caption asks for 96 and the screen titles for 160. The background stays transparent.
Image caption(const std::string& text, unsigned color, int w = 84) {
    Image img(w, 13);
    Ctx cr(img);
    TextStyle st;
    st.size = 10.5;
    st.fill = hex(color);
    st.outline = hex(0x000000, 0.85);
    st.outlineWidth = 1.2;
    drawText(cr, text, w / 2.0, 6.5, st);
    return img;
}

Image startButton(bool pressed) {
    const int w = 100, h = 54;
    Image img(w, h);
    Ctx cr(img);
    double dy = pressed ? 2 : 0;
    roundRect(cr, 1, 3, w - 2, h - 4, h / 2.0 - 2);
    setColor(cr, hex(0x000000, 0.45));
    cairo_fill(cr);
    // Unlike the glossy buttons, this one moves as a whole and keeps its height, while the shadow
    // stays put with its bottom at y 53. The body ends at 50 when normal and at 52 when pressed,
    // so the visible shadow shrinks from 3 units to 1 and the button seems to sink.
    roundRect(cr, 2, 1 + dy, w - 4, h - 5, h / 2.0 - 3);
    fillVertical(cr, 1, h - 4, hex(0xd0d8e0), hex(0x506070));
    cairo_new_path(cr);
    Rgb g = pressed ? hex(0x108a20) : hex(0x28d040);
    roundRect(cr, 6, 5 + dy, w - 12, h - 13, h / 2.0 - 7);
    fillVertical(cr, 5, h - 8, lighter(g, 0.35), darker(g, 0.35));
    setColor(cr, hex(0x04400a));
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    sheen(cr, 8, 6 + dy, w - 16, h - 14, 0.6);
    TextStyle st;
    st.size = 17;
    st.fill = hex(0xffffff);
    st.outline = hex(0x064010);
    st.outlineWidth = 1.8;
    drawText(cr, "开始", w / 2.0, 19 + dy, st);
    st.size = 9;
    st.outlineWidth = 1.2;
    drawText(cr, "START", w / 2.0, 34 + dy, st);
    return img;
}

Image guessButton(bool bigSide, bool pressed) {
    const int w = 72, h = 34;
    Image img(w, h);
    Ctx cr(img);
    Rgb c = bigSide ? hex(0xe02030) : hex(0x2060e0);
    if (pressed) c = darker(c, 0.3);
    double dy = pressed ? 1 : 0;
    glossyRect(cr, 1, 1 + dy, w - 2, h - 2 - dy, 10, c, darker(c, 0.6), 1.5);
    TextStyle st;
    st.size = 17;
    st.fill = hex(0xffffff);
    st.outline = darker(c, 0.6);
    st.outlineWidth = 1.5;
    drawText(cr, bigSide ? "大" : "小", 20, h / 2.0 + dy, st);
    st.size = 9;
    st.fill = hex(0xfff0a0);
    drawText(cr, bigSide ? "BIG" : "SMALL", 48, h / 2.0 + dy, st);
    return img;
}

// Ratios other than 1 and 10 take the last colour; the sheet uses it for 100.
Image ratioFace(int ratio, bool pressed) {
    unsigned base = ratio == 1 ? 0xf0b000 : ratio == 10 ? 0xf06000 : 0xd01850;
    return textButton(60, 30, hex(base), "x" + std::to_string(ratio), pressed, 15);
}

Image hintBubble(const std::string& text, unsigned color) {
    const int w = 70, h = 32;
    Image img(w, h);
    Ctx cr(img);
    Rgb c = hex(color);
    roundRect(cr, 2, 2, w - 4, h - 10, 9);
    // The tail joins the same path as the rounded body, so one gradient runs through both. Its
    // base at h - 9 = 23 lies one unit inside the body, which ends at 24, so no gap opens between
    // them.
    cairo_move_to(cr, w / 2.0 - 6, h - 9);
    cairo_line_to(cr, w / 2.0, h - 1.5);
    cairo_line_to(cr, w / 2.0 + 6, h - 9);
    cairo_close_path(cr);
    fillVertical(cr, 2, h - 2, lighter(c, 0.35), darker(c, 0.2));
    setColor(cr, hex(0xffffff));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    sheen(cr, 4, 3, w - 8, h - 12, 0.5);
    TextStyle st;
    st.size = 11.5;
    st.fill = hex(0xffffff);
    st.outline = darker(c, 0.6);
    st.outlineWidth = 1.3;
    // The tail takes the lowest 8 units, so the text is centred on the body instead: (32 - 8) / 2
    // + 1 = 13, halfway between 2 and 24.
    drawText(cr, text, w / 2.0, (h - 8) / 2.0 + 1, st);
    return img;
}

Image goodsButton(bool glowing) {
    const int w = 60, h = 28;
    Image img(w, h);
    Ctx cr(img);
    Rgb c = glowing ? hex(0xffd020) : hex(0x7a40c0);
    // The glow is painted before the plate, which is inset by 2 units, so it shows as a thin halo
    // at the edge. Both states use the same 60 x 28 picture.
    if (glowing) {
        roundRect(cr, 0, 0, w, h, 10);
        fillRadial(cr, w / 2.0, h / 2.0, w / 2.0, hex(0xffffa0, 0.9), hex(0xffa000, 0.1));
        cairo_new_path(cr);
    }
    glossyRect(cr, 2, 2, w - 4, h - 4, 9, c, darker(c, 0.6), 1.5);
    // a small gift box icon
    double bx = 9, by = 8;
    cairo_rectangle(cr, bx, by, 12, 11);
    setColor(cr, glowing ? hex(0xe02020) : hex(0xffd040));
    cairo_fill(cr);
    cairo_rectangle(cr, bx + 5, by, 2, 11);
    setColor(cr, hex(0xffffff));
    cairo_fill(cr);
    TextStyle st;
    st.size = 11.5;
    st.fill = glowing ? hex(0x802000) : hex(0xffffff);
    st.outline = glowing ? hex(0xffffff, 0.8) : hex(0x300060);
    st.outlineWidth = 1.1;
    drawText(cr, "道具", 39, h / 2.0, st);
    return img;
}

// Picture of 280 x 150 in three bands: the plate at y 18 to 114 with both lines of text on it, and
// the eight symbols centred at y 130. Their centres run from x 26 to 26 + 7 * 32.5 = 253.5, which
// leaves about 13 units free at either end.
Image logo() {
    const int w = 280, h = 150;
    Image img(w, h);
    Ctx cr(img);
    // marquee plate
    roundRect(cr, 6, 18, w - 12, 96, 18);
    fillVertical(cr, 18, 114, hex(0xd01040), hex(0x500018));
    cairo_new_path(cr);
    chromeFrame(cr, 6, 18, w - 12, 96, 18, 3);
    // chromeFrame paints gold over its opening as well, so the plate's red has to go on after it.
    roundRect(cr, 6, 18, w - 12, 96, 18);
    fillVertical(cr, 18, 114, hex(0xe8204c), hex(0x50001a));
    cairo_new_path(cr);
    marqueeBulbs(cr, 14, 26, w - 28, 80, 13, 2.0, true);
    TextStyle st;
    st.size = 38;
    st.fill = hex(0xfff070);
    st.outline = hex(0x6a1000);
    st.outlineWidth = 3;
    st.shadow = hex(0x000000, 0.6);
    st.shadowDy = 3;
    drawText(cr, "欢乐水果机", w / 2.0, 58, st);
    st.size = 14;
    st.outlineWidth = 1.8;
    st.fill = hex(0xffffff);
    drawText(cr, "K E S T R O V A   F R U I T", w / 2.0, 92, st);
    // fruit row underneath
    for (int s = 0; s < 8; ++s) drawSymbol(cr, s, 26 + s * 32.5, 130, 26);
    return img;
}

Image logoBackground() {
    return sunburstBackdrop(200, 380, hex(0x8a1a7a), hex(0x12031e), 32, hex(0xffd080, 0.08), 2.2);
}

// Twelve spokes stand 30 degrees apart, and their opacity rises clockwise from 0.15 at k = 0 to 1
// at k = 11, so the bright end leads when the picture turns clockwise. The spokes are stroked one
// by one because the colour differs. With the round caps they reach 16.6 from the centre, inside
// the 18 available, so nothing is cut.
Image spinner() {
    Image img(36, 36);
    Ctx cr(img);
    for (int k = 0; k < 12; ++k) {
        double a = k * M_PI / 6;
        cairo_move_to(cr, 18 + std::cos(a) * 8, 18 + std::sin(a) * 8);
        cairo_line_to(cr, 18 + std::cos(a) * 15, 18 + std::sin(a) * 15);
        cairo_set_line_width(cr, 3.2);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        setColor(cr, hex(0xffd040, 0.15 + 0.85 * k / 11.0));
        cairo_stroke(cr);
    }
    return img;
}

Image mask() {
    Image img(320, 480);
    Ctx cr(img);
    setColor(cr, hex(0x000000, 0.62));
    // cairo_paint covers the whole surface and needs no path.
    cairo_paint(cr);
    return img;
}

Image dialogFrame(int w, int h, bool withTitleBar) {
    Image img(w, h);
    Ctx cr(img);
    roundRect(cr, 2, 4, w - 4, h - 5, 14);
    setColor(cr, hex(0x000000, 0.45));
    cairo_fill(cr);
    // The frame's outer edge runs from y 2 to h - 4, while the shadow drawn before it reaches h -
    // 1, so 3 units of shadow show underneath. The cream plate must follow, as the frame also
    // fills its opening.
    chromeFrame(cr, 5, 5, w - 10, h - 12, 12, 3);
    roundRect(cr, 5, 5, w - 10, h - 12, 12);
    fillVertical(cr, 5, h - 7, hex(0xfffaf0), hex(0xe8dcc4));
    cairo_new_path(cr);
    if (withTitleBar) {
        roundRect(cr, 5, 5, w - 10, 26, 12);
        fillVertical(cr, 5, 31, hex(0xe83040), hex(0x901020));
        cairo_new_path(cr);
        // The five symbols are 0, 2, 4, 6 and 0 again, as s * 2 wraps at 8. They stand 24 apart
        // round the middle: at w = 280 the centres are x 92, 116, 140, 164 and 188.
        for (int s = 0; s < 5; ++s) drawSymbol(cr, s * 2 % 8, w / 2.0 + (s - 2) * 24, 18, 16);
    }
    return img;
}

Image scrollBox() {
    // Drawn at 194 x 168 and stretched by its users (1.46 x 2.3 or 1.5 x 2.35): keep it plain so it
    // survives the stretch. At 2.35 it spans y 42..438 of the screen, so the title and back button
    // above it and the agree buttons below it stay off its border.
    const int w = 194, h = 168;
    Image img(w, h);
    Ctx cr(img);
    roundRect(cr, 1, 1, w - 2, h - 2, 8);
    fillVertical(cr, 0, h, hex(0xffd860), hex(0xb07010));
    cairo_new_path(cr);
    // The rim here is 3 units wide on all sides. Stretched by 1.46 x 2.3 it becomes about 4.4 at
    // the sides and 6.9 at the top and bottom, so a wider rim or detailed corners would show the
    // uneven stretch.
    roundRect(cr, 4, 4, w - 8, h - 8, 6);
    fillVertical(cr, 4, h - 4, hex(0xfffbf0), hex(0xf2e6cc));
    setColor(cr, hex(0x8a5000));
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
    return img;
}

Image giftBox(int w, int h) {
    Image img(w, h);
    Ctx cr(img);
    // All measures hang on the shorter side, so the box keeps its proportions in any picture. For
    // 200 x 150, s is 150: the box is 114 wide from x 43 and spans y 48 to 126, the lid starts at
    // y 27, and the bow rises to about y 8.
    double s = std::min(w, h);
    double bx = w / 2.0 - s * 0.38, by = h / 2.0 - s * 0.18, bw = s * 0.76, bh = s * 0.52;
    roundRect(cr, bx, by, bw, bh, s * 0.04);
    fillVertical(cr, by, by + bh, hex(0xff4060), hex(0xa00020));
    cairo_new_path(cr);
    roundRect(cr, bx - s * 0.04, by - s * 0.14, bw + s * 0.08, s * 0.16, s * 0.03);
    fillVertical(cr, by - s * 0.14, by + s * 0.02, hex(0xff6080), hex(0xc01030));
    cairo_new_path(cr);
    cairo_rectangle(cr, w / 2.0 - s * 0.06, by - s * 0.14, s * 0.12, bh + s * 0.14);
    setColor(cr, hex(0xffd040));
    cairo_fill(cr);
    // One loop of the bow is drawn twice, mirrored by the sign in cairo_scale about the middle of
    // the lid's top edge.
    for (int side : {-1, 1}) {
        cairo_save(cr);
        cairo_translate(cr, w / 2.0, by - s * 0.14);
        cairo_scale(cr, side, 1);
        cairo_move_to(cr, 0, 0);
        cairo_curve_to(cr, s * 0.1, -s * 0.2, s * 0.3, -s * 0.14, s * 0.06, 0);
        cairo_close_path(cr);
        setColor(cr, hex(0xffd040));
        cairo_fill_preserve(cr);
        setColor(cr, hex(0x8a5000));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
    return img;
}

// Coin stacks growing with the package index: the coin shop's row icons.
Image coinStack(int count, unsigned color, const std::string& mark) {
    Image img(56, 56);
    Ctx cr(img);
    Rgb c = hex(color);
    // A new stack starts at every third count, up to three: counts 0 to 2 give one, 3 to 5 two, 6
    // and above three.
    int stacks = std::min(3, 1 + count / 3);
    int per = 2 + count;
    for (int st = 0; st < stacks; ++st) {
        // Centres the row of stacks on x 28: one stands at 28, two at 20.5 and 35.5, three at 13,
        // 28 and 43. Coins are 18 wide and the stacks 15 apart, so a stack overlaps the one to its
        // left.
        double cx = 28 + (st - (stacks - 1) / 2.0) * 15;
        // Stacks lose one coin each from left to right: count 6 gives 8, 7 and 6. The cap of 9
        // keeps the top coin's centre at y 19.2 or lower and takes effect from count 7 on.
        int n = std::min(per - st, 9);
        for (int k = 0; k < n; ++k) {
            double cy = 48 - k * 3.6;
            cairo_save(cr);
            cairo_translate(cr, cx, cy);
            cairo_scale(cr, 1, 0.45);
            cairo_arc(cr, 0, 0, 9, 0, 2 * M_PI);
            // Restoring before the fill keeps the flattened ellipse, since the path is already
            // transformed, and lets the gradient and the line width work in unscaled units.
            // Stroking under the scale would thin the line at the top and bottom. Coins go from
            // the bottom up, so the upper ones cover those below.
            cairo_restore(cr);
            fillVertical(cr, cy - 4, cy + 4, lighter(c, 0.5), darker(c, 0.3));
            setColor(cr, darker(c, 0.6));
            cairo_set_line_width(cr, 0.7);
            cairo_stroke(cr);
        }
    }
    glossyCircle(cr, 40, 16, 11, c, darker(c, 0.55), 1.2);
    TextStyle st;
    st.size = 11;
    st.fill = hex(0xffffff);
    st.outline = darker(c, 0.6);
    st.outlineWidth = 1.2;
    drawText(cr, mark, 40, 16, st);
    return img;
}

// 44 x 22: the task row's marks stand in the narrow column right of the task text.
Image stamp(const std::string& text, unsigned color) {
    Image img(44, 22);
    Ctx cr(img);
    cairo_save(cr);
    cairo_translate(cr, 22, 11);
    // A negative angle tilts counterclockwise here, by about 5.7 degrees. The tilted 40 x 16 frame
    // with its line needs at most about 43 x 21.4 of the 44 x 22 picture, so a larger frame or a
    // steeper tilt would be cut off.
    cairo_rotate(cr, -0.1);
    roundRect(cr, -20, -8, 40, 16, 4);
    setColor(cr, hex(color, 0.15));
    cairo_fill_preserve(cr);
    setColor(cr, hex(color));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    TextStyle st;
    st.size = 11;
    st.fill = hex(color);
    drawText(cr, text, 0, 0, st);
    cairo_restore(cr);
    return img;
}

// Chooses the drawing by type name: first the eight symbols, which return early, then the lucky
// mark, the five worded types and "double". A name that matches none of these falls through to the
// egg, so a type added to taskIconTypes without a branch here gets an egg without any error.
Image taskIcon(const std::string& type) {
    Image img(48, 48);
    Ctx cr(img);
    glossyCircle(cr, 24, 24, 22, hex(0x3070d0), hex(0x103070), 1.5);
    // The position in this list is the number handed to drawSymbol, so the order must follow the
    // symbol numbers.
    static const char* names[] = {"apple", "orange", "lemon", "bell", "wmelon", "star", "77", "bar"};
    for (int s = 0; s < 8; ++s)
        if (type == names[s]) {
            drawSymbol(cr, s, 24, 25, 30);
            return img;
        }
    if (type == "lucky") {
        drawLucky(cr, 0, 24, 24, 30);
    } else if (type == "train" || type == "cat" || type == "plane" || type == "three" || type == "four") {
        TextStyle st;
        st.size = 15;
        st.fill = hex(0xfff070);
        st.outline = hex(0x102050);
        st.outlineWidth = 1.5;
        // The last alternative stands for "four": the enclosing condition lets just these five
        // types in, so a sixth one added there needs its own text here.
        const char* t = type == "train"   ? "火车"
                        : type == "cat"   ? "猫"
                        : type == "plane" ? "飞机"
                        : type == "three" ? "三元"
                                          : "四喜";
        drawText(cr, t, 24, 24, st);
    } else if (type == "double") {
        drawSymbol(cr, 5, 24, 24, 20);
        TextStyle st;
        st.size = 11;
        st.fill = hex(0xffffff);
        st.outline = hex(0x102050);
        st.outlineWidth = 1.2;
        drawText(cr, "比倍", 24, 38, st);
    } else {
        // egg: the task reward itself
        cairo_save(cr);
        cairo_translate(cr, 24, 26);
        // Squeezes the circle of radius 15 into an egg 24 wide and 30 high. The scale is undone
        // before the fill and stroke so that the outline keeps an even width.
        cairo_scale(cr, 0.8, 1);
        cairo_arc(cr, 0, 0, 15, 0, 2 * M_PI);
        cairo_restore(cr);
        fillRadial(cr, 20, 20, 20, hex(0xfffbe8), hex(0xe8b060));
        setColor(cr, hex(0x8a5000));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    return img;
}

Image noticeBar() {
    // The bar is 8 units wider and 4 higher than the notice area of the layout, a margin of 4 at
    // the sides and 2 above and below when the two are centred on each other.
    Image img(static_cast<int>(L::kNoticeW) + 8, static_cast<int>(L::kNoticeH) + 4);
    Ctx cr(img);
    insetPanel(cr, 0.5, 0.5, img.width() - 1, img.height() - 1, 5, hex(0x081820));
    return img;
}

Image thanAuto() {
    Image img(126, 18);
    Ctx cr(img);
    roundRect(cr, 1, 1, 124, 16, 8);
    fillVertical(cr, 1, 17, hex(0x40a0ff, 0.9), hex(0x1040a0, 0.9));
    setColor(cr, hex(0xffffff, 0.8));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    TextStyle st;
    st.size = 10.5;
    st.fill = hex(0xffffff);
    st.outline = hex(0x002060);
    st.outlineWidth = 1;
    drawText(cr, "彩池模式 · 系统竞猜", 63, 9, st);
    return img;
}

Image pageMarker() {
    Image img(14, 14);
    Ctx cr(img);
    glossyCircle(cr, 7, 7, 5.5, hex(0xffa000), hex(0x804000), 1);
    return img;
}

Image fullBackground(unsigned top, unsigned bottom, bool bulbs) {
    Image img(320, 480);
    Ctx cr(img);
    cairo_rectangle(cr, 0, 0, 320, 480);
    fillVertical(cr, 0, 480, hex(top), hex(bottom));
    cairo_new_path(cr);
    setColor(cr, hex(0xffffff, 0.04));
    // Odd rows start 12 units further right, half of the 24 unit step, which staggers the stars: x
    // 0, 24, 48 at y 0 and x 12, 36, 60 at y 24. The colour is set once before the loops because
    // cairo_fill clears the path but not the source.
    for (int y = 0; y < 480; y += 24)
        for (int x = (y / 24) % 2 * 12; x < 320; x += 24) {
            starPath(cr, x, y, 5, 2, 4, 0);
            cairo_fill(cr);
        }
    if (bulbs) marqueeBulbs(cr, 6, 6, 308, 468, 16, 1.8, true);
    return img;
}

// Adds the normal face as stem.png and the pressed one as stem_down.png, with equal size, colour
// and text. Leaving out fontSize passes 0 on to textButton, which then takes half the height.
void addPair(SpriteSheet& s, const std::string& stem, int w, int h, unsigned color, const std::string& text,
             double fontSize = 0) {
    s.add(stem + ".png", textButton(w, h, hex(color), text, false, fontSize));
    s.add(stem + "_down.png", textButton(w, h, hex(color), text, true, fontSize));
}

}  // namespace

// Draws each frame and stores it in the sheet under a file name. Those names are the keys by which
// screens find the pictures, as ScrollListTest does with payrecord_title.png and
// UIMATCH_UI_BOX.png, so a changed spelling must be changed at the users too. Sizes matter in the
// same way, since several are fitted to rows, cells or screen edges.
SpriteSheet buildLoadSheet() {
    SpriteSheet s("load");
    // play table
    s.add("table_bg.png", tableBackground());
    // Covers the numbering of lampFrame, two frames for each of the 18 kinds. Even kinds below 16
    // end in _b for big and odd ones in _s for small, so kind 7 becomes "lamp_", the name of
    // symbol 3, and "_s".
    for (int kind = 0; kind < 18; ++kind) {
        std::string stem = kind >= 16
                               ? std::string("lamp_lucky_") + (kind == 16 ? "a" : "b")
                               : std::string("lamp_") + symbolName(kind / 2) + (kind % 2 ? "_s" : "_b");
        s.add(stem + "_off.png", lampFrame(kind, false));
        s.add(stem + "_on.png", lampFrame(kind, true));
    }
    // betButton looks up its colour and odds in tables of eight entries, so kSymbolCount may not
    // grow past 8 unless both tables grow with it.
    for (int f = 0; f < kSymbolCount; ++f) {
        s.add(std::string("bet_") + symbolName(f) + ".png", betButton(f, false));
        s.add(std::string("bet_") + symbolName(f) + "_down.png", betButton(f, true));
    }
    s.add("btn_start.png", startButton(false));
    s.add("btn_start_down.png", startButton(true));
    s.add("btn_big.png", guessButton(true, false));
    s.add("btn_big_down.png", guessButton(true, true));
    s.add("btn_small.png", guessButton(false, false));
    s.add("btn_small_down.png", guessButton(false, true));
    for (int r : {1, 10, 100}) {
        s.add("ratio_x" + std::to_string(r) + ".png", ratioFace(r, false));
        s.add("ratio_x" + std::to_string(r) + "_down.png", ratioFace(r, true));
    }
    s.add("arrow_left.png", arrowButton(false, false));
    s.add("arrow_left_down.png", arrowButton(false, true));
    s.add("arrow_right.png", arrowButton(true, false));
    s.add("arrow_right_down.png", arrowButton(true, true));
    s.add("than_auto.png", thanAuto());
    s.add("hint_coin.png", hintBubble("买金币", 0xe07000));
    s.add("hint_matchcoin.png", hintBubble("买比赛币", 0x2080d0));
    s.add("hint_egg.png", hintBubble("领彩蛋", 0xd02080));
    s.add("hint_ticket.png", hintBubble("买彩券", 0x20a050));
    s.add("btn_goods.png", goodsButton(false));
    s.add("btn_goods_on.png", goodsButton(true));
    addPair(s, "btn_menu", 44, 20, 0x4060a0, "菜单", 11);
    addPair(s, "btn_rule", 60, 26, 0x308070, "规则", 12);
    addPair(s, "btn_prize", 44, 20, 0xc03060, "奖品", 11);
    addPair(s, "btn_rank", 44, 20, 0xc07010, "排行", 11);
    addPair(s, "btn_add", 16, 16, 0x20a030, "+", 14);
    s.add("led_panel_6.png", ledPanel(90, 26));
    s.add("led_panel_5.png", ledPanel(78, 26));
    s.add("led_panel_2.png", ledPanel(34, 20));
    s.add("led_panel_than.png", ledPanel(62, 48));
    s.add("notice_bg.png", noticeBar());
    s.add("cap_bonus.png", caption("得分 WIN", 0xffe060));
    s.add("cap_coin.png", caption("金币 CREDIT", 0xffe060));
    s.add("cap_matchcoin.png", caption("比赛币 MATCH", 0x80d0ff));
    s.add("cap_ticket.png", caption("彩券 TICKET", 0x80ff90));
    s.add("cap_egg.png", caption("彩蛋 EGG", 0xffb0e0));
    s.add("cap_score.png", caption("积分 SCORE", 0xffb0e0));
    s.add("cap_pool.png", caption("彩池 POOL", 0x80ff90));
    s.add("cap_than.png", caption("比倍 DOUBLE", 0xffffff, 96));

    // logo screen and shared bits
    s.add("logo.png", logo());
    s.add("logo_bg.png", logoBackground());
    s.add("loading.png", spinner());
    s.add("mask.png", mask());
    // This button and the next come from textButton directly, not addPair, so the sheet holds no
    // _down frame for them.
    s.add("back.png", textButton(52, 26, hex(0xd04020), "返回", false, 13));
    s.add("user_edit.png", textButton(52, 26, hex(0x2080c0), "修改", false, 13));

    // dialogs
    s.add("dialog.png", dialogFrame(280, 220, true));
    s.add("dialog_s.png", dialogFrame(260, 170, false));
    s.add("UIMATCH_UI_BOX.png", scrollBox());
    addPair(s, "ok", 84, 32, 0x20a040, "确定", 15);
    addPair(s, "cancel", 84, 32, 0xc03030, "取消", 15);
    addPair(s, "retry", 84, 32, 0x2080c0, "重试", 15);
    // 28 high: at 3 % of the screen height they end inside its bottom edge.
    s.add("btn_agree.png", textButton(96, 28, hex(0x20a040), "同意", false, 15));
    s.add("btn_decline.png", textButton(96, 28, hex(0x808080), "不同意", false, 15));

    // lobbies and side panel
    s.add("menu_bg.png", fullBackground(0x2a1050, 0x0a0418, true));
    s.add("menu_panel.png", framePanel(200, 330, hex(0x2a2250), hex(0xffc040), 14));
    addPair(s, "menu_close", 32, 32, 0xc02030, "×", 20);
    addPair(s, "menu_goods", 150, 34, 0x8040c0, "物品商城", 15);
    addPair(s, "menu_help", 150, 34, 0x3070d0, "游戏帮助", 15);
    addPair(s, "menu_about", 150, 34, 0x3070d0, "关于我们", 15);
    addPair(s, "menu_main", 150, 34, 0x20a050, "返回主菜单", 15);
    addPair(s, "menu_exit", 150, 34, 0xc03030, "退出游戏", 15);
    addPair(s, "menu_history", 150, 34, 0xd08010, "最近战绩", 15);
    // The music and effect switches have a green and a grey frame in place of a pressed one. Both
    // states are 72 x 30, so swapping them leaves the layout alone.
    s.add("music_on.png", textButton(72, 30, hex(0x20a040), "音乐 开", false, 12));
    s.add("music_off.png", textButton(72, 30, hex(0x707070), "音乐 关", false, 12));
    s.add("effect_on.png", textButton(72, 30, hex(0x20a040), "音效 开", false, 12));
    s.add("effect_off.png", textButton(72, 30, hex(0x707070), "音效 关", false, 12));
    addPair(s, "lobby_egg", 130, 40, 0xd02080, "彩蛋任务", 16);
    addPair(s, "lobby_coin", 130, 40, 0xe08000, "购买金币", 16);
    addPair(s, "lobby_rank", 130, 40, 0xc07010, "排行榜", 16);
    addPair(s, "lobby_matchcoin", 130, 40, 0x2080d0, "购买比赛币", 16);
    addPair(s, "lobby_ticket", 130, 40, 0x20a050, "购买彩券", 16);
    s.add("lobby_title_classic.png", caption("经典模式", 0xffe060, 160));
    s.add("lobby_title_match.png", caption("比赛模式", 0x80d0ff, 160));
    s.add("lobby_title_pool.png", caption("彩池模式", 0x80ff90, 160));

    // match list
    s.add("match_bg.png", fullBackground(0x103060, 0x040c20, true));
    s.add("match_card.png", framePanel(260, 230, hex(0xfff8e8), hex(0x40a0ff), 12));
    // The _on frames mark the chosen tab by colour alone; all four are drawn with the unpressed
    // face.
    s.add("tab_all.png", textButton(110, 32, hex(0x506080), "全部比赛", false, 14));
    s.add("tab_all_on.png", textButton(110, 32, hex(0xf0a000), "全部比赛", false, 14));
    s.add("tab_my.png", textButton(110, 32, hex(0x506080), "我的比赛", false, 14));
    s.add("tab_my_on.png", textButton(110, 32, hex(0xf0a000), "我的比赛", false, 14));
    addPair(s, "match_join", 84, 32, 0x20a040, "参加", 15);
    addPair(s, "match_goon", 84, 32, 0x2080d0, "继续", 15);
    addPair(s, "match_rank", 84, 32, 0xc07010, "排名", 15);
    addPair(s, "match_detail", 84, 32, 0x8040c0, "详情", 15);
    s.add("page_marker.png", pageMarker());
    s.add("match_title.png", caption("比赛列表", 0xffe060, 160));

    // tips screen
    s.add("tips_bg.png", fullBackground(0x4a0c52, 0x14031e, true));
    s.add("tips_frame.png", framePanel(292, 418, hex(0xfffbf0), hex(0xffc040), 14));
    addPair(s, "tips_close", 32, 32, 0xc02030, "×", 20);

    // list screens (rankings, tasks, shop, goods, prizes, records); the shop and ranking rows start at
    // x 55 of the screen, so their frames are 250 wide to end inside it, and as tall as a row
    s.add("shop_title_coin.png", caption("金币商城", 0xffe060, 160));
    s.add("shop_title_matchcoin.png", caption("比赛币商城", 0x80d0ff, 160));
    s.add("shop_title_ticket.png", caption("彩券商城", 0x80ff90, 160));
    s.add("rank_title_match.png", caption("比赛排行", 0xffe060, 160));
    s.add("rank_title_pool.png", caption("彩池排行", 0x80ff90, 160));
    s.add("rank_frame.png", framePanel(250, 76, hex(0xfff8e8), hex(0xc0a070), 8));
    // the round history: its title, one row per round, the rounds' back button on the table
    s.add("history_title.png", caption("最近战绩", 0xffe060, 160));
    s.add("history_row.png", framePanel(280, 58, hex(0xfff8e8), hex(0xc0a070), 8));
    addPair(s, "history_back", 96, 32, 0x4060a0, "返回列表", 14);
    s.add("task_title.png", caption("彩蛋任务", 0xffe060, 160));
    s.add("payrecord_title.png", caption("充值记录", 0xffe060, 160));
    s.add("task_frame.png", framePanel(250, 86, hex(0xfff8e8), hex(0xd080b0), 10));
    s.add("UICoin_bg.png", framePanel(250, 72, hex(0xfff4d8), hex(0xf0b020), 10));
    s.add("UICoin_bg_2.png", framePanel(250, 72, hex(0xe8f4ff), hex(0x40a0ff), 10));
    // 278 wide: the records' view is 280 wide and centred on the row
    // 64 high: the record's two lines of text stand inside its rim
    s.add("UIpay_bg.png", framePanel(278, 64, hex(0xf4f4f4), hex(0x909090), 8));
    // 276 x 66: inside the lists' 279 x 66 cells, whose table clips at 278
    s.add("UIprice_bg.png", framePanel(276, 66, hex(0xfff8f0), hex(0xe05070), 10));
    s.add("UIprice_state.png", framePanel(290, 60, hex(0x303850), hex(0xffc040), 8));
    addPair(s, "UIprice_detail_btn", 72, 28, 0x3070d0, "详情", 13);
    addPair(s, "UIprice_exchage_txt", 72, 28, 0xe06000, "兑换", 13);
    s.add("UIprice_exchage_no.png", textButton(72, 28, hex(0x8a8a8a), "不可兑换", false, 12));
    addPair(s, "Uiitem_buy_btn", 72, 28, 0xe06000, "购买", 13);
    addPair(s, "Uiitem_use_btn", 72, 28, 0x20a040, "使用", 13);
    // 56 x 24: it stays inside the right end of a claim row
    addPair(s, "Uiitem_get_btn", 56, 24, 0xd02080, "领取", 12);
    s.add("Uimore_feedback_btn.png", textButton(240, 40, hex(0x3070d0), "意见反馈", false, 15));
    s.add("Uimore_help_btn.png", textButton(240, 40, hex(0x3070d0), "常见问题", false, 15));
    s.add("Uimore_lisence_btn.png", textButton(240, 40, hex(0x3070d0), "兑奖申明", false, 15));
    s.add("Uimore_payrecord_btn.png", textButton(240, 40, hex(0x3070d0), "充值记录", false, 15));
    s.add("Uimore_user_btn.png", textButton(240, 40, hex(0x3070d0), "用户信息", false, 15));
    addPair(s, "btn_buy", 64, 22, 0xe06000, "购买", 13);
    // 44 x 26, like the marks it stands in for
    s.add("btn_getegg.png", textButton(44, 26, hex(0xd02080), "领取", false, 12));
    s.add("label_done.png", stamp("已完成", 0x20a040));
    s.add("label_undo.png", stamp("未完成", 0xc03030));
    // prize centre: tab buttons, the lit bar under the shown tab, the unlit mark under the others
    addPair(s, "prize_tab_list", 96, 30, 0x7040b0, "奖品兑换", 13);
    addPair(s, "prize_tab_my", 96, 30, 0x7040b0, "我的奖品", 13);
    addPair(s, "prize_tab_more", 96, 30, 0x7040b0, "更多", 13);
    s.add("prize_tab_lit.png", framePanel(96, 6, hex(0xffd040), hex(0xffe890), 3));
    s.add("prize_tab_unlit.png", framePanel(96, 6, hex(0x504070), hex(0x605080), 3));
    s.add("prize_title_list.png", caption("奖品兑换", 0xffe060, 160));
    s.add("prize_title_my.png", caption("我的奖品", 0xffe060, 160));
    s.add("prize_title_more.png", caption("更多服务", 0xffe060, 160));
    s.add("prize_title_detail.png", caption("奖品详情", 0xffe060, 160));
    s.add("item_title_detail.png", caption("物品详情", 0xffe060, 160));
    s.add("prize_title_user.png", caption("用户信息", 0xffe060, 160));
    addPair(s, "item_tab_shop", 96, 30, 0x2080b0, "物品商城", 13);
    addPair(s, "item_tab_mine", 96, 30, 0x2080b0, "我的物品", 13);
    addPair(s, "item_tab_claim", 96, 30, 0x2080b0, "物品领取", 13);
    s.add("item_title_shop.png", caption("物品商城", 0xffe060, 160));
    s.add("item_title_mine.png", caption("我的物品", 0xffe060, 160));
    s.add("item_title_claim.png", caption("物品领取", 0xffe060, 160));
    s.add("detail_frame.png", framePanel(290, 350, hex(0xfffbf0), hex(0xffc040), 12));
    s.add("prize.png", giftBox(60, 60));
    s.add("prize_detail.png", giftBox(200, 150));
    // Takes the names from taskIconTypes, so the frames and the published list of types cannot
    // drift apart.
    for (const std::string& t : taskIconTypes()) s.add("icon_task_" + t + ".png", taskIcon(t));
    // The index is also the coin count: item 0 is a single stack of 2 coins, item 6 three stacks
    // of 8, 7 and 6.
    for (int i = 0; i < 7; ++i)
        s.add("item_gold_" + std::to_string(i) + ".png", coinStack(i, 0xf0b000, "金"));
    for (int i = 0; i < 7; ++i)
        s.add("item_gold_m" + std::to_string(i) + ".png", coinStack(i, 0x3090e0, "赛"));
    // Doubling the index makes three items differ clearly: counts 0, 2 and 4 give one stack of 2,
    // one of 4, and two of 6 and 5.
    for (int i = 0; i < 3; ++i)
        s.add("item_gold_s" + std::to_string(i) + ".png", coinStack(2 * i, 0x30b050, "券"));
    return s;
}

const std::vector<std::string>& taskIconTypes() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers. taskIcon goes by name, so the order here does not affect which picture a
    // type gets.
    static const std::vector<std::string> types = {"apple", "orange", "lemon",  "bell",  "wmelon", "star",
                                                   "77",    "bar",    "lucky",  "train", "cat",    "plane",
                                                   "three", "four",   "double", "egg"};
    return types;
}

}  // namespace assetgen
