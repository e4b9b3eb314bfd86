// The match play table's root layer (see ModeRootLayer.h).
#pragma once

#include "online/ModeRootLayer.h"

class ModeMatchLayer : public ModeRootLayer {
public:
    static ModeMatchLayer* create();
    engine::MenuCallback onResolveMenuItemSelector(engine::Ref* target, const char* selectorName) override;

    void onMatchCoinClicked(engine::Ref* sender);
    void onRankClicked(engine::Ref* sender);
};
