// kestrova-demo: the engine on its own, in a window or headless with a script.
// Exit codes: 0 done, 1 a screenshot could not be written, 2 bad command line or script, 3 no display.
#include <cstdio>
#include <string>

#include "apps/demo/DemoScene.h"
#include "engine/backend/sdl/DesktopSession.h"
#include "engine/backend/sdl/SdlPlatform.h"
#include "engine/base/Log.h"
#include "engine/runtime/Director.h"

int main(int argc, char** argv) {
    using engine::DesktopSession;
    std::string error;
    const auto options = DesktopSession::parseArguments(argc, argv, &error);
    if (!options) {
        std::fprintf(stderr, "kestrova-demo: %s\n%s", error.c_str(),
                     DesktopSession::usage("kestrova-demo").c_str());
        return 2;
    }
    if (options->help) {
        std::printf("%s", DesktopSession::usage("kestrova-demo").c_str());
        return 0;
    }
    engine::Director& director = engine::Director::getInstance();
    if (!DesktopSession::installPlatform(director, *options)) {
        if (options->headless) {
            std::fprintf(stderr, "kestrova-demo: cannot draw offscreen\n");
            return 1;
        }
        std::fprintf(stderr, "kestrova-demo: no window can be opened here; try --headless --script FILE\n");
        return 3;
    }
    director.setDesignResolutionSize(320, 480);
    director.setAnimationInterval(1.0 / 60);
    director.runWithScene(DemoLayer::scene());
    const int code = DesktopSession::run(director, *options);
    director.reset();  // scenes and textures go before the SDL platform
    return code;
}
