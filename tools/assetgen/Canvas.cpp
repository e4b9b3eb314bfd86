/*
 * Draws glossy shapes and styled text on Cairo image surfaces. An Image owns one surface and hands
 * out contexts on it; the free functions paint through such a context. Shapes are built in layers:
 * roundRect or an arc lays a path, a gradient fill colours it and keeps it, and a stroke then uses
 * it up. roundRect and starPath add to whatever path is already there, so start them from an empty
 * one. Measuring and drawing text both go through makeLayout, which keeps the two in agreement.
 */
#include "tools/assetgen/Canvas.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace assetgen {

Rgb hex(unsigned rgb, double alpha) {
    // Each byte becomes a fraction of 255 and bits above the low 24 are masked off: 0xf8c838 gives
    // about 0.97, 0.78 and 0.22.
    return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, alpha};
}

// Blends all four channels, alpha included: t = 0 gives a, t = 1 gives b. t is not clamped, so
// values outside 0..1 run past both colours.
Rgb mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Rgb lighter(Rgb c, double t) {
    return mix(c, {1, 1, 1, c.a}, t);
}
Rgb darker(Rgb c, double t) {
    return mix(c, {0, 0, 0, c.a}, t);
}

void setColor(cairo_t* cr, Rgb c) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

Image::Image(int width, int height) : width_(width), height_(height) {
    if (width <= 0 || height <= 0) throw std::invalid_argument("image size must be positive");
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cairo surface failed");
}

// The source is left with no surface and a zero size, so its destructor frees nothing.
Image::Image(Image&& o) noexcept
    : width_(std::exchange(o.width_, 0)),
      height_(std::exchange(o.height_, 0)),
      surface_(std::exchange(o.surface_, nullptr)) {}

Image& Image::operator=(Image&& o) noexcept {
    // Without this test, moving an image onto itself would destroy the surface and leave its
    // pointer behind.
    if (this != &o) {
        if (surface_) cairo_surface_destroy(surface_);
        width_ = std::exchange(o.width_, 0);
        height_ = std::exchange(o.height_, 0);
        surface_ = std::exchange(o.surface_, nullptr);
    }
    return *this;
}

Image::~Image() {
    if (surface_) cairo_surface_destroy(surface_);
}

// The caller owns the returned context and must destroy it, as Ctx does.
cairo_t* Image::context() const {
    cairo_t* cr = cairo_create(surface_);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);
    return cr;
}

void roundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // A radius over half the shorter side would make the corners overlap: 20 x 10 with r = 8 is
    // drawn with r = 5, a pill.
    r = std::min({r, w / 2, h / 2});
    // Keeps the first arc from being joined to an earlier current point. The straight sides come
    // from cairo_arc, which draws a line from where the last arc ended.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 1.5 * M_PI);
    cairo_close_path(cr);
}

void starPath(cairo_t* cr, double cx, double cy, double outer, double inner, int points, double rotation) {
    cairo_new_sub_path(cr);
    for (int i = 0; i < points * 2; ++i) {
        // Two vertices per point, alternating between the radii: 5 points give 10 vertices 36
        // degrees apart. The default rotation of -pi/2 turns the first tip upwards, since y grows
        // downwards.
        double a = rotation + i * M_PI / points;
        double rad = (i % 2 == 0) ? outer : inner;
        double px = cx + std::cos(a) * rad, py = cy + std::sin(a) * rad;
        if (i == 0)
            cairo_move_to(cr, px, py);
        else
            cairo_line_to(cr, px, py);
    }
    cairo_close_path(cr);
}

void fillVertical(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom) {
    // Both ends share x = 0, so colour varies with y alone; beyond y0 and y1 the end colours carry
    // on.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, top.a);
    cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, bottom.a);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
}

void fillRadial(cairo_t* cr, double cx, double cy, double r, Rgb inner, Rgb outer) {
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
    cairo_pattern_add_color_stop_rgba(p, 0, inner.r, inner.g, inner.b, inner.a);
    cairo_pattern_add_color_stop_rgba(p, 1, outer.r, outer.g, outer.b, outer.a);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
}

void sheen(cairo_t* cr, double x, double y, double w, double h, double strength) {
    cairo_save(cr);
    roundRect(cr, x + w * 0.08, y + h * 0.06, w * 0.84, h * 0.42, std::min(w, h) * 0.2);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h * 0.5);
    cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, strength);
    cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0.03);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
}

void glossyRect(cairo_t* cr, double x, double y, double w, double h, double r, Rgb base, Rgb rim,
                double rimWidth) {
    cairo_save(cr);
    // drop shadow
    roundRect(cr, x + 1, y + 2, w - 1, h - 1.5, r);
    setColor(cr, hex(0x000000, 0.35));
    cairo_fill(cr);
    // A stroke straddles its path, so the path is inset by half the rim: at x = 10 with a rim of 2
    // it runs at 11 and the stroke covers 10 to 12. The body also stops short on the right and at
    // the bottom, which lets the shadow show there.
    roundRect(cr, x + rimWidth / 2, y + rimWidth / 2, w - rimWidth - 1, h - rimWidth - 1.5, r);
    fillVertical(cr, y, y + h, lighter(base, 0.35), darker(base, 0.35));
    cairo_set_line_width(cr, rimWidth);
    setColor(cr, rim);
    cairo_stroke(cr);
    sheen(cr, x + rimWidth, y + rimWidth, w - 2 * rimWidth - 1, h - 2 * rimWidth - 1.5);
    cairo_restore(cr);
}

void glossyCircle(cairo_t* cr, double cx, double cy, double radius, Rgb base, Rgb rim, double rimWidth) {
    cairo_save(cr);
    cairo_arc(cr, cx + 0.8, cy + 1.5, radius, 0, 2 * M_PI);
    setColor(cr, hex(0x000000, 0.35));
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, radius - rimWidth / 2, 0, 2 * M_PI);
    // The highlight sits to the upper left. The lower right edge is about 1.46 radii from it, so a
    // reach of 1.5 takes that edge almost to the dark colour.
    fillRadial(cr, cx - radius * 0.3, cy - radius * 0.35, radius * 1.5, lighter(base, 0.45),
               darker(base, 0.3));
    cairo_set_line_width(cr, rimWidth);
    setColor(cr, rim);
    cairo_stroke(cr);
    cairo_save(cr);
    cairo_translate(cr, cx, cy - radius * 0.42);
    cairo_scale(cr, radius * 0.62, radius * 0.38);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    // The ellipse is already fixed in the path, so undoing the scale keeps its shape and lets the
    // gradient use plain coordinates. It ends 0.04 radii above cy, where the fade is nearly clear.
    cairo_restore(cr);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, cy - radius * 0.8, 0, cy);
    cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.65);
    cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0.0);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
}

void insetPanel(cairo_t* cr, double x, double y, double w, double h, double r, Rgb bg) {
    cairo_save(cr);
    roundRect(cr, x, y, w, h, r);
    setColor(cr, hex(0x000000, 0.6));
    cairo_fill(cr);
    // One less on the radius keeps the inner corners parallel to the outer ones; the clamp stops a
    // radius below 1 from going negative.
    roundRect(cr, x + 1, y + 1, w - 2, h - 2, std::max(0.0, r - 1));
    fillVertical(cr, y, y + h, darker(bg, 0.4), bg);
    setColor(cr, hex(0xffffff, 0.25));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_restore(cr);
}

namespace {

PangoLayout* makeLayout(cairo_t* cr, const std::string& text, const TextStyle& style) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* fd = pango_font_description_new();
    pango_font_description_set_family(fd, style.family.c_str());
    pango_font_description_set_weight(fd, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // Absolute size means pixels rather than points, so screen resolution plays no part.
    pango_font_description_set_absolute_size(fd, style.size * PANGO_SCALE);
    pango_layout_set_font_description(layout, fd);
    pango_font_description_free(fd);
    // Hinting off keeps the shapes the same at every position, so output does not depend on
    // sub-pixel placement differences.
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout), fo);
    cairo_font_options_destroy(fo);
    pango_layout_context_changed(layout);
    if (style.wrapWidth > 0) {
        pango_layout_set_width(layout, static_cast<int>(style.wrapWidth * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    pango_layout_set_alignment(layout, style.align == Align::Left    ? PANGO_ALIGN_LEFT
                                       : style.align == Align::Right ? PANGO_ALIGN_RIGHT
                                                                     : PANGO_ALIGN_CENTER);
    pango_layout_set_text(layout, text.c_str(), -1);
    return layout;
}

}  // namespace

void measureText(const std::string& text, const TextStyle& style, double& width, double& height) {
    // A layout needs a context but nothing is drawn, so one pixel is enough. Outline and shadow
    // are not counted in the size.
    Image scratch(1, 1);
    Ctx cr(scratch);
    PangoLayout* layout = makeLayout(cr, text, style);
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    width = logical.width;
    height = logical.height;
    g_object_unref(layout);
}

double drawText(cairo_t* cr, const std::string& text, double x, double cy, const TextStyle& style) {
    cairo_save(cr);
    PangoLayout* layout = makeLayout(cr, text, style);
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    double w = logical.width;
    double left = x;
    if (style.wrapWidth > 0) {
        // Pango aligns inside the wrap width itself.
        left = style.align == Align::Center  ? x - style.wrapWidth / 2
               : style.align == Align::Right ? x - style.wrapWidth
                                             : x;
    } else if (style.align == Align::Center) {
        left = x - w / 2;
    } else if (style.align == Align::Right) {
        left = x - w;
    }
    // Puts half the logical height above cy: cy = 48, a height of 18 and logical.y = 0 give top =
    // 39.
    double top = cy - logical.height / 2.0 - logical.y;
    if (style.shadow.a > 0) {
        cairo_move_to(cr, left, top + style.shadowDy);
        setColor(cr, style.shadow);
        pango_cairo_show_layout(cr, layout);
    }
    cairo_move_to(cr, left, top);
    pango_cairo_layout_path(cr, layout);
    if (style.outline.a > 0 && style.outlineWidth > 0) {
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        // Half of the stroke falls inside the glyphs and is covered by the later fill, so doubling
        // leaves outlineWidth visible outside.
        cairo_set_line_width(cr, style.outlineWidth * 2);
        setColor(cr, style.outline);
        cairo_stroke_preserve(cr);
    }
    setColor(cr, style.fill);
    cairo_fill(cr);
    g_object_unref(layout);
    cairo_restore(cr);
    return w;
}

}  // namespace assetgen
