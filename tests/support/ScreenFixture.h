// What the screen tests share: the headless harness, the desktop Java side on the test's data dir,
// a loopback HTTP server standing in for the game service with canned answers, and small helpers to
// wait for answers, find dialogs and press their buttons.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/KVFile.h"
#include "app/Router.h"
#include "apps/game/GameWiring.h"
#include "bridge/ServiceClient.h"
#include "bridge/SystemData.h"
#include "engine/net/HttpClient.h"
#include "engine/runtime/TransitionFade.h"
#include "engine/scene/MenuItem.h"
#include "platform/desktop/DesktopJavaSide.h"
#include "tests/support/Harness.h"
#include "tests/support/LoopbackServer.h"
#include "ui/POPDialog.h"

class ScreenTest : public ::testing::Test {
protected:
    testing_support::Harness h;
    LoopbackServer service;
    std::shared_ptr<DesktopJavaSide> side;
    std::mutex mutex;
    // method name -> answer body; a missing method answers 404.
    std::map<std::string, std::string> answers;
    std::map<std::string, int> statusCodes;
    // Answers served once each, in order, before the method's standing answer.
    std::map<std::string, std::deque<std::pair<std::string, int>>> onceAnswers;
    // Methods whose answers wait until release() (or the end of the test).
    std::set<std::string> held;
    std::condition_variable releasedCv;
    std::vector<std::string> requests;

    void SetUp() override {
        GameWiring::install();
        service.server.Post(R"(/TestService\.svc/(\w+))",
                            [this](const httplib::Request& req, httplib::Response& res) {
                                std::lock_guard<std::mutex> lock(mutex);
                                const std::string method = req.matches[1];
                                requests.push_back(method + "|" + req.body);
                                std::unique_lock<std::mutex> wait(mutex, std::adopt_lock);
                                releasedCv.wait(wait, [&] { return held.count(method) == 0; });
                                wait.release();
                                auto& once = onceAnswers[method];
                                if (!once.empty()) {
                                    res.status = once.front().second;
                                    res.set_content(once.front().first, "application/json");
                                    once.pop_front();
                                    return;
                                }
                                auto code = statusCodes.find(method);
                                if (code != statusCodes.end()) res.status = code->second;
                                auto it = answers.find(method);
                                if (it == answers.end()) {
                                    res.status = 404;
                                    return;
                                }
                                res.set_content(it->second, "application/json");
                            });
        service.start();
        ServiceClient::setBaseUrl(service.url("/TestService.svc/"));
        DesktopJavaSide::Options options;
        options.dataDir = h.dataDir();
        options.appVersion = "1.0.0";
        side = std::make_shared<DesktopJavaSide>(options);
        SystemData::setJavaSide(side);
        SystemData::sharedSystemData()->setSysAccount("tester");
    }

    void TearDown() override {
        releaseAll();
        // The handlers read the answer maps below, which are destroyed before the server member is.
        service.stop();
        KVFile::purgeKVFile();
        SystemData::purgeSystemData();
        Router::reset();
    }

    void hold(const std::string& method) {
        std::lock_guard<std::mutex> lock(mutex);
        held.insert(method);
    }
    void releaseAll() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            held.clear();
        }
        releasedCv.notify_all();
    }

    void answer(const std::string& method, const std::string& body, int status = 200) {
        std::lock_guard<std::mutex> lock(mutex);
        answers[method] = body;
        statusCodes[method] = status;
    }

    void answerOnce(const std::string& method, const std::string& body, int status) {
        std::lock_guard<std::mutex> lock(mutex);
        onceAnswers[method].emplace_back(body, status);
    }

    int requestCount(const std::string& method) {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (const std::string& r : requests)
            if (r.rfind(method + "|", 0) == 0) ++n;
        return n;
    }

    // Frames (with a little real time between them, for the HTTP worker) until done() or ~5 s.
    bool framesUntil(const std::function<bool()>& done, int maxFrames = 2000) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            h.frames(1);
            if (engine::HttpClient::getInstance()->pendingCount() > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }

    // Waits until no HTTP answer is outstanding, delivering them.
    void deliverAnswers() {
        framesUntil([] { return engine::HttpClient::getInstance()->pendingCount() == 0; }, 2500);
    }

    // The running scene once any fade to it has finished.
    engine::Scene* settledScene() {
        h.frames(2);  // a scene change asked for in a callback starts with the next frame
        framesUntil([this] { return !h.director().isInTransition(); }, 120);
        return h.runningScene();
    }

    template <class T>
    static T* findChild(engine::Node* node) {
        if (!node) return nullptr;
        if (auto* typed = dynamic_cast<T*>(node)) return typed;
        for (engine::Node* child : node->getChildren())
            if (T* found = findChild<T>(child)) return found;
        return nullptr;
    }

    template <class T>
    T* findOnStage() {
        return findChild<T>(h.runningScene());
    }

    void tapItem(engine::MenuItem* item) {
        ASSERT_NE(item, nullptr);
        const engine::Size size = item->getContentSize();
        const engine::Vec2 centre = item->convertToWorldSpace(engine::Vec2(size.width / 2, size.height / 2));
        h.tap(centre.x, centre.y);
    }

    static int classicCoins() {
        KVFile* file = KVFile::sharedKVFile(SystemData::sharedSystemData()->getUserProfile("classic"));
        const int coins = file ? file->getCoin() : -1;
        KVFile::purgeKVFile();
        return coins;
    }

    static void setClassicCoins(int coins) {
        KVFile* file = KVFile::sharedKVFile(SystemData::sharedSystemData()->getUserProfile("classic"));
        ASSERT_NE(file, nullptr);
        file->setCoin(coins);
        KVFile::purgeKVFile();
    }
};
