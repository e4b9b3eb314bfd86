/*
 * Draws the eight symbols and two lucky signs as vector shapes with cairo. Each shape function
 * works around the origin in multiples of a size s, with y pointing down; drawSymbol() and
 * drawLucky() move the origin to the wanted centre, pick the shape and restore the context
 * afterwards. Parts are painted back to front, usually as a path that is filled, then stroked by
 * outline(), then given a highlight(). Line widths have lower limits so that small icons keep
 * visible edges.
 */
#include "tools/assetgen/Symbols.h"

#include "tools/assetgen/Canvas.h"

#include <cmath>

namespace assetgen {

// The order of names must match the cases in drawSymbol(). Numbers outside the range give an empty
// string, not a null pointer.
const char* symbolName(int symbol) {
    static const char* names[] = {"apple", "orange", "lemon", "bell", "wmelon", "star", "77", "bar"};
    return (symbol >= 0 && symbol < kSymbolCount) ? names[symbol] : "";
}

namespace {

void leaf(cairo_t* cr, double x, double y, double len, double angle, Rgb c) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    // From here the leaf lies along the x axis with its base at the origin, so a negative angle
    // lifts the tip. The vein is drawn in the same turned frame and follows along.
    cairo_rotate(cr, angle);
    cairo_move_to(cr, 0, 0);
    cairo_curve_to(cr, len * 0.3, -len * 0.45, len * 0.8, -len * 0.4, len, 0);
    cairo_curve_to(cr, len * 0.7, len * 0.35, len * 0.25, len * 0.3, 0, 0);
    cairo_close_path(cr);
    fillVertical(cr, -len * 0.4, len * 0.4, lighter(c, 0.3), darker(c, 0.3));
    setColor(cr, darker(c, 0.55));
    cairo_set_line_width(cr, std::max(0.6, len * 0.06));
    cairo_stroke(cr);
    cairo_move_to(cr, len * 0.1, 0);
    cairo_line_to(cr, len * 0.85, 0);
    setColor(cr, darker(c, 0.4));
    cairo_set_line_width(cr, std::max(0.4, len * 0.04));
    cairo_stroke(cr);
    cairo_restore(cr);
}

// rx and ry must not be zero, because cairo puts the context into an error state when scaled by
// zero.
void highlight(cairo_t* cr, double cx, double cy, double rx, double ry, double alpha) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    // Restoring before the fill keeps the path as an ellipse, since cairo has already transformed
    // its points, while the gradient stays circular. Its radius is the larger of rx and ry, so the
    // glow reaches zero only at the ends of the long axis.
    cairo_restore(cr);
    fillRadial(cr, cx, cy, std::max(rx, ry), hex(0xffffff, alpha), hex(0xffffff, 0));
    // Clears the ellipse; otherwise a following cairo_arc() would be joined to it by a line.
    cairo_new_path(cr);
}

// Strokes the path that is still current after a fill, and uses it up. The width is 3.5 at size
// 100, but at size 20 the computed 0.7 is raised to 0.8.
void outline(cairo_t* cr, double s, Rgb c) {
    setColor(cr, c);
    cairo_set_line_width(cr, std::max(0.8, s * 0.035));
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

void apple(cairo_t* cr, double s) {
    // body: two lobes meeting in a dimple at the top
    cairo_move_to(cr, 0, -0.28 * s);
    // The curves run clockwise from the dimple, and the left half mirrors the right with the sign
    // of x flipped, so a change on one side needs its twin on the other.
    cairo_curve_to(cr, 0.18 * s, -0.42 * s, 0.48 * s, -0.36 * s, 0.46 * s, -0.02 * s);
    cairo_curve_to(cr, 0.45 * s, 0.26 * s, 0.26 * s, 0.46 * s, 0.12 * s, 0.44 * s);
    cairo_curve_to(cr, 0.05 * s, 0.43 * s, -0.05 * s, 0.43 * s, -0.12 * s, 0.44 * s);
    cairo_curve_to(cr, -0.26 * s, 0.46 * s, -0.45 * s, 0.26 * s, -0.46 * s, -0.02 * s);
    cairo_curve_to(cr, -0.48 * s, -0.36 * s, -0.18 * s, -0.42 * s, 0, -0.28 * s);
    cairo_close_path(cr);
    // The gradient centre sits up and to the left, as if lit from there; the highlight is placed
    // on the same side.
    fillRadial(cr, -0.15 * s, -0.12 * s, 0.62 * s, hex(0xff6a5a), hex(0xa80010));
    outline(cr, s, hex(0x5a0008));
    highlight(cr, -0.2 * s, -0.12 * s, 0.1 * s, 0.16 * s, 0.85);
    // stem and leaf
    cairo_move_to(cr, 0, -0.28 * s);
    cairo_curve_to(cr, 0.0, -0.38 * s, 0.04 * s, -0.46 * s, 0.1 * s, -0.5 * s);
    setColor(cr, hex(0x5b3413));
    cairo_set_line_width(cr, std::max(1.0, 0.06 * s));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
    leaf(cr, 0.04 * s, -0.38 * s, 0.3 * s, -0.45, hex(0x3cb030));
}

void orange(cairo_t* cr, double s) {
    cairo_arc(cr, 0, 0.04 * s, 0.43 * s, 0, 2 * M_PI);
    fillRadial(cr, -0.14 * s, -0.1 * s, 0.62 * s, hex(0xffc04a), hex(0xd95a00));
    outline(cr, s, hex(0x7a3000));
    // peel pores
    setColor(cr, hex(0xa84400, 0.35));
    for (int i = 0; i < 14; ++i) {
        // Steps of 2.4 radians, close to the golden angle, scatter the pores without visible rows.
        // Their radii cycle through 0.12, 0.19, 0.26 and 0.33 of s, all inside the fruit's 0.43.
        double a = i * 2.4, r = 0.12 * s + (i % 4) * 0.07 * s;
        cairo_arc(cr, std::cos(a) * r, 0.04 * s + std::sin(a) * r, std::max(0.35, 0.018 * s), 0, 2 * M_PI);
        cairo_fill(cr);
    }
    highlight(cr, -0.16 * s, -0.12 * s, 0.13 * s, 0.1 * s, 0.8);
    cairo_arc(cr, 0, -0.37 * s, 0.05 * s, 0, 2 * M_PI);
    setColor(cr, hex(0x4a6a10));
    cairo_fill(cr);
    leaf(cr, 0.02 * s, -0.38 * s, 0.3 * s, -0.25, hex(0x2f9a2a));
}

void lemon(cairo_t* cr, double s) {
    cairo_save(cr);
    // Tilts the whole fruit by about 20 degrees, right tip up. The shading and highlight are drawn
    // in the same turned frame.
    cairo_rotate(cr, -0.35);
    cairo_move_to(cr, -0.5 * s, 0);
    cairo_curve_to(cr, -0.42 * s, -0.36 * s, 0.42 * s, -0.36 * s, 0.5 * s, 0);
    cairo_curve_to(cr, 0.42 * s, 0.36 * s, -0.42 * s, 0.36 * s, -0.5 * s, 0);
    cairo_close_path(cr);
    fillRadial(cr, -0.12 * s, -0.12 * s, 0.6 * s, hex(0xfffaa0), hex(0xe0b800));
    outline(cr, s, hex(0x806400));
    highlight(cr, -0.12 * s, -0.12 * s, 0.18 * s, 0.07 * s, 0.85);
    cairo_restore(cr);
}

void bell(cairo_t* cr, double s) {
    cairo_move_to(cr, 0, -0.4 * s);
    cairo_curve_to(cr, 0.26 * s, -0.4 * s, 0.28 * s, -0.15 * s, 0.3 * s, 0.08 * s);
    cairo_curve_to(cr, 0.32 * s, 0.24 * s, 0.46 * s, 0.28 * s, 0.46 * s, 0.34 * s);
    cairo_line_to(cr, -0.46 * s, 0.34 * s);
    cairo_curve_to(cr, -0.46 * s, 0.28 * s, -0.32 * s, 0.24 * s, -0.3 * s, 0.08 * s);
    cairo_curve_to(cr, -0.28 * s, -0.15 * s, -0.26 * s, -0.4 * s, 0, -0.4 * s);
    cairo_close_path(cr);
    // The gradient runs sideways, dark at both edges and bright left of the middle, so the flat
    // shape looks round.
    cairo_pattern_t* p = cairo_pattern_create_linear(-0.46 * s, 0, 0.46 * s, 0);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.75, 0.5, 0.05);
    cairo_pattern_add_color_stop_rgb(p, 0.35, 1.0, 0.93, 0.45);
    cairo_pattern_add_color_stop_rgb(p, 0.6, 1.0, 0.8, 0.15);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.6, 0.38, 0.02);
    cairo_set_source(cr, p);
    // Keeps the path for the outline that follows. The pattern can be released right after,
    // because the context holds its own reference to it.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    outline(cr, s, hex(0x6a4000));
    // rim band
    roundRect(cr, -0.47 * s, 0.28 * s, 0.94 * s, 0.1 * s, 0.04 * s);
    fillVertical(cr, 0.28 * s, 0.38 * s, hex(0xffe070), hex(0xb07800));
    outline(cr, s, hex(0x6a4000));
    // clapper and knob
    cairo_arc(cr, 0, 0.42 * s, 0.08 * s, 0, 2 * M_PI);
    fillRadial(cr, -0.02 * s, 0.4 * s, 0.1 * s, hex(0xfff0a0), hex(0xa07000));
    outline(cr, s, hex(0x6a4000));
    cairo_arc(cr, 0, -0.43 * s, 0.06 * s, 0, 2 * M_PI);
    fillRadial(cr, 0, -0.44 * s, 0.07 * s, hex(0xfff0a0), hex(0xa07000));
    outline(cr, s, hex(0x6a4000));
}

void watermelon(cairo_t* cr, double s) {
    // a slice, rind down
    cairo_save(cr);
    cairo_translate(cr, 0, -0.12 * s);
    // With y pointing down, angles 0 to pi trace the lower half circle, and closing the path adds
    // the flat cut on top. Smaller half discs go over it, leaving a green rind 0.08 s thick and a
    // pale layer of 0.05 s.
    cairo_arc(cr, 0, 0, 0.5 * s, 0, M_PI);
    cairo_close_path(cr);
    fillVertical(cr, 0, 0.5 * s, hex(0x3fae3a), hex(0x0d5a12));
    outline(cr, s, hex(0x083a0a));
    cairo_arc(cr, 0, 0, 0.42 * s, 0, M_PI);
    cairo_close_path(cr);
    setColor(cr, hex(0xf3f6d0));
    cairo_fill(cr);
    cairo_arc(cr, 0, 0, 0.37 * s, 0, M_PI);
    cairo_close_path(cr);
    fillRadial(cr, 0, 0, 0.4 * s, hex(0xff6070), hex(0xd01028));
    // Drops the flesh path, which would otherwise be filled again together with the first seed.
    cairo_new_path(cr);
    setColor(cr, hex(0x201010));
    const double seeds[][2] = {{-0.2, 0.1}, {0.0, 0.14}, {0.2, 0.1}, {-0.1, 0.24}, {0.1, 0.24}, {0.0, 0.04}};
    for (auto& sd : seeds) {
        cairo_save(cr);
        cairo_translate(cr, sd[0] * s, sd[1] * s);
        cairo_scale(cr, 0.025 * s, 0.04 * s);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        // The scale is undone once the path exists; the seed keeps its oval shape.
        cairo_restore(cr);
        cairo_fill(cr);
    }
    // top edge sheen
    cairo_move_to(cr, -0.36 * s, 0.02 * s);
    cairo_line_to(cr, 0.36 * s, 0.02 * s);
    setColor(cr, hex(0xffffff, 0.5));
    cairo_set_line_width(cr, std::max(0.6, 0.03 * s));
    cairo_stroke(cr);
    cairo_restore(cr);
    // stripes on the rind
    setColor(cr, hex(0x0a4a0e, 0.6));
    cairo_set_line_width(cr, std::max(0.6, 0.035 * s));
    // The shift of the slice has been undone by now, so -0.12 s is added by hand. Stripes sit at
    // 30 to 150 degrees, leaving out the cut edge, and span 0.43 to 0.5 s, just outside the pale
    // layer.
    for (int i = 1; i < 6; ++i) {
        double a = M_PI * i / 6;
        cairo_move_to(cr, std::cos(a) * 0.43 * s, -0.12 * s + std::sin(a) * 0.43 * s);
        cairo_line_to(cr, std::cos(a) * 0.5 * s, -0.12 * s + std::sin(a) * 0.5 * s);
        cairo_stroke(cr);
    }
}

void star(cairo_t* cr, double s) {
    starPath(cr, 0, 0.02 * s, 0.5 * s, 0.22 * s, 5);
    fillRadial(cr, -0.05 * s, -0.08 * s, 0.55 * s, hex(0xfffbd0), hex(0xf0a000));
    setColor(cr, hex(0xa05a00));
    cairo_set_line_width(cr, std::max(0.8, 0.04 * s));
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    // facets
    setColor(cr, hex(0xc07000, 0.35));
    for (int i = 0; i < 5; ++i) {
        double a = -M_PI / 2 + i * 2 * M_PI / 5;
        // All five lines go into one path with a single stroke. Stroked one by one, the
        // translucent colour would build up into a dark spot at the centre.
        cairo_move_to(cr, 0, 0.02 * s);
        cairo_line_to(cr, std::cos(a) * 0.48 * s, 0.02 * s + std::sin(a) * 0.48 * s);
    }
    cairo_set_line_width(cr, std::max(0.4, 0.02 * s));
    cairo_stroke(cr);
    highlight(cr, -0.08 * s, -0.12 * s, 0.12 * s, 0.08 * s, 0.8);
}

void seven(cairo_t* cr, double s) {
    TextStyle st;
    st.size = s * 1.05;
    st.fill = hex(0xff1a1a);
    st.outline = hex(0xfff2a0);
    st.outlineWidth = std::max(1.0, s * 0.06);
    st.shadow = hex(0x000000, 0.5);
    st.shadowDy = std::max(1.0, s * 0.04);
    st.family = "WenQuanYi Micro Hei";
    // two overlapping sevens give the classic "77"
    drawText(cr, "7", -0.16 * s, 0.02 * s, st);
    drawText(cr, "7", 0.16 * s, 0.02 * s, st);
}

void bar(cairo_t* cr, double s) {
    roundRect(cr, -0.48 * s, -0.24 * s, 0.96 * s, 0.48 * s, 0.08 * s);
    fillVertical(cr, -0.24 * s, 0.24 * s, hex(0x404040), hex(0x050505));
    setColor(cr, hex(0xffd040));
    cairo_set_line_width(cr, std::max(1.0, 0.05 * s));
    cairo_stroke(cr);
    TextStyle st;
    st.size = s * 0.42;
    st.fill = hex(0xffe070);
    st.outline = hex(0x8a4a00);
    st.outlineWidth = std::max(0.5, s * 0.02);
    drawText(cr, "BAR", 0, 0, st);
    // Leaves no path from the text behind, so the ellipse of highlight() starts on its own.
    cairo_new_path(cr);
    highlight(cr, 0, -0.16 * s, 0.4 * s, 0.06 * s, 0.35);
}

}  // namespace

// Colours, line styles and the shift of origin end with the restore, so callers need not reset
// them. A number outside 0 to 7 draws nothing.
void drawSymbol(cairo_t* cr, int symbol, double cx, double cy, double size) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    switch (symbol) {
        case 0:
            apple(cr, size);
            break;
        case 1:
            orange(cr, size);
            break;
        case 2:
            lemon(cr, size);
            break;
        case 3:
            bell(cr, size);
            break;
        case 4:
            watermelon(cr, size);
            break;
        case 5:
            star(cr, size);
            break;
        case 6:
            seven(cr, size);
            break;
        case 7:
            bar(cr, size);
            break;
        default:
            break;
    }
    cairo_restore(cr);
}

// Zero gives the clover; any other value gives the horseshoe.
void drawLucky(cairo_t* cr, int which, double cx, double cy, double s) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    if (which == 0) {
        // four heart-shaped leaves and a stem
        for (int i = 0; i < 4; ++i) {
            cairo_save(cr);
            // Each leaf is drawn pointing up from the origin and turned to 45, 135, 225 and 315
            // degrees, so the four tips meet in the centre.
            cairo_rotate(cr, i * M_PI / 2 + M_PI / 4);
            cairo_move_to(cr, 0, 0);
            // One half of the heart, from the tip over the left lobe into the notch at -0.28 s;
            // the last curve mirrors it on the right.
            cairo_curve_to(cr, -0.3 * s, -0.1 * s, -0.26 * s, -0.42 * s, -0.06 * s, -0.36 * s);
            cairo_curve_to(cr, 0.0, -0.34 * s, 0.0, -0.3 * s, 0.0, -0.28 * s);
            cairo_curve_to(cr, 0.0, -0.3 * s, 0.0, -0.34 * s, 0.06 * s, -0.36 * s);
            cairo_curve_to(cr, 0.26 * s, -0.42 * s, 0.3 * s, -0.1 * s, 0, 0);
            cairo_close_path(cr);
            fillRadial(cr, 0, -0.2 * s, 0.3 * s, hex(0x9cf080), hex(0x168a1c));
            outline(cr, s, hex(0x0a4a0e));
            cairo_restore(cr);
        }
        cairo_move_to(cr, 0.02 * s, 0.04 * s);
        cairo_curve_to(cr, 0.1 * s, 0.2 * s, 0.12 * s, 0.34 * s, 0.24 * s, 0.46 * s);
        setColor(cr, hex(0x167a1c));
        cairo_set_line_width(cr, std::max(1.0, 0.06 * s));
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
    } else {
        // horseshoe, open side up, with nail holes
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        // The outer arc runs along the bottom from 9 to 171 degrees, the sides go up, and the
        // inner arc returns in the opposite direction. That makes one closed band; an inner arc in
        // the same direction would make the outline cross itself.
        cairo_arc(cr, 0, -0.02 * s, 0.33 * s, 0.05 * M_PI, 0.95 * M_PI);
        cairo_line_to(cr, -0.33 * s, -0.42 * s);
        cairo_line_to(cr, -0.16 * s, -0.42 * s);
        cairo_arc_negative(cr, 0, -0.02 * s, 0.17 * s, 0.95 * M_PI, 0.05 * M_PI);
        cairo_line_to(cr, 0.16 * s, -0.42 * s);
        cairo_line_to(cr, 0.33 * s, -0.42 * s);
        cairo_close_path(cr);
        cairo_pattern_t* p = cairo_pattern_create_linear(-0.4 * s, 0, 0.4 * s, 0);
        cairo_pattern_add_color_stop_rgb(p, 0, 0.7, 0.45, 0.05);
        cairo_pattern_add_color_stop_rgb(p, 0.4, 1.0, 0.95, 0.55);
        cairo_pattern_add_color_stop_rgb(p, 1, 0.7, 0.45, 0.05);
        cairo_set_source(cr, p);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(p);
        outline(cr, s, hex(0x5a3400));
        setColor(cr, hex(0x5a3400));
        for (int i = 0; i < 6; ++i) {
            // Six holes from 27 to 153 degrees, evenly placed about the lowest point. Their radius
            // of 0.25 s is midway between the inner 0.17 and the outer 0.33.
            double a = 0.15 * M_PI + i * 0.14 * M_PI;
            cairo_arc(cr, std::cos(a) * 0.25 * s, -0.02 * s + std::sin(a) * 0.25 * s,
                      std::max(0.5, 0.025 * s), 0, 2 * M_PI);
            cairo_fill(cr);
        }
        // A radius of 0.14 s keeps the star clear of the arms, whose inner edges are 0.16 s from
        // the middle.
        starPath(cr, 0, -0.22 * s, 0.14 * s, 0.06 * s, 5);
        fillRadial(cr, 0, -0.22 * s, 0.14 * s, hex(0xffffff), hex(0xff4080));
        // cairo_restore() does not bring back the earlier path, so a leftover star would become
        // part of whatever the caller draws next.
        cairo_new_path(cr);
    }
    cairo_restore(cr);
}

}  // namespace assetgen
