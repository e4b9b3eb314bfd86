// The pool play table's root layer (see ModeRootLayer.h).
#pragma once

#include "online/ModeRootLayer.h"

class ModePoolLayer : public ModeRootLayer {
public:
    static ModePoolLayer* create();
    engine::MenuCallback onResolveMenuItemSelector(engine::Ref* target, const char* selectorName) override;

    void onTicketAddClicked(engine::Ref* sender);
    void onRankClicked(engine::Ref* sender);
};
