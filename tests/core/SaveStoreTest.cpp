// The save store behind both holders of a save file: the game state and KVFile read, write, fall
// back to the previous generation and move a damaged file aside in the same way.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "app/KVFile.h"
#include "app/SaveFile.h"
#include "app/SaveScramble.h"
#include "app/SaveSettings.h"
#include "bridge/SystemData.h"
#include "core/GameData.h"
#include "tests/app/StateTestSupport.h"

namespace {

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A holder of the classic file of account "7": opens it and reads the coins, or sets them and
// releases the file (which writes it).
struct Holder {
    const char* name;
    std::function<int()> openCoins;
    std::function<void(int)> setCoinsAndRelease;
    // The game state writes a change at once and once more when it is released; KVFile only once.
    bool writesAgainAtRelease;
};

const Holder kHolders[] = {
    {"game state", [] { return GameData::sharedGameData()->getCoin(); },
     [](int coins) {
         GameData::sharedGameData()->setCoin(coins);
         GameData::purgeGameData();
     },
     true},
    {"KVFile", [] { return KVFile::sharedKVFile("a7classic")->getCoin(); },
     [](int coins) {
         KVFile::sharedKVFile("a7classic")->setCoin(coins);
         KVFile::purgeKVFile();
     },
     false},
};

// The stored text of a JSON text, as the format rules build it, signed or not.
std::string stored(const std::string& json) {
    return SaveScramble::applyAndEncode(json, SaveSettings::current().scrambleKey);
}

class SaveStoreTest : public state_test::StateTest {
protected:
    void SetUp() override {
        StateTest::SetUp();
        SystemData::sharedSystemData()->setSysAccount("7");
        SaveFile::takeLostFiles();
        SaveFile::takeRecoveredFiles();
    }
    void TearDown() override {
        GameData::purgeGameData();
        KVFile::purgeKVFile();
    }
    std::string path() const { return dir.path() + "a7classic"; }
    // Two generations written by the store's own writer: 100 coins, then 700.
    void writeGenerations() {
        Json::Value older(Json::objectValue), newer(Json::objectValue);
        older["coin"] = saveMaskEnc(100);
        newer["coin"] = saveMaskEnc(700);
        ASSERT_TRUE(SaveFile::write(path(), older));
        ASSERT_TRUE(SaveFile::write(path(), newer));
    }
    int coinsOnDisk() {
        Json::Value store;
        EXPECT_TRUE(SaveFile::decode(readBytes(path()), store)) << "the file written last must decode";
        return saveMaskDec(store["coin"].asInt());
    }
};

TEST_F(SaveStoreTest, BothHoldersReadAndWriteTheSameFileTheSameWay) {
    for (const Holder& holder : kHolders) {
        SCOPED_TRACE(holder.name);
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());

        // A new player: no file, no coins, then the first write creates it.
        EXPECT_EQ(holder.openCoins(), 0);
        EXPECT_TRUE(log.has("file [" + path() + "] is not exist"));
        holder.setCoinsAndRelease(40);
        EXPECT_EQ(coinsOnDisk(), 40);

        writeGenerations();
        log.clear();
        EXPECT_EQ(holder.openCoins(), 700);
        EXPECT_TRUE(log.has("read file [" + path() + "] succ"));
        holder.setCoinsAndRelease(710);
        EXPECT_EQ(coinsOnDisk(), 710);
        // The file each write replaced is kept as the previous generation.
        Json::Value previous;
        ASSERT_TRUE(SaveFile::decode(readBytes(SaveFile::previousPath(path())), previous));
        EXPECT_EQ(saveMaskDec(previous["coin"].asInt()), holder.writesAgainAtRelease ? 710 : 700);
        EXPECT_FALSE(std::filesystem::exists(path() + ".damaged"));
    }
}

// Whatever the damage, the damaged bytes are kept aside as they were, the coins of the previous
// generation are read, and the holder's next write is a good file again.
TEST_F(SaveStoreTest, ACorruptFileIsMovedAsideAndThePreviousGenerationRead) {
    const std::string zeros(64, '0');
    const struct {
        const char* what;
        std::function<std::string(const std::string& good)> damage;
    } cases[] = {
        {"empty", [](const std::string&) { return std::string(); }},
        {"not Base64", [](const std::string&) { return std::string("not a save file\n"); }},
        {"cut in half", [](const std::string& good) { return good.substr(0, good.size() / 2); }},
        {"one byte changed",
         [](const std::string& good) {
             std::string bad = good;
             bad[bad.size() / 2] = bad[bad.size() / 2] == 'A' ? 'B' : 'A';
             return bad;
         }},
        {"an array, not an object", [](const std::string&) { return stored("[1,2,3]\n"); }},
        {"coins with a forged digest",
         [&](const std::string&) { return stored("{\"coin\":999999,\"digest\":\"" + zeros + "\"}\n"); }},
        {"a digest-like member under another name",
         [&](const std::string&) { return stored("{\"coin\":999999,\"digesT\":\"" + zeros + "\"}\n"); }},
        {"nested deeper than any save",
         [](const std::string&) {
             return stored("{\"a\":" + std::string(200, '[') + std::string(200, ']') + "}\n");
         }},
    };
    for (const Holder& holder : kHolders) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(holder.name) + ": " + c.what);
            std::filesystem::remove_all(dir.path());
            std::filesystem::create_directories(dir.path());
            writeGenerations();
            const std::string bad = c.damage(readBytes(path()));
            writeBytes(path(), bad);
            log.clear();

            EXPECT_EQ(holder.openCoins(), 100);
            EXPECT_TRUE(log.has("read file [" + path() + "] failed"));
            EXPECT_EQ(readBytes(path() + ".damaged"), bad);
            EXPECT_EQ(SaveFile::takeRecoveredFiles(), std::vector<std::string>{path()});
            holder.setCoinsAndRelease(130);
            EXPECT_EQ(coinsOnDisk(), 130);
            EXPECT_EQ(readBytes(path() + ".damaged"), bad);
            EXPECT_TRUE(SaveFile::takeLostFiles().empty());
        }
    }
}

// Both generations damaged: nothing is made up, both are kept aside, and the loss is named.
TEST_F(SaveStoreTest, WithBothGenerationsDamagedTheHolderStartsEmptyAndTheLossIsNamed) {
    for (const Holder& holder : kHolders) {
        SCOPED_TRACE(holder.name);
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        writeBytes(path(), "cut");
        writeBytes(SaveFile::previousPath(path()), "also cut");

        EXPECT_EQ(holder.openCoins(), 0);
        EXPECT_EQ(SaveFile::takeLostFiles(), std::vector<std::string>{path()});
        holder.setCoinsAndRelease(0);
        EXPECT_EQ(readBytes(path() + ".damaged"), "cut");
        EXPECT_EQ(readBytes(SaveFile::previousPath(path()) + ".damaged"), "also cut");
        Json::Value store;
        ASSERT_TRUE(SaveFile::decode(readBytes(path()), store));
        EXPECT_EQ(store["save_lost"].asInt(), 1);
    }
}

}  // namespace
