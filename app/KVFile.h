// A save file touched briefly by screens outside the play table: sharedKVFile(name), change it,
// purgeKVFile(), which writes it. Only one is open at a time, and asking for any name while one is
// open returns the open one.
#pragma once

#include <json/value.h>

#include <functional>
#include <string>

#include "app/SaveStore.h"

class KVFile {
public:
    // The open instance whatever the name; else a new one on writable path + name, opened.
    // A file that does not decode is moved aside and read from its previous generation (else empty).
    static KVFile* sharedKVFile(const std::string& name);
    // name followed by the integer in decimal.
    static KVFile* sharedKVFile(const std::string& name, int number);
    // Writes the file when something in it was changed, and drops the instance.
    static void purgeKVFile();
    static bool isSharedKVFile();
    // Opens the file, applies `edit`, releases it (which writes it); false, with nothing changed, when
    // it cannot be opened or another file is open.
    static bool change(const std::string& name, const std::function<void(KVFile&)>& edit);
    // Adds coins (masked "coin") to the file and writes it; false as for change().
    static bool addCoins(const std::string& name, int amount);

    virtual ~KVFile();
    virtual std::string getFullPath() const { return store_.path(); }
    virtual void setFullPath(const std::string& path) { store_.setPath(path); }
    virtual std::string getFileName() const { return fileName_; }
    virtual void setFileName(const std::string& name) { fileName_ = name; }

    bool open();
    void flush();

    // Non-integers (and absent or null keys) give the default.
    int getIntForKey(const std::string& key, int fallback);
    void setIntForKey(const std::string& key, int value);
    // Non-strings give the default.
    std::string getStrForKey(const std::string& key, const std::string& fallback);
    void setStrForKey(const std::string& key, const std::string& value);
    // A copy of the member, or null.
    Json::Value getValueForKey(const std::string& key);
    void setValueForKey(const std::string& key, const Json::Value& value);

    // Masked "coin": absent reads 0. The setter writes at release.
    int getCoin();
    void setCoin(int coin);

    static int enc(int value);
    static int dec(int value);

private:
    explicit KVFile(const std::string& name);
    SaveStore store_;  // with the full path
    std::string fileName_;
    bool opened_ = false;
};
