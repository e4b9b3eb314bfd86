// The goods and prize centres against the real service in-process on loopback, with the desktop host
// as the Java side: the service's store is at hand to set up an account and to read what it holds.
#pragma once

#include <gtest/gtest.h>
#include <json/reader.h>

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
#include "server/game/GameService.h"
#include "server/http/HttpService.h"
#include "server/store/SqliteStore.h"
#include "tests/support/Harness.h"
#include "tests/support/TempDir.h"

class CentreServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameWiring::install();
        port = http.bind("127.0.0.1", 0);
        ASSERT_GT(port, 0);
        game.setListenBase(service::listenBaseOf("127.0.0.1", port));
        thread = std::thread([this] { http.run(); });
        ServiceClient::setBaseUrl("http://127.0.0.1:" + std::to_string(port) + "/TestService.svc/");
        DesktopJavaSide::Options o;
        o.dataDir = h.dataDir();
        side = std::make_shared<DesktopJavaSide>(o);
        SystemData::setJavaSide(side);
    }
    void TearDown() override {
        engine::HttpClient::destroyInstance();
        http.stop();
        if (thread.joinable()) thread.join();
        KVFile::purgeKVFile();
        SystemData::purgeSystemData();
        SystemData::setJavaSide(nullptr);
        Router::reset();
    }
    // The device's account, made at first contact, given that many eggs.
    int64_t accountWithEggs(int64_t eggs) {
        Json::Value info;
        Json::Reader().parse(side->getBaseInfo(), info);
        EXPECT_EQ(game.handle("GetVersionAndNotice", side->getBaseInfo()).status, 200);
        int64_t id = 0;
        store.write([&](service::StoreTx& tx) {
            service::Account a = *tx.accountByDevice(info["info"]["device_id"].asString());
            a.eggs = eggs;
            tx.saveAccount(a);
            id = a.id;
        });
        return id;
    }
    int64_t eggsOf(int64_t id) {
        int64_t eggs = -1;
        store.read([&](service::StoreTx& tx) { eggs = tx.accountById(id)->eggs; });
        return eggs;
    }
    int64_t exchangesOf(int prizeId) {
        int64_t n = 0;
        store.read([&](service::StoreTx& tx) { n = tx.exchangesOfPrize(prizeId); });
        return n;
    }
    // Frames with a little real time between them until done() or about 5 s.
    bool until(const std::function<bool()>& done) {
        for (int i = 0; i < 2500 && !done(); ++i) {
            h.frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    testing_support::Harness h;
    testing_support::TempDir serviceDir;
    service::ServiceConfig config = service::ServiceConfig::fromFile(KESTROVA_SERVICE_CONFIG);
    service::SqliteStore store{serviceDir.path() + "service.db"};
    service::SystemClock clock;
    service::GameService game{config, store, clock};
    service::HttpService http{game};
    std::thread thread;
    int port = 0;
    std::shared_ptr<DesktopJavaSide> side;
};
