// The pool play table's root layer (see ModeClassicLayer.h).
#pragma once

#include "online/ModeClassicLayer.h"

class ModePoolLayer : public ModeRootLayer {
public:
    static ModePoolLayer* create();
    engine::MenuCallback onResolveMenuItemSelector(engine::Ref* target, const char* selectorName) override;

    void onTicketAddClicked(engine::Ref* sender);
    void onRankClicked(engine::Ref* sender);
};
