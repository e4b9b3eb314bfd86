// A backend: the window (or none), the renderer, and the input it turns into engine events.
// headless/ draws nothing and is driven entirely by the caller; sdl/ has a window or draws offscreen.
#pragma once

#include <string>

#include "engine/backend/Renderer.h"
#include "engine/base/Geometry.h"

namespace engine {

// Receives what the platform reads from the user and the OS; the Director implements it.
class PlatformEvents {
public:
    virtual ~PlatformEvents() = default;
    // Touch positions are design units (the platform undoes the window scaling).
    virtual void onTouchBegan(Vec2 design) = 0;
    virtual void onTouchMoved(Vec2 design) = 0;
    virtual void onTouchEnded(Vec2 design) = 0;
    virtual void onBackKey() = 0;
    virtual void onQuitRequested() = 0;
    virtual void onEnterBackground() = 0;
    virtual void onEnterForeground() = 0;
    // Typed text (UTF-8, "\n" for Return) and the erase key, while wantsText() says a field has
    // the keyboard; otherwise the erase key is the back key.
    virtual void onTextInput(const std::string& utf8) {}
    virtual void onTextErase() {}
    virtual bool wantsText() const { return false; }
};

class Platform {
public:
    virtual ~Platform() = default;

    virtual Renderer& renderer() = 0;
    virtual Size windowPixelSize() const = 0;
    // Called by the Director when the design resolution changes, so input and drawing scale with it.
    virtual void setDesignSize(Size design) = 0;

    // Reads pending OS events and reports them; headless platforms report nothing.
    virtual void pollEvents(PlatformEvents& sink) = 0;
    virtual void beginFrame() = 0;
    virtual void endFrame() = 0;
    // Writes the last finished frame as PNG; false when the backend cannot (headless).
    virtual bool saveScreenshot(const std::string& path) = 0;
};

}  // namespace engine
