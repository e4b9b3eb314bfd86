// Sprite sheets: named frames packed into one PNG with a plist in the TexturePacker XML format
// (format 2), and a contact sheet that shows every frame with its name.
#pragma once

#include "tools/assetgen/Canvas.h"

#include <filesystem>
#include <string>
#include <vector>

namespace assetgen {

struct Frame {
    std::string name;
    Image image;
    int x = 0, y = 0;  // place in the sheet, set by pack()
};

class SpriteSheet {
public:
    // name: e.g. "load"; the files become plist/<name>/<name>.plist and .png.
    explicit SpriteSheet(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    // Adds a frame; a second frame with the same name is a programming error and throws.
    void add(const std::string& frameName, Image image);
    const std::vector<Frame>& frames() const { return frames_; }

    // Packs and writes <out>/plist/<name>/<name>.png and .plist. Returns the sheet size.
    void write(const std::filesystem::path& out, int& width, int& height);
    // Writes contact-sheet pages (<dir>/<name>.png, or <name>-1.png ... when it takes several) that
    // show every frame with its name and size. Returns the number of pages.
    int writeContactSheet(const std::filesystem::path& dir) const;

private:
    void pack(int& width, int& height);
    void writeContactPage(const std::vector<const Frame*>& frames, const std::filesystem::path& file,
                          int page, int pages) const;

    std::string name_;
    std::vector<Frame> frames_;
};

// Writes a PNG, throwing on failure.
void writePng(const Image& image, const std::filesystem::path& file);

}  // namespace assetgen
