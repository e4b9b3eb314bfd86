#include "app/KVFile.h"

#include <algorithm>
#include <climits>

#include "app/SaveSettings.h"
#include "engine/base/Log.h"

namespace {
KVFile* sharedInstance = nullptr;
}

KVFile* KVFile::sharedKVFile(const std::string& name) {
    if (sharedInstance) return sharedInstance;
    auto* file = new KVFile(name);
    if (!file->open()) {
        delete file;
        return nullptr;
    }
    sharedInstance = file;
    return sharedInstance;
}

KVFile* KVFile::sharedKVFile(const std::string& name, int number) {
    return sharedKVFile(name + std::to_string(number));
}

void KVFile::purgeKVFile() {
    delete sharedInstance;
    sharedInstance = nullptr;
}

bool KVFile::isSharedKVFile() {
    return sharedInstance != nullptr;
}

bool KVFile::change(const std::string& name, const std::function<void(KVFile&)>& edit) {
    const bool otherOpen = isSharedKVFile();
    KVFile* file = sharedKVFile(name);
    if (!file) return false;
    if (otherOpen && file->getFileName() != name) {
        // Callers always release before opening another; never change the wrong file.
        engine::log("change of [%s] refused: [%s] is open", name.c_str(), file->getFileName().c_str());
        return false;
    }
    edit(*file);
    purgeKVFile();
    return true;
}

bool KVFile::addCoins(const std::string& name, int amount) {
    return change(name, [amount](KVFile& file) {
        const long long sum = static_cast<long long>(file.getCoin()) + amount;
        file.setCoin(static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX)));
    });
}

KVFile::KVFile(const std::string& name) : fileName_(name) {}

KVFile::~KVFile() {
    // Nothing changed, nothing to write: a look at a file costs no disk write.
    if (opened_ && store_.changed()) flush();
}

bool KVFile::open() {
    // A damaged file is moved aside by the read (recovered from its previous generation when that
    // decodes), so writing here can no longer destroy it: like the game state, go on.
    // A file taken from its previous generation, or found damaged, is written back whole at release.
    store_.open(SaveStore::pathOf(fileName_));
    opened_ = true;
    return opened_;
}

void KVFile::flush() {
    store_.write();
}

int KVFile::getIntForKey(const std::string& key, int fallback) {
    return store_.getInt(key, fallback);
}

void KVFile::setIntForKey(const std::string& key, int value) {
    store_.setInt(key, value);
}

std::string KVFile::getStrForKey(const std::string& key, const std::string& fallback) {
    return store_.getStr(key, fallback);
}

void KVFile::setStrForKey(const std::string& key, const std::string& value) {
    store_.setStr(key, value);
}

Json::Value KVFile::getValueForKey(const std::string& key) {
    return store_.getValue(key);
}

void KVFile::setValueForKey(const std::string& key, const Json::Value& value) {
    store_.setValue(key, value);
}

int KVFile::getCoin() {
    return dec(getIntForKey("coin", enc(0)));
}

void KVFile::setCoin(int coin) {
    setIntForKey("coin", enc(coin));
}

int KVFile::enc(int value) {
    return saveMaskEnc(value);
}
int KVFile::dec(int value) {
    return saveMaskDec(value);
}
