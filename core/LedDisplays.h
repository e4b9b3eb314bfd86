// The six LED number displays of the play table (bet, coin, egg, bonus, than, pool). Each display node
// has one digit sprite per place, the child tagged i showing the digit for 10^i; digit d of a family x
// is the frame "num_led_<x>_<d>.png", looked up once when the displays are made. Holds the nodes and
// the frames; knows nothing of the values: the caller passes what to show and the mode that picks the
// family. A display whose node is not set is skipped.
#pragma once

#include <array>

#include "app/GameTypes.h"
#include "engine/base/Ref.h"
#include "engine/resource/SpriteFrame.h"
#include "engine/scene/Node.h"

class LedDisplays {
public:
    enum Display { kBet, kCoin, kEgg, kBonus, kThan, kPool, kDisplayCount };

    // Takes the digit frames from the sprite-frame cache (their sheet must be loaded); missing ones
    // are logged and their digits not drawn.
    LedDisplays();

    engine::Node* node(Display display) const { return nodes_[display].get(); }
    void setNode(Display display, engine::Node* node) { nodes_[display] = node; }
    // Drops the frames; nothing is drawn afterwards.
    void releaseFrames();

    // The stake of one symbol: units on child 2f, tens on child 2f + 1.
    void showBet(_FRUIT fruit, int bet);
    void showCoin(int coin, _MODETYPE mode);
    void showBonus(int bonus, _MODETYPE mode);
    void showEgg(int egg, _MODETYPE mode);
    void showThan(int than);
    void showPool(int pool);

private:
    enum Family { kFamilySA, kFamilySB, kFamilySC, kFamilyBA, kFamilySF, kFamilySG, kFamilyCount };

    // Shows v digit by digit on the children tagged 0, 1, ...; stops at the first missing child.
    void drawNumber(engine::Node* display, Family family, int value);
    void drawDigit(engine::Node* display, int tag, Family family, int digit);

    std::array<std::array<engine::RefPtr<engine::SpriteFrame>, 10>, kFamilyCount> digitFrames_;
    std::array<engine::RefPtr<engine::Node>, kDisplayCount> nodes_;
};
