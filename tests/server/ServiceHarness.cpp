/*
 * Runs the service inside the test process and lets a test reach it from two sides: requests
 * travel over real HTTP through post, while inspect and giveEggs work on the store directly.
 * TestService builds the config, store, game and HTTP layers in that order, since each needs those
 * before it, then serves from its own thread until the destructor stops it. The classic, match and
 * pool builders all start from infoOf and return Json values, which writeCompact turns into the
 * text that is sent.
 */
#include "tests/server/ServiceHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "server/store/OpenStore.h"

namespace servicetest {

namespace {

// On PostgreSQL without PostgreSQL installed, every test is skipped with the reason.
class PgEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Returning first keeps a run on SQLite from asking for a PostgreSQL cluster.
        if (!onPostgres()) return;
        std::string why;
        if (!PgCluster::shared(&why)) GTEST_SKIP() << "PostgreSQL tests skipped: " << why;
    }
};

// Registered during static initialisation, before main can start the tests. googletest takes
// ownership of the object, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const kPgEnvironment =
    ::testing::AddGlobalTestEnvironment(new PgEnvironment);

}  // namespace

ScratchDir::ScratchDir() {
    char tmpl[] = "/tmp/kestrova-service-test-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    // The path ends in a slash, so a file name can be appended as it is.
    path_ = std::string(tmpl) + "/";
}

ScratchDir::~ScratchDir() {
    // With an error code the removal reports failure without throwing; an exception leaving a
    // destructor would end the process.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string writeCompact(const Json::Value& v) {
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    w["emitUTF8"] = true;
    return Json::writeString(w, v);
}

Json::Value testConfigJson() {
    Json::Value c;
    // 480 minutes are eight hours, so kNoon, which is 04:00 UTC, reads as 12:00 and match 7 begins
    // at the very moment the test clock starts.
    c["utc_offset_minutes"] = 480;
    c["version"]["latest"] = "1.2.0";
    c["version"]["minimum"] = "1.1.0";
    c["version"]["content"] = "有新版本";
    c["version"]["url"] = "http://example.invalid/app.apk";
    c["startup_notice"]["show"] = 1;
    c["startup_notice"]["content"] = "开服公告";
    c["ticker"]["id"] = "t-1";
    Json::Value item;
    item["color"]["r"] = 0;
    item["color"]["g"] = 255;
    item["color"]["b"] = 0;
    item["chars"] = "欢迎光临，祝您游戏愉快！";
    c["ticker"]["detail"].append(item);
    Json::Value odds;
    // Each member is present but an empty array. gains is then replaced by an object, and the
    // three modes get copies that differ only in their id.
    for (const char* key :
         {"gains", "model", "little_pic", "lucky_pic", "start", "end", "cat", "sel_high", "sel_low", "plane"})
        odds[key] = Json::Value(Json::arrayValue);
    odds["gains"] = Json::Value(Json::objectValue);
    odds["gains"]["first"] = 100;
    for (const char* mode : {"classic", "match", "pool"}) {
        odds["id"] = std::string(mode) + "-odds-1";
        c["odds"][mode] = odds;
    }
    c["first_coin"] = 1000;
    c["login_bonus"] = 200;
    c["rank_limit"] = 3;
    Json::Value fixed;
    fixed["id"] = 7;
    fixed["name"] = "练习赛";
    fixed["schedule"] = "fixed";
    fixed["start"] = "2030-06-01 12:00:00";
    fixed["end"] = "2030-06-01 13:00:00";
    fixed["coin"] = 100;
    fixed["first_coin"] = 1000;
    Json::Value prize;
    prize["rank"] = 1;
    prize["name"] = "冠军";
    prize["amount"] = 50;
    // append stores a copy, so the same prize value can be filled in again for rank 2.
    fixed["prizes"].append(prize);
    prize["rank"] = 2;
    prize["name"] = "亚军";
    prize["amount"] = 20;
    fixed["prizes"].append(prize);
    c["matches"].append(fixed);
    Json::Value daily;
    daily["id"] = 3;
    daily["name"] = "夜场赛";
    daily["schedule"] = "daily";
    // A daily match gives times of day without a date. The clock starts at noon, so a test must
    // advance it eight hours to find this one running.
    daily["start"] = "20:00";
    daily["end"] = "22:00";
    daily["coin"] = 500;
    daily["first_coin"] = 3000;
    daily["props"] = false;
    c["matches"].append(daily);
    c["pool"]["open"] = true;
    c["pool"]["msg"] = "维护中";
    c["pool"]["seed"] = 1000;
    c["pool"]["first_ticket"] = 500;
    c["pool"]["warmup_staked"] = 0;
    c["sandbox_charge"]["enabled"] = true;
    c["sandbox_charge"]["per_hour"] = 100;  // the pool's own rules; the warm-up has tests of its own
    auto pkg = [](int id, int money, int amount, const char* tit) {
        Json::Value p;
        p["id"] = id;
        p["money"] = money;
        p["amount"] = amount;
        p["tit"] = tit;
        p["present"] = "送";
        return p;
    };
    c["shop"]["1"].append(pkg(101, 6, 6000, "6000金币"));
    c["shop"]["1"].append(pkg(102, 30, 33000, "33000金币"));
    c["shop"]["3"].append(pkg(301, 6, 5000, "5000比赛币"));
    c["shop"]["6"].append(pkg(601, 10, 1000, "1000彩券"));
    return c;
}

// The lambda is called on the spot to get default options with only the thread count changed, as
// the delegated constructor needs a finished value.
TestService::TestService(Json::Value configJson, size_t threads)
    : TestService(std::move(configJson), [threads] {
          service::HttpOptions options;
          options.threads = threads;
          return options;
      }()) {}

// The clock, directory and database are ready before this body runs, through their member
// initialisers. The draw and the server thread both capture this, so the object must stay where it
// was built.
TestService::TestService(Json::Value configJson, service::HttpOptions options) {
    config = service::ServiceConfig::fromJson(configJson);
    store = service::openStore(database.location(), service::StoreOptions{});
    game = std::make_unique<service::GameService>(config, *store, clock, [this](int lo, int hi) {
        const int forced = forcedDraw.load();
        if (forced == 0) {
            // One state per thread lets the HTTP workers draw at once without a lock. Each thread
            // starts from the same seed and so repeats the same sequence.
            thread_local unsigned state = 12345u;
            state = state * 1103515245u + 12345u;
            // Both ends are included: for lo 1 and hi 14 the remainder is 0 to 13 and the draw 1
            // to 14.
            return lo + static_cast<int>((state >> 8) % static_cast<unsigned>(hi - lo + 1));
        }
        // A forced value is returned as it is, without being fitted to lo and hi.
        return forced;
    });
    options.logRefusals = false;
    options.trustedProxies = config.trustedProxies;  // as the binary sets them
    http = std::make_unique<service::HttpService>(*game, options);
    // Binding comes before the thread starts, so a failure is thrown to the test and the port is
    // known once the constructor returns.
    port = http->bind("127.0.0.1", 0);
    if (port <= 0) throw std::runtime_error("cannot bind");
    thread_ = std::thread([this] {
        http->run();
        served = true;
    });
}

TestService::~TestService() {
    // The thread ends only when run returns, so stop must precede join. Destroying a thread that
    // was not joined would end the process.
    http->stop();
    thread_.join();
}

Answer TestService::postText(const std::string& method, const std::string& text) {
    // A new client for each call, so tests may post from several threads without sharing a
    // connection.
    httplib::Client cli("127.0.0.1", port);
    cli.set_read_timeout(20);
    auto res = cli.Post(("/TestService.svc/" + method).c_str(), text, "application/json; charset=utf-8");
    Answer a;
    // Status 0 means no HTTP answer came at all, as opposed to a refusal by the service.
    if (!res) return a;
    a.status = res->status;
    Json::CharReaderBuilder b;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(b.newCharReader());
    reader->parse(res->body.data(), res->body.data() + res->body.size(), &a.json, &errors);
    return a;
}

Answer TestService::post(const std::string& method, const Json::Value& body) {
    return postText(method, writeCompact(body));
}

int64_t TestService::rows() {
    int64_t n = 0;
    inspect([&](service::StoreTx& tx) { n = tx.totalRows(); });
    return n;
}

service::Account accountOf(TestService& svc, const std::string& device) {
    service::Account a;
    // The result is dereferenced unchecked, so the device must have contacted the service before
    // this is called.
    svc.inspect([&](service::StoreTx& tx) { a = *tx.accountByDevice(device); });
    return a;
}

void giveEggs(TestService& svc, const std::string& device, int64_t eggs) {
    // This first request creates the account that the write below looks up.
    svc.post("GetVersionAndNotice", infoOf(device));
    svc.store->write([&](service::StoreTx& tx) {
        service::Account a = *tx.accountByDevice(device);
        a.eggs = eggs;
        tx.saveAccount(a);
    });
}

Json::Value infoOf(const std::string& deviceId, const std::string& key) {
    Json::Value b;
    b["info"]["device_id"] = deviceId;
    // The same id gives the same key each time, so later requests come from the same device as the
    // first. Passing a key plays a device that knows the id but holds another key.
    b["info"]["device_key"] = key.empty() ? "key-of-" + deviceId + "-0123456789" : key;
    b["info"]["app_version"] = "1.2.0";
    b["info"]["platform"] = "linux";
    return b;
}

namespace {

// The same amount goes into each of the eight entries, so an earnEach of 10 and a betEach of 5
// make totals of 80 and 40. An entry counts one win when it earned anything.
Json::Value statistics(int earnEach, int betEach) {
    Json::Value s;
    for (int f = 0; f < 8; ++f) {
        s["earn_coin"].append(earnEach);
        s["bet_coin"].append(betEach);
        s["win_times"].append(earnEach > 0 ? 1 : 0);
    }
    for (const char* e :
         {"xiaosanyuan", "xiaosixi", "dasanyuan", "dasixi", "kaihuoche", "dahuoche", "xiaomao"}) {
        s["evt"][e]["nub"] = 0;
        s["evt"][e]["coin"] = 0;
    }
    s["thansize"]["earn_coin"] = 0;
    s["thansize"]["win_times"] = 0;
    s["first_coin"] = 0;
    s["odds_id"] = "init";
    s["notice_id"] = "";
    s["cur_gains"] = 100;
    s["cur_run"] = 1;
    return s;
}

}  // namespace

Json::Value classicReport(const std::string& deviceId, int coin, int earnEach, int betEach, int start) {
    Json::Value b = infoOf(deviceId);
    Json::Value s = statistics(earnEach, betEach);
    s["start"] = start;
    s["coin"] = coin;
    b["classic"] = s;
    return b;
}

Json::Value matchReport(const std::string& deviceId, int matchId, int matchCoin, int totalBonus) {
    Json::Value b = infoOf(deviceId);
    // An honest report: the score won back on the apple, one coin staked for each coin of it.
    Json::Value s = statistics(0, 0);
    // Replaces the zeros statistics put at index 0; the other seven entries stay at zero, so the
    // sums equal totalBonus.
    s["earn_coin"][0] = totalBonus;
    s["bet_coin"][0] = totalBonus;
    s["win_times"][0] = totalBonus > 0 ? 1 : 0;
    s["id"] = matchId;
    s["match_coin"] = matchCoin;
    s["total_bonus"] = totalBonus;
    s["enter"] = 1;
    s["start"] = 0;
    b["match"] = s;
    return b;
}

Json::Value poolStart(const std::string& deviceId, const std::vector<int>& stakes, int ratio,
                      const std::vector<int>& lamps) {
    Json::Value b = infoOf(deviceId);
    for (int s : stakes) b["pool"]["bet"]["quantity"].append(s);
    b["pool"]["bet"]["ratio"] = ratio;
    // Set explicitly so that result is present even with no lamps; quantity exists only when there
    // is at least one stake.
    b["pool"]["result"] = Json::Value(Json::arrayValue);
    for (int l : lamps) b["pool"]["result"].append(l);
    b["common"]["odds_id"] = "init";
    b["common"]["notice_id"] = "";
    return b;
}

Json::Value poolGuess(const std::string& deviceId, int size, int capital) {
    Json::Value b = infoOf(deviceId);
    b["guess"]["size"] = size;
    b["guess"]["capital"] = capital;
    return b;
}

Json::Value withMember(Json::Value body, const std::string& key, const Json::Value& value) {
    body[key] = value;
    return body;
}

}  // namespace servicetest
