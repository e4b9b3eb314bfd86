#include "engine/backend/web/WebSession.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <memory>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/SdlAudioBackend.h"
#include "engine/backend/sdl/DesktopSession.h"
#include "engine/backend/sdl/SdlPlatform.h"
#include "engine/base/Log.h"
#include "engine/base/MonotonicClock.h"
#include "engine/resource/FileUtils.h"
#include "engine/runtime/Director.h"

namespace {

std::function<void()>& readyCallback() {
    static std::function<void()> ready;
    return ready;
}

int g_syncsDone = 0;

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void kestrova_data_mounted(int ok) {
    if (!ok) engine::log("web: the saved data could not be read from IndexedDB; starting fresh");
    auto ready = std::move(readyCallback());
    if (ready) ready();
}

EMSCRIPTEN_KEEPALIVE void kestrova_data_synced(int ok) {
    if (!ok) engine::log("web: copying the data to IndexedDB failed; the next write tries again");
    ++g_syncsDone;
}

EMSCRIPTEN_KEEPALIVE int kestrova_syncs_done() {
    return g_syncsDone;
}

}  // extern "C"

// One copy at a time; a request during a copy makes one more copy after it.
// JavaScript, as the page runs it:
// clang-format off
EM_JS(void, kestrova_request_sync, (), {
    var s = Module.kestrovaSync || (Module.kestrovaSync = {running : false, again : false});
    if (s.running) {
        s.again = true;
        return;
    }
    s.running = true;
    var go = function() {
        s.again = false;
        FS.syncfs(
            false, function(err) {
                if (err) console.error('syncfs: ' + err);
                Module._kestrova_data_synced(err ? 0 : 1);
                if (s.again)
                    go();
                else
                    s.running = false;
            });
    };
    go();
});
// clang-format on

// JavaScript, as the page runs it:
// clang-format off
EM_JS(void, kestrova_mount_data, (const char* dir), {
    var path = UTF8ToString(dir);
    while (path.length > 1 && path.charAt(path.length - 1) == '/') path = path.slice(0, -1);
    try {
        FS.mkdirTree(path);
    } catch (e) {
    }
    FS.mount(IDBFS, {}, path);
    FS.syncfs(
        true, function(err) {
            if (err) console.error('syncfs (load): ' + err);
            Module._kestrova_data_mounted(err ? 0 : 1);
        });
});
// clang-format on

namespace engine {

void WebSession::mountData(const std::string& dir, std::function<void()> ready) {
    readyCallback() = std::move(ready);
    setDataWrittenHook([] { kestrova_request_sync(); });
    kestrova_mount_data(dir.c_str());
}

bool WebSession::installPlatform(Director& director, int width, int height) {
    SdlPlatform::Options sdl;
    sdl.width = width;
    sdl.height = height;
    std::unique_ptr<SdlPlatform> platform = SdlPlatform::create(sdl);
    if (!platform) return false;
    director.setPlatform(std::move(platform));
    // The browser starts the sound after the first tap or key; until then SDL_mixer plays into silence.
    AudioEngine::getInstance()->setBackend(std::make_unique<SdlAudioBackend>());
    return true;
}

void WebSession::run(Director& director) {
    MonotonicClock::useRealTime(true);
    static Director* running = nullptr;
    static double last = 0;
    running = &director;
    last = emscripten_get_now();
    emscripten_set_main_loop(
        [] {
            if (running->isEnded()) {
                emscripten_cancel_main_loop();
                return;
            }
            const double now = emscripten_get_now();
            running->mainLoop(DesktopSession::frameStep((now - last) / 1000.0));
            last = now;
        },
        0, 0);
    // On the display's frames: SDL's renderer, made without vsync, would have asked for timeouts.
    emscripten_set_main_loop_timing(EM_TIMING_RAF, 1);
}

int WebSession::syncsDone() {
    return g_syncsDone;
}

}  // namespace engine
