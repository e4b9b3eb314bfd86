/*
 * Arranges named images on one transparent sheet and writes it as a PNG with a plist that tells
 * where each frame lies. Frames are collected with add(); write() then calls pack(), which tries
 * several widths with shelfPack() and stores the chosen positions in the frames. The PNG and the
 * plist are both made from those stored positions, so they agree. Contact pages use only names and
 * images and need no packing first.
 */
#include "tools/assetgen/SpriteSheet.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numeric>
#include <sstream>
#include <stdexcept>

namespace assetgen {

namespace {

constexpr int kPad = 2;  // transparent gap so filtering never bleeds a neighbour in

// Quotes are left alone because the result is used only as element text, not inside an attribute.
std::string xmlEscape(const std::string& s) {
    std::string r;
    for (char c : s) {
        switch (c) {
            case '&':
                r += "&amp;";
                break;
            case '<':
                r += "&lt;";
                break;
            case '>':
                r += "&gt;";
                break;
            default:
                r += c;
        }
    }
    return r;
}

// Shelf packing of frames in the given order; returns the height used, or -1 if a frame is wider.
int shelfPack(std::vector<Frame*>& order, int width, bool place) {
    // Fills rows from left to right. With width 128 and frames 60 wide, the first two land at x 2
    // and 64; the third would start at 126, so it opens a new row. With place false the frames are
    // left untouched and only the height is measured.
    int x = kPad, y = kPad, shelf = 0;
    for (Frame* f : order) {
        int w = f->image.width(), h = f->image.height();
        // A frame needs a gap on both sides, so the widest that fits a 128 sheet is 124.
        if (w + 2 * kPad > width) return -1;
        if (x + w + kPad > width) {
            x = kPad;
            y += shelf + kPad;
            shelf = 0;
        }
        if (place) {
            f->x = x;
            f->y = y;
        }
        x += w + kPad;
        shelf = std::max(shelf, h);
    }
    return y + shelf + kPad;
}

}  // namespace

void SpriteSheet::add(const std::string& frameName, Image image) {
    // Names become the keys of the plist dictionary, where two equal keys could not be told apart.
    for (const Frame& f : frames_)
        if (f.name == frameName)
            throw std::logic_error("duplicate frame " + frameName + " in sheet " + name_);
    frames_.push_back(Frame{frameName, std::move(image)});
}

void SpriteSheet::pack(int& width, int& height) {
    std::vector<Frame*> order;
    // These pointers hold only while frames_ does not grow, so the list is built afresh on each
    // call.
    for (Frame& f : frames_) order.push_back(&f);
    // Tallest first, then by name, so the layout only depends on the frames themselves.
    std::stable_sort(order.begin(), order.end(), [](const Frame* a, const Frame* b) {
        if (a->image.height() != b->image.height()) return a->image.height() > b->image.height();
        return a->name < b->name;
    });
    long best = -1;
    int bestW = 0, bestH = 0;
    for (int w : {128, 256, 512, 1024, 2048}) {
        int h = shelfPack(order, w, false);
        if (h < 0 || h > 4096) continue;
        // Rounds the height up to a multiple of 4, for example 130 to 132. The limit of 4096 is
        // itself a multiple of 4, so rounding cannot exceed it.
        h = (h + 3) / 4 * 4;
        // The score is the pixel area, plus half again for a lopsided sheet: 128 x 400 counts as
        // 76800 instead of 51200 and so loses to 256 x 204 at 52224.
        long area = static_cast<long>(w) * h;
        // Prefer sheets that are not much longer one way than the other.
        if (h > 2 * w || w > 4 * h) area += area / 2;
        // Only a strictly smaller score wins, so on a tie the narrower sheet stays.
        if (best < 0 || area < best) {
            best = area;
            bestW = w;
            bestH = h;
        }
    }
    // No width worked, either because a frame is wider than 2044 or because the rows are too tall
    // together.
    if (best < 0) throw std::runtime_error("sheet " + name_ + " does not fit in 2048 x 4096");
    // Same order and width as the measuring run, so the frames land exactly within the height
    // found there.
    shelfPack(order, bestW, true);
    width = bestW;
    height = bestH;
}

void writePng(const Image& image, const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    if (cairo_surface_write_to_png(image.surface(), file.c_str()) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot write " + file.string());
}

void SpriteSheet::write(const std::filesystem::path& out, int& width, int& height) {
    pack(width, height);
    Image sheet(width, height);
    {
        // The inner block ends the drawing context before the sheet is written out.
        Ctx cr(sheet);
        for (const Frame& f : frames_) {
            // Painting covers the whole sheet, but the source is transparent outside the frame's
            // own image, so frames drawn earlier stay intact.
            cairo_set_source_surface(cr, f.image.surface(), f.x, f.y);
            cairo_paint(cr);
        }
    }
    std::filesystem::path dir = out / "plist" / name_;
    // This also creates the directory, which the plist stream further down needs, so the PNG has
    // to come first.
    writePng(sheet, dir / (name_ + ".png"));

    // Sorting by name makes the order of plist entries independent of the order of add() calls.
    std::vector<const Frame*> byName;
    for (const Frame& f : frames_) byName.push_back(&f);
    std::sort(byName.begin(), byName.end(), [](const Frame* a, const Frame* b) { return a->name < b->name; });

    std::ostringstream x;
    x << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n"
         "    <dict>\n"
         "        <key>frames</key>\n"
         "        <dict>\n";
    for (const Frame* f : byName) {
        // Frames are stored whole and unrotated, so the offset is zero and the source size equals
        // the frame size. A 60 x 40 frame at 2,2 is written as {{2,2},{60,40}}.
        int w = f->image.width(), h = f->image.height();
        x << "            <key>" << xmlEscape(f->name) << "</key>\n"
          << "            <dict>\n"
          << "                <key>frame</key>\n"
          << "                <string>{{" << f->x << "," << f->y << "},{" << w << "," << h << "}}</string>\n"
          << "                <key>offset</key>\n"
          << "                <string>{0,0}</string>\n"
          << "                <key>rotated</key>\n"
          << "                <false/>\n"
          << "                <key>sourceColorRect</key>\n"
          << "                <string>{{0,0},{" << w << "," << h << "}}</string>\n"
          << "                <key>sourceSize</key>\n"
          << "                <string>{" << w << "," << h << "}</string>\n"
          << "            </dict>\n";
    }
    x << "        </dict>\n"
         "        <key>metadata</key>\n"
         "        <dict>\n"
         "            <key>format</key>\n"
         "            <integer>2</integer>\n"
         "            <key>realTextureFileName</key>\n"
         "            <string>"
      << name_
      << ".png</string>\n"
         "            <key>size</key>\n"
         "            <string>{"
      << width << "," << height
      << "}</string>\n"
         "            <key>textureFileName</key>\n"
         "            <string>"
      << name_
      << ".png</string>\n"
         "        </dict>\n"
         "    </dict>\n"
         "</plist>\n";
    std::ofstream f(dir / (name_ + ".plist"), std::ios::binary);
    f << x.str();
    if (!f) throw std::runtime_error("cannot write plist of " + name_);
}

int SpriteSheet::writeContactSheet(const std::filesystem::path& dir) const {
    std::vector<const Frame*> all;
    for (const Frame& f : frames_) all.push_back(&f);
    std::sort(all.begin(), all.end(), [](const Frame* a, const Frame* b) { return a->name < b->name; });
    // Pages of 40 frames stay readable at screen size.
    constexpr size_t perPage = 40;
    // Rounds up: 80 frames take 2 pages, 85 take 3. Without frames there are 0 pages and no file
    // is written.
    size_t pages = (all.size() + perPage - 1) / perPage;
    for (size_t p = 0; p < pages; ++p) {
        // The end is clamped for the last page; with 85 frames the third page covers indexes 80 to
        // 84.
        std::vector<const Frame*> part(
            all.begin() + static_cast<long>(p * perPage),
            all.begin() + static_cast<long>(std::min(all.size(), (p + 1) * perPage)));
        std::string file = pages == 1 ? name_ + ".png" : name_ + "-" + std::to_string(p + 1) + ".png";
        writeContactPage(part, dir / file, static_cast<int>(p + 1), static_cast<int>(pages));
    }
    return static_cast<int>(pages);
}

void SpriteSheet::writeContactPage(const std::vector<const Frame*>& byName, const std::filesystem::path& file,
                                   int page, int pages) const {
    // Cells hold the frame at up to 1x (2x for tiny frames), with the name below.
    constexpr int cell = 128, label = 26, cols = 8;
    // Rounds up to whole rows. A full page of 40 frames has 5 rows, giving an image of 1024 x 800
    // (30 + 5 * 154).
    int rows = static_cast<int>((byName.size() + cols - 1) / cols);
    int headerH = 30;
    Image img(cols * cell, headerH + rows * (cell + label));
    Ctx cr(img);
    setColor(cr, hex(0x24262e));
    cairo_paint(cr);
    TextStyle title;
    title.size = 18;
    title.align = Align::Left;
    drawText(cr,
             "plist/" + name_ + "/" + name_ + ".plist — " + std::to_string(frames_.size()) +
                 " frames, page " + std::to_string(page) + "/" + std::to_string(pages),
             8, headerH / 2.0, title);
    TextStyle small;
    small.size = 10;
    small.bold = false;
    small.wrapWidth = cell - 4;
    small.fill = hex(0xe8e8e8);
    for (size_t i = 0; i < byName.size(); ++i) {
        const Frame& f = *byName[i];
        int cx = static_cast<int>(i % cols) * cell,
            cy = headerH + static_cast<int>(i / cols) * (cell + label);
        // checkerboard shows transparency
        for (int yy = 0; yy < cell; yy += 8)
            for (int xx = 0; xx < cell; xx += 8) {
                // The parity of column plus row picks the shade, so neighbouring squares differ.
                setColor(cr, ((xx + yy) / 8) % 2 ? hex(0x4a4c55) : hex(0x3a3c44));
                cairo_rectangle(cr, cx + xx, cy + yy, 8, 8);
                cairo_fill(cr);
            }
        double fw = f.image.width(), fh = f.image.height();
        // The smallest limit wins and leaves at least 4 pixels on each side. A 300 x 100 frame is
        // scaled by 0.4 to be 120 wide, while a 30 x 20 one could grow fourfold but stops at 2.
        double s = std::min({(cell - 8) / fw, (cell - 8) / fh, fw < 40 && fh < 40 ? 2.0 : 1.0});
        // Saving here keeps the shift and scale away from the label below and from the next cell.
        cairo_save(cr);
        cairo_translate(cr, cx + (cell - fw * s) / 2, cy + (cell - fh * s) / 2);
        cairo_scale(cr, s, s);
        cairo_set_source_surface(cr, f.image.surface(), 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        std::ostringstream nm;
        nm << f.name << " " << f.image.width() << "x" << f.image.height();
        drawText(cr, nm.str(), cx + cell / 2.0, cy + cell + label / 2.0, small);
    }
    writePng(img, file);
}

}  // namespace assetgen
