// Shared by the play-table tests: a headless engine with the generated assets, a recording stand-in
// for the app's Java side (the Android side cannot exist here), an in-test HTTP service with canned
// answers, and helpers to open a mode, find the table's nodes and press its buttons.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/GameTypes.h"
#include "engine/scene/ControlButton.h"
#include "online/ModeBaseLayer.h"
#include "tests/bridge/FakeJavaSide.h"
#include "tests/support/Harness.h"
#include "tests/support/LoopbackServer.h"

class GameData;

namespace table_test {

// A loopback HTTP service: answers each "/TestService.svc/<Method>" with the text set for the method
// ({"Body":{}} by default) and records every body it was sent. A held method keeps its answers back
// until it is released.
class CannedService {
public:
    CannedService();
    ~CannedService();
    std::string baseUrl() const { return server_.url("/TestService.svc/"); }
    void answer(const std::string& method, const std::string& text);
    void hold(const std::string& method);
    void release(const std::string& method);
    // Bodies received for the method, in order.
    std::vector<std::string> bodies(const std::string& method) const;
    int count(const std::string& method) const { return static_cast<int>(bodies(method).size()); }

private:
    LoopbackServer server_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::map<std::string, std::string> answers_;
    std::map<std::string, bool> held_;
    std::map<std::string, std::vector<std::string>> bodies_;
    bool stopping_ = false;
};

class TableTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the mode's play table as the running scene; the table node inside the mode layer.
    ModeBaseLayer* open(_MODETYPE mode, int matchID = 0, bool props = false, const std::string& rule = "");
    GameData* data();
    // Frames until the condition holds (false after about `seconds` of waiting in real time).
    bool pumpUntil(const std::function<bool()>& done, double seconds = 5);
    // Frames until no request is outstanding.
    bool settle(double seconds = 5);
    engine::ControlButton* betButton(int fruit) const;
    engine::ControlButton* arrowButton(int arrow) const;
    engine::Vec2 worldCenter(const engine::Node* node) const;
    void tapNode(const engine::Node* node);
    // A hint item's tag shown, 0 for none (the menu itself hidden counts as none).
    int hintShown() const;
    // The texts of the table's pop-up dialogs under a tag, in drawing order.
    std::vector<std::string> popupTexts(int tag) const;
    // Effect files played since the test began.
    int effectCount(const std::string& file) const;

    testing_support::Harness h;
    std::shared_ptr<FakeJavaSide> java = std::make_shared<FakeJavaSide>();
    std::unique_ptr<CannedService> service;
    ModeBaseLayer* table = nullptr;
};

}  // namespace table_test
