/*
 * Boots one headless engine per process and lets screens talk to a real HTTP server on loopback,
 * so that each input travels the same road as a service answer. The bytes given to answer() wait
 * in a shared string until a server handler copies them into a reply; settle() then hands the
 * replies to the screens' callbacks and runs frames. An input therefore sets its answer before it
 * triggers a request, settles, and may finish with clearStage().
 */
#include "fuzz/ScreenHost.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "app/Router.h"
#include "apps/game/GameWiring.h"
#include "bridge/ServiceClient.h"
#include "bridge/SystemData.h"
#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/net/HttpClient.h"
#include "engine/resource/FileUtils.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/resource/UserDefaults.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Scene.h"
#include "platform/desktop/DesktopJavaSide.h"
#include "tests/support/LoopbackServer.h"

namespace fuzz_support {

namespace {

// Guards answerBytes, which the caller's thread writes and the server's handlers read.
std::mutex answerMutex;
std::string answerBytes;

}  // namespace

ScreenHost& ScreenHost::get() {
    static ScreenHost host;
    return host;
}

// Runs inside the initialisation of the static in get(), so nothing called from here may call
// get() again. Paths come first: the user defaults and the sprite sheet are loaded through them.
ScreenHost::ScreenHost() {
    char pattern[] = "/tmp/kestrova-fuzz-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir) std::abort();
    dataDir_ = std::string(dir) + "/";
    // The scratch dir goes with the process.
    static const std::string scratch = dir;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
    });

    engine::Director& director = engine::Director::getInstance();
    director.reset();
    engine::Log::setEcho(false);
    engine::Log::setFile("");
    engine::MessageBox::setSink([](const std::string&, const std::string&) {});
    engine::FileUtils& files = engine::FileUtils::getInstance();
    files.setWritablePath(dataDir_);
    files.setResourceRoot(KESTROVA_ASSET_DIR);
    engine::UserDefaults::getInstance().load(dataDir_ + "UserDefault.json");
    director.setDesignResolutionSize(320, 480);
    // The loading screen preloads this sheet in the game.
    if (!engine::SpriteFrameCache::getInstance().addSpriteFramesWithFile("plist/load/load.plist"))
        std::abort();

    // Lives as long as the process: screens may still hold requests when it ends.
    static LoopbackServer* service = new LoopbackServer;
    // Reads the string when a request arrives, not when the handler is registered, so a new answer
    // needs no new handler.
    auto reply = [](const httplib::Request&, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(answerMutex);
        res.set_content(answerBytes, "application/json");
    };
    service->server.Post(".*", reply);
    service->server.Get(".*", reply);
    service->start();

    GameWiring::install();
    ServiceClient::setBaseUrl(service->url("/TestService.svc/"));
    DesktopJavaSide::Options options;
    options.dataDir = dataDir_;
    SystemData::setJavaSide(std::make_shared<DesktopJavaSide>(options));
    SystemData::sharedSystemData()->setSysAccount("fuzz");
    // Screens replace a running scene.
    director.runWithScene(engine::Scene::create());
    frames(1);
}

void ScreenHost::answer(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(answerMutex);
    answerBytes = bytes;
}

void ScreenHost::settle(int n) {
    engine::HttpClient* client = engine::HttpClient::getInstance();
    // A callback may send a further request, so the count is read again after each dispatch and
    // the loop ends only when the whole chain is delivered.
    while (client->pendingCount() > 0) {
        client->dispatchResponses();
        if (client->pendingCount() > 0) std::this_thread::yield();
    }
    frames(n);
}

void ScreenHost::frames(int n) {
    for (int i = 0; i < n; ++i) engine::Director::getInstance().mainLoop(1.0f / 60);
}

void ScreenHost::clearStage() {
    engine::Director& director = engine::Director::getInstance();
    // At most 120 frames of 1/60 s, that is 2 s of game time, so a fade that does not end cannot
    // hang the run.
    for (int i = 0; i < 120 && director.isInTransition(); ++i) frames(1);
    director.replaceScene(engine::Scene::create());
    settle(1);
    // Collects what the frame above may still have requested, without running another.
    settle(0);
    engine::AutoreleasePool::current().drain();
}

}  // namespace fuzz_support
