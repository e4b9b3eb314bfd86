// The logo screen's answer ("GetVersionAndNotice") from a hostile or broken service: any bytes as the
// body, delivered over loopback HTTP to a fresh logo screen that asks on entry; then its step past
// the loading, which reads the notice, the update offer, the account and the first coins and opens
// what they call for. Must never crash, hang, read out of bounds or leak; members of the wrong kind
// change nothing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/Ref.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Scene.h"
#include "fuzz/ScreenHost.h"
#include "online/LogoLayer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_support::ScreenHost& host = fuzz_support::ScreenHost::get();
    host.answer(std::string(reinterpret_cast<const char*>(data), size));
    engine::Scene* scene = engine::Scene::create();
    LogoLayer* logo = LogoLayer::create();
    scene->addChild(logo);
    engine::Director::getInstance().replaceScene(scene);
    // On the stage: the request goes out; the answer comes in.
    host.frames(1);
    host.settle(0);
    // The resources are the loading's business, not the answer's: the step that reads the answer.
    logo->setLoadOk(true);
    logo->setTickNub(LogoLayer::kPause + 1);
    logo->update(0);
    // Whatever it opened is entered.
    host.frames(1);
    host.clearStage();
    return 0;
}
