// Boots the engine headless for one test: a fresh temp data dir (writable path, user defaults and log
// file there), design size 320 x 480, resource root from KESTROVA_ASSETS when set, captured log lines
// and message boxes. Time moves only in exact 1/60 s frames. Everything is torn down in the destructor.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/backend/headless/HeadlessPlatform.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "tests/support/TempDir.h"

namespace testing_support {

class Harness {
public:
    static constexpr float kFrame = 1.0f / 60;

    Harness();
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    engine::Director& director() { return engine::Director::getInstance(); }
    engine::HeadlessRenderer& renderer();
    // Ends with '/'.
    const std::string& dataDir() const { return dir_.path(); }

    // runWithScene (the first scene) or replaceScene, then one frame so it is on the stage.
    void runScene(engine::Scene* scene);
    engine::Scene* runningScene() { return director().getRunningScene(); }

    void frames(int n);
    // round(seconds * 60) frames.
    void advance(float seconds);

    // press, one frame, release, one frame.
    void tap(float x, float y);
    // Touch events go straight to the Director; no frame passes.
    void press(float x, float y);
    void moveTo(float x, float y);
    void release(float x, float y);
    // press at (x1, y1), a move each frame for `seconds` ending at (x2, y2), release there, one frame.
    void drag(float x1, float y1, float x2, float y2, float seconds);
    // The back key, then one frame.
    void back();

    // Follows child tags from the running scene (past a running fade, the scene it leads to); null when a
    // tag is missing.
    engine::Node* find(std::initializer_list<int> tagPath);
    engine::Node* find(const std::vector<int>& tagPath);

    const std::vector<std::string>& logLines() const { return lines_; }
    bool hasLog(const std::string& substring) const;
    int countLog(const std::string& substring) const;
    void clearLog() { lines_.clear(); }
    // "title|message" of every message box raised.
    const std::vector<std::string>& messageBoxes() const { return boxes_; }

private:
    TempDir dir_;
    std::vector<std::string> lines_;
    std::vector<std::string> boxes_;
};

}  // namespace testing_support
