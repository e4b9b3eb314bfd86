/*
 * Keeps a JSON object as Base64 text that has passed through SaveScramble, and recovers it from an
 * older generation when the current one does not decode. The SaveFile functions convert between
 * stores and text, and reach the bytes only through the current SaveStorage: the installed one, or
 * else files on disk. A damaged file is moved aside before the previous generation is tried, and a
 * path with no good generation is remembered until takeLostFiles collects it.
 */
#include "app/SaveFile.h"

#include <json/reader.h>
#include <json/writer.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "app/KVBase64.h"
#include "app/SaveScramble.h"
#include "app/SaveSettings.h"
#include "engine/base/JsonDepth.h"
#include "engine/base/Log.h"
#include "engine/resource/FileUtils.h"

namespace {
FileSaveStorage& fileStorage() {
    static FileSaveStorage storage;
    return storage;
}
SaveStorage* installedStorage = nullptr;
}  // namespace

SaveStorage& SaveStorage::current() { return installedStorage ? *installedStorage : fileStorage(); }

// Keeps the bare pointer without owning it, so the storage must outlive its installation. Null
// brings the file storage back.
void SaveStorage::install(SaveStorage* storage) { installedStorage = storage; }

std::optional<std::string> FileSaveStorage::read(const std::string& path) {
    // Read as given: a save path is never a resource name.
    return engine::readFile(path);
}

bool FileSaveStorage::write(const std::string& path, const std::string& bytes) {
    // The third path must be the one SaveFile::read falls back on, which is why both get it from
    // previousPath.
    return engine::writeFileAtomically(path, bytes, SaveFile::previousPath(path));
}

std::string FileSaveStorage::moveAside(const std::string& path) {
    for (int n = 0; n < 1000; ++n) {
        // For "a" the names tried are "a.damaged", "a.damaged-1" and so on up to "a.damaged-999".
        const std::string aside = path + ".damaged" + (n ? "-" + std::to_string(n) : "");
        // link refuses an existing name, so no earlier damaged file is ever replaced.
        if (::link(path.c_str(), aside.c_str()) == 0) {
            ::unlink(path.c_str());
            return aside;
        }
        // Only a taken name is worth another attempt; a different error would just repeat. An
        // empty result means the file was not moved.
        if (errno != EEXIST) break;
    }
    engine::log("cannot move [%s] aside: %s", path.c_str(), std::strerror(errno));
    return {};
}

bool SaveStorage::writeStore(const std::string& path, const Json::Value& store,
                             const DeferredMembers& deferred) {
    // The default encodes at once. A storage that can hold the store itself overrides this to put
    // the encoding off.
    return write(path, SaveFile::encode(store, deferred));
}

std::optional<std::string> MemorySaveStorage::read(const std::string& path) {
    const auto store = stores_.find(path);
    // Encoding happens here, at the read, and so do the deferred renders. Whatever those functions
    // capture must still be alive by then, not just at the write.
    if (store != stores_.end()) return SaveFile::encode(store->second.first, store->second.second);
    const auto it = files_.find(path);
    if (it == files_.end()) return std::nullopt;
    return it->second;
}

bool MemorySaveStorage::write(const std::string& path, const std::string& bytes) {
    // A path lives in one map at a time. Without this, read would find the older store first and
    // hide the new bytes.
    stores_.erase(path);
    files_[path] = bytes;
    ++writes_;
    return true;
}

bool MemorySaveStorage::writeStore(const std::string& path, const Json::Value& store,
                                   const DeferredMembers& deferred) {
    files_.erase(path);
    stores_[path] = {store, deferred};
    ++writes_;
    return true;
}

std::string MemorySaveStorage::moveAside(const std::string& path) {
    // Taken before the erasures, and as encoded bytes whichever map held the path. Unlike on disk,
    // an earlier damaged entry is replaced.
    const std::optional<std::string> bytes = read(path);
    if (!bytes) return {};
    const std::string aside = path + ".damaged";
    stores_.erase(path);
    files_.erase(path);
    files_[aside] = *bytes;
    return aside;
}

namespace SaveFile {

namespace {
std::vector<std::string>& lostFiles() {
    static std::vector<std::string> lost;
    return lost;
}
}  // namespace

std::string previousPath(const std::string& path) {
    return path + ".prev";
}

std::vector<std::string> takeLostFiles() {
    // Empties the list as it returns it, so each recorded loss is handed out once.
    return std::exchange(lostFiles(), {});
}

std::string encode(const Json::Value& store, const DeferredMembers& deferred) {
    if (deferred.empty()) return encode(store);
    Json::Value whole = store;
    // A rendered member replaces one of the same name in the copy; the caller's store stays
    // untouched.
    for (const auto& [key, render] : deferred) whole[key] = render();
    return encode(whole);
}

std::string encode(const Json::Value& store) {
    Json::FastWriter writer;
    const std::string text = writer.write(store);
    const std::string scrambled = SaveScramble::apply(text, SaveSettings::current().scrambleKey);
    return KVBase64::Encode(reinterpret_cast<const unsigned char*>(scrambled.data()),
                            static_cast<int>(scrambled.size()));
}

bool decode(const std::string& text, Json::Value& store) {
    const std::string json = SaveScramble::fromStored(text, SaveSettings::current().scrambleKey);
    Json::Reader reader;
    Json::Value parsed;
    // The order matters: nesting is measured on the text first, because the parser recurses for
    // each level. Valid JSON that is not an object, such as an array, is refused too, and a
    // refused text leaves an empty object in store rather than its old contents.
    if (json.empty() || !engine::jsonNestsWithin(json, engine::kJsonDepthLimit) || !reader.parse(json, parsed, false) ||
        !parsed.isObject()) {
        store = Json::Value(Json::objectValue);
        return false;
    }
    store = std::move(parsed);
    return true;
}

ReadResult read(const std::string& path, Json::Value& store) {
    SaveStorage& storage = SaveStorage::current();
    const std::optional<std::string> bytes = storage.read(path);
    // A missing file counts as neither damaged nor lost: the previous generation is not consulted
    // and nothing is recorded.
    if (!bytes) {
        engine::log("file [%s] is not exist", path.c_str());
        store = Json::Value(Json::objectValue);
        return ReadResult::Missing;
    }
    if (decode(*bytes, store)) {
        engine::log("read file [%s] succ", path.c_str());
        return ReadResult::Read;
    }
    engine::log("read file [%s] failed", path.c_str());
    // Kept for whoever can mend it; the game goes on from the last good generation.
    const std::string aside = storage.moveAside(path);
    if (!aside.empty()) engine::log("damaged file [%s] kept as [%s]", path.c_str(), aside.c_str());
    // Tried even when the move failed. A previous generation that is absent or does not decode
    // leads to Failed below.
    const std::optional<std::string> previous = storage.read(previousPath(path));
    if (previous && decode(*previous, store)) {
        engine::log("read file [%s] recovered from its previous generation", path.c_str());
        return ReadResult::Recovered;
    }
    engine::log("read file [%s] lost: no good generation", path.c_str());
    store = Json::Value(Json::objectValue);
    lostFiles().push_back(path);
    return ReadResult::Failed;
}

bool write(const std::string& path, const Json::Value& store, const DeferredMembers& deferred) {
    // Passes the store rather than its text, so the storage decides when to encode it.
    return SaveStorage::current().writeStore(path, store, deferred);
}

}  // namespace SaveFile
