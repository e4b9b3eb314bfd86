// What the coin-shop and ranking tests share: a live game scene of a mode (without its play table),
// the list screen run as the current scene, and the service's requests read back as JSON.
#pragma once

#include <json/reader.h>

#include <fstream>
#include <sstream>

#include "app/GameScene.h"
#include "bridge/ServiceDownload.h"
#include "tests/support/ScreenFixture.h"

class ListScreenTest : public ScreenTest {
protected:
    engine::RefPtr<GameScene> game;

    // The shared game scene of the mode; the play table is not loaded.
    void inMode(_MODETYPE mode, int matchId = 0) {
        Router::hooks().openPlayTable = nullptr;
        game = GameScene::create(mode, matchId, true, "");
    }
    // Runs the scene and waits until the answer is in and the poll has run.
    void show(engine::Scene* scene) {
        ASSERT_NE(scene, nullptr);
        h.runScene(scene);
        deliverAnswers();
        h.frames(3);
    }
    // The last request body sent to a method, parsed; null when none was sent.
    Json::Value lastBody(const std::string& method) {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto it = requests.rbegin(); it != requests.rend(); ++it)
            if (it->rfind(method + "|", 0) == 0) return ServiceAnswer::parse(it->substr(method.size() + 1));
        return Json::Value();
    }
    std::string eventLog() const {
        std::ifstream in(side->eventLogPath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    Json::Value baseInfo() { return ServiceAnswer::parse(side->getBaseInfo())["info"]; }
};
