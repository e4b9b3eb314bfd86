/*
 * Collects the stakes a round is scored with from the live game state and odds engine, and passes
 * a scoring step on to GameData, which applies it.
 */
#include "core/RoundScore.h"

#include "core/GameData.h"
#include "core/Odds.h"

RoundStakes RoundStakes::current() {
    RoundStakes stakes;
    if (GameData::isSharedGameData()) {
        GameData* data = GameData::sharedGameData();
        for (int f = 0; f < FRUIT_COUNT; ++f)
            stakes.bets[static_cast<std::size_t>(f)] = data->getBetByFruit(static_cast<_FRUIT>(f));
        stakes.betRatio = data->getBetRatio();
        stakes.poolRatio = data->getPoolRatio();
    }
    // Checked separately from the game state: when either is absent, its fields keep their
    // defaults.
    if (Odds::isSharedOdds()) {
        stakes.catRatio = Odds::sharedOdds()->getCatRatio();
        stakes.planeRatio = Odds::sharedOdds()->getRatioPlane();
    }
    return stakes;
}

int applyScoreStep(GameData& data, const RoundScore& score, int step, const rules::RoundStakes& stakes) {
    return data.scoreStep(score, step, stakes);
}
