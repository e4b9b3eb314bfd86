// The play table's answers from a hostile or broken service, one target per mode (KESTROVA_TABLE_MODE:
// classic, match or pool), so that one live table takes input after input: the first byte picks the
// exchange (classic: report, goods check; match: report, goods check; pool: init, start, guess); the
// rest is the answer's body, delivered over loopback HTTP through the table's own requests and
// callbacks. Must never crash, hang, read out of bounds or leak; an answer it cannot read changes
// nothing (its coins and eggs are checked).
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/GameScene.h"
#include "bridge/ServiceDownload.h"
#include "core/GameData.h"
#include "engine/base/Ref.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Scene.h"
#include "fuzz/ScreenHost.h"
#include "online/ModeBaseLayer.h"
#include "online/ModeRootLayer.h"

namespace {

ModeBaseLayer* openTable(_MODETYPE mode) {
    engine::Director& director = engine::Director::getInstance();
    engine::Scene* scene = GameScene::scene(mode, mode == MODETYPE_MATCH ? 7 : 0, false, "");
    if (!scene) return nullptr;
    if (director.getRunningScene())
        director.replaceScene(scene);
    else
        director.runWithScene(scene);
    // On the stage, and what it asks on entry (pool mode's init) answered, before the input's exchange.
    fuzz_support::ScreenHost::get().settle(1);
    fuzz_support::ScreenHost::get().settle(0);
    GameScene* router = GameScene::sharedGameScene();
    if (!router || router->getChildrenCount() == 0) return nullptr;
    ModeBaseLayer* table = nullptr;
    for (engine::Node* child : router->getChildren()[0]->getChildren()) {
        auto* candidate = dynamic_cast<ModeBaseLayer*>(child);
        if (candidate && !dynamic_cast<ModeRootLayer*>(child)) table = candidate;
    }
    return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_support::ScreenHost& host = fuzz_support::ScreenHost::get();
    constexpr _MODETYPE mode = static_cast<_MODETYPE>(KESTROVA_TABLE_MODE);
    static ModeBaseLayer* table = nullptr;
    if (size < 1) return 0;
    const int exchange = data[0];
    // A table that played a round is replaced by a fresh one: a live table never takes a second start
    // while its lamps run.
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    host.answer(text);
    if (!table || GameData::sharedGameData()->getGameStatus() != GAMESTATUS_IDLE) {
        table = openTable(mode);
        if (!table) std::abort();
    }
    switch (mode) {
        case MODETYPE_CLASSIC:
            if (exchange % 2 == 0)
                table->netUpdateClassic(0);
            else
                table->netNotificationGetGoods(0);
            break;
        case MODETYPE_MATCH:
            if (exchange % 2 == 0)
                table->netUpdateMatch(0);
            else
                table->netNotificationGetGoods(0);
            break;
        default:
            switch (exchange % 3) {
                case 0:
                    table->netUpdatePoolInit();
                    break;
                case 1: {
                    // The start button with a bet placed and tickets to pay it.
                    GameData* game = GameData::sharedGameData();
                    game->setCoin(1000);
                    game->onBetClicked(static_cast<_FRUIT>((exchange / 3) % FRUIT_COUNT), 1);
                    table->onStartClicked(nullptr);
                    break;
                }
                default: {
                    // The big/small button after a win.
                    GameData* game = GameData::sharedGameData();
                    game->setBonus(20);
                    game->setGameStatus(GAMESTATUS_WIN);
                    engine::RefPtr<engine::Node> button(engine::Node::create());
                    button->setTag((exchange / 3) % 2 ? BETSIZE_BIG : BETSIZE_SMALL);
                    table->onThanClicked(button.get());
                    game->setGameStatus(GAMESTATUS_IDLE);
                    break;
                }
            }
            break;
    }
    // The request is out, the answer not yet in: an answer without a readable "Body" must leave the
    // coins and eggs as they are now. (A start refused for want of one gives the table back, which
    // the check leaves to the table tests.)
    const bool poolStart = mode == MODETYPE_POOL && exchange % 3 == 1;
    const int coinBefore = GameData::sharedGameData()->getCoin();
    const int eggBefore = GameData::sharedGameData()->getEgg();
    // The table reacts in the answer's callback; no frame is needed.
    host.settle(0);
    if (!poolStart && ServiceAnswer::body(ServiceAnswer::parse(text)).isNull()) {
        GameData* game = GameData::sharedGameData();
        if (game->getCoin() != coinBefore || game->getEgg() != eggBefore) std::abort();
    }
    // Pop-ups the answer raised wait for a tap that never comes; the next input starts without them.
    for (int tag : {ModeBaseLayer::kTagClosePopup, ModeBaseLayer::kTagCheatPopup})
        while (engine::Node* popup = table->getChildByTag(tag)) table->removeChild(popup, true);
    engine::AutoreleasePool::current().drain();
    return 0;
}
