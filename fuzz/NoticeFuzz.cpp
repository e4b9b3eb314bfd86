// The ticker's notice object from a hostile or broken service (the "notice" member of the table's
// answers): any bytes parsed as the answer text, given to a new ticker and to a running one that
// replaces its list, both on the stage and played by the frame loop for six seconds. Must never crash, hang,
// read out of bounds or leak; a notice it rejects leaves the running list as it was.
#include <cstddef>
#include <cstdint>
#include <string>

#include "bridge/ServiceDownload.h"
#include "engine/base/Ref.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Scene.h"
#include "fuzz/ScreenHost.h"
#include "online/Notice.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_support::ScreenHost::get();
    engine::Director& director = engine::Director::getInstance();
    static engine::RefPtr<Notice> running;
    const engine::Rect box(0, 0, 200, 20);
    if (!running) {
        Json::Value first;
        first["detail"][0]["color"]["r"] = 255;
        first["detail"][0]["color"]["g"] = 0;
        first["detail"][0]["color"]["b"] = 0;
        first["detail"][0]["chars"] = "ready";
        running = Notice::create(first, box);
        if (!running) std::abort();
        director.getRunningScene()->addChild(running.get());
    }
    const Json::Value answer = ServiceAnswer::parse(std::string(reinterpret_cast<const char*>(data), size));
    // The whole answer as the notice, and its "notice" member as the table hands it on; each ticker on
    // the stage, played by the frame loop (its slides, scrolls and the step to the next message).
    for (const Json::Value& notice : {answer, ServiceAnswer::body(answer)["notice"]}) {
        engine::RefPtr<Notice> fresh(Notice::create(notice, box));
        if (fresh) director.getRunningScene()->addChild(fresh.get());
        running->init(notice);
        for (int i = 0; i < 8; ++i) director.mainLoop(0.75f);
        if (fresh) fresh->removeFromParentAndCleanup(true);
    }
    engine::AutoreleasePool::current().drain();
    return 0;
}
