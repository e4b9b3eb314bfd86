// The smaller sheets: LED digits, the spinning coin, event captions, main-menu mode pictures and
// the first-run guide pictures.
#include "tools/assetgen/Art.h"
#include "tools/assetgen/Symbols.h"

#include <cmath>
#include <stdexcept>

namespace assetgen {

// Draws small sprites with cairo and gathers them into named sheets. The five build functions at
// the end are the way in: each makes a SpriteSheet, calls a drawing helper once per picture and
// stores the returned Image under a file name. The helpers share no mutable state, since each
// paints on its own Image through its own Ctx, so later shapes cover earlier ones. The LED table
// here is built on first use and sets the size and colour of digits; its order is also the order
// digits enter the number sheet.
const std::vector<LedFamily>& ledFamilies() {
    static const std::vector<LedFamily> families = {
        {"s_a", 12, 19, 0xff2a1a},  // coins and win: red
        {"s_b", 9, 14, 0xffb000},   // stakes: amber, the smallest
        {"s_c", 11, 17, 0x30ff50},  // eggs and pool: green
        {"b_a", 24, 38, 0xff2a1a},  // big/small number: big red
        {"s_f", 12, 19, 0x30d8ff},  // tickets: cyan
        {"s_g", 11, 17, 0xff50e0},  // match score: magenta
    };
    return families;
}

// Linear search by exact name. An unknown name throws, so the returned reference is to a real
// entry, and it stays valid because the table is static.
const LedFamily& ledFamily(const std::string& name) {
    for (const LedFamily& f : ledFamilies())
        if (name == f.name) return f;
    throw std::invalid_argument("no LED family " + name);
}

namespace {

// Seven-segment digit with dim unlit segments, slanted a little like a real LED.
Image ledDigit(const LedFamily& fam, int digit) {
    static const int segs[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f};  // bits a..g
    Image img(fam.width, fam.height);
    Ctx cr(img);
    double w = fam.width, h = fam.height;
    // The floor keeps narrow digits readable: at width 9 the product is 1.53, so 1.6 is used,
    // while width 12 gives 2.04.
    double t = std::max(1.6, w * 0.17);  // segment thickness
    double m = t * 0.55;                 // margin
    double x0 = m, x1 = w - m, y0 = m, y1 = h - m, ym = h / 2;
    double slant = w * 0.08;
    // Shifts a point sideways by its height: none at the middle, full slant right at the top and
    // left at the bottom. For width 24 that is 1.92 pixels each way, less than the margin of about
    // 2.24, so the filled segments stay inside the image.
    auto sx = [&](double x, double y) { return x + slant * (ym - y) / (h / 2); };
    // Lays down a six-sided bar centred on y, without painting it. The tips start 0.6 of the
    // thickness in from the ends, which leaves a thin gap between neighbouring segments.
    auto hseg = [&](double y) {
        cairo_move_to(cr, sx(x0 + t * 0.6, y), y);
        cairo_line_to(cr, sx(x0 + t * 1.1, y - t / 2), y - t / 2);
        cairo_line_to(cr, sx(x1 - t * 1.1, y - t / 2), y - t / 2);
        cairo_line_to(cr, sx(x1 - t * 0.6, y), y);
        cairo_line_to(cr, sx(x1 - t * 1.1, y + t / 2), y + t / 2);
        cairo_line_to(cr, sx(x0 + t * 1.1, y + t / 2), y + t / 2);
        cairo_close_path(cr);
    };
    auto vseg = [&](double x, double ya, double yb) {
        cairo_move_to(cr, sx(x, ya + t * 0.6), ya + t * 0.6);
        cairo_line_to(cr, sx(x + t / 2, ya + t * 1.1), ya + t * 1.1);
        cairo_line_to(cr, sx(x + t / 2, yb - t * 1.1), yb - t * 1.1);
        cairo_line_to(cr, sx(x, yb - t * 0.6), yb - t * 0.6);
        cairo_line_to(cr, sx(x - t / 2, yb - t * 1.1), yb - t * 1.1);
        cairo_line_to(cr, sx(x - t / 2, ya + t * 1.1), ya + t * 1.1);
        cairo_close_path(cr);
    };
    // Turns a bit number into a segment path: 0 top, 1 and 2 right side going down, 3 bottom, 4
    // and 5 left side going up, 6 middle. The caller must fill or stroke before the next call, or
    // the paths pile up.
    auto seg = [&](int i) {
        switch (i) {
            case 0:
                hseg(y0 + t / 2);
                break;
            case 1:
                vseg(x1 - t / 2, y0 + t / 2, ym);
                break;
            case 2:
                vseg(x1 - t / 2, ym, y1 - t / 2);
                break;
            case 3:
                hseg(y1 - t / 2);
                break;
            case 4:
                vseg(x0 + t / 2, ym, y1 - t / 2);
                break;
            case 5:
                vseg(x0 + t / 2, y0 + t / 2, ym);
                break;
            case 6:
                hseg(ym);
                break;
        }
    };
    Rgb c = hex(fam.color);
    for (int i = 0; i < 7; ++i) {
        if (segs[digit] & (1 << i)) continue;
        seg(i);
        setColor(cr, hex(fam.color, 0.12));
        cairo_fill(cr);
    }
    // The glow of all lit segments goes down before any solid face. With one pass, the glow of a
    // later segment would tint the face of an earlier one.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < 7; ++i) {
            if (!(segs[digit] & (1 << i))) continue;
            seg(i);
            if (pass == 0) {  // glow
                setColor(cr, hex(fam.color, 0.35));
                cairo_set_line_width(cr, t * 0.7);
                cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
                cairo_stroke(cr);
            } else {
                setColor(cr, lighter(c, 0.25));
                cairo_fill(cr);
            }
        }
    return img;
}

// Frames are numbered from 1 and step by 20 degrees, so frame 1 is face on and frame 9 is at 160
// degrees. A tenth frame would reach 180 and repeat the first turned over.
Image coinFrame(int n) {
    const int size = 26;
    Image img(size, size);
    Ctx cr(img);
    double angle = (n - 1) * M_PI / 9;  // half a turn over nine frames; the coin looks the same turned over
    // Signed width of the turning face. It goes negative from frame 6, which mirrors the face
    // details and moves the highlight to the other side.
    double sx = std::cos(angle);
    // Rim offset is greatest when the coin is nearly edge on, about 2.17 at frame 5. At frame 1 it
    // is zero and the rim is skipped.
    double thick = 2.2 * std::fabs(std::sin(angle));
    double r = size / 2.0 - 1.5;
    cairo_save(cr);
    cairo_translate(cr, size / 2.0, size / 2.0);
    // edge
    if (thick > 0.2) {
        cairo_save(cr);
        cairo_translate(cr, thick / 2, 0);
        cairo_scale(cr, std::max(0.06, std::fabs(sx)), 1);
        cairo_arc(cr, 0, 0, r, 0, 2 * M_PI);
        cairo_restore(cr);
        setColor(cr, hex(0xa06800));
        cairo_fill(cr);
    }
    cairo_save(cr);
    // The absolute value and the 0.06 floor keep the scale away from zero, which cairo treats as
    // an invalid matrix and which would put the context in an error state.
    cairo_scale(cr, std::max(0.06, std::fabs(sx)), 1);
    cairo_arc(cr, 0, 0, r, 0, 2 * M_PI);
    // The path survives the restore but the scale does not, so the outline below is stroked with
    // an even pen instead of one squashed sideways.
    cairo_restore(cr);
    fillRadial(cr, -r * 0.3 * sx, -r * 0.35, r * 1.5, hex(0xfff8b0), hex(0xd08a00));
    setColor(cr, hex(0x7a4a00));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // Ring and star are left out when the face is too narrow to show them. Frames 5 and 6, at 80
    // and 100 degrees, have a width factor near 0.17 and stay plain.
    if (std::fabs(sx) > 0.25) {
        cairo_save(cr);
        cairo_scale(cr, sx, 1);
        cairo_arc(cr, 0, 0, r * 0.72, 0, 2 * M_PI);
        setColor(cr, hex(0xb07000, 0.7));
        cairo_set_line_width(cr, 0.9);
        cairo_stroke(cr);
        starPath(cr, 0, 0.5, r * 0.5, r * 0.22, 5);
        setColor(cr, hex(0xc07a00));
        cairo_fill(cr);
        cairo_restore(cr);
    }
    cairo_restore(cr);
    return img;
}

// Layers run from back to front: burst, banner, bulbs, title, subtitle, then the decoration. Any
// kind other than 0 or 1 gets the row of symbols.
Image eventCaption(const std::string& title, const std::string& sub, unsigned color, int kind) {
    const int w = 250, h = 110;
    Image img(w, h);
    Ctx cr(img);
    Rgb c = hex(color);
    // burst
    cairo_save(cr);
    cairo_translate(cr, w / 2.0, h / 2.0);
    // Flattens the star into a wide burst: its radius of 118 becomes about 53 vertically, just
    // inside the half height of 55. The restore comes before painting so the rim keeps an even
    // width.
    cairo_scale(cr, 1.0, 0.45);
    starPath(cr, 0, 0, 118, 80, 18, 0);
    cairo_restore(cr);
    fillRadial(cr, w / 2.0, h / 2.0, 120, hex(0xffffff, 0.95), hex(color, 0.9));
    setColor(cr, darker(c, 0.4));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    // banner
    roundRect(cr, 22, 30, w - 44, 52, 14);
    fillVertical(cr, 30, 82, hex(0xff3040), hex(0x900018));
    setColor(cr, hex(0xffe070));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    marqueeBulbs(cr, 30, 36, w - 60, 40, 12, 1.6, true);
    TextStyle st;
    st.size = 31;
    st.fill = hex(0xfff060);
    st.outline = hex(0x500000);
    st.outlineWidth = 2.6;
    st.shadow = hex(0x000000, 0.5);
    st.shadowDy = 2;
    drawText(cr, title, w / 2.0, 55, st);
    TextStyle sst;
    sst.size = 12;
    sst.fill = hex(0xffffff);
    sst.outline = darker(c, 0.6);
    sst.outlineWidth = 1.6;
    drawText(cr, sub, w / 2.0, 96, sst);
    // decoration by kind: 0 train, 1 cat, 2 combo
    if (kind == 0) {
        for (int k = 0; k < 3; ++k) {
            // Carriages are 22 wide at a step of 26, leaving gaps of 4. The first one is blue and
            // stands for the engine.
            double x = 8 + k * 26, y = 10;
            roundRect(cr, x, y, 22, 14, 3);
            fillVertical(cr, y, y + 14, k == 0 ? hex(0x40a0ff) : hex(0xffd040),
                         k == 0 ? hex(0x1040a0) : hex(0xc08000));
            // Drops the carriage outline. Otherwise cairo_arc would join the first wheel to it
            // with a line and the dark fill would cover the carriage too.
            cairo_new_path(cr);
            for (double wx : {x + 5, x + 17}) {
                cairo_arc(cr, wx, y + 15, 3, 0, 2 * M_PI);
                setColor(cr, hex(0x202020));
                cairo_fill(cr);
            }
        }
    } else if (kind == 1) {
        double cx = w - 26, cy = 20;
        cairo_move_to(cr, cx - 14, cy - 2);
        cairo_line_to(cr, cx - 12, cy - 16);
        cairo_line_to(cr, cx - 4, cy - 8);
        cairo_line_to(cr, cx + 4, cy - 8);
        cairo_line_to(cr, cx + 12, cy - 16);
        cairo_line_to(cr, cx + 14, cy - 2);
        // With y growing downwards, the sweep from 0 to pi passes through the bottom, so it draws
        // the chin and ends on the left, where closing the path meets the first ear.
        cairo_arc(cr, cx, cy, 14, 0, M_PI);
        cairo_close_path(cr);
        fillVertical(cr, cy - 16, cy + 14, hex(0xffb050), hex(0xc06010));
        setColor(cr, hex(0x502000));
        cairo_set_line_width(cr, 1.2);
        cairo_stroke(cr);
        for (int side : {-1, 1}) {
            cairo_arc(cr, cx + side * 5, cy, 2, 0, 2 * M_PI);
            setColor(cr, hex(0x103010));
            cairo_fill(cr);
        }
    } else {
        // Stepping by 3 modulo 8 picks symbols 0, 3, 6 and 1, so the four are all different.
        for (int k = 0; k < 4; ++k) drawSymbol(cr, (k * 3) % 8, 20 + k * 70, 14, 18);
    }
    return img;
}

// Mode indexes the colour and title tables unchecked and must be 0 to 2. Frame counts from 1;
// frames 1 to 5 animate the bulbs, the centre picture and the prompt colour.
Image modePicture(int mode, int frame) {
    const int w = 230, h = 280;
    Image img(w, h);
    Ctx cr(img);
    static const unsigned colors[] = {0xd02040, 0x2070d0, 0x20a050};
    static const char* titles[] = {"经典模式", "比赛模式", "彩池模式"};
    static const char* subs[] = {"CLASSIC", "MATCH", "POOL"};
    Rgb c = hex(colors[mode]);
    roundRect(cr, 4, 6, w - 8, h - 8, 18);
    setColor(cr, hex(0x000000, 0.5));
    cairo_fill(cr);
    roundRect(cr, 4, 4, w - 8, h - 10, 18);
    fillVertical(cr, 4, h - 6, hex(0xffe890), hex(0xb07010));
    // The plate path is still current after its fill, so it is cleared before the inner panel is
    // laid down.
    cairo_new_path(cr);
    roundRect(cr, 10, 10, w - 20, h - 22, 14);
    fillRadial(cr, w / 2.0, h * 0.4, h * 0.7, lighter(c, 0.3), darker(c, 0.55));
    cairo_new_path(cr);
    // chasing bulbs: every fifth bulb lit, moving one place per frame
    {
        double bx = 18, by = 18, bw = w - 36, bh = h - 38;
        int n = 0;
        auto bulb = [&](double x, double y) {
            // The counter runs on across all four sides, so the order of the loops below matters.
            // Frame 1 lights bulbs 0, 5, 10 and so on, frame 2 lights 1, 6, 11; a frame outside 1
            // to 5 would light none.
            bool on = (n++ % 5) == (frame - 1);
            cairo_arc(cr, x, y, on ? 3.2 : 2.2, 0, 2 * M_PI);
            fillRadial(cr, x, y, 3.5, hex(0xffffff), on ? hex(0xfff060) : hex(0xa06020));
            cairo_new_path(cr);
        };
        // The loops walk clockwise from the top left corner. Their start and end values differ so
        // that each corner is drawn and counted once, giving 13 + 16 + 12 + 15 = 56 bulbs.
        for (int k = 0; k <= 12; ++k) bulb(bx + bw * k / 12, by);
        for (int k = 1; k <= 16; ++k) bulb(bx + bw, by + bh * k / 16);
        for (int k = 11; k >= 0; --k) bulb(bx + bw * k / 12, by + bh);
        for (int k = 15; k >= 1; --k) bulb(bx, by + bh * k / 16);
    }
    TextStyle st;
    st.size = 30;
    st.fill = hex(0xfff060);
    st.outline = darker(c, 0.7);
    st.outlineWidth = 2.6;
    st.shadow = hex(0x000000, 0.5);
    st.shadowDy = 2;
    drawText(cr, titles[mode], w / 2.0, 52, st);
    TextStyle sst;
    sst.size = 13;
    sst.fill = hex(0xffffff);
    sst.outline = darker(c, 0.7);
    sst.outlineWidth = 1.5;
    drawText(cr, subs[mode], w / 2.0, 80, sst);
    double cx = w / 2.0, cy = 165;
    if (mode == 0) {
        // a miniature ring whose light moves with the frame
        for (int k = 0; k < 12; ++k) {
            double a = -M_PI / 2 + k * M_PI / 6;
            double x = cx + std::cos(a) * 62, y = cy + std::sin(a) * 62;
            // Two neighbouring cells are lit and the pair moves on by two per frame: cells 0 and 1
            // in frame 1, cells 8 and 9 in frame 5. Cell 0 is at the top and numbers run
            // clockwise.
            bool lit = k == (frame - 1) * 2 % 12 || k == ((frame - 1) * 2 + 1) % 12;
            roundRect(cr, x - 13, y - 13, 26, 26, 5);
            fillRadial(cr, x, y, 18, lit ? hex(0xffffff) : hex(0x501020),
                       lit ? hex(0xffb020) : hex(0x200408));
            cairo_new_path(cr);
            drawSymbol(cr, k % 8, x, y, 18);
            // Dims the symbol as well as the cell, which is why this shade goes on after
            // drawSymbol.
            if (!lit) {
                roundRect(cr, x - 13, y - 13, 26, 26, 5);
                setColor(cr, hex(0x000000, 0.35));
                cairo_fill(cr);
            }
        }
        drawSymbol(cr, 6, cx, cy, 46);
    } else if (mode == 1) {
        // trophy with sparkles that twinkle per frame
        cairo_move_to(cr, cx - 36, cy - 46);
        cairo_line_to(cr, cx + 36, cy - 46);
        cairo_curve_to(cr, cx + 36, cy, cx + 16, cy + 10, cx + 6, cy + 14);
        cairo_line_to(cr, cx + 6, cy + 30);
        cairo_line_to(cr, cx + 22, cy + 42);
        cairo_line_to(cr, cx - 22, cy + 42);
        cairo_line_to(cr, cx - 6, cy + 30);
        cairo_line_to(cr, cx - 6, cy + 14);
        cairo_curve_to(cr, cx - 16, cy + 10, cx - 36, cy, cx - 36, cy - 46);
        cairo_close_path(cr);
        cairo_pattern_t* p = cairo_pattern_create_linear(cx - 36, 0, cx + 36, 0);
        cairo_pattern_add_color_stop_rgb(p, 0, 0.75, 0.5, 0.05);
        cairo_pattern_add_color_stop_rgb(p, 0.4, 1, 0.95, 0.5);
        cairo_pattern_add_color_stop_rgb(p, 1, 0.65, 0.4, 0.02);
        cairo_set_source(cr, p);
        cairo_fill_preserve(cr);
        // The context holds its own reference to the pattern, so this only gives up ours. The fill
        // above preserves the path for the outline stroke.
        cairo_pattern_destroy(p);
        setColor(cr, hex(0x603800));
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        for (int side : {-1, 1}) {
            // The half circles open towards the cup: the left handle sweeps through pi, the right
            // one through 0.
            cairo_arc(cr, cx + side * 40, cy - 30, 12, side < 0 ? M_PI / 2 : -M_PI / 2,
                      side < 0 ? 3 * M_PI / 2 : M_PI / 2);
            setColor(cr, hex(0xd09010));
            cairo_set_line_width(cr, 4);
            cairo_stroke(cr);
        }
        drawSymbol(cr, 5, cx, cy - 22, 30);
        for (int k = 0; k < 5; ++k) {
            double a = k * 2 * M_PI / 5 + frame * 0.4;
            // Large and small sparkles swap on each frame because the parity of k + frame flips,
            // while the angle above also turns them by 0.4 radians.
            double s = (k + frame) % 2 ? 7 : 4;
            starPath(cr, cx + std::cos(a) * 80, cy - 10 + std::sin(a) * 56, s, s * 0.35, 4, 0);
            setColor(cr, hex(0xffffff, 0.9));
            cairo_fill(cr);
        }
    } else {
        // a pile of golden eggs with a glow that pulses per frame
        double glow = 0.35 + 0.12 * ((frame - 1) % 3);
        cairo_arc(cr, cx, cy + 10, 80, 0, 2 * M_PI);
        fillRadial(cr, cx, cy + 10, 80, hex(0xfff8c0, glow), hex(0xfff8c0, 0));
        cairo_new_path(cr);
        // Offsets from the centre, listed from the bottom row of three up to the single top egg,
        // so that higher eggs are painted over the lower ones.
        const double eggs[][2] = {{-34, 30}, {0, 34}, {34, 30}, {-17, 2}, {17, 2}, {0, -26}};
        for (auto& e : eggs) {
            double ex = cx + e[0], ey = cy + e[1];
            cairo_save(cr);
            cairo_translate(cr, ex, ey);
            cairo_scale(cr, 0.78, 1);
            cairo_arc(cr, 0, 0, 20, 0, 2 * M_PI);
            cairo_restore(cr);
            fillRadial(cr, ex - 5, ey - 8, 26, hex(0xfffbd0), hex(0xe09000));
            setColor(cr, hex(0x7a4a00));
            cairo_set_line_width(cr, 1.2);
            cairo_stroke(cr);
        }
    }
    TextStyle tap;
    tap.size = 13;
    tap.fill = frame % 2 ? hex(0xffffff) : hex(0xfff060);
    tap.outline = hex(0x000000, 0.8);
    tap.outlineWidth = 1.4;
    drawText(cr, "点击进入", w / 2.0, h - 34, tap);
    return img;
}

// Mode must be 0 to 2, in the same order as in modePicture; it only changes the upper colour.
Image menuBackground(int mode) {
    static const unsigned tops[] = {0x801030, 0x103880, 0x106840};
    return sunburstBackdrop(220, 420, hex(tops[mode]), hex(0x0a0212), 28, hex(0xffffff, 0.06), 2.0);
}

Image menuArrow(bool right, bool pressed) {
    Image img(40, 60);
    Ctx cr(img);
    cairo_save(cr);
    cairo_translate(cr, 20, 30 + (pressed ? 1 : 0));
    // One right-pointing shape serves both directions. The mirroring works in place because the
    // origin was first moved to the middle of the image. A pressed arrow sits one pixel lower and
    // is darker.
    if (!right) cairo_scale(cr, -1, 1);
    cairo_move_to(cr, -12, -24);
    cairo_line_to(cr, 14, 0);
    cairo_line_to(cr, -12, 24);
    cairo_line_to(cr, -6, 0);
    cairo_close_path(cr);
    fillVertical(cr, -24, 24, pressed ? hex(0xc08000) : hex(0xfff080),
                 pressed ? hex(0x604000) : hex(0xe09000));
    setColor(cr, hex(0x603000));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    cairo_restore(cr);
    return img;
}

// Draws a speech bubble with a tail, the mascot on the left and the text beside it. The handDown
// flag changes only the prompt, adding a down triangle.
Image guidePicture(const std::string& text, bool handDown) {
    const int w = 270, h = 120;
    Image img(w, h);
    Ctx cr(img);
    roundRect(cr, 4, 6, w - 8, h - 14, 16);
    setColor(cr, hex(0x000000, 0.4));
    cairo_fill(cr);
    roundRect(cr, 4, 4, w - 8, h - 16, 16);
    fillVertical(cr, 4, h - 12, hex(0xfffbe8), hex(0xffe0a0));
    setColor(cr, hex(0xff8a00));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    // The tail starts at 106.5, the inner edge of the 3-wide border centred on 108, so its fill
    // hides the border where the two meet. The path is left open at the top, so the stroke draws
    // just the two slanted sides.
    cairo_move_to(cr, w / 2.0 - 12, h - 13.5);
    cairo_line_to(cr, w / 2.0, h - 1);
    cairo_line_to(cr, w / 2.0 + 12, h - 13.5);
    setColor(cr, hex(0xffe0a0));
    cairo_fill_preserve(cr);
    setColor(cr, hex(0xff8a00));
    cairo_stroke(cr);
    // mascot: a smiling star
    drawSymbol(cr, 5, 38, 52, 50);
    cairo_arc(cr, 32, 50, 2.2, 0, 2 * M_PI);
    // Both eyes share one path. The line cairo adds between them encloses no area, so the fill
    // shows two separate dots.
    cairo_arc(cr, 44, 50, 2.2, 0, 2 * M_PI);
    setColor(cr, hex(0x502000));
    cairo_fill(cr);
    cairo_arc(cr, 38, 55, 5, 0.15 * M_PI, 0.85 * M_PI);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    TextStyle st;
    st.size = 14;
    st.fill = hex(0x602000);
    st.align = Align::Left;
    // Text starts at x 70 and wraps at 190, so it ends by 260, inside the bubble edge at 266.
    st.wrapWidth = 190;
    drawText(cr, text, 70, 50, st);
    TextStyle tap;
    tap.size = 10;
    tap.fill = hex(0xc05000);
    tap.bold = false;
    drawText(cr, handDown ? "点击屏幕继续 ▼" : "点击屏幕继续", w - 60, h - 24, tap);
    return img;
}

}  // namespace

// Makes ten digits per family, 60 sprites in all, with names such as num_led_s_a_0.png. Changing a
// family name in the table changes these file names.
SpriteSheet buildNumberSheet() {
    SpriteSheet s("number");
    for (const LedFamily& f : ledFamilies())
        for (int d = 0; d < 10; ++d)
            s.add(std::string("num_led_") + f.name + "_" + std::to_string(d) + ".png", ledDigit(f, d));
    return s;
}

SpriteSheet buildCoinSheet() {
    SpriteSheet s("coin");
    for (int n = 1; n <= 9; ++n) s.add("coin_" + std::to_string(n) + ".png", coinFrame(n));
    return s;
}

// The last argument picks the decoration, so both trains share one drawing and differ in caption
// and burst colour.
SpriteSheet buildEventSheet() {
    SpriteSheet s("event");
    s.add("eff_train_s.png", eventCaption("开小火车", "SMALL TRAIN", 0x40a0ff, 0));
    s.add("eff_train.png", eventCaption("开大火车", "BIG TRAIN", 0xff8000, 0));
    s.add("eff_cat.png", eventCaption("小猫变身", "LUCKY CAT", 0xffb040, 1));
    s.add("eff_three_s.png", eventCaption("小三元", "SMALL THREE", 0x40d070, 2));
    s.add("eff_four_s.png", eventCaption("小四喜", "SMALL FOUR", 0x40d0d0, 2));
    s.add("eff_three.png", eventCaption("大三元", "BIG THREE", 0xff4080, 2));
    s.add("eff_four_l.png", eventCaption("大四喜", "BIG FOUR", 0xc040ff, 2));
    return s;
}

SpriteSheet buildModeSheet() {
    SpriteSheet s("mode");
    // These name prefixes must stay in the same order as the tables in modePicture, since one
    // index selects both.
    static const char* modes[] = {"classic", "match", "pool"};
    for (int m = 0; m < 3; ++m)
        for (int k = 1; k <= 5; ++k)
            s.add(std::string(modes[m]) + "_" + std::to_string(k) + ".png", modePicture(m, k));
    for (int m = 0; m < 3; ++m) s.add("mainmenu_bg_" + std::to_string(m) + ".png", menuBackground(m));
    s.add("mainmenu_left.png", menuArrow(false, false));
    s.add("mainmenu_left_down.png", menuArrow(false, true));
    s.add("mainmenu_right.png", menuArrow(true, false));
    s.add("mainmenu_right_down.png", menuArrow(true, true));
    // Each button is made twice with the same size, colour and label; only the pressed flag
    // differs.
    s.add("mainmenu_goods.png", textButton(110, 36, hex(0x8040c0), "物品商城", false, 15));
    s.add("mainmenu_goods_down.png", textButton(110, 36, hex(0x8040c0), "物品商城", true, 15));
    s.add("mainmenu_back.png", textButton(70, 30, hex(0xc03030), "退出", false, 14));
    s.add("mainmenu_back_down.png", textButton(70, 30, hex(0xc03030), "退出", true, 14));
    return s;
}

SpriteSheet buildGuideSheet() {
    SpriteSheet s("guide");
    const char* texts[] = {
        "欢迎来到欢乐水果机！点击屏幕，先为每种水果各押 1 分。",
        "押好了！点击屏幕开始，灯光停在哪种水果上，押中它就赢。",
        "恭喜赢分！点击屏幕去看看彩蛋任务，完成任务领彩蛋。",
        "每天完成任务就能领取彩蛋，彩蛋可以兑换实物奖品。",
        "攒下的彩蛋可以兑换奖品，点击屏幕去奖品中心看看。",
        "这里是奖品中心，挑一件你喜欢的奖品吧。",
        "点击兑换，就能用彩蛋换到这件奖品。",
    };
    // The bound must match the number of texts above. File numbers start at 1, and only the first
    // two pictures get the prompt with the triangle.
    for (int i = 0; i < 7; ++i)
        s.add("xinshou_txt_" + std::to_string(i + 1) + ".png", guidePicture(texts[i], i == 0 || i == 1));
    return s;
}

}  // namespace assetgen
