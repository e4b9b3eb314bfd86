// Protected storage for secrets (the player's service password): a JSON file readable by the owner
// only (0600), kept apart from the user defaults (in the browser: the page's local storage, see
// SecretStorage.h). Values never reach the log.
#pragma once

#include <json/value.h>

#include <string>

namespace engine {

class CredentialStore {
public:
    static CredentialStore& getInstance();
    // Reloads from the given file (missing or unreadable: empty store). Until load() is called the
    // store lives in writable path + "credentials.json".
    void load(const std::string& path);
    const std::string& path() const { return path_; }

    // "" when absent.
    std::string get(const std::string& key);
    // Written at once; false (and the old file kept) when it cannot be written.
    bool set(const std::string& key, const std::string& value);
    bool remove(const std::string& key);

private:
    void ensureLoaded();
    bool save() const;
    std::string path_;
    bool loaded_ = false;
    Json::Value store_{Json::objectValue};
};

}  // namespace engine
