#include "online/TableRuns.h"

#if __has_include("core/RunLights.h")
#include "core/RunLights.h"
#define TABLE_HAS_RUNS 1
#endif
#if __has_include("core/CoinFallsManager.h")
#include "core/CoinFallsManager.h"
#define TABLE_HAS_COINFALLS 1
#endif

#include "engine/scene/Node.h"

namespace TableRuns {

engine::Node* createDispatcher([[maybe_unused]] engine::Node* ring) {
#ifdef TABLE_HAS_RUNS
    return ring ? RunLights::create(ring) : nullptr;
#else
    return nullptr;
#endif
}

bool run([[maybe_unused]] engine::Node* dispatcher, [[maybe_unused]] const RoundResult& outcome) {
#ifdef TABLE_HAS_RUNS
    auto* runs = dynamic_cast<RunLights*>(dispatcher);
    if (!runs) return false;
    runs->run(outcome);
    return true;
#else
    return false;
#endif
}

engine::Node* createCoinFalls([[maybe_unused]] int n) {
#ifdef TABLE_HAS_COINFALLS
    return CoinFallsManager::create(n);
#else
    return nullptr;
#endif
}

}  // namespace TableRuns
