// The list screens' answers from a hostile or broken service: the first byte picks the screen (a
// match's ranking, the pool's ranking, the coin shop of each mode, the recharge records); the rest is
// the answer's body, delivered over loopback HTTP to a fresh screen that asks for its list on entry,
// then frames until the list is built and drawn. Must never crash, hang, read out of bounds or leak;
// rows of the wrong shape are skipped.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/GameScene.h"
#include "app/Router.h"
#include "bridge/ServiceClient.h"
#include "engine/base/Ref.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Scene.h"
#include "fuzz/ScreenHost.h"
#include "lobby/MenuCoinScene.h"
#include "lobby/MenuRankScene.h"
#include "ui/ScrollList.h"

namespace {

// The live game scene the screen reads its mode from; the play table itself is not loaded.
void inMode(_MODETYPE mode, int matchId) {
    static engine::RefPtr<GameScene> game;
    static int current = -1;
    const int key = mode * 1000 + matchId;
    if (game && current == key) return;
    game = nullptr;
    Router::hooks().openPlayTable = nullptr;
    game = GameScene::create(mode, matchId, true, "");
    current = key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_support::ScreenHost& host = fuzz_support::ScreenHost::get();
    if (size < 1) return 0;
    host.answer(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    engine::Scene* scene = nullptr;
    switch (data[0] % 6) {
        case 0:
            inMode(MODETYPE_MATCH, 7);
            scene = MenuRankScene::scene(7);
            break;
        case 1:
            inMode(MODETYPE_POOL, 0);
            scene = MenuRankScene::scene(0);
            break;
        case 2:
        case 3:
        case 4:
            inMode(static_cast<_MODETYPE>(data[0] % 6 - 2), 0);
            scene = MenuCoinScene::scene();
            break;
        default:
            scene = ScrollList::scene(ServiceClient::updateUrl("RechargeRecord"));
            break;
    }
    if (!scene) std::abort();
    engine::Director& director = engine::Director::getInstance();
    if (director.getRunningScene())
        director.replaceScene(scene);
    else
        director.runWithScene(scene);
    // On the stage (the request goes out), the answer in, the poll and the list built and drawn.
    host.frames(1);
    host.settle(3);
    host.clearStage();
    return 0;
}
