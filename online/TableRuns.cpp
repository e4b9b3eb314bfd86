/*
 * Forwards to RunLights and CoinFallsManager, handing out their objects as plain engine nodes.
 */
#include "online/TableRuns.h"

#include "core/CoinFallsManager.h"
#include "core/RunLights.h"
#include "engine/scene/Node.h"

namespace TableRuns {

engine::Node* createDispatcher(engine::Node* ring, PlayTableHost* table) {
    return ring ? RunLights::create(ring, table) : nullptr;
}

bool run(engine::Node* dispatcher, const RoundResult& outcome) {
    // The cast gives null for a missing node as well as for one of another type.
    auto* runs = dynamic_cast<RunLights*>(dispatcher);
    if (!runs) return false;
    runs->run(outcome);
    return true;
}

engine::Node* createCoinFalls(int n) {
    return CoinFallsManager::create(n);
}

}  // namespace TableRuns
