#include "app/SaveFile.h"

#include <json/reader.h>
#include <json/writer.h>

#include <fstream>
#include <sstream>

#include "app/KVBase64.h"
#include "app/SaveSettings.h"
#include "engine/base/Log.h"
#include "engine/resource/FileUtils.h"
#include "online/SystemData.h"

namespace {
FileSaveStorage& fileStorage() {
    static FileSaveStorage storage;
    return storage;
}
SaveStorage* installedStorage = nullptr;
}  // namespace

SaveStorage& SaveStorage::current() { return installedStorage ? *installedStorage : fileStorage(); }

void SaveStorage::install(SaveStorage* storage) { installedStorage = storage; }

std::optional<std::string> FileSaveStorage::read(const std::string& path) {
    // Read as given: a save path is never a resource name.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return out.str();
}

bool FileSaveStorage::write(const std::string& path, const std::string& bytes) {
    return engine::writeFileAtomically(path, bytes);
}

bool SaveStorage::writeStore(const std::string& path, const Json::Value& store) {
    return write(path, SaveFile::encode(store));
}

std::optional<std::string> MemorySaveStorage::read(const std::string& path) {
    const auto store = stores_.find(path);
    if (store != stores_.end()) return SaveFile::encode(store->second);
    const auto it = files_.find(path);
    if (it == files_.end()) return std::nullopt;
    return it->second;
}

bool MemorySaveStorage::write(const std::string& path, const std::string& bytes) {
    stores_.erase(path);
    files_[path] = bytes;
    ++writes_;
    return true;
}

bool MemorySaveStorage::writeStore(const std::string& path, const Json::Value& store) {
    files_.erase(path);
    stores_[path] = store;
    ++writes_;
    return true;
}

namespace SaveFile {

std::string encode(const Json::Value& store) {
    Json::FastWriter writer;
    const std::string text = writer.write(store);
    const std::string scrambled = SystemData::MakeCode(text, SaveSettings::current().scrambleKey);
    return KVBase64::Encode(reinterpret_cast<const unsigned char*>(scrambled.data()),
                            static_cast<int>(scrambled.size()));
}

bool decode(const std::string& text, Json::Value& store) {
    const std::string json = SystemData::InverseCode(text, SaveSettings::current().scrambleKey);
    Json::Reader reader;
    Json::Value parsed;
    if (json.empty() || !reader.parse(json, parsed, false) || !parsed.isObject()) {
        store = Json::Value(Json::objectValue);
        return false;
    }
    store = std::move(parsed);
    return true;
}

ReadResult read(const std::string& path, Json::Value& store) {
    const std::optional<std::string> bytes = SaveStorage::current().read(path);
    if (!bytes) {
        engine::log("file [%s] is not exist", path.c_str());
        store = Json::Value(Json::objectValue);
        return ReadResult::Missing;
    }
    if (!decode(*bytes, store)) {
        engine::log("read file [%s] failed", path.c_str());
        return ReadResult::Failed;
    }
    engine::log("read file [%s] succ", path.c_str());
    return ReadResult::Read;
}

bool write(const std::string& path, const Json::Value& store) {
    return SaveStorage::current().writeStore(path, store);
}

}  // namespace SaveFile
