// The play table's view of the lamp runs and the coin shower: the run dispatcher it keeps as child
// 212, the round it hands to it, and the shower of a win. Kept apart so the table does not depend on
// how the runs are put together.
#pragma once

#include "app/GameTypes.h"

namespace engine {
class Node;
}
class PlayTableHost;

namespace TableRuns {
// A new dispatcher over the lamp ring (autoreleased), its runs showing their wins on the table;
// none without a ring.
engine::Node* createDispatcher(engine::Node* ring, PlayTableHost* table);
// Plays the round on the dispatcher; false when there is none to play it.
bool run(engine::Node* dispatcher, const RoundResult& outcome);
// A new coin shower for a win of n (autoreleased); none when it cannot be made.
engine::Node* createCoinFalls(int n);
}  // namespace TableRuns
