// The service in-process on a random loopback port, on a real SQLite file in a fresh temp dir (or a
// fresh database on a real PostgreSQL server when KESTROVA_TEST_STORE=postgresql), with
// a clock the test sets and a double-up draw the test may fix; and helpers that build the bodies
// the game sends.
#pragma once

#include <httplib.h>
#include <json/json.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "server/config/ServiceConfig.h"
#include "server/game/Clock.h"
#include "server/game/GameService.h"
#include "server/http/HttpService.h"
#include "server/store/SqliteStore.h"
#include "tests/server/PgCluster.h"

namespace servicetest {

// A directory under /tmp removed with its contents at destruction.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// 2030-06-01 12:00:00 in the service zone (UTC+8) of the test config.
constexpr int64_t kNoon = 1906516800;

// A small config: login bonus 200, first coin 1000, fixed match 7 running [noon, noon + 1 h) with
// prizes for ranks 1 and 2, a daily match 3 from 20:00 to 22:00, pool seed 1000, 500 first tickets.
Json::Value testConfigJson();

struct Answer {
    int status = 0;
    Json::Value json;  // the whole envelope
    const Json::Value& body() const { return json["Body"]; }
};

class TestService {
public:
    explicit TestService(Json::Value config = testConfigJson(), size_t threads = 32);
    // With the HTTP layer's limits and deadlines as given (refusals are not logged).
    TestService(Json::Value config, service::HttpOptions options);
    ~TestService();

    // POSTs the text as the body of /TestService.svc/<method>.
    Answer postText(const std::string& method, const std::string& text);
    Answer post(const std::string& method, const Json::Value& body);
    int64_t rows();  // rows in all tables
    template <class F>
    void inspect(F&& f) {
        store->read([&](service::StoreTx& tx) { f(tx); });
    }

    int port = 0;
    ScratchDir dir;
    service::ServiceConfig config;
    service::ManualClock clock{kNoon};
    std::atomic<int> forcedDraw{0};   // 0: the real random draw; else every draw returns this value
    std::atomic<bool> served{false};  // run() has returned
    TestDatabase database{dir.path()};
    std::unique_ptr<service::Store> store;
    std::unique_ptr<service::GameService> game;
    std::unique_ptr<service::HttpService> http;

private:
    std::thread thread_;
};

// {"info": {...}} for a device; the key defaults to one derived from the id.
Json::Value infoOf(const std::string& deviceId, const std::string& key = "");
// The device's account (made at first contact when missing), read or given that many eggs.
service::Account accountOf(TestService& svc, const std::string& device);
void giveEggs(TestService& svc, const std::string& device, int64_t eggs);
Json::Value classicReport(const std::string& deviceId, int coin, int earnEach = 0, int betEach = 0,
                          int start = 0);
Json::Value matchReport(const std::string& deviceId, int matchId, int matchCoin, int totalBonus);
Json::Value poolStart(const std::string& deviceId, const std::vector<int>& stakes, int ratio,
                      const std::vector<int>& lamps);
Json::Value poolGuess(const std::string& deviceId, int size, int capital);
Json::Value withMember(Json::Value body, const std::string& key, const Json::Value& value);

std::string writeCompact(const Json::Value& v);

}  // namespace servicetest
