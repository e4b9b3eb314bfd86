/*
 * Runs a real play table against a local HTTP server, so a test covers the whole path from a
 * request to its effect on the screen. The service keeps request bodies, answers and holds per
 * method name under one mutex, because handlers run on server threads while the test changes them.
 * A test sets an answer before the request that needs it goes out, opens a table, and pumps frames
 * until nothing is pending. The remaining helpers find, tap or read what the open table shows, and
 * the lookups return null, zero or an empty list when there is no table.
 */
#include "tests/online/table/TableFixture.h"

#include <chrono>
#include <thread>

#include "app/GameScene.h"
#include "app/Router.h"
#include "app/VisibleRect.h"
#include "apps/game/GameWiring.h"
#include "bridge/ServiceClient.h"
#include "bridge/SystemData.h"
#include "core/GameData.h"
#include "engine/audio/AudioEngine.h"
#include "engine/net/HttpClient.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "online/ModeRootLayer.h"
#include "ui/POPDialog.h"

namespace table_test {

CannedService::CannedService() {
    // The last part of the path is the method name, so a post to /TestService.svc/GetGameMain is
    // filed under GetGameMain.
    server_.server.Post(R"(/TestService.svc/(\w+))", [this](const httplib::Request& req,
                                                            httplib::Response& res) {
        const std::string method = req.matches[1];
        std::unique_lock<std::mutex> lock(mutex_);
        // The body is recorded before the wait, so a test can see that a held request has arrived.
        // The wait gives up the mutex, which lets the test thread in to look or to release it.
        bodies_[method].push_back(req.body);
        // A method never held gets a false entry here and passes straight through. A held one is
        // answered after ten seconds at the latest, so a forgotten release cannot hang the run.
        released_.wait_for(lock, std::chrono::seconds(10), [&] { return stopping_ || !held_[method]; });
        // The answer is looked up after the wait, so one installed while the request was held is
        // the one sent.
        const auto it = answers_.find(method);
        res.set_content(it != answers_.end() ? it->second : std::string("{\"Body\":{}}"), "application/json");
    });
    server_.start();
}

// Wakes the handlers still held before the members are destroyed. Otherwise they would sit out the
// rest of their ten seconds.
CannedService::~CannedService() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    released_.notify_all();
}

// The text replaces any earlier one and serves every later request for the method until it is
// changed again.
void CannedService::answer(const std::string& method, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[method] = text;
}

void CannedService::hold(const std::string& method) {
    std::lock_guard<std::mutex> lock(mutex_);
    held_[method] = true;
}

void CannedService::release(const std::string& method) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_[method] = false;
    }
    // All methods share one condition variable, so every waiter is woken and checks its own hold
    // again.
    released_.notify_all();
}

// Returns a copy, so the caller can read it without the lock while new requests come in.
std::vector<std::string> CannedService::bodies(const std::string& method) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = bodies_.find(method);
    return it == bodies_.end() ? std::vector<std::string>{} : it->second;
}

void TableTest::SetUp() {
    GameWiring::install();
    java->baseInfo = R"({"info":{"device_id":"table-test-device","device_key":"table-test-key-0123456789"}})";
    SystemData::setJavaSide(java);
    SystemData::sharedSystemData()->setSysAccount("9");
    // The effect switch lives in a process-wide singleton; every test starts with sound on.
    VisibleRect::sharedVisibleRect()->setIsOpenMusicEffict(true);
    // A new service for each test means that no answers, holds or recorded bodies carry over. Its
    // address is read only once it is running.
    service = std::make_unique<CannedService>();
    ServiceClient::setBaseUrl(service->baseUrl());
}

void TableTest::TearDown() {
    // Answers still on the wire are dropped with their targets before the service goes.
    if (engine::HttpClient* client = engine::HttpClient::instanceIfCreated()) client->shutdown();
    service.reset();
    // The game data outlives a test unless it is purged, and the next test would then start with
    // these coins and stakes.
    GameData::purgeGameData();
    SystemData::setJavaSide(nullptr);
    Router::reset();
}

ModeBaseLayer* TableTest::open(_MODETYPE mode, int matchID, bool props, const std::string& rule) {
    h.runScene(GameScene::scene(mode, matchID, props, rule));
    // Cleared first, so a failed open does not leave a pointer to the previous scene's table.
    table = nullptr;
    GameScene* router = GameScene::sharedGameScene();
    if (!router || router->getChildrenCount() == 0) return nullptr;
    engine::Node* root = router->getChildren()[0];
    for (engine::Node* child : root->getChildren()) {
        auto* candidate = dynamic_cast<ModeBaseLayer*>(child);
        // The root layer type is passed over, so only the mode's own layer counts as the table.
        if (candidate && !dynamic_cast<ModeRootLayer*>(child)) table = candidate;
    }
    return table;
}

GameData* TableTest::data() {
    return GameData::sharedGameData();
}

// The condition is tested before the clock, so one that already holds returns true without running
// a frame. Each round runs one frame and then sleeps a millisecond to give the network threads
// time to work.
bool TableTest::pumpUntil(const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        h.frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// With no HTTP client created yet nothing can be pending, so this returns true at once. False
// means the time ran out.
bool TableTest::settle(double seconds) {
    return pumpUntil(
        [] {
            engine::HttpClient* client = engine::HttpClient::instanceIfCreated();
            return !client || client->pendingCount() == 0;
        },
        seconds);
}

// Gives null when the child with this fruit's tag is missing or is not a button.
engine::ControlButton* TableTest::betButton(int fruit) const {
    if (!table || !table->getNodeBet()) return nullptr;
    return dynamic_cast<engine::ControlButton*>(table->getNodeBet()->getChildByTag(fruit));
}

engine::ControlButton* TableTest::arrowButton(int arrow) const {
    if (!table || !table->getNodeThanArrow()) return nullptr;
    return dynamic_cast<engine::ControlButton*>(table->getNodeThanArrow()->getChildByTag(arrow));
}

// The centre is taken in the node's own coordinates and then converted: a node of 80 by 40 gives
// (40, 20) before the conversion.
engine::Vec2 TableTest::worldCenter(const engine::Node* node) const {
    const engine::Size& size = node->getContentSize();
    return node->convertToWorldSpace(engine::Vec2{size.width / 2, size.height / 2});
}

void TableTest::tapNode(const engine::Node* node) {
    const engine::Vec2 at = worldCenter(node);
    h.tap(at.x, at.y);
}

int TableTest::hintShown() const {
    // The tag counts only while the menu is visible, so a hidden menu reads as 0 whatever tag was
    // shown last.
    if (!table || !table->getJumpMenu() || !table->getJumpMenu()->isVisible()) return 0;
    return table->getDisplayItemTag();
}

}  // namespace table_test

namespace table_test {
namespace {
// Goes depth first, a node before its children, and joins the texts without a separator: labels
// "12" and "34" give "1234".
void collectLabels(const engine::Node* node, std::string& out) {
    if (auto* label = dynamic_cast<const engine::Label*>(node)) out += label->getString();
    for (const engine::Node* child : node->getChildren()) collectLabels(child, out);
}
}  // namespace

std::vector<std::string> TableTest::popupTexts(int tag) const {
    std::vector<std::string> texts;
    if (!table) return texts;
    for (const engine::Node* child : table->getChildren()) {
        // Tag and type must both match, and only direct children of the table are looked at. Each
        // popup adds one entry, so the size of the list shows whether a popup was opened twice.
        if (child->getTag() != tag || !dynamic_cast<const POPDialog*>(child)) continue;
        std::string text;
        collectLabels(child, text);
        texts.push_back(text);
    }
    return texts;
}

// Counts every recorded play of the file, given without its "audio/" folder.
int TableTest::effectCount(const std::string& file) const {
    int n = 0;
    for (const std::string& played : engine::AudioEngine::getInstance()->recording()->effectFiles())
        if (played == "audio/" + file) ++n;
    return n;
}

}  // namespace table_test
