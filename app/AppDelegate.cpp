/*
 * Launch follows a fixed order: the director gets its platform first, the screen is measured while
 * it still reports device pixels, and only then are the design resolution and frame interval set
 * and the logo opened through the router. The handlers registered on the way stop and restart the
 * director and the music together.
 */
#include "app/AppDelegate.h"

#include "app/Router.h"
#include "app/VisibleRect.h"
#include "engine/audio/AudioEngine.h"
#include "engine/backend/Platform.h"
#include "engine/base/Log.h"
#include "engine/runtime/Director.h"

AppDelegate::AppDelegate(std::unique_ptr<engine::Platform> platform) : platform_(std::move(platform)) {}

bool AppDelegate::applicationDidFinishLaunching() {
    engine::Director& director = engine::Director::getInstance();
    // Ownership moves to the director and leaves platform_ null, so a repeated launch call would
    // keep the director's platform.
    if (platform_) director.setPlatform(std::move(platform_));
    // Both lambdas capture this, so the delegate must outlive the director's use of them.
    director.setEnterBackgroundHandler([this] { applicationDidEnterBackground(); });
    director.setEnterForegroundHandler([this] { applicationWillEnterForeground(); });

    // Measured now, before the design resolution: the device screen in pixels.
    VisibleRect::sharedVisibleRect();
    const float visibleWidth = VisibleRect::getVisibleRect().size.width;
    if (visibleWidth > 640) {
        engine::log("use retina files(no 2048*1536), 768*1024");
    } else if (visibleWidth > 320) {
        engine::log("use hd files, 640*960");
    } else {
        engine::log("use sd files, 320*480");
    }
    // One set of assets serves every screen.
    resourceDirectory_ = "sd";

    director.setDesignResolutionSize(320, 480);
    director.setAnimationInterval(1.0 / 60);

    // The first screen is the logo's; the wiring says where that is.
    Router::openLogo();
    return true;
}

void AppDelegate::applicationDidEnterBackground() {
    engine::Director::getInstance().pause();
    engine::AudioEngine::getInstance()->pauseBackgroundMusic();
}

void AppDelegate::applicationWillEnterForeground() {
    engine::Director::getInstance().resume();
    engine::AudioEngine::getInstance()->resumeBackgroundMusic();
}
