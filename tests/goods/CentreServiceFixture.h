// The goods and prize centres against the real service in-process on loopback, with the desktop host
// as the Java side: the service's store is at hand to set up an account and to read what it holds.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include "app/KVFile.h"
#include "app/Router.h"
#include "apps/game/GameWiring.h"
#include "bridge/ServiceClient.h"
#include "bridge/SystemData.h"
#include "engine/net/HttpClient.h"
#include "platform/desktop/DesktopJavaSide.h"
#include "tests/support/Harness.h"
#include "tests/support/LoopbackService.h"

class CentreServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameWiring::install();
        ASSERT_GT(port, 0);
        DesktopJavaSide::Options o;
        o.dataDir = h.dataDir();
        side = std::make_shared<DesktopJavaSide>(o);
        SystemData::setJavaSide(side);
    }
    void TearDown() override {
        engine::HttpClient::destroyInstance();
        svc.stop();
        KVFile::purgeKVFile();
        SystemData::purgeSystemData();
        SystemData::setJavaSide(nullptr);
        Router::reset();
    }
    // The device's account, made at first contact, given that many eggs.
    int64_t accountWithEggs(int64_t eggs) { return svc.accountWithEggs(side->getBaseInfo(), eggs); }
    int64_t eggsOf(int64_t id) { return svc.account(id).eggs; }
    int64_t exchangesOf(int prizeId) { return svc.exchangesOf(prizeId); }
    // Frames with a little real time between them until done() or about 5 s.
    bool until(const std::function<bool()>& done) {
        for (int i = 0; i < 2500 && !done(); ++i) {
            h.frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    testing_support::Harness h;
    testing_support::LoopbackService svc;
    service::SqliteStore& store = svc.store;
    service::GameService& game = svc.game;
    const int port = svc.port;
    std::shared_ptr<DesktopJavaSide> side;
};
