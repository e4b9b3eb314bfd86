/*
 * Drives the engine's process-wide singletons for a test, so two harnesses must not be alive at
 * once. The constructor resets them and points log capture and message boxes at this object's
 * vectors; the destructor undoes that. Touches and keys go straight to the Director, while time
 * passes only through frames(), on which scene changes, taps, drags and waits are built.
 */
#include "tests/support/Harness.h"

#include <cmath>
#include <cstdlib>

#include "engine/base/Log.h"
#include "engine/base/MonotonicClock.h"
#include "engine/base/Ref.h"
#include "engine/resource/FileUtils.h"
#include "engine/resource/UserDefaults.h"
#include "engine/runtime/NotificationCenter.h"
#include "engine/runtime/TransitionFade.h"

namespace testing_support {

using namespace engine;

Harness::Harness() {
    Director& d = director();
    d.reset();
    MonotonicClock::reset();
    NotificationCenter::getInstance().purge();
    Log::setEcho(std::getenv("KESTROVA_LOG_ECHO") != nullptr);
    // This callback and the message box sink hold `this`, so the destructor must replace both
    // before the vectors go.
    Log::setCapture([this](const std::string& line) { lines_.push_back(line); });
    Log::setFile(dir_.path() + "kestrova.log");
    MessageBox::setSink([this](const std::string& message, const std::string& title) {
        boxes_.push_back(title + "|" + message);
    });
    FileUtils& files = FileUtils::getInstance();
    files.setWritablePath(dir_.path());
    // KESTROVA_ASSETS when set, else this build tree's generated assets: a test program run by hand
    // finds the same assets as under CTest.
    const char* assets = std::getenv("KESTROVA_ASSETS");
    // A variable that is set but empty counts as unset.
    files.setResourceRoot(assets && *assets ? assets : KESTROVA_TEST_ASSET_DIR);
    UserDefaults::getInstance().load(dir_.path() + "UserDefault.json");
    d.setDesignResolutionSize(320, 480);
}

Harness::~Harness() {
    // Reset, purge and drain come before the sinks are detached, so that lines logged during
    // teardown still reach lines_, which outlives this body.
    director().reset();
    NotificationCenter::getInstance().purge();
    AutoreleasePool::current().drain();
    MessageBox::setSink({});
    Log::setCapture({});
    Log::setFile("");
    Log::setEcho(true);
}

HeadlessRenderer& Harness::renderer() {
    // The harness always runs the headless platform (reset() installs it).
    return static_cast<HeadlessPlatform&>(director().getPlatform()).headlessRenderer();
}

void Harness::runScene(Scene* scene) {
    if (director().getRunningScene())
        director().replaceScene(scene);
    else
        director().runWithScene(scene);
    frames(1);
}

void Harness::frames(int n) {
    for (int i = 0; i < n; ++i) director().mainLoop(kFrame);
}

void Harness::advance(float seconds) {
    // Rounds to the nearest frame: 0.5 s runs 30, while 0.005 s (0.3 of a frame) runs none.
    frames(static_cast<int>(std::lround(seconds * 60.0)));
}

void Harness::press(float x, float y) {
    director().onTouchBegan(Vec2{x, y});
}

void Harness::moveTo(float x, float y) {
    director().onTouchMoved(Vec2{x, y});
}

void Harness::release(float x, float y) {
    director().onTouchEnded(Vec2{x, y});
}

void Harness::tap(float x, float y) {
    press(x, y);
    frames(1);
    release(x, y);
    frames(1);
}

void Harness::drag(float x1, float y1, float x2, float y2, float seconds) {
    press(x1, y1);
    // At least one step, so a zero duration still moves to the end point before the release. With
    // 0.1 s there are 6 steps, and step 3 is halfway.
    const int n = std::max(1, static_cast<int>(std::lround(seconds * 60.0)));
    for (int i = 1; i <= n; ++i) {
        frames(1);
        const float t = static_cast<float>(i) / static_cast<float>(n);
        moveTo(x1 + (x2 - x1) * t, y1 + (y2 - y1) * t);
    }
    release(x2, y2);
    frames(1);
}

void Harness::back() {
    director().onBackKey();
    frames(1);
}

Node* Harness::find(std::initializer_list<int> tagPath) {
    return find(std::vector<int>(tagPath));
}

Node* Harness::find(const std::vector<int>& tagPath) {
    Node* node = director().getRunningScene();
    // During a fade the running scene is the transition itself, so tags are looked up in the
    // incoming scene instead.
    if (auto* fade = dynamic_cast<TransitionFade*>(node)) node = fade->getInScene();
    for (int tag : tagPath) {
        if (!node) return nullptr;
        node = node->getChildByTag(tag);
    }
    // An empty path yields the scene itself; a missing last tag yields null here.
    return node;
}

bool Harness::hasLog(const std::string& substring) const {
    return countLog(substring) > 0;
}

int Harness::countLog(const std::string& substring) const {
    int n = 0;
    // Counts matching lines, not occurrences: a line holding the text twice adds one.
    for (const std::string& line : lines_)
        if (line.find(substring) != std::string::npos) ++n;
    return n;
}

}  // namespace testing_support
