// The direct writer of a save file: the draw lists written straight to text and the whole store
// member by member give the very bytes the JSON library's writer gives for a copy of the whole.
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/SaveFile.h"
#include "core/DrawListText.h"
#include "core/Odds.h"
#include "engine/resource/FileUtils.h"

namespace {

using Entries = std::vector<std::pair<int, int>>;

struct TempDir {
    std::string path;
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrova-writer-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path = pattern + "/";
    }
    ~TempDir() {
        if (!path.empty()) std::filesystem::remove_all(path);
    }
};

// The reference: the array built as a value and written by the library.
std::string throughLibrary(const Entries& entries) {
    Json::Value array(Json::arrayValue);
    for (const auto& [model, count] : entries) {
        Json::Value pair(Json::arrayValue);
        pair.append(model);
        pair.append(count);
        array.append(pair);
    }
    std::string text = Json::FastWriter().write(array);
    text.pop_back();
    return text;
}

Entries manyEntries(std::size_t n) {
    Entries out;
    std::uint32_t r = 99;  // the test's own sequence
    for (std::size_t i = 0; i < n; ++i) {
        r = r * 1103515245u + 12345u;
        out.emplace_back(static_cast<int>(r >> 28) % 15, 1 + static_cast<int>((r >> 8) % 40));
    }
    return out;
}

DrawList listOf(const Entries& entries) {
    DrawList list;
    for (const auto& [model, count] : entries) list.pushBack(model, count);
    return list;
}

struct ListCase {
    const char* name;
    Entries entries;
};

std::vector<ListCase> listCases() {
    return {
        {"empty", {}},
        {"one entry", {{7, 4}}},
        {"counts of every width", {{0, 1}, {14, 10}, {13, 999}, {7, 2147483647}}},
        {"10^5 entries", manyEntries(100000)},
    };
}

TEST(SaveWriter, DrawListsAreWrittenAsTheLibraryWritesThem) {
    for (const ListCase& c : listCases()) {
        std::string out = "prefix";
        Odds::writeDrawsJson(listOf(c.entries), out);
        EXPECT_EQ(out, "prefix" + throughLibrary(c.entries)) << c.name;
    }
}

// One kept text over a list changed between writes (entries taken anywhere, counts lowered, entries
// added; with and without a copy of the list held, so that the list changes in place or by copies),
// left as it was, and over an older copy written again afterwards: each time the bytes of the entries as they are
// then, never a subtree's text from before its change.
TEST(SaveWriter, AKeptDrawListTextFollowsEveryChange) {
    Entries entries = manyEntries(20000);
    DrawList list = listOf(entries);
    DrawListText text;
    std::uint32_t r = 7;  // the test's own sequence
    for (int write = 0; write < 60; ++write) {
        const bool keepCopy = write % 3 == 0;
        std::optional<DrawList> before;
        if (keepCopy) before = list;
        const Entries entriesBefore = entries;
        // Every sixth write finds the list as the last one left it.
        for (int change = 0; write % 6 != 5 && change < 1 + write % 4; ++change) {
            r = r * 1103515245u + 12345u;
            const std::size_t at = (r >> 8) % entries.size();
            EXPECT_EQ(list.takeAt(at), entries[at].first);
            if (--entries[at].second == 0) entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(at));
        }
        if (write % 5 == 0 && write % 6 != 5) {
            list.pushBack(3, 9);
            entries.emplace_back(3, 9);
        }
        std::string out;
        text.write(list, out);
        ASSERT_EQ(out, throughLibrary(entries)) << "write " << write;
        if (before && write % 2 == 1) {
            std::string old;
            text.write(*before, old);
            ASSERT_EQ(old, throughLibrary(entriesBefore)) << "older copy at write " << write;
        }
    }
}

// A game state's store as the game keeps it: most members in the object, the odds model and the two
// draw lists deferred, each with its direct writer.
TEST(SaveWriter, AStoreWithDeferredListsEncodesByteForByteAsThroughTheLibrary) {
    const TempDir dir;
    for (const ListCase& c : listCases()) {
        Json::Value store(Json::objectValue);
        store["coin"] = 1513919027;
        store["cur_run"] = 3;
        store["min_run"] = 12;
        store["odds_id"] = "init";
        store["start"] = 17;
        store["ClientTime"] = "2026-12-24";
        const DrawList min = listOf(c.entries);
        const DrawList max = listOf(manyEntries(c.entries.size() / 3));
        const auto odds = std::make_shared<Json::Value>();
        Json::Reader().parse(Odds::builtInOddsText(), *odds, false);
        DeferredMembers deferred;
        const auto deferList = [&](const char* key, const DrawList& list) {
            Entries entries = list.entries();
            deferred[key] = DeferredMember{[entries] {
                                               Json::Value array(Json::arrayValue);
                                               for (const auto& [m, n] : entries) {
                                                   Json::Value pair(Json::arrayValue);
                                                   pair.append(m);
                                                   pair.append(n);
                                                   array.append(pair);
                                               }
                                               return array;
                                           },
                                           [list](std::string& out) { Odds::writeDrawsJson(list, out); }};
        };
        deferList("min", min);
        deferList("max", max);
        deferred["odds"] = DeferredMember{[odds] { return *odds; }, {}};
        const std::string expected = SaveFile::encodeThroughLibrary(store, deferred);
        EXPECT_EQ(SaveFile::encode(store, deferred), expected) << c.name;
        // Written to a file (a large one's digest lines written last, while the rest is on its way).
        ASSERT_TRUE(SaveFile::write(dir.path + "a1classic", store, deferred)) << c.name;
        EXPECT_EQ(engine::readFile(dir.path + "a1classic"), expected) << c.name;
    }
    // A small store right after a large one, which the writer took for the start of more large ones.
    Json::Value small(Json::objectValue);
    small["coin"] = 1513919027;
    EXPECT_EQ(SaveFile::encode(small), SaveFile::encodeThroughLibrary(small));
}

}  // namespace
