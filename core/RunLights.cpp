/*
 * Picks the run that shows a round's result, hands it the table and makes it a child node, from
 * which point the run carries the round on by itself. On the paths where no run starts, it asks
 * GameData to finish the open round instead, since no run exists to do so.
 */
#include "core/RunLights.h"

#include "core/GameData.h"
#include "core/RunCat.h"
#include "core/RunNormal.h"
#include "core/RunPlane.h"
#include "core/RunSYSX.h"
#include "core/RunTrain.h"
#include "engine/base/Log.h"

RunLights* RunLights::create(engine::Node* ring, PlayTableHost* table) {
    return engine::createAutoreleased<RunLights>(ring, table);
}

bool RunLights::init(engine::Node* ring, PlayTableHost* table) {
    if (!ring) return false;
    ring_ = ring;
    table_ = table;
    runIndex_ = 0;
    show(ring_, 0, true);
    return true;
}

void RunLights::run(const RoundResult& result) {
    setRunType(result.first);
    // The layout of this list depends on the run type, so it is passed on unread: a train expects
    // head lamp, length and lucky lamp, a plane its passing lamps with the target last.
    targets_ = result.second;
    RunBase* run = nullptr;
    switch (runType_) {
        case RUNTYPE_NORMAL:
            run = RunNormal::create(ring_, targets_, runIndex_);
            break;
        case RUNTYPE_XSY:
        case RUNTYPE_XSX:
        case RUNTYPE_DSY:
        case RUNTYPE_DSX:
            run = RunSYSX::create(ring_, targets_, runIndex_, runType_);
            break;
        case RUNTYPE_KAIHUOCHE:
        case RUNTYPE_DAHUOCHE:
            run = RunTrain::create(ring_, targets_, runIndex_);
            break;
        case RUNTYPE_PLANE:
            run = RunPlane::create(ring_, targets_, runIndex_);
            break;
        case RUNTYPE_CAT:
            run = RunCat::create(ring_, targets_, runIndex_);
            break;
        case RUNTYPE_NOTHING:
            engine::log("run nothing");
            GameData::sharedGameData()->finishOpenRound();
            return;
        default:
            engine::log("wrong run type\t%d", runType_);
            GameData::sharedGameData()->finishOpenRound();
            return;
    }
    if (!run) {
        // The round cannot be shown; leave the table playable rather than stuck at "playing".
        engine::log("run not created\t%d", runType_);
        GameData::sharedGameData()->finishOpenRound();
        return;
    }
    // The run gets its owner and table before it joins the scene, so both are in place by the time
    // the scene steps it.
    run->handOver(this, table_);
    addChild(run);
}
