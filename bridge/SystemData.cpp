/*
 * Passes the game's requests to whichever Java side is installed and keeps the signed-in account
 * from which save names are built. The two have separate lifetimes: the SystemData object is made
 * on demand and deleted by a purge, while the Java side sits in a function-local static. Most
 * calls only forward, some with a log line. Coin grants go through Router and the text scrambling
 * through SaveScramble.
 */
#include "bridge/SystemData.h"

#include <json/reader.h>
#include <json/writer.h>

#include "app/Router.h"
#include "app/SaveScramble.h"
#include "app/VisibleRect.h"
#include "bridge/JavaSide.h"
#include "bridge/JniJavaSide.h"
#include "bridge/ServiceClient.h"
#include "engine/base/Log.h"
#include "engine/runtime/Director.h"
#include "engine/runtime/NotificationCenter.h"

namespace {

SystemData* g_systemData = nullptr;

std::shared_ptr<JavaSide>& installedSide() {
    static std::shared_ptr<JavaSide> side;
    return side;
}

}  // namespace

SystemData* SystemData::sharedSystemData() {
    if (!g_systemData) g_systemData = new SystemData();
    return g_systemData;
}

// Pointers taken from sharedSystemData() dangle after this. The next call there builds a new
// object whose account is empty until setSysAccount is called again.
void SystemData::purgeSystemData() {
    delete g_systemData;
    g_systemData = nullptr;
}

void SystemData::setJavaSide(std::shared_ptr<JavaSide> side) {
    // A caller still holding the old shared_ptr keeps that side alive until it lets go. Installing
    // null makes the next javaSide() call create the JNI side.
    installedSide() = std::move(side);
}

std::shared_ptr<JavaSide> SystemData::javaSide() {
    auto& side = installedSide();
    if (!side) side = std::make_shared<JniJavaSide>();
    return side;
}

std::string SystemData::getSysAccount() const {
    return sysAccount_;
}
void SystemData::setSysAccount(const std::string& account) {
    sysAccount_ = account;
}

std::string SystemData::getUserProfile(const std::string& suffix) const {
    // Account "42" with suffix "classic" gives "a42classic"; before an account is set it is
    // "aclassic".
    return "a" + sysAccount_ + suffix;
}

std::string SystemData::getBaseInfo() {
    std::string info = javaSide()->getBaseInfo();
    // Only the logged copy has the device key hidden; the caller gets the full text.
    engine::log(" game BaseInfo : %s", ServiceClient::bodyForLog(info).c_str());
    return info;
}

Json::Value SystemData::getBaseNodeInfo() {
    const std::string text = getBaseInfo();
    if (text.empty()) return Json::Value();
    Json::Value root;
    Json::Reader reader;
    // Valid JSON may still be an array or a plain value, on which JsonCpp's get would raise an
    // error.
    if (!reader.parse(text, root) || !root.isObject()) return Json::Value();
    return root.get("info", Json::Value());
}

std::string SystemData::getVersionName() {
    return javaSide()->getVersionName();
}

void SystemData::setUserInfo(const std::string& key, const std::string& value) {
    javaSide()->setUserInfo(key, value);
}

void SystemData::entryCharge(const std::string& id, const std::string& kind, const std::string& matchId,
                             const std::string& money) {
    javaSide()->enterCharge(id, kind, matchId, money);
}

void SystemData::enterVersionUpdate(const std::string& url, bool force) {
    javaSide()->enterVersionUpdate(url, force);
}

bool SystemData::getNetworkIsOk() {
    const bool ok = javaSide()->networkIsOk();
    engine::log(" game getCurNetState : %d", ok ? 1 : 0);
    return ok;
}

void SystemData::entryLogin(const std::string& name, int id) {
    javaSide()->entryLogin(name, id);
}
void SystemData::entryFeedback() {
    javaSide()->entryFeedback();
}
void SystemData::entryJuzi() {
    javaSide()->entryJuzi();
}
void SystemData::entryUserInfo() {
    javaSide()->entryUserInfo();
}
void SystemData::logEvent(const std::string& text) {
    javaSide()->logEvent(text);
}

bool SystemData::addClassicCoins(int amount) {
    const bool written = Router::grantCoins(sharedSystemData()->getUserProfile("classic"), amount);
    if (!written) engine::log("classic save file not written, %d coins not added", amount);
    // A screen that shows the balance (the coin shop) shows the new one at once.
    if (written) engine::NotificationCenter::getInstance().postNotification(kCoinsChanged);
    return written;
}

// The caller's pointer to this object is invalid once this returns.
void SystemData::onMainmenuExitGame() {
    Router::dropGameState();
    // Deletes this object: only static calls follow.
    purgeSystemData();
    VisibleRect::exitallplayEffect();
    engine::log("exit game");
    engine::Director::getInstance().end();
}

std::string SystemData::MakeCode(const std::string& text, const std::string& key) {
    return SaveScramble::apply(text, key);
}

std::string SystemData::InverseCode(const std::string& text, const std::string& key) {
    return SaveScramble::fromStored(text, key);
}
