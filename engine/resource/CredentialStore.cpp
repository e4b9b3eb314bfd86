/*
 * Keeps string secrets in one JSON object in memory, backed by a file. The first get(), set() or
 * remove() loads the default file unless load() was called before; set() and remove() then rewrite
 * the whole file through writeSecrets().
 */
#include "engine/resource/CredentialStore.h"

#include <json/reader.h>
#include <json/writer.h>

#include "engine/base/Log.h"
#include "engine/resource/FileUtils.h"
#include "engine/resource/SecretStorage.h"

namespace engine {

CredentialStore& CredentialStore::getInstance() {
    static CredentialStore instance;
    return instance;
}

void CredentialStore::load(const std::string& path) {
    path_ = path;
    // Set even if the read below yields nothing, so ensureLoaded() does not load again.
    loaded_ = true;
    store_ = Json::Value(Json::objectValue);
    const auto bytes = readSecrets(path);
    if (!bytes) return;
    // Parsed apart, so broken text or a non-object leaves store_ an empty object, which access by
    // key needs.
    Json::Value parsed;
    Json::Reader reader;
    // The content is never logged, not even when it is broken.
    if (!reader.parse(*bytes, parsed) || !parsed.isObject()) {
        log("credential store unreadable, starting empty");
        return;
    }
    store_ = parsed;
}

void CredentialStore::ensureLoaded() {
    if (!loaded_) load(FileUtils::getInstance().getWritablePath() + "credentials.json");
}

std::string CredentialStore::get(const std::string& key) {
    ensureLoaded();
    // find() adds no null member for an absent key, as operator[] would.
    const Json::Value* v = store_.find(key.data(), key.data() + key.size());
    return v && v->isString() ? v->asString() : std::string();
}

bool CredentialStore::set(const std::string& key, const std::string& value) {
    ensureLoaded();
    store_[key] = value;
    return save();
}

bool CredentialStore::remove(const std::string& key) {
    ensureLoaded();
    store_.removeMember(key);
    return save();
}

bool CredentialStore::save() const {
    Json::FastWriter writer;
    return writeSecrets(path_, writer.write(store_));
}

}  // namespace engine
