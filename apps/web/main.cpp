// kestrova.html: the game in a browser page. The service is the page's own origin (it serves the page);
// the data dir is IndexedDB, mounted and read before the game starts; frames are the page's animation
// frames. The same game libraries, wiring and assets as the desktop game.
#include <emscripten.h>

#include <cstdlib>
#include <random>
#include <string>

#include "app/AppDelegate.h"
#include "app/Router.h"
#include "apps/game/GameWiring.h"
#include "apps/web/WebJavaSide.h"
#include "bridge/ServiceClient.h"
#include "bridge/SystemData.h"
#include "engine/backend/web/WebSession.h"
#include "engine/base/Log.h"
#include "engine/resource/FileUtils.h"
#include "engine/resource/UserDefaults.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Scene.h"

#ifndef KESTROVA_VERSION
#define KESTROVA_VERSION "1.0.0"
#endif

namespace {

constexpr const char* kDataDir = "/data/";
// The page is the design size at 1:1 (the canvas's CSS may scale it).
constexpr int kWidth = 320;
constexpr int kHeight = 480;

// JavaScript, as the page runs it:
// clang-format off
EM_JS(char*, kestrova_page_origin, (), {
    var v = window.location.origin;
    var n = lengthBytesUTF8(v) + 1;
    var p = _malloc(n);
    stringToUTF8(v, p, n);
    return p;
});
// clang-format on

// Tells the page (window.kestrovaEvents) that the game reached a place, with the page's clock.
// JavaScript, as the page runs it:
// clang-format off
EM_JS(void, kestrova_page_event, (const char* name), {
    (window.kestrovaEvents = window.kestrovaEvents || [])
        .push({name : UTF8ToString(name), at : performance.now()});
});
// clang-format on

void start() {
    engine::FileUtils& files = engine::FileUtils::getInstance();
    files.setWritablePath(kDataDir);
    files.setResourceRoot("/assets");
    engine::UserDefaults::getInstance().load(std::string(kDataDir) + "UserDefault.json");

    char* origin = kestrova_page_origin();
    ServiceClient::setBaseUrl(std::string(origin) + "/TestService.svc/");
    std::free(origin);
    engine::log("game service at %s", ServiceClient::getBaseUrl().c_str());

    DesktopJavaSide::Options side;
    side.dataDir = kDataDir;
    side.appVersion = KESTROVA_VERSION;
    side.platform = "web";
    SystemData::setJavaSide(std::make_shared<WebJavaSide>(side));

    engine::Director& director = engine::Director::getInstance();
    if (!engine::WebSession::installPlatform(director, kWidth, kHeight)) {
        engine::log("web: no canvas to draw on");
        return;
    }
    srand48(static_cast<long>(std::random_device{}()));
    GameWiring::install();
    RouterHooks& hooks = Router::hooks();
    hooks.openMainMenu = [open = hooks.openMainMenu](int mode) {
        open(mode);
        kestrova_page_event("main-menu");
    };
    // Lives as long as the page: the frame loop never returns to here.
    static AppDelegate app;
    app.applicationDidFinishLaunching();
    // The moment the logo's scene gives way (the start-up answer is in), for the page's figures. The
    // Director runs a copy of the hook each frame: its state is kept apart.
    director.addFrameStartHook([&director] {
        static engine::Scene* logo = nullptr;
        static bool told = false;
        engine::Scene* running = director.getRunningScene();
        if (!logo) logo = running;
        if (!told && logo && running != logo) {
            told = true;
            kestrova_page_event("logo-replaced");
        }
    });
    engine::WebSession::run(director);
}

}  // namespace

int main() {
    engine::WebSession::mountData(kDataDir, start);
    return 0;
}
