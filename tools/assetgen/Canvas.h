// Drawing helpers over Cairo and Pango shared by every sprite sheet: one surface per frame,
// glossy shapes, gradients and outlined text in the game's CJK-capable font.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>

namespace assetgen {

struct Rgb {
    double r = 0, g = 0, b = 0, a = 1;
};

// 0xRRGGBB to a colour; alpha separately.
Rgb hex(unsigned rgb, double alpha = 1.0);
Rgb mix(Rgb a, Rgb b, double t);
Rgb lighter(Rgb c, double t);  // towards white
Rgb darker(Rgb c, double t);   // towards black

void setColor(cairo_t* cr, Rgb c);

// An ARGB image owned by this object; frames are drawn into one each.
class Image {
public:
    Image(int width, int height);
    Image(Image&&) noexcept;
    Image& operator=(Image&&) noexcept;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    ~Image();

    int width() const { return width_; }
    int height() const { return height_; }
    cairo_surface_t* surface() const { return surface_; }
    // A fresh context; y grows downwards (Cairo's convention), origin top left.
    cairo_t* context() const;

private:
    int width_ = 0;
    int height_ = 0;
    cairo_surface_t* surface_ = nullptr;
};

// Scoped cairo_t: destroyed at end of scope.
struct Ctx {
    explicit Ctx(const Image& img) : cr(img.context()) {}
    ~Ctx() { cairo_destroy(cr); }
    Ctx(const Ctx&) = delete;
    Ctx& operator=(const Ctx&) = delete;
    operator cairo_t*() const { return cr; }
    cairo_t* cr;
};

void roundRect(cairo_t* cr, double x, double y, double w, double h, double r);
void starPath(cairo_t* cr, double cx, double cy, double outer, double inner, int points,
              double rotation = -1.5707963);

// Vertical two-stop gradient fill of the current path (preserves the path).
void fillVertical(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom);
// Radial fill of the current path (preserves the path).
void fillRadial(cairo_t* cr, double cx, double cy, double r, Rgb inner, Rgb outer);

// A glossy, bevelled panel or button body with a white sheen on its upper half.
void glossyRect(cairo_t* cr, double x, double y, double w, double h, double r, Rgb base, Rgb rim,
                double rimWidth = 1.5);
void glossyCircle(cairo_t* cr, double cx, double cy, double radius, Rgb base, Rgb rim, double rimWidth = 1.5);
// Soft white highlight ellipse on the upper part of a rectangle.
void sheen(cairo_t* cr, double x, double y, double w, double h, double strength = 0.55);

// Dark recessed panel (LED windows, text boxes).
void insetPanel(cairo_t* cr, double x, double y, double w, double h, double r, Rgb bg);

enum class Align { Left, Center, Right };

struct TextStyle {
    double size = 12;  // pixel size
    bool bold = true;
    Rgb fill = hex(0xffffff);
    Rgb outline = hex(0x000000, 0);  // alpha 0: no outline
    double outlineWidth = 0;
    Rgb shadow = hex(0x000000, 0);  // alpha 0: no shadow
    double shadowDy = 1;
    Align align = Align::Center;
    double wrapWidth = 0;  // 0: one line
    std::string family = "WenQuanYi Micro Hei";
};

// Draws text centred vertically on cy; x is the left edge, centre or right edge by the alignment.
// Returns the drawn width.
double drawText(cairo_t* cr, const std::string& text, double x, double cy, const TextStyle& style);
// Text size in pixels without drawing.
void measureText(const std::string& text, const TextStyle& style, double& width, double& height);

}  // namespace assetgen
