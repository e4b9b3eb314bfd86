// An odds model as a hostile or broken service may send it: any JSON text, taken as the stored
// model, then rounds decided from it across cycle starts. Must never crash, hang, read out of
// bounds or leak; a model it cannot play gives way to the built-in one.
#include <json/reader.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/SaveFile.h"
#include "bridge/SystemData.h"
#include "core/GameData.h"
#include "core/Odds.h"
#include "core/RoundScore.h"
#include "engine/base/JsonDepth.h"
#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/resource/FileUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = [] {
        engine::Log::setEcho(false);
        engine::FileUtils::getInstance().setWritablePath("/nonexistent-kestrova-fuzz/");
        SystemData::sharedSystemData()->setSysAccount("fuzz");
        return true;
    }();
    (void)ready;
    // A storage of its own for each input, so that each input frees what it allocated.
    MemorySaveStorage memory;
    SaveStorage::install(&memory);
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Every way a model comes in (a service answer, the save file) refuses text nested deeper than
    // this before parsing it.
    if (!engine::jsonNestsWithin(text, engine::kJsonDepthLimit)) {
        SaveStorage::install(nullptr);
        return 0;
    }
    Json::Value model;
    Json::Reader reader;
    if (!reader.parse(text, model, false)) {
        SaveStorage::install(nullptr);
        return 0;
    }
    srand48(static_cast<long>(size));
    GameData* game = GameData::sharedGameData();
    game->setValueForKey("odds", model);
    game->saveDataByKey("cur_run", 0);
    Odds* odds = Odds::sharedOdds();
    if (odds) {
        odds->setOddsJson(model);
        for (int round = 0; round < 60; ++round) {
            const GameData::Batch oneWrite;
            const RoundResult result = odds->run();
            scoreRound(result, RoundStakes::current());
        }
    }
    Odds::purgeOdds();
    GameData::purgeGameData();
    // What a frame would drain: the nodes released this round.
    engine::AutoreleasePool::current().drain();
    SaveStorage::install(nullptr);
    return 0;
}
