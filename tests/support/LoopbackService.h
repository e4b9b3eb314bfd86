// The real game service in-process on a loopback port: the shipped config, a scratch SQLite file and
// the wall clock. The game's ServiceClient is pointed at it; its store is at hand to set up an
// account and to read what the account holds.
#pragma once

#include <gtest/gtest.h>
#include <json/reader.h>

#include <string>
#include <thread>

#include "bridge/ServiceClient.h"
#include "server/game/GameService.h"
#include "server/http/HttpService.h"
#include "server/store/SqliteStore.h"
#include "tests/support/TempDir.h"

namespace testing_support {

class LoopbackService {
public:
    LoopbackService() {
        port = http.bind("127.0.0.1", 0);
        if (port <= 0) return;
        game.setListenBase(service::listenBaseOf("127.0.0.1", port));
        thread = std::thread([this] { http.run(); });
        ServiceClient::setBaseUrl("http://127.0.0.1:" + std::to_string(port) + "/TestService.svc/");
    }
    ~LoopbackService() { stop(); }
    LoopbackService(const LoopbackService&) = delete;
    LoopbackService& operator=(const LoopbackService&) = delete;

    void stop() {
        http.stop();
        if (thread.joinable()) thread.join();
    }
    // The account of the device with that base info, made by its first contact, holding that many eggs.
    int64_t accountWithEggs(const std::string& baseInfo, int64_t eggs) {
        Json::Value info;
        Json::Reader().parse(baseInfo, info);
        EXPECT_EQ(game.handle("GetVersionAndNotice", baseInfo).status, 200);
        int64_t id = 0;
        store.write([&](service::StoreTx& tx) {
            service::Account a = *tx.accountByDevice(info["info"]["device_id"].asString());
            a.eggs = eggs;
            tx.saveAccount(a);
            id = a.id;
        });
        return id;
    }
    service::Account account(int64_t id) {
        service::Account a;
        store.read([&](service::StoreTx& tx) { a = *tx.accountById(id); });
        return a;
    }
    int64_t exchangesOf(int prizeId) {
        int64_t n = 0;
        store.read([&](service::StoreTx& tx) { n = tx.exchangesOfPrize(prizeId); });
        return n;
    }

    TempDir dir;
    service::ServiceConfig config = service::ServiceConfig::fromFile(KESTROVA_SERVICE_CONFIG);
    service::SqliteStore store{dir.path() + "service.db"};
    service::SystemClock clock;
    service::GameService game{config, store, clock};
    service::HttpService http{game};
    std::thread thread;
    int port = 0;
};

}  // namespace testing_support
