// A save file as a player may leave it: any bytes, read by both holders (the game state, with its
// crash recovery of the table, and KVFile). Must never crash, hang, read out of bounds, leak or write
// anywhere but the in-memory storage; a file that does not decode is kept aside, never lost.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/KVBase64.h"
#include "app/KVFile.h"
#include "app/SaveFile.h"
#include "app/SaveScramble.h"
#include "bridge/SystemData.h"
#include "core/GameData.h"
#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/resource/FileUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        engine::Log::setEcho(false);
        engine::FileUtils::getInstance().setWritablePath("/nonexistent-kestrova-fuzz/");
        SystemData::sharedSystemData()->setSysAccount("fuzz");
        return true;
    }();
    (void)ready;
    // A storage of its own for each input, so that each input frees what it allocated.
    MemorySaveStorage memory;
    MemorySaveStorage* storage = &memory;
    SaveStorage::install(storage);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    int count = 0;
    KVBase64::Decode(bytes.data(), static_cast<int>(bytes.size()), count);
    SaveScramble::fromStored(bytes, "q7Kv2");
    Json::Value store;
    SaveFile::decode(bytes, store);

    const std::string path = engine::FileUtils::getInstance().getWritablePath() + "afuzzclassic";
    storage->write(path, bytes);
    storage->write(SaveFile::previousPath(path), bytes);
    if (GameData* game = GameData::sharedGameData()) {
        game->getCoin();
        game->onBetClicked(FRUIT_BAR, 1);
        game->onStartClicked();
    }
    GameData::purgeGameData();
    storage->write(path, bytes);
    if (KVFile* file = KVFile::sharedKVFile("afuzzclassic")) {
        file->getCoin();
        file->setCoin(file->getCoin() + 1);
    }
    KVFile::purgeKVFile();
    SaveFile::takeLostFiles();
    SaveFile::takeRecoveredFiles();
    // What a frame would drain: the nodes released this round.
    engine::AutoreleasePool::current().drain();
    SaveStorage::install(nullptr);
    return 0;
}
