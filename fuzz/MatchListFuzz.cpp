// The match list's answer from a hostile or broken service: any bytes as the body of "GetMatchList",
// delivered over loopback HTTP to a fresh match list screen, which builds both tabs' cards from it
// and draws them. Must never crash, hang, read out of bounds or leak; matches of the wrong shape are
// skipped.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/Ref.h"
#include "engine/runtime/Director.h"
#include "fuzz/ScreenHost.h"
#include "lobby/MatchMenuLayer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_support::ScreenHost& host = fuzz_support::ScreenHost::get();
    host.answer(std::string(reinterpret_cast<const char*>(data), size));
    MatchMenuLayer::gotoMatchMenu();
    engine::Director& director = engine::Director::getInstance();
    // Through the fade to the screen (its request goes out on entry), then the answer and the poll.
    for (int i = 0; i < 120 && (director.isInTransition() || i < 2); ++i) host.frames(1);
    host.settle(3);
    host.clearStage();
    return 0;
}
