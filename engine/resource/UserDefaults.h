// Small settings store: bool, int and string keys in a JSON file in the writable directory.
// Every set writes the file at once (atomically), so a setting survives a crash right after it.
#pragma once

#include <json/value.h>

#include <string>

namespace engine {

class UserDefaults {
public:
    static UserDefaults& getInstance();
    // Reloads from the given file (missing or corrupt file: empty store, logged). Tests point it at a
    // temp dir; the game calls it once with writable path + "UserDefault.json".
    void load(const std::string& path);

    bool getBoolForKey(const std::string& key, bool fallback = false) const;
    int getIntegerForKey(const std::string& key, int fallback = 0) const;
    std::string getStringForKey(const std::string& key, const std::string& fallback = "") const;
    void setBoolForKey(const std::string& key, bool value);
    void setIntegerForKey(const std::string& key, int value);
    void setStringForKey(const std::string& key, const std::string& value);
    void removeKey(const std::string& key);
    bool hasKey(const std::string& key) const { return store_.isMember(key); }

private:
    void save() const;
    std::string path_;
    Json::Value store_{Json::objectValue};
};

}  // namespace engine
