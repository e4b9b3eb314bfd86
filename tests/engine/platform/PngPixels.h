// Reads a PNG back into RGBA pixels for checks on what was drawn.
#pragma once

#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Decodes the PNG once, in the constructor, into its own RGBA copy, so no SDL surface outlives
// construction and the queries read plain memory. A file that fails to load or convert leaves a 0
// x 0 image: at() then gives transparent black everywhere, which isBlack() accepts, so check
// width() and height() where that matters.
class PngPixels {
public:
    struct Pixel {
        std::uint8_t r = 0, g = 0, b = 0, a = 0;
    };

    explicit PngPixels(const std::string& path) {
        SDL_Surface* loaded = IMG_Load(path.c_str());
        if (!loaded) return;
        // RGBA32 means the bytes lie in memory as R, G, B, A on either endianness, which the byte
        // indexing below relies on.
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(loaded);
        if (!rgba) return;
        width_ = rgba->w;
        height_ = rgba->h;
        pixels_.resize(static_cast<std::size_t>(width_) * height_);
        for (int y = 0; y < height_; ++y) {
            // Rows are stepped by pitch because SDL may pad them beyond 4 * width bytes.
            const auto* row = static_cast<const std::uint8_t*>(rgba->pixels) + y * rgba->pitch;
            for (int x = 0; x < width_; ++x)
                pixels_[y * width_ + x] = {row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]};
        }
        SDL_FreeSurface(rgba);
    }

    int width() const { return width_; }
    int height() const { return height_; }
    // Pixel coordinates, origin top left; outside the image reads as transparent black.
    Pixel at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
        return pixels_[y * width_ + x];
    }
    bool isRed(int x, int y) const {
        const Pixel p = at(x, y);
        return p.r > 200 && p.g < 50 && p.b < 50;
    }
    bool isBlack(int x, int y) const {
        const Pixel p = at(x, y);
        return p.r < 30 && p.g < 30 && p.b < 30;
    }
    int countWhere(const std::function<bool(Pixel)>& test) const {
        int n = 0;
        for (const Pixel& p : pixels_) n += test(p) ? 1 : 0;
        return n;
    }
    // Keep these thresholds equal to isRed()'s, or counts and point checks disagree.
    int countRed() const {
        return countWhere([](Pixel p) { return p.r > 200 && p.g < 50 && p.b < 50; });
    }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<Pixel> pixels_;
};
