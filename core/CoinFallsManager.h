// The coin shower of a win: picks a number of coins by the size of the amount, plays one of four coin
// sounds and drops the coins in batches of 3 or 4 from above the top of the screen to a line near the
// bottom, each falling a little longer than the one before. Purely visual.
// Coins remove themselves when they land; all are removed when the manager leaves the stage; an empty
// manager then removes itself from its parent, so showers never pile up on the play table.
#pragma once

#include "engine/scene/Node.h"

class CoinFallsManager : public engine::Node {
public:
    // A manager whose coins are already created and falling.
    static CoinFallsManager* create(int amount);
    using engine::Node::init;
    // Always true.
    bool init(int amount);

    // How many coins the amount asked for, and how many were made (fewer only without the coin frames).
    int getCoinCount() const { return coinCount_; }
    int getCreatedCount() const { return createdCount_; }

    void removeChild(engine::Node* child, bool cleanup = true) override;
    void onEnter() override;
    void onExit() override;

    // A uniform number in [0, 1) from the 48-bit generator.
    static double random01();

private:
    void dropWhenEmpty();

    int coinCount_ = 0;
    int createdCount_ = 0;
};
