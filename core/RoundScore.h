// The rules' scoring (rules/RoundScore.h) as the game applies it: the stakes of the live game state,
// and a scoring step written to its save file with the open round's progress.
#pragma once

#include "rules/RoundScore.h"

class GameData;

using rules::LampWin;
using rules::lampWin;
using rules::RoundScore;
using rules::scoreRound;

struct RoundStakes : rules::RoundStakes {
    RoundStakes() = default;
    RoundStakes(const rules::RoundStakes& stakes) : rules::RoundStakes(stakes) {}  // NOLINT: widening
    // The live game state's stakes and ratios, with the odds engine's cat and plane ratios.
    static RoundStakes current();
};

// Applies step `step` of the score to the game state (rules::applyScoreStep) in one write, with the
// game state's open round (if any) recording the step as scored. Returns the step's win.
int applyScoreStep(GameData& data, const RoundScore& score, int step, const rules::RoundStakes& stakes);
