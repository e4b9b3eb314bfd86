#include "app/KVFile.h"

#include <algorithm>
#include <climits>

#include "app/SaveFile.h"
#include "app/SaveSettings.h"
#include "engine/base/Log.h"
#include "engine/resource/FileUtils.h"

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
    if (opened_ && changed_) flush();
}

bool KVFile::open() {
    fullPath_ = engine::FileUtils::getInstance().getWritablePath() + fileName_;
    // A damaged file is moved aside by the read (recovered from its previous generation when that
    // decodes), so writing here can no longer destroy it: like the game state, go on.
    // A file taken from its previous generation, or found damaged, is written back whole at release.
    changed_ = SaveFile::read(fullPath_, store_) != SaveFile::ReadResult::Read;
    opened_ = true;
    return opened_;
}

void KVFile::flush() {
    SaveFile::write(fullPath_, store_);
}

int KVFile::getIntForKey(const std::string& key, int fallback) {
    if (store_.empty()) return fallback;
    const Json::Value* v = store_.find(key.data(), key.data() + key.size());
    return v && v->isInt() ? v->asInt() : fallback;
}

void KVFile::setIntForKey(const std::string& key, int value) {
    store_.removeMember(key);
    store_[key] = value;
    changed_ = true;
}

std::string KVFile::getStrForKey(const std::string& key, const std::string& fallback) {
    if (store_.empty()) return fallback;
    const Json::Value* v = store_.find(key.data(), key.data() + key.size());
    return v && v->isString() ? v->asString() : fallback;
}

void KVFile::setStrForKey(const std::string& key, const std::string& value) {
    store_.removeMember(key);
    store_[key] = value;
    changed_ = true;
}

Json::Value KVFile::getValueForKey(const std::string& key) {
    const Json::Value* v = store_.find(key.data(), key.data() + key.size());
    return v ? *v : Json::Value();
}

void KVFile::setValueForKey(const std::string& key, const Json::Value& value) {
    store_.removeMember(key);
    store_[key] = value;
    changed_ = true;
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
