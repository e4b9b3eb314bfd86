/*
 * Keeps the settings as one JSON object in memory and rewrites the whole file after each change.
 * load chooses the path and fills the store, getters answer from memory, and setters change the
 * store and then save. Until load has been called the path is empty, so changes stay in memory
 * only.
 */
#include "engine/resource/UserDefaults.h"

#include <json/reader.h>
#include <json/writer.h>

#include <sstream>

#include "engine/base/Log.h"
#include "engine/resource/FileUtils.h"

namespace engine {

UserDefaults& UserDefaults::getInstance() {
    static UserDefaults instance;
    return instance;
}

void UserDefaults::load(const std::string& path) {
    path_ = path;
    // Emptied before reading, so a missing or corrupt file does not leave the previous file's keys
    // behind.
    store_ = Json::Value(Json::objectValue);
    // A data file: read where it is written, never through the resource lookup.
    const auto bytes = readFile(path);
    if (!bytes) return;
    Json::CharReaderBuilder builder;
    Json::Value parsed;
    std::string errors;
    std::istringstream in(*bytes);
    // Valid JSON that is not an object, such as [1,2], is refused too, because the key lookups
    // need an object.
    if (!Json::parseFromStream(builder, in, &parsed, &errors) || !parsed.isObject()) {
        log("user defaults %s unreadable, starting empty", path.c_str());
        return;
    }
    store_ = parsed;
}

bool UserDefaults::getBoolForKey(const std::string& key, bool fallback) const {
    const Json::Value* v = store_.find(key.data(), key.data() + key.size());
    // A value of another type counts as absent: a stored 1 is not a bool and gives the fallback.
    return v && v->isBool() ? v->asBool() : fallback;
}

int UserDefaults::getIntegerForKey(const std::string& key, int fallback) const {
    const Json::Value* v = store_.find(key.data(), key.data() + key.size());
    // isInt also checks the range, so 3000000000 or 2.5 gives the fallback.
    return v && v->isInt() ? v->asInt() : fallback;
}

std::string UserDefaults::getStringForKey(const std::string& key, const std::string& fallback) const {
    const Json::Value* v = store_.find(key.data(), key.data() + key.size());
    return v && v->isString() ? v->asString() : fallback;
}

void UserDefaults::setBoolForKey(const std::string& key, bool value) {
    store_[key] = value;
    save();
}

void UserDefaults::setIntegerForKey(const std::string& key, int value) {
    store_[key] = value;
    save();
}

void UserDefaults::setStringForKey(const std::string& key, const std::string& value) {
    store_[key] = value;
    save();
}

void UserDefaults::removeKey(const std::string& key) {
    store_.removeMember(key);
    save();
}

void UserDefaults::save() const {
    if (path_.empty()) return;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = " ";
    writeFileAtomically(path_, Json::writeString(builder, store_) + "\n");
}

}  // namespace engine
