// The SDL2 backend: a window showing the design resolution stretched to fill it (per-axis scale), or
// SDL's offscreen video driver with the software renderer when there is no display. Each frame is drawn
// into a window-sized target texture and then shown (offscreen: into a surface of ours, which the
// renderer can also write itself), so saveScreenshot() can read the last finished frame at any time. Input:
// the mouse is the single touch; Escape, Backspace and AC Back are the back key. The engine's message box is
// shown as a banner over the frame for a few seconds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/backend/Platform.h"
#include "engine/backend/sdl/SdlRenderer.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
union SDL_Event;
typedef struct _TTF_Font TTF_Font;

namespace engine {

class SdlPlatform : public Platform {
public:
    struct Options {
        int width = 640;
        int height = 960;
        // True: SDL's offscreen video driver and the software renderer; nothing is shown.
        bool offscreen = false;
        std::string title = "Kestrova";
        // Filter scaled art (off: nearest texel, for pixel-exact tests).
        bool smoothScaling = true;
    };

    // Null (and a log line) when SDL cannot give a window/renderer, e.g. no display without offscreen.
    static std::unique_ptr<SdlPlatform> create(const Options& options);
    // Whether a display can be opened (asks SDL's video drivers; leaves SDL video shut down).
    static bool displayAvailable();
    ~SdlPlatform() override;

    Renderer& renderer() override { return *renderer_; }
    Size windowPixelSize() const override { return pixels_; }
    void setDesignSize(Size design) override;
    void pollEvents(PlatformEvents& sink) override;
    void beginFrame() override;
    void endFrame() override;
    bool saveScreenshot(const std::string& path) override;

    // The last finished frame as RGBA rows, top to bottom (empty, logged, when it cannot be read).
    std::vector<std::uint8_t> readFrame();

    bool isOffscreen() const { return offscreen_; }
    SdlRenderer& sdlRenderer() { return *renderer_; }
    // Frames the current message banner still shows (0 when none).
    int bannerFramesLeft() const { return bannerFrames_; }
    const std::string& bannerText() const { return bannerText_; }

    // How long the message banner stays, in frames (4 s at 60 frames a second).
    static constexpr int kBannerFrames = 240;

private:
    SdlPlatform() = default;
    bool open(const Options& options);
    void handle(const SDL_Event& event, PlatformEvents& sink);
    void resize(int width, int height);
    void showBanner(const std::string& message, const std::string& title);
    void drawBanner();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* sdl_ = nullptr;
    SDL_Texture* frame_ = nullptr;
    SDL_Surface* frameSurface_ = nullptr;  // offscreen: the frame, drawn by a software renderer of its own
    std::unique_ptr<SdlRenderer> renderer_;
    Size pixels_;
    Size design_{320, 480};
    bool offscreen_ = false;
    bool videoStarted_ = false;
    bool mouseDown_ = false;
    bool background_ = false;
    TTF_Font* bannerFont_ = nullptr;  // owned by FontCache
    SDL_Texture* bannerTexture_ = nullptr;
    int bannerTextSize_[2] = {0, 0};
    int bannerFontPixels_ = 0;
    std::string bannerText_;
    int bannerFrames_ = 0;
};

}  // namespace engine
