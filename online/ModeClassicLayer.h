// The classic play table's root layer (see ModeRootLayer.h): more coins, more eggs, the prize centre.
#pragma once

#include "online/ModeRootLayer.h"

class ModeClassicLayer : public ModeRootLayer {
public:
    static ModeClassicLayer* create();
    engine::MenuCallback onResolveMenuItemSelector(engine::Ref* target, const char* selectorName) override;
    void onExit() override;

    void onCoinAddClicked(engine::Ref* sender);
    void onEggAddClicked(engine::Ref* sender);
    void onPrizeClicked(engine::Ref* sender);
};
