// The application object: receives the engine's three lifecycle calls. Launch binds the platform to
// the director, builds VisibleRect, picks the asset set, fixes the 320 x 480 design resolution
// (stretched to fill) and the 1/60 s frame interval, then opens the first screen.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace engine {
class Platform;
}

class AppDelegate {
public:
    // platform: the engine view to bind at launch; null keeps the director's current one.
    explicit AppDelegate(std::unique_ptr<engine::Platform> platform = nullptr);
    virtual ~AppDelegate() = default;

    // Launch finished; always true.
    virtual bool applicationDidFinishLaunching();
    // Pauses the director (frame loop, actions, timers) and the background music.
    virtual void applicationDidEnterBackground();
    // Resumes the director and the background music.
    virtual void applicationWillEnterForeground();

    // The resource directory chosen at launch ("sd" on every screen).
    const std::string& getResourceDirectory() const { return resourceDirectory_; }

private:
    std::unique_ptr<engine::Platform> platform_;
    std::string resourceDirectory_;
};
