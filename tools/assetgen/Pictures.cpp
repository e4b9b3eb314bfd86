/*
 * Paints twelve fixed 96 x 96 pictures and writes each one as a PNG. writePictures walks a table
 * that pairs a file name with a drawing function and gives every function a fresh transparent
 * image. Each drawing starts with medallion, which lays the disc, and then stacks shapes from back
 * to front, since later paint covers earlier paint. Coordinates are pixels from the top left, with
 * y growing downwards.
 */
#include "tools/assetgen/Pictures.h"

#include "tools/assetgen/Canvas.h"
#include "tools/assetgen/SpriteSheet.h"
#include "tools/assetgen/Symbols.h"

#include <cmath>
#include <vector>

namespace assetgen {

namespace {

constexpr int kSize = 96;
constexpr double kPi = 3.14159265358979;

// The medallion every picture stands on: a soft card-coloured disc with a gold rim, transparent
// corners so it sits on any row background.
void medallion(cairo_t* cr, Rgb base) {
    // Radius 44 around 48 covers 4 to 92; the shadow, 1.5 lower, ends at 93.5 and still fits the
    // 96 pixels.
    glossyCircle(cr, kSize / 2.0, kSize / 2.0, 44, base, hex(0xd8a030), 3);
    sheen(cr, 10, 6, 76, 40, 0.35);
}

// The stroke uses up the path, so a shape that needs a second stroke must be laid again, as
// headphones does.
void outlineStroke(cairo_t* cr, Rgb c, double width) {
    setColor(cr, c);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

void star(cairo_t* cr) {
    medallion(cr, hex(0xfff0c8));
    drawSymbol(cr, 5, 48, 50, 62);
}

void bomb(cairo_t* cr) {
    medallion(cr, hex(0xffe0d0));
    glossyCircle(cr, 44, 56, 22, hex(0x303848), hex(0x101418), 2);
    // The fuse and its spark.
    cairo_move_to(cr, 58, 38);
    cairo_curve_to(cr, 64, 30, 70, 30, 72, 22);
    outlineStroke(cr, hex(0x8a5a20), 3);
    starPath(cr, 73, 20, 9, 4, 8);
    setColor(cr, hex(0xffd040));
    cairo_fill(cr);
    cairo_arc(cr, 73, 20, 3, 0, 2 * kPi);
    setColor(cr, hex(0xffffff));
    cairo_fill(cr);
}

void train(cairo_t* cr) {
    medallion(cr, hex(0xe0f4ff));
    glossyRect(cr, 22, 40, 44, 24, 4, hex(0xd83828), hex(0x801810), 1.5);  // the engine's body
    glossyRect(cr, 50, 28, 18, 36, 3, hex(0xe85038), hex(0x801810), 1.5);  // the cab
    glossyRect(cr, 53, 32, 12, 10, 2, hex(0xc8ecff), hex(0x406080), 1);    // its window
    glossyRect(cr, 26, 30, 8, 12, 2, hex(0x404040), hex(0x202020), 1);     // the chimney
    // The wheels reach down to 68 + 6 = 74 and the rail, 2.5 thick around 75, starts at 73.75, so
    // they stand on it.
    for (double x : {30.0, 46.0, 62.0}) glossyCircle(cr, x, 68, 6, hex(0x303030), hex(0x101010), 1.5);
    cairo_move_to(cr, 16, 75);
    cairo_line_to(cr, 80, 75);
    outlineStroke(cr, hex(0x806040), 2.5);
}

void coin(cairo_t* cr, Rgb face, Rgb rim, const char* mark) {
    medallion(cr, hex(0xfff4d8));
    // Lowest coin first, at y = 58, 54 and 50, so each one covers all but the lower edge of the
    // one before; the bright face at 46 goes on last.
    for (int i = 2; i >= 0; --i) glossyCircle(cr, 48, 50 + i * 4, 26, darker(face, 0.15), rim, 2);
    glossyCircle(cr, 48, 46, 26, face, rim, 2.5);
    TextStyle t;
    t.size = 24;
    t.fill = hex(0xffffff);
    t.outline = darker(rim, 0.3);
    t.outlineWidth = 2.5;
    drawText(cr, mark, 48, 46, t);
}

void egg(cairo_t* cr) {
    medallion(cr, hex(0xffe8f0));
    cairo_save(cr);
    cairo_translate(cr, 48, 52);
    cairo_scale(cr, 0.78, 1.0);
    cairo_arc(cr, 0, 0, 28, 0, 2 * kPi);
    // Restored before the fill so that only the outline is squashed, to 28 * 0.78 = 21.84 either
    // side, and the gradient stays round.
    cairo_restore(cr);
    fillRadial(cr, 40, 40, 34, hex(0xffd0e0), hex(0xf06090));
    // Bands of colour, as on the eggs the tasks give.
    for (double y : {46.0, 60.0}) {
        cairo_move_to(cr, 28, y);
        cairo_curve_to(cr, 40, y - 5, 56, y + 5, 68, y);
        outlineStroke(cr, hex(0xffffff, 0.85), 3);
    }
    sheen(cr, 32, 28, 20, 16, 0.6);
}

void ticket(cairo_t* cr) {
    medallion(cr, hex(0xfff0e0));
    cairo_save(cr);
    // With the origin at the centre, the rotation turns the ticket about its own middle, some 14
    // degrees anticlockwise.
    cairo_translate(cr, 48, 48);
    cairo_rotate(cr, -0.25);
    glossyRect(cr, -32, -18, 64, 36, 5, hex(0xff8c50), hex(0xb04010), 2);
    // The punched edge and the stub's dashed line.
    for (double x : {-32.0, 32.0}) {
        // Discs in the medallion's base colour, centred on the short edges, look like holes
        // punched out of the ticket.
        cairo_arc(cr, x, 0, 6, 0, 2 * kPi);
        setColor(cr, hex(0xfff0e0));
        cairo_fill(cr);
    }
    const double dash[] = {3, 3};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_move_to(cr, 14, -15);
    cairo_line_to(cr, 14, 15);
    outlineStroke(cr, hex(0xffffff, 0.9), 1.5);
    // The dash belongs to the context's state and drawText strokes its outline with it, so it must
    // be cleared first.
    cairo_set_dash(cr, nullptr, 0, 0);
    TextStyle t;
    t.size = 16;
    t.fill = hex(0xffffff);
    t.outline = hex(0x903010);
    t.outlineWidth = 2;
    drawText(cr, "彩券", -8, 0, t);
    cairo_restore(cr);
}

void cup(cairo_t* cr) {
    medallion(cr, hex(0xe8f0f8));
    glossyRect(cr, 34, 26, 28, 52, 8, hex(0xc0ccd8), hex(0x607080), 2);    // the flask
    glossyRect(cr, 32, 18, 32, 12, 4, hex(0x3080d0), hex(0x204880), 1.5);  // its lid
    glossyRect(cr, 34, 48, 28, 8, 2, hex(0x3080d0), hex(0x204880), 1);     // a band
    sheen(cr, 36, 28, 8, 44, 0.7);
}

void gift(cairo_t* cr) {
    medallion(cr, hex(0xfff0f0));
    glossyRect(cr, 22, 44, 52, 34, 4, hex(0xe83850), hex(0x901828), 2);  // the box
    glossyRect(cr, 18, 34, 60, 14, 4, hex(0xf04860), hex(0x901828), 2);  // its lid
    glossyRect(cr, 44, 34, 8, 44, 1, hex(0xffd040), hex(0xb08010), 1);   // the ribbon
    for (int side : {-1, 1}) {
        cairo_save(cr);
        // The loops are centred at 38 and 58 with half-width 10, so they meet at 48; their
        // half-height of 6 brings them down to the lid's top at 34.
        cairo_translate(cr, 48 + side * 10, 28);
        cairo_scale(cr, 1.0, 0.6);
        cairo_arc(cr, 0, 0, 10, 0, 2 * kPi);
        cairo_restore(cr);
        setColor(cr, hex(0xffd040));
        cairo_fill_preserve(cr);
        outlineStroke(cr, hex(0xb08010), 1.5);
    }
}

void headphones(cairo_t* cr) {
    medallion(cr, hex(0xece8ff));
    // kPi to 2 * kPi is the upper half, as y grows downwards. A 3 wide stroke over a 7 wide one
    // leaves 2 of dark edge on each side.
    cairo_arc(cr, 48, 52, 26, kPi, 2 * kPi);
    outlineStroke(cr, hex(0x303040), 7);
    cairo_arc(cr, 48, 52, 26, kPi, 2 * kPi);
    outlineStroke(cr, hex(0x7060c0), 3);
    for (double x : {22.0, 74.0}) glossyRect(cr, x - 9, 48, 18, 26, 7, hex(0x7060c0), hex(0x302860), 2);
}

void phoneCard(cairo_t* cr) {
    medallion(cr, hex(0xe0f8ec));
    glossyRect(cr, 18, 28, 60, 40, 6, hex(0x30b070), hex(0x106030), 2);
    glossyRect(cr, 26, 38, 16, 13, 2, hex(0xf0d060), hex(0x907020), 1);  // the chip
    TextStyle t;
    t.size = 13;
    t.fill = hex(0xffffff);
    t.outline = hex(0x106030);
    t.outlineWidth = 1.5;
    drawText(cr, "话费", 60, 44, t);
    drawText(cr, "充值卡", 48, 60, t);
}

void riceCooker(cairo_t* cr) {
    medallion(cr, hex(0xfff6e8));
    glossyRect(cr, 20, 42, 56, 34, 12, hex(0xf4f4f0), hex(0x909088), 2);  // the pot
    cairo_save(cr);
    cairo_translate(cr, 48, 42);
    // The dome rises 30 * 0.42 = 12.6 above the pot's top edge at 42.
    cairo_scale(cr, 1.0, 0.42);
    cairo_arc(cr, 0, 0, 30, kPi, 2 * kPi);
    cairo_restore(cr);
    cairo_close_path(cr);
    fillVertical(cr, 28, 42, hex(0xffffff), hex(0xd8d8d0));              // the lid
    glossyRect(cr, 42, 24, 12, 6, 3, hex(0x606060), hex(0x303030), 1);   // its handle
    glossyRect(cr, 38, 56, 20, 10, 3, hex(0xe04030), hex(0x802018), 1);  // the panel
    glossyCircle(cr, 48, 61, 2.5, hex(0x60ff60), hex(0x208020), 0.8);
}

struct Picture {
    const char* name;
    std::function<void(cairo_t*)> draw;
};

}  // namespace

int writePictures(const std::filesystem::path& dir, const std::function<void(const std::string&)>& report) {
    const std::vector<Picture> pictures = {
        {"goods-star.png", star},
        {"goods-bomb.png", bomb},
        {"goods-train.png", train},
        {"grant-coin.png", [](cairo_t* cr) { coin(cr, hex(0xf8c838), hex(0xa06810), "金"); }},
        {"grant-match-coin.png", [](cairo_t* cr) { coin(cr, hex(0x58a8f0), hex(0x205890), "赛"); }},
        {"grant-egg.png", egg},
        {"grant-ticket.png", ticket},
        {"prize-cup.png", cup},
        {"prize-gift.png", gift},
        {"prize-headphones.png", headphones},
        {"prize-phone-card.png", phoneCard},
        {"prize-rice-cooker.png", riceCooker},
    };
    std::filesystem::create_directories(dir);
    for (const Picture& p : pictures) {
        Image img(kSize, kSize);
        {
            Ctx cr(img);
            p.draw(cr);
        }
        writePng(img, dir / p.name);
        // Reported once writePng has returned; an exception from it ends the run and leaves the
        // earlier files in place.
        report(p.name);
    }
    return static_cast<int>(pictures.size());
}

}  // namespace assetgen
