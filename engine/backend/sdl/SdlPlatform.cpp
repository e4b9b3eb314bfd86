/*
 * Opens an SDL window, or a hidden one with the software renderer, and runs the frame cycle and
 * input on it. create() goes through open(), and the destructor releases whatever open() had
 * acquired, even when it stopped halfway. Between beginFrame() and endFrame() the drawing lands in
 * a frame kept apart from the window, which readFrame() and saveScreenshot() read back. The pixel
 * size and the design size together set the renderer's viewport, which also maps mouse positions
 * to design coordinates. Message boxes arrive through a sink and are painted by endFrame() for a
 * fixed number of frames.
 */
#include "engine/backend/sdl/SdlPlatform.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/resource/FontCache.h"

namespace engine {

namespace {
const char* const kBannerFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
}

std::unique_ptr<SdlPlatform> SdlPlatform::create(const Options& options) {
    // The constructor is private, so std::make_unique cannot reach it. If open() fails, the
    // unique_ptr destroys the half-opened object and its destructor cleans up.
    std::unique_ptr<SdlPlatform> platform(new SdlPlatform());
    if (!platform->open(options)) return nullptr;
    return platform;
}

bool SdlPlatform::displayAvailable() {
    auto real = [] {
        const char* driver = SDL_GetCurrentVideoDriver();
        return driver && SDL_strcmp(driver, "offscreen") != 0 && SDL_strcmp(driver, "dummy") != 0;
    };
    // Video that is already running is only asked about, not stopped; the init and quit below are
    // a pair for when this call had to start it.
    if (SDL_WasInit(SDL_INIT_VIDEO)) return real();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    const bool available = real();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return available;
}

bool SdlPlatform::open(const Options& options) {
    offscreen_ = options.offscreen;
    // A zero or negative size becomes one pixel, so the window and surface calls get a usable
    // size.
    const int width = std::max(1, options.width);
    const int height = std::max(1, options.height);
    // The hint only takes effect when video is (re)initialised, hence set before init.
    if (offscreen_) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        // Pure software: no GL/EGL stack is loaded just to back a hidden window's pixels.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        log("sdl: cannot start video: %s", SDL_GetError());
        return false;
    }
    // Set only after the init succeeded, so that the destructor's quit matches a real start.
    videoStarted_ = true;
    // Without a display SDL quietly falls back to its offscreen driver; a window nobody sees is no window.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool displayless =
        !driver || SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0;
    if (!offscreen_ && displayless) {
        log("sdl: no display to open a window on");
        return false;
    }
    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI;
    if (offscreen_)
        flags |= SDL_WINDOW_HIDDEN;
    else
        flags |= SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN;
    window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                               height, flags);
    if (!window_) {
        log("sdl: cannot open a %dx%d window: %s", width, height, SDL_GetError());
        return false;
    }
    if (offscreen_) {
        // Nothing is shown: the frame is a surface of ours, so no copy to a window surface each frame.
        frameSurface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
        // If the surface could not be made, sdl_ stays null and the check below reports it.
        if (frameSurface_) sdl_ = SDL_CreateSoftwareRenderer(frameSurface_);
    }
    if (!offscreen_)
        sdl_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    // Second try for machines without acceleration. Both tries ask for target textures, because
    // the frame is one.
    if (!sdl_ && !offscreen_)
        sdl_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    if (!sdl_) {
        log("sdl: no renderer: %s", SDL_GetError());
        return false;
    }
    renderer_ = std::make_unique<SdlRenderer>(sdl_);
    renderer_->setSmoothScaling(options.smoothScaling);
    renderer_->setFrameSurface(frameSurface_);
    // A high-DPI window can have more pixels than its nominal size, for example 1280x1920 for
    // 640x960, so the renderer is asked. renderer_ must exist by now, since resize() sets its
    // viewport.
    int pw = 0, ph = 0;
    SDL_GetRendererOutputSize(sdl_, &pw, &ph);
    resize(pw, ph);
    // With a window, resize() must have produced the frame texture; offscreen, the surface takes
    // its place.
    if (!frame_ && !frameSurface_) return false;

    // The sink captures this object, so it must not outlive it: the destructor clears it first.
    MessageBox::setSink(
        [this](const std::string& message, const std::string& title) { showBanner(message, title); });
    return true;
}

SdlPlatform::~SdlPlatform() {
    if (renderer_) MessageBox::setSink({});
    // Order matters from here on: textures go before the renderer that made them, the renderer
    // before the surface or window it draws to, and SDL's video last.
    if (bannerTexture_) SDL_DestroyTexture(bannerTexture_);
    renderer_.reset();  // its textures belong to sdl_
    if (frame_) SDL_DestroyTexture(frame_);
    if (sdl_) SDL_DestroyRenderer(sdl_);
    if (frameSurface_) SDL_FreeSurface(frameSurface_);
    if (window_) SDL_DestroyWindow(window_);
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void SdlPlatform::resize(int width, int height) {
    // A size without area keeps the previous frame and viewport.
    if (width <= 0 || height <= 0) return;
    pixels_ = Size(static_cast<float>(width), static_cast<float>(height));
    // Offscreen, the surface keeps the size open() gave it, so only the viewport is updated.
    if (frameSurface_) {
        renderer_->setViewport(design_, pixels_);
        return;
    }
    // A texture cannot change size, so it is replaced; the new one holds no picture until a frame
    // is drawn.
    if (frame_) SDL_DestroyTexture(frame_);
    frame_ = SDL_CreateTexture(sdl_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
    if (!frame_) log("sdl: cannot make a %dx%d frame: %s", width, height, SDL_GetError());
    // The frame is opaque: showing it is a plain copy, not a blend of every pixel.
    else
        SDL_SetTextureBlendMode(frame_, SDL_BLENDMODE_NONE);
    renderer_->setViewport(design_, pixels_);
}

void SdlPlatform::setDesignSize(Size design) {
    // A size without area is ignored and the old one stays, since the scale is pixels divided by
    // design size: 640x960 over 320x480 gives 2 on both axes.
    if (design.width <= 0 || design.height <= 0) return;
    design_ = design;
    renderer_->setViewport(design_, pixels_);
}

void SdlPlatform::pollEvents(PlatformEvents& sink) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event, sink);
}

void SdlPlatform::handle(const SDL_Event& event, PlatformEvents& sink) {
    // Window y runs down and design y runs up: at scale 2 and design height 480, (100, 200)
    // becomes (50, 380).
    auto design = [this](int x, int y) {
        return renderer_->toDesign({static_cast<float>(x), static_cast<float>(y)});
    };
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
            // mouseDown_ pairs the calls: a second press is ignored while one is held, and moves
            // or releases without a press are dropped.
            if (event.button.button != SDL_BUTTON_LEFT || mouseDown_) break;
            mouseDown_ = true;
            sink.onTouchBegan(design(event.button.x, event.button.y));
            break;
        case SDL_MOUSEMOTION:
            if (mouseDown_) sink.onTouchMoved(design(event.motion.x, event.motion.y));
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button != SDL_BUTTON_LEFT || !mouseDown_) break;
            mouseDown_ = false;
            sink.onTouchEnded(design(event.button.x, event.button.y));
            break;
        case SDL_TEXTINPUT:
            if (sink.wantsText()) sink.onTextInput(event.text.text);
            break;
        case SDL_KEYDOWN:
            // Tested before the repeat check below, so holding the key keeps erasing, and before
            // the back key, so Backspace does not leave the screen while text is being typed.
            if (sink.wantsText() && event.key.keysym.sym == SDLK_BACKSPACE) {
                sink.onTextErase();  // held down, it erases on
                break;
            }
            // SDL sends no text event for Return, so the newline is passed on here.
            if (sink.wantsText() &&
                (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER)) {
                sink.onTextInput("\n");
                break;
            }
            // A held key counts as one press of the back key, not a stream of them.
            if (event.key.repeat) break;
            if (event.key.keysym.sym == SDLK_ESCAPE || event.key.keysym.sym == SDLK_BACKSPACE ||
                event.key.keysym.sym == SDLK_AC_BACK)
                sink.onBackKey();
            break;
        case SDL_QUIT:
            sink.onQuitRequested();
            break;
        case SDL_APP_DIDENTERBACKGROUND:
            // background_ is shared with the minimise and restore events below, so the sink hears
            // of each change once even if both kinds arrive.
            if (!background_) {
                background_ = true;
                sink.onEnterBackground();
            }
            break;
        case SDL_APP_WILLENTERFOREGROUND:
            if (background_) {
                background_ = false;
                sink.onEnterForeground();
            }
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_MINIMIZED:
                    if (!background_) {
                        background_ = true;
                        sink.onEnterBackground();
                    }
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                // Also sent when a window first appears; background_ is false then and nothing is
                // reported.
                case SDL_WINDOWEVENT_SHOWN:
                    if (background_) {
                        background_ = false;
                        sink.onEnterForeground();
                    }
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED: {
                    int pw = 0, ph = 0;
                    // The event carries the size in window units, while the frame needs pixels.
                    SDL_GetRendererOutputSize(sdl_, &pw, &ph);
                    resize(pw, ph);
                    break;
                }
                case SDL_WINDOWEVENT_CLOSE:
                    // SDL normally also sends SDL_QUIT when the last window closes, so the sink
                    // may be asked twice.
                    sink.onQuitRequested();
                    break;
                default:
                    break;
            }
            break;
        default:
            break;
    }
}

void SdlPlatform::beginFrame() {
    // Offscreen frame_ is null, which selects the renderer's default target, the surface.
    SDL_SetRenderTarget(sdl_, frame_);
    renderer_->resetClip();
    SDL_SetRenderDrawColor(sdl_, 0, 0, 0, 255);
    SDL_RenderClear(sdl_);
    renderer_->resetStats();
    // The renderer may discard kept scaled copies here, before any drawing of this frame can be
    // using one.
    renderer_->beginFrame();
}

void SdlPlatform::endFrame() {
    // A clip still pushed would cut the banner. The banner goes into the frame itself, so
    // screenshots show it too.
    renderer_->resetClip();
    if (bannerFrames_ > 0) {
        drawBanner();
        --bannerFrames_;
    }
    if (frameSurface_) {
        // SDL queues draw commands; flushing puts them into the surface, which has no present
        // step.
        SDL_RenderFlush(sdl_);
        return;
    }
    SDL_SetRenderTarget(sdl_, nullptr);
    // Copying leaves frame_ intact, so it can still be read after the present, when the window's
    // own buffer no longer can be relied on.
    SDL_RenderCopy(sdl_, frame_, nullptr, nullptr);
    SDL_RenderPresent(sdl_);
}

std::vector<std::uint8_t> SdlPlatform::readFrame() {
    const int w = static_cast<int>(pixels_.width), h = static_cast<int>(pixels_.height);
    // Rows are packed without padding: 640x960 takes 2,457,600 bytes. The cast comes first so the
    // product is not computed in int.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    // Restored after reading, so a call in the middle of a frame leaves later drawing aimed at the
    // same target.
    SDL_Texture* previous = SDL_GetRenderTarget(sdl_);
    SDL_SetRenderTarget(sdl_, frame_);
    const bool read = SDL_RenderReadPixels(sdl_, nullptr, SDL_PIXELFORMAT_RGBA32, rgba.data(), w * 4) == 0;
    SDL_SetRenderTarget(sdl_, previous);
    if (!read) {
        log("screenshot: cannot read the frame: %s", SDL_GetError());
        rgba.clear();
    }
    return rgba;
}

bool SdlPlatform::saveScreenshot(const std::string& path) {
    const int w = static_cast<int>(pixels_.width), h = static_cast<int>(pixels_.height);
    std::vector<std::uint8_t> rgba = readFrame();
    if (rgba.empty()) return false;
    // The surface borrows the pixels of rgba without copying, so the vector must live until the
    // surface is freed; freeing it leaves them alone.
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
    RETURN_IF(!surface, false, "screenshot: no memory for %dx%d", w, h);
    const bool saved = IMG_SavePNG(surface, path.c_str()) == 0;
    if (!saved) log("screenshot: cannot write %s: %s", path.c_str(), IMG_GetError());
    SDL_FreeSurface(surface);
    return saved;
}

void SdlPlatform::showBanner(const std::string& message, const std::string& title) {
    // Title "Save" and message "disk full" show as "Save: disk full". A new message replaces the
    // current one and restarts its count; dropping the texture makes drawBanner() rasterise the
    // new text.
    bannerText_ = title.empty() ? message : title + ": " + message;
    bannerFrames_ = kBannerFrames;
    if (bannerTexture_) SDL_DestroyTexture(bannerTexture_);
    bannerTexture_ = nullptr;
}

// A dark red strip across the top with the text in white, rasterised at window pixels so it stays sharp.
void SdlPlatform::drawBanner() {
    const int w = static_cast<int>(pixels_.width);
    // Twelve design units, at least 10 pixels: scale 2 gives 24, scale 0.5 gives 10 instead of 6.
    const int fontPixels = std::max(10, static_cast<int>(std::lround(12 * renderer_->contentScale())));
    if (!bannerFont_ || bannerFontPixels_ != fontPixels) {
        // The font cache owns the font (and SDL_ttf's lifetime), shared with the labels.
        bannerFont_ = FontCache::getInstance().font(kBannerFont, fontPixels);
        bannerFontPixels_ = fontPixels;
        if (bannerTexture_) SDL_DestroyTexture(bannerTexture_);
        bannerTexture_ = nullptr;
    }
    // Rasterised once and reused while the text and font size stay the same. If that fails, the
    // strip is still drawn and the next frame tries again.
    if (bannerFont_ && !bannerTexture_) {
        SDL_Surface* text =
            TTF_RenderUTF8_Blended_Wrapped(bannerFont_, bannerText_.c_str(), SDL_Color{255, 255, 255, 255},
                                           static_cast<Uint32>(std::max(1, w - 2 * fontPixels)));
        if (text) {
            bannerTexture_ = SDL_CreateTextureFromSurface(sdl_, text);
            bannerTextSize_[0] = text->w;
            bannerTextSize_[1] = text->h;
            SDL_FreeSurface(text);
        }
    }
    // With 24 pixel text 30 high the strip is 54 high and the text starts 12 down, centred.
    // Without text it is two font sizes high.
    const int textHeight = bannerTexture_ ? bannerTextSize_[1] : fontPixels;
    const SDL_Rect strip{0, 0, w, textHeight + fontPixels};
    SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(sdl_, 160, 0, 0, 220);
    SDL_RenderFillRect(sdl_, &strip);
    if (!bannerTexture_) return;
    const SDL_Rect where{fontPixels, fontPixels / 2, bannerTextSize_[0], bannerTextSize_[1]};
    SDL_RenderCopy(sdl_, bannerTexture_, nullptr, &where);
}

}  // namespace engine
