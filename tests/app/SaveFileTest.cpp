#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "app/KVBase64.h"
#include "app/KVFile.h"
#include "app/SaveFile.h"
#include "app/SaveScramble.h"
#include "app/SaveSettings.h"
#include "bridge/SystemData.h"
#include "tests/app/StateTestSupport.h"

namespace {

using state_test::StateTest;

// Binary mode keeps the "\r\n" breaks as they are on disk. A file that cannot be opened yields an
// empty string, not an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the next read. Existing contents are replaced.
    std::ofstream(path, std::ios::binary) << bytes;
}

// What a file lost beyond recovery reads as: nothing but the mark that declares the loss.
Json::Value lostStore() {
    Json::Value store(Json::objectValue);
    store["save_lost"] = 1;
    return store;
}

// Mixes a masked number, strings and a nested array ([[7,4]] under "min"), so a round trip covers
// more than flat values.
Json::Value sampleStore() {
    Json::Value store(Json::objectValue);
    store["coin"] = saveMaskEnc(1234);
    store["odds_id"] = "init";
    store["min"] = Json::Value(Json::arrayValue);
    store["min"].append(Json::Value(Json::arrayValue));
    store["min"][0].append(7);
    store["min"][0].append(4);
    store["ClientTime"] = "2026-12-23";
    return store;
}

TEST_F(StateTest, SavedTextIsScrambledJsonInBase64AndComesBackByteForByte) {
    const Json::Value store = sampleStore();
    const std::string stored = SaveFile::encode(store);

    // No JSON shows through: the text is Base64 of the scrambled bytes.
    EXPECT_EQ(stored.find("coin"), std::string::npos);
    int count = 0;
    const std::string scrambled = KVBase64::Decode(stored.data(), static_cast<int>(stored.size()), count);
    const std::string& key = SaveSettings::current().scrambleKey;
    std::string json;
    for (std::size_t i = 0; i < scrambled.size(); ++i) json += static_cast<char>(scrambled[i] ^ key[i % 5]);
    // The compact JSON of the store with its digest, final newline included.
    Json::Value parsed;
    ASSERT_TRUE(Json::Reader().parse(json, parsed, false));
    EXPECT_EQ(json, Json::FastWriter().write(parsed));
    ASSERT_TRUE(parsed["digest"].isString());
    EXPECT_EQ(parsed["digest"].asString().size(), 64u);
    parsed.removeMember("digest");
    EXPECT_EQ(parsed, store);
    EXPECT_EQ(SaveScramble::fromStored(stored, key), json);

    Json::Value back;
    ASSERT_TRUE(SaveFile::decode(stored, back));
    EXPECT_EQ(back, store);
}

TEST_F(StateTest, ReadingTellsMissingReadAndFailedApart) {
    const std::string path = dir.path() + "a1classic";
    Json::Value store;
    EXPECT_EQ(SaveFile::read(path, store), SaveFile::ReadResult::Missing);
    EXPECT_TRUE(log.has("file [" + path + "] is not exist"));
    EXPECT_TRUE(store.isObject() && store.empty());

    ASSERT_TRUE(SaveFile::write(path, sampleStore()));
    EXPECT_EQ(SaveFile::read(path, store), SaveFile::ReadResult::Read);
    EXPECT_TRUE(log.has("read file [" + path + "] succ"));
    EXPECT_EQ(store, sampleStore());

    // Plain JSON, Base64 of plain JSON, and a file cut in half all fail to read.
    const std::string good = SaveFile::encode(sampleStore());
    const std::string plain = Json::FastWriter().write(sampleStore());
    for (const std::string& bad : {plain,
                                   KVBase64::Encode(reinterpret_cast<const unsigned char*>(plain.data()),
                                                    static_cast<int>(plain.size())),
                                   good.substr(0, good.size() / 2), std::string("\x01\x02garbage")}) {
        writeFile(path, bad);
        std::filesystem::remove_all(path + ".damaged");
        std::filesystem::remove(SaveFile::previousPath(path));
        log.clear();
        EXPECT_EQ(SaveFile::read(path, store), SaveFile::ReadResult::Failed);
        EXPECT_TRUE(log.has("read file [" + path + "] failed"));
        EXPECT_EQ(store, lostStore());
    }
}

TEST_F(StateTest, ASaveNestedDeeperThanAnyRealOneDoesNotDecode) {
    const std::string deep = std::string(100000, '[') + "\n";
    const std::string scrambled = SaveScramble::apply(deep, SaveSettings::current().scrambleKey);
    const std::string stored = KVBase64::Encode(reinterpret_cast<const unsigned char*>(scrambled.data()),
                                                static_cast<int>(scrambled.size()));
    Json::Value store;
    EXPECT_FALSE(SaveFile::decode(stored, store));
    EXPECT_TRUE(store.isObject() && store.empty());
}

TEST_F(StateTest, TheScrambleKeyIsASettingOfFiveBytes) {
    SaveSettings other;
    // Builds a key of 7 bytes, which replace refuses.
    other.scrambleKey = "short";
    other.scrambleKey += "er";
    EXPECT_FALSE(SaveSettings::replace(other));
    other.scrambleKey = "Zx9!k";
    ASSERT_TRUE(SaveSettings::replace(other));
    const std::string withOther = SaveFile::encode(sampleStore());
    // The defaults have to be back before the next encode, because encode and decode both take the
    // key from the current settings.
    SaveSettings::restoreDefaults();
    EXPECT_NE(SaveFile::encode(sampleStore()), withOther);
    Json::Value store;
    EXPECT_FALSE(SaveFile::decode(withOther, store));
}

// A writer killed at any moment leaves a file that decodes to a complete store: the one before the
// write or the one after it.
// Small files, and files large enough to be signed on a helper thread while their bytes are on their
// way to the disk (their digest's lines written last): the kill comes at any moment of either.
TEST_F(StateTest, AWriterKilledAtRandomMomentsLeavesTheOldOrTheNewFile) {
    const struct {
        const char* name;
        std::size_t padFrom;
        int killWithinUs;
        int rounds;
    } cases[] = {{"small files", 0, 3000, 200}, {"large files", 200000, 40000, 80}};
    for (const auto& c : cases) {
        const std::string path = dir.path() + "a1classic";
        std::filesystem::remove(path);
        std::filesystem::remove(SaveFile::previousPath(path));
        Json::Value store = sampleStore();
        store["n"] = 0;
        store["pad"] = std::string(c.padFrom, 'x');
        // The kills reach past a few whole writes however slow the disk and the build are today.
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(SaveFile::write(path, store));
        Json::Value readBack;
        ASSERT_TRUE(SaveFile::decode(readFile(path), readBack));
        const auto oneWriteUs =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started)
                .count();
        const auto killWithinUs = static_cast<unsigned>(
            std::max<long long>(c.killWithinUs, 4 * static_cast<long long>(oneWriteUs)));
        std::mt19937 gen(20261223);
        int lastSeen = 0;
        for (int round = 0; round < c.rounds; ++round) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                Json::Value mine;
                if (SaveFile::decode(readFile(path), mine) != true) ::_exit(3);
                // Grow the file now and then so that writes differ in length too.
                for (int n = mine["n"].asInt() + 1;; ++n) {
                    mine["n"] = n;
                    mine["pad"] = std::string(c.padFrom + static_cast<std::size_t>(n % 97) * 13, 'x');
                    SaveFile::write(path, mine);
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200 + gen() % killWithinUs));
            ::kill(child, SIGKILL);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status)) << c.name << ": the writer stopped by itself: " << status;

            Json::Value after;
            ASSERT_TRUE(SaveFile::decode(readFile(path), after)) << c.name << ", round " << round;
            const int n = after["n"].asInt();
            EXPECT_GE(n, lastSeen) << c.name;
            EXPECT_EQ(after["coin"], store["coin"]) << c.name;
            EXPECT_EQ(after["pad"].asString().size(), c.padFrom + static_cast<std::size_t>(n % 97) * 13)
                << c.name;
            // The generation before it is whole too, and older.
            if (n > 0) {
                Json::Value previous;
                ASSERT_TRUE(SaveFile::decode(readFile(SaveFile::previousPath(path)), previous))
                    << c.name << ", round " << round;
                EXPECT_LT(previous["n"].asInt(), n) << c.name;
            }
            lastSeen = n;
        }
        EXPECT_GT(lastSeen, 0) << c.name << ": the writer never got a write through";
    }
}

TEST_F(StateTest, KVFileReturnsTheOpenInstanceForAnyName) {
    KVFile* guide = KVFile::sharedKVFile("guide");
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->getFileName(), "guide");
    EXPECT_EQ(guide->getFullPath(), dir.path() + "guide");
    for (const char* name : {"guide", "charge_event", "a1classic"})
        EXPECT_EQ(KVFile::sharedKVFile(name), guide);
    EXPECT_EQ(KVFile::sharedKVFile("a1match", 37), guide);
    KVFile::purgeKVFile();
    EXPECT_FALSE(KVFile::isSharedKVFile());

    KVFile* match = KVFile::sharedKVFile("a1match", 37);
    ASSERT_NE(match, nullptr);
    EXPECT_EQ(match->getFileName(), "a1match37");
    KVFile::purgeKVFile();
}

TEST_F(StateTest, KVFileWritesAtReleaseWithTheCoinMasked) {
    KVFile* file = KVFile::sharedKVFile("a1classic");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(log.has("file [" + dir.path() + "a1classic] is not exist"));
    EXPECT_EQ(file->getCoin(), 0);
    file->setCoin(500);
    file->setStrForKey("statement", "x");
    // A second set under the same key replaces the value and its type, so the string "x" must be
    // gone from the file.
    file->setIntForKey("statement", 1);
    Json::Value counts(Json::arrayValue);
    counts.append(2);
    file->setValueForKey("charge_event", counts);
    // Releasing the instance is what writes the file, so the stored JSON can be inspected only
    // after this.
    KVFile::purgeKVFile();

    Json::Value stored;
    ASSERT_TRUE(SaveFile::decode(readFile(dir.path() + "a1classic"), stored));
    EXPECT_EQ(stored["coin"].asInt(), saveMaskEnc(500));
    EXPECT_NE(stored["coin"].asInt(), 500);
    EXPECT_EQ(stored["statement"].asInt(), 1);
    EXPECT_EQ(stored["charge_event"], counts);

    file = KVFile::sharedKVFile("a1classic");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(log.has("read file [" + dir.path() + "a1classic] succ"));
    // The caller sees the plain amount again, since getCoin undoes the mask that the file holds.
    EXPECT_EQ(file->getCoin(), 500);
    // Wrong kinds read as the default.
    EXPECT_EQ(file->getIntForKey("charge_event", -7), -7);
    EXPECT_EQ(file->getStrForKey("statement", "none"), "none");
    EXPECT_EQ(file->getIntForKey("absent", 3), 3);
    EXPECT_TRUE(file->getValueForKey("absent").isNull());
    KVFile::purgeKVFile();
}

TEST_F(StateTest, AnUnreadableFileIsKeptAsideAndKVFileGoesOnWithoutIt) {
    const std::string path = dir.path() + "charge_event";
    writeFile(path, "not a save file");
    // The list of lost files outlives a single test, so it is emptied here to make the final
    // comparison exact.
    SaveFile::takeLostFiles();
    KVFile* file = KVFile::sharedKVFile("charge_event");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(log.has("read file [" + path + "] failed"));
    EXPECT_TRUE(file->getValueForKey("charge_event").isNull());
    // The release writes a fresh file in place of the damaged one, which is why the read below
    // succeeds while the old bytes stay under ".damaged".
    KVFile::purgeKVFile();
    EXPECT_EQ(readFile(path + ".damaged"), "not a save file");
    Json::Value store;
    EXPECT_EQ(SaveFile::read(path, store), SaveFile::ReadResult::Read);
    EXPECT_EQ(SaveFile::takeLostFiles(), std::vector<std::string>{path});
}

// Every write keeps the file it replaces; a file that does not decode is moved aside (never over an
// earlier one) and the game goes on from the previous generation.
TEST_F(StateTest, ADamagedFileIsKeptAsideAndThePreviousGenerationRead) {
    const std::string path = dir.path() + "a1classic";
    Json::Value older = sampleStore(), newer = sampleStore();
    older["coin"] = saveMaskEnc(100);
    newer["coin"] = saveMaskEnc(700);
    ASSERT_TRUE(SaveFile::write(path, older));
    EXPECT_FALSE(std::filesystem::exists(SaveFile::previousPath(path)));
    ASSERT_TRUE(SaveFile::write(path, newer));
    EXPECT_EQ(readFile(SaveFile::previousPath(path)), SaveFile::encode(older));
    EXPECT_EQ(readFile(path), SaveFile::encode(newer));

    const std::string half = SaveFile::encode(newer).substr(0, SaveFile::encode(newer).size() / 2);
    Json::Value store;
    SaveFile::takeLostFiles();
    for (const char* aside : {".damaged", ".damaged-1"}) {
        writeFile(path, half);
        log.clear();
        EXPECT_EQ(SaveFile::read(path, store), SaveFile::ReadResult::Recovered);
        EXPECT_EQ(store, older);
        EXPECT_EQ(readFile(path + aside), half);
        EXPECT_TRUE(log.has("damaged file [" + path + "] kept as [" + path + aside + "]"));
        EXPECT_TRUE(log.has("read file [" + path + "] recovered from its previous generation"));
        EXPECT_TRUE(SaveFile::takeLostFiles().empty());
        ASSERT_TRUE(SaveFile::write(path, store));  // what the holder does next
    }

    // Both generations damaged: nothing to read, the file is named for the player's message.
    writeFile(path, half);
    writeFile(SaveFile::previousPath(path), "garbage");
    EXPECT_EQ(SaveFile::read(path, store), SaveFile::ReadResult::Failed);
    EXPECT_EQ(store, lostStore());
    EXPECT_EQ(readFile(path + ".damaged-2"), half);
    // The damaged previous generation is kept too: the next writes would rotate over its name.
    EXPECT_EQ(readFile(SaveFile::previousPath(path) + ".damaged"), "garbage");
    EXPECT_FALSE(std::filesystem::exists(SaveFile::previousPath(path)));
    EXPECT_EQ(SaveFile::takeLostFiles(), std::vector<std::string>{path});
    EXPECT_TRUE(SaveFile::takeLostFiles().empty());
}

// A save that is gone while a generation of it is left is a loss to recover from, never a new player:
// deleted beside a good previous generation it reads from that, leaving it as it is; gone beside only
// damaged copies it is lost and says so.
TEST_F(StateTest, AMissingFileIsReadFromWhatIsLeftOfIt) {
    const std::string path = dir.path() + "a1classic";
    const std::string prev = SaveFile::previousPath(path);
    Json::Value older = sampleStore(), newer = sampleStore();
    older["coin"] = saveMaskEnc(1196);
    newer["coin"] = saveMaskEnc(1190);
    ASSERT_TRUE(SaveFile::write(path, older));
    ASSERT_TRUE(SaveFile::write(path, newer));
    const std::string prevBytes = readFile(prev);
    SaveFile::takeRecoveredFiles();
    SaveFile::takeLostFiles();

    std::filesystem::remove(path);
    Json::Value store;
    EXPECT_EQ(SaveFile::read(path, store), SaveFile::ReadResult::Recovered);
    EXPECT_EQ(saveMaskDec(store["coin"].asInt()), 1196);
    EXPECT_TRUE(log.has("read file [" + path + "] recovered from its previous generation"));
    EXPECT_EQ(SaveFile::takeRecoveredFiles(), std::vector<std::string>{path});
    EXPECT_EQ(readFile(prev), prevBytes);
    // What the holder writes next is that state again; the previous generation still decodes to it.
    ASSERT_TRUE(SaveFile::write(path, store));
    EXPECT_EQ(readFile(prev), prevBytes);
    ASSERT_TRUE(SaveFile::decode(readFile(path), store));
    EXPECT_EQ(saveMaskDec(store["coin"].asInt()), 1196);

    // Gone with only a damaged copy beside it (a read cut short after moving it aside).
    std::filesystem::remove(path);
    std::filesystem::remove(prev);
    writeFile(path + ".damaged", "half a file");
    EXPECT_EQ(SaveFile::read(path, store), SaveFile::ReadResult::Failed);
    EXPECT_EQ(store, lostStore());
    EXPECT_EQ(SaveFile::takeLostFiles(), std::vector<std::string>{path});
    EXPECT_EQ(readFile(path + ".damaged"), "half a file");

    // Gone with nothing left: a new player.
    std::filesystem::remove(path + ".damaged");
    EXPECT_EQ(SaveFile::read(path, store), SaveFile::ReadResult::Missing);
    EXPECT_TRUE(store.isObject() && store.empty());
    EXPECT_TRUE(SaveFile::takeLostFiles().empty());
    EXPECT_TRUE(SaveFile::takeRecoveredFiles().empty());
}

}  // namespace

namespace {

// Written from the format rules alone (key "q7Kv2", mask 0x5A3C96E1, compact JSON in key order with a
// final newline, Base64 with "\r\n" after every 76 characters): 160 bytes, two breaks, then "==".
// Its twin golden-save-digest holds the same object with "digest", the HMAC-SHA-256 (key "kestrova save
// digest v1") of the first file's JSON text in lower-case hex, computed by Python's hmac module.
TEST_F(StateTest, TheGoldenFileDecodesAndIsWrittenByteForByteWithItsDigest) {
    const std::string golden = readFile(std::string(KESTROVA_APP_FIXTURES) + "/golden-save");
    ASSERT_EQ(golden.size(), 76u + 2 + 76 + 2 + 64);
    EXPECT_EQ(golden.substr(76, 2), "\r\n");
    Json::Value store;
    ASSERT_TRUE(SaveFile::decode(golden, store));
    EXPECT_EQ(store["coin"].asInt(), 1513919027);  // 1234 masked
    EXPECT_EQ(saveMaskDec(store["coin"].asInt()), 1234);
    EXPECT_EQ(saveMaskDec(store["total_bonus"].asInt()), 88);
    EXPECT_EQ(saveMaskDec(store["bet_coin_3enc"].asInt()), 500);
    EXPECT_EQ(store["start"].asInt(), 17);
    EXPECT_EQ(store["first_coin"].asInt(), 0);
    EXPECT_EQ(store["ClientTime"].asString(), "2026-12-24");
    EXPECT_EQ(store["odds_id"].asString(), "init");
    EXPECT_EQ(store.size(), 8u);

    // An old file without a digest reads, and gains one at its next write.
    const std::string twin = readFile(std::string(KESTROVA_APP_FIXTURES) + "/golden-save-digest");
    ASSERT_EQ(twin.size(), 4u * (76 + 2) + 12);
    EXPECT_EQ(SaveFile::encode(store), twin);
    Json::Value fromTwin;
    ASSERT_TRUE(SaveFile::decode(twin, fromTwin));
    EXPECT_EQ(fromTwin, store);
    EXPECT_FALSE(fromTwin.isMember("digest"));
}

// The digest under keys of every length around SHA-256's 64-byte block (a longer key is hashed
// first), against HMAC-SHA-256 values computed by Python's hmac module for the text {"a":1}\n.
TEST_F(StateTest, TheDigestIsHmacSha256ForKeysOfEveryLength) {
    const struct {
        std::string key;
        const char* hmac;
    } cases[] = {
        {"", "24770e19bef8f61389486823dae86ddf660b85b7d3d320d4446d0f7fbf8be85f"},
        {std::string(64, 'k'), "3eda9bb3c2d9607f63a2f64f1e7a7b62a4622ea16ebf6ce69727a2067d0767c3"},
        {std::string(65, 'k'), "25137948b728dbab877a713af13eb9f9345ea6f15249bb1ebe2aca096337c120"},
        {[] {
             std::string key;
             for (int i = 0; i < 12; ++i) key += "long key ";
             return key;
         }(),
         "b1f8dc7f030044b71aa1eb05c081990761e73c3344078a88ca10342a2b499fd8"},
    };
    Json::Value store(Json::objectValue);
    store["a"] = 1;
    for (const auto& c : cases) {
        SaveSettings settings;
        settings.digestKey = c.key;
        ASSERT_TRUE(SaveSettings::replace(settings));
        const std::string json = SaveScramble::fromStored(SaveFile::encode(store), settings.scrambleKey);
        EXPECT_EQ(json, std::string("{\"a\":1,\"digest\":\"") + c.hmac + "\"}\n") << c.key.size();
        Json::Value back;
        EXPECT_TRUE(SaveFile::decode(SaveFile::encode(store), back)) << c.key.size();
    }
    SaveSettings::restoreDefaults();
}

// Any one character of a file changed for another Base64 character (one to six flipped bits of the
// scrambled text) either leaves the file unreadable or reads exactly what was stored: never a coin
// count the game did not write.
TEST_F(StateTest, NoOneCharacterChangeOfASignedFileReadsAsAnotherStore) {
    const std::string twin = readFile(std::string(KESTROVA_APP_FIXTURES) + "/golden-save-digest");
    Json::Value good;
    ASSERT_TRUE(SaveFile::decode(twin, good));
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    int unreadable = 0;
    for (std::size_t i = 0; i < twin.size(); ++i) {
        if (alphabet.find(twin[i]) == std::string::npos) continue;
        for (char other : {'A', 'q', '7', '/'}) {
            if (other == twin[i]) continue;
            std::string changed = twin;
            changed[i] = other;
            Json::Value store;
            if (SaveFile::decode(changed, store)) {
                EXPECT_EQ(store, good) << "position " << i << " as " << other;
            } else {
                ++unreadable;
                EXPECT_TRUE(store.isObject() && store.empty());
            }
        }
    }
    EXPECT_GT(unreadable, 1000);

    // A store signed with another key (an edit by someone without this one) does not read.
    SaveSettings other;
    other.digestKey = "another key";
    ASSERT_TRUE(SaveSettings::replace(other));
    const std::string forged = SaveFile::encode(good);
    SaveSettings::restoreDefaults();
    Json::Value store;
    EXPECT_FALSE(SaveFile::decode(forged, store));
}

// A file whose digest does not match goes the way of every damaged file: moved aside, read from its
// previous generation.
TEST_F(StateTest, AFileWithAWrongDigestIsDamaged) {
    const std::string path = dir.path() + "a1classic";
    Json::Value older = sampleStore(), newer = sampleStore();
    newer["coin"] = saveMaskEnc(1196);
    ASSERT_TRUE(SaveFile::write(path, older));
    ASSERT_TRUE(SaveFile::write(path, newer));
    // The coin raised by one in the JSON text, the digest left as it was.
    std::string json = SaveScramble::fromStored(readFile(path), SaveSettings::current().scrambleKey);
    const std::string masked = std::to_string(saveMaskEnc(1196));
    const std::size_t at = json.find(masked);
    ASSERT_NE(at, std::string::npos);
    json.replace(at, masked.size(), std::to_string(saveMaskEnc(1196) ^ 1));
    const std::string scrambled = SaveScramble::apply(json, SaveSettings::current().scrambleKey);
    const std::string edited = KVBase64::Encode(reinterpret_cast<const unsigned char*>(scrambled.data()),
                                                static_cast<int>(scrambled.size()));
    writeFile(path, edited);
    Json::Value store;
    EXPECT_EQ(SaveFile::read(path, store), SaveFile::ReadResult::Recovered);
    EXPECT_EQ(store, older);
    EXPECT_EQ(readFile(path + ".damaged"), edited);
}

}  // namespace

namespace {

TEST_F(StateTest, KVFileWritesOnlyWhatChanged) {
    MemorySaveStorage memory;
    SaveStorage::install(&memory);
    // Runs one full cycle of open, use and release, so any pending write has happened when it
    // returns.
    const auto use = [](auto&& body) {
        KVFile* file = KVFile::sharedKVFile("charge_event");
        ASSERT_NE(file, nullptr);
        body(file);
        KVFile::purgeKVFile();
    };
    use([](KVFile*) {});  // a missing file is created once
    EXPECT_EQ(memory.writes(), 1u);
    // Looking up an absent key must not mark the store as changed.
    use([](KVFile* f) { f->getValueForKey("charge_event"); });
    EXPECT_EQ(memory.writes(), 1u);
    use([](KVFile* f) { f->setIntForKey("n", 3); });
    EXPECT_EQ(memory.writes(), 2u);
    use([](KVFile* f) { EXPECT_EQ(f->getIntForKey("n", 0), 3); });
    EXPECT_EQ(memory.writes(), 2u);
    // Uninstalls the storage before the local object it points to goes out of scope.
    SaveStorage::install(nullptr);
}

}  // namespace

namespace {

// The direct writer against the library's writer of a copy of the whole store, over stores whose
// members fall before, around and after the digest's place, with every kind of value and text the
// library escapes.
TEST_F(StateTest, TheDirectWriterGivesTheLibrarysBytesForEveryKindOfStore) {
    const auto object = [](std::initializer_list<std::pair<const char*, Json::Value>> members) {
        Json::Value store(Json::objectValue);
        for (const auto& [key, value] : members) store[key] = value;
        return store;
    };
    Json::Value nested(Json::objectValue);
    nested["stakes"] = Json::Value(Json::arrayValue);
    nested["stakes"].append(5);
    nested["stakes"].append(-1);
    nested["open"] = Json::Value(Json::objectValue);
    const struct {
        const char* name;
        Json::Value store;
    } cases[] = {
        {"empty", Json::Value(Json::objectValue)},
        {"only an old digest", object({{"digest", "00"}})},
        {"all before the digest", object({{"ClientTime", "2026-12-24"}, {"coin", 1}, {"cur_run", 0}})},
        {"all after the digest", object({{"enter", 2}, {"odds_id", "init"}, {"start", 17}})},
        {"around the digest",
         object({{"coin", -2147483647 - 1}, {"digest", "x"}, {"diges", 1}, {"digestz", 2}})},
        {"numbers", object({{"a", Json::UInt(4294967295u)},
                            {"b", Json::Int64(-9000000000LL)},
                            {"c", 0.1},
                            {"d", 1e300},
                            {"e", true},
                            {"f", false},
                            {"g", Json::Value()}})},
        {"texts the library escapes", object({{"q", "say \"hi\"\\"},
                                              {"ctl", std::string("a\nb\tc\x01\x7f", 8)},
                                              {"cjk", "无充值记录"},
                                              {"nul", std::string("a\0b", 3)}})},
        {"keys the library escapes", object({{"k\"ey", 1}, {"无", 2}, {"\x7f", 3}, {"", 4}})},
        {"nested members", object({{"table", nested}, {"list", Json::Value(Json::arrayValue)}})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SaveFile::encode(c.store), SaveFile::encodeThroughLibrary(c.store)) << c.name;
        // The same members deferred: with a direct writer, through the value, or standing in for a
        // stored member of the same name.
        DeferredMembers deferred;
        deferred["min"] =
            DeferredMember{[] { return Json::Value("list"); }, [](std::string& out) { out += "\"list\""; }};
        deferred["coin"] = DeferredMember{[] { return Json::Value(7); }, {}};
        deferred["digest"] = DeferredMember{[] { return Json::Value("forged"); }, {}};
        EXPECT_EQ(SaveFile::encode(c.store, deferred), SaveFile::encodeThroughLibrary(c.store, deferred))
            << c.name;
    }
}

// Base64 as the format rules state it, bit by bit: six bits a character, "=" padding, "\r\n" after
// every 19 whole 3-byte groups.
std::string base64ByTheRules(const std::string& bytes) {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        for (int c = 0; c < 4; ++c) {
            int v = 0;
            for (int b = 0; b < 6; ++b) {
                const std::size_t bit = i * 8 + static_cast<std::size_t>(c * 6 + b);
                v = v * 2 + ((static_cast<unsigned char>(bytes[bit / 8]) >> (7 - bit % 8)) & 1);
            }
            out += alphabet[static_cast<std::size_t>(v)];
        }
        if ((i / 3 + 1) % 19 == 0) out += "\r\n";
    }
    if (i < bytes.size()) {
        std::string last = bytes.substr(i) + std::string(3 - (bytes.size() - i), '\0');
        const std::string whole = base64ByTheRules(last);
        out += whole.substr(0, bytes.size() - i + 1) + std::string(3 - (bytes.size() - i), '=');
    }
    return out;
}

// Scramble and Base64 in one pass against the scramble by its rule and Base64 by the format rules,
// over every length around a line break and every key length.
TEST_F(StateTest, ScrambledEncodingInOnePassMatchesTheTwoSteps) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += static_cast<char>((i * 37 + 11) & 0xFF);
    for (const std::string key : {"", "a", "q7Kv2", "q7Kv2xyz"}) {
        for (std::size_t n = 0; n <= text.size(); ++n) {
            const std::string part = text.substr(0, n);
            std::string scrambled = part;
            const std::size_t period = std::min<std::size_t>(key.size(), 5);
            for (std::size_t i = 0; period && i < scrambled.size(); ++i) scrambled[i] ^= key[i % period];
            const std::string expected = base64ByTheRules(scrambled);
            EXPECT_EQ(SaveScramble::applyAndEncode(part, key), expected) << "length " << n << " key " << key;
            if (key.empty()) {
                EXPECT_EQ(KVBase64::Encode(reinterpret_cast<const unsigned char*>(part.data()),
                                           static_cast<int>(n)),
                          expected);
            }
        }
    }
}

}  // namespace
