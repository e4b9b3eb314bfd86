// One save file held in memory: its decoded store and where it lives. Both holders of a save file,
// the game state and KVFile, keep theirs in one of these, so a file is read, written, recovered from
// its previous generation and moved aside when damaged in one way (SaveFile does the bytes).
// Main thread only; the store is written only when write() is called.
#pragma once

#include <json/value.h>

#include <functional>
#include <string>

#include "app/SaveFile.h"

class SaveStore {
public:
    // The full path of a save file by its name: the writable directory + the name.
    static std::string pathOf(const std::string& name);

    // Reads the file at `path` into the store and keeps the path for write(). A missing file is an
    // empty store; a damaged one is moved aside and its previous generation read in its place (or,
    // when none decodes, a store that declares the loss). Never fails: the result says what happened.
    SaveFile::ReadResult open(const std::string& path);
    // Encodes the whole store, deferred members rendered, and replaces the file at path(); false
    // (logged, the old file left) when it cannot be written.
    bool write();

    const std::string& path() const { return path_; }
    void setPath(const std::string& path) { path_ = path; }
    // Whether a setter has run since the store was read or written.
    bool changed() const { return changed_; }

    // Absent, null or non-integer values give the default.
    int getInt(const std::string& key, int fallback) const;
    // The integer masked in the file, unmasked; the default as it is when absent or not an integer.
    int getMaskedInt(const std::string& key, int fallback) const;
    // Absent, null or non-string values give the default.
    std::string getStr(const std::string& key, const std::string& fallback) const;
    // A copy of the member (a deferred one rendered), or null.
    Json::Value getValue(const std::string& key) const;
    // Each setter replaces the member (and a deferred one of that name) in memory only.
    void setInt(const std::string& key, int value);
    void setStr(const std::string& key, const std::string& value);
    void setValue(const std::string& key, const Json::Value& value);
    // A member rendered only when the file is written (or the key read); `render` and `writeCompact`
    // (which appends the value's compact JSON text, may be empty) hold their own copies of what they
    // render.
    void setDeferred(const std::string& key, std::function<Json::Value()> render,
                     std::function<void(std::string&)> writeCompact);
    // Removes the member, deferred or stored; an empty key does nothing.
    void remove(const std::string& key);

private:
    Json::Value store_{Json::objectValue};
    DeferredMembers deferred_;
    std::string path_;
    bool changed_ = false;
};
