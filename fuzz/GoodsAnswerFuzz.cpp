// The goods centre's answers from a hostile or broken service: the first byte picks the tab (shop, my
// goods, claims) and whether the first row is then bought, used or claimed; the rest is the answer's
// body, given to the list request and to the action's request alike, over loopback HTTP to a fresh
// goods centre. Must never crash, hang, read out of bounds or leak; an action answer that is not a
// success credits and counts nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/runtime/Director.h"
#include "engine/scene/Scene.h"
#include "fuzz/ScreenHost.h"
#include "goods/MenuItemLayer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_support::ScreenHost& host = fuzz_support::ScreenHost::get();
    if (size < 1) return 0;
    const int tab = data[0] % 3;
    const bool act = (data[0] / 3) % 2 == 1;
    host.answer(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    engine::Scene* scene = MenuItemScene::scene(tab == ITEM_CLAIM ? ITEM_CLAIM : ITEM_SHOP);
    if (!scene) std::abort();
    engine::Director& director = engine::Director::getInstance();
    if (director.getRunningScene())
        director.replaceScene(scene);
    else
        director.runWithScene(scene);
    host.frames(1);
    host.settle(3);
    auto* centre =
        dynamic_cast<MenuItemLayer*>(scene->getChildren().front()->getChildByTag(MenuItemScene::kLayerTag));
    if (!centre) std::abort();
    if (tab == ITEM_MINE) {
        centre->onMyPrizeClicked(nullptr);
        host.settle(3);
    }
    if (act) {
        const std::vector<_ItemList>& rows = tab == ITEM_SHOP   ? centre->goodsList()
                                             : tab == ITEM_MINE ? centre->myGoodsList()
                                                                : centre->claimList();
        if (!rows.empty()) {
            if (tab == ITEM_SHOP) centre->BuyItem(rows.front().id);
            if (tab == ITEM_MINE) centre->UseItem(rows.front().id);
            if (tab == ITEM_CLAIM) centre->GetItem(rows.front().id);
            host.settle(3);
        }
    }
    host.clearStage();
    return 0;
}
