#include "app/SaveStore.h"

#include "app/SaveSettings.h"
#include "engine/resource/FileUtils.h"

std::string SaveStore::pathOf(const std::string& name) {
    return engine::FileUtils::getInstance().getWritablePath() + name;
}

SaveFile::ReadResult SaveStore::open(const std::string& path) {
    path_ = path;
    deferred_.clear();
    const SaveFile::ReadResult result = SaveFile::read(path_, store_);
    // Anything but the file as it was (new, recovered, or lost) is to be written back whole.
    changed_ = result != SaveFile::ReadResult::Read;
    return result;
}

bool SaveStore::write() {
    changed_ = false;
    return SaveFile::write(path_, store_, deferred_);
}

namespace {
const Json::Value* member(const Json::Value& store, const std::string& key) {
    if (store.empty()) return nullptr;
    return store.find(key.data(), key.data() + key.size());
}
}  // namespace

int SaveStore::getInt(const std::string& key, int fallback) const {
    const Json::Value* v = member(store_, key);
    return v && v->isInt() ? v->asInt() : fallback;
}

int SaveStore::getMaskedInt(const std::string& key, int fallback) const {
    const Json::Value* v = member(store_, key);
    return v && v->isInt() ? saveMaskDec(v->asInt()) : fallback;
}

std::string SaveStore::getStr(const std::string& key, const std::string& fallback) const {
    const Json::Value* v = member(store_, key);
    return v && v->isString() ? v->asString() : fallback;
}

Json::Value SaveStore::getValue(const std::string& key) const {
    if (const auto it = deferred_.find(key); it != deferred_.end()) return it->second.value();
    const Json::Value* v = member(store_, key);
    return v ? *v : Json::Value();
}

void SaveStore::setInt(const std::string& key, int value) {
    setValue(key, Json::Value(value));
}

void SaveStore::setStr(const std::string& key, const std::string& value) {
    setValue(key, Json::Value(value));
}

void SaveStore::setValue(const std::string& key, const Json::Value& value) {
    deferred_.erase(key);
    // Removed first so that the member is replaced whatever kind it held.
    store_.removeMember(key);
    store_[key] = value;
    changed_ = true;
}

void SaveStore::setDeferred(const std::string& key, std::function<Json::Value()> render,
                            std::function<void(std::string&)> writeCompact) {
    store_.removeMember(key);
    deferred_[key] = DeferredMember{std::move(render), std::move(writeCompact)};
    changed_ = true;
}

void SaveStore::remove(const std::string& key) {
    if (key.empty()) return;
    deferred_.erase(key);
    store_.removeMember(key);
    changed_ = true;
}
