// The console's odds page over real HTTP, with the shipped models and the real odds lab: each mode's
// model with its simulated RTP against its band; a model inside the band is published under a new
// id that the next sync carries, one outside it or malformed is refused and changes nothing; pool
// rounds are judged against the model the device holds; a restarted service keeps what was
// published while its figure is inside the config's band.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>

#include "server/game/Request.h"
#include "tests/server/ConsoleHarness.h"

using namespace servicetest;

namespace {

constexpr int64_t kRounds = 5000;  // 10 replications of 500: the shipped models land inside their band
constexpr int kBigBarLamp = 23;

Json::Value shippedOdds() {
    std::ifstream in(KESTROVA_DEFAULT_CONFIG);
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(builder, in, &root, &errors)) << errors;
    return root["odds"];
}

// A shipped model as the textarea takes it: no id, no band.
Json::Value editable(const char* mode) {
    Json::Value m = shippedOdds()[mode];
    for (const char* key : {"id", "rtp_min", "rtp_max"}) m.removeMember(key);
    return m;
}

// Every round of every cycle a big bar: 120 back for 8 staked.
Json::Value generous(Json::Value model) {
    for (Json::Value& entry : model["model"])
        for (Json::ArrayIndex i = 0; i < 15; ++i)
            entry["min"][i] = entry["max"][i] = i == 9 ? entry["total"] : 0;
    return model;
}

// The pool model without bars: neither drawn as a round of their own nor as a plane's target or a
// select-high pick.
Json::Value withoutBars(Json::Value model) {
    for (Json::Value& entry : model["model"])
        for (Json::ArrayIndex i : {8u, 9u}) entry["min"][i] = entry["max"][i] = 0;
    for (Json::Value& plane : model["plane"])
        for (Json::ArrayIndex i : {7u, 8u})
            if (i < plane["fruit"].size()) plane["fruit"][i] = 0;
    for (Json::Value& high : model["sel_high"]) high["high"][0] = 0;
    return model;
}

Json::Value classicSync(ConsoleService& c, const std::string& device, const std::string& oddsId) {
    Json::Value body = classicReport(device, 1000);
    body["classic"]["odds_id"] = oddsId;
    const Answer a = c.svc.post("GetGameMain", body);
    EXPECT_EQ(a.status, 200);
    return a.body();
}

std::string publish(ConsoleService& c, const std::string& cookie, const std::string& mode,
                    const std::string& text, int& status) {
    const std::string csrf = csrfOf(c.get("/console/matches", cookie).body);
    const WebAnswer a =
        c.postForm("/console/odds", formOf({{"csrf", csrf}, {"mode", mode}, {"model", text}}), cookie);
    status = a.status;
    return a.status == 303 ? a.location : a.body;
}

}  // namespace

TEST(ConsoleOdds, ThePageShowsEachModesModelWithItsFigureInsideItsBandAndAnswersFastOnceFigured) {
    // Counted, so that "fast once figured" is checked as what makes it fast: no model is played again.
    auto plays = std::make_shared<std::atomic<int>>(0);
    service::ConsoleOptions options = simulatingConsole(kRounds);
    options.simulate = [plays, play = options.simulate](const Json::Value& model, int64_t n,
                                                        service::RtpCheck& check, std::string& error) {
        ++*plays;
        return play(model, n, check, error);
    };
    ConsoleService c(consoleConfigWithShippedOdds(), options);
    const std::string cookie = c.login();
    const WebAnswer first = c.get("/console/odds", cookie);
    ASSERT_EQ(first.status, 200);
    for (const char* id : {"classic-1", "match-1", "pool-1"})
        EXPECT_NE(first.body.find(std::string("<td>") + id + "</td>"), std::string::npos) << id;
    EXPECT_NE(first.body.find("<td class=\"nowrap\">0.9500 – 1.0200</td><td class=\"nowrap\">在范围内</td>"),
              std::string::npos);
    EXPECT_NE(first.body.find("5000 局"), std::string::npos);
    EXPECT_NE(first.body.find("&quot;gains&quot;: {"), std::string::npos);  // the model, escaped
    const int playedForTheFirstView = plays->load();
    EXPECT_GE(playedForTheFirstView, 3) << "each mode's model is played for its figure";
    const WebAnswer second = c.get("/console/odds", cookie);
    EXPECT_EQ(plays->load(), playedForTheFirstView) << "the figures are kept, not played again";
    EXPECT_EQ(second.body.find("算不出"), std::string::npos);

    // Without a simulator the page still answers, saying so.
    ConsoleService bare(consoleConfigWithShippedOdds(), {});
    const WebAnswer none = bare.get("/console/odds", bare.login());
    EXPECT_EQ(none.status, 200);
    EXPECT_NE(none.body.find("算不出：没有可用的模拟器"), std::string::npos);
}

TEST(ConsoleOdds, AModelInsideTheBandIsPublishedUnderANewIdThatTheNextSyncCarries) {
    ConsoleService c(consoleConfigWithShippedOdds(), simulatingConsole(kRounds));
    const std::string cookie = c.login();
    EXPECT_EQ(classicSync(c, "p1", "init")["odds"]["id"], "classic-1");
    Json::Value model = editable("classic");
    model["gains"]["first"] = 150;
    model["id"] = "chosen-by-the-operator";  // ids are the service's to give
    int status = 0;
    const std::string where = publish(c, cookie, "classic", service::compactJson(model), status);
    ASSERT_EQ(status, 303) << where;
    const std::string id = c.svc.game->odds()->models.at("classic")["id"].asString();
    EXPECT_EQ(id.rfind("classic-20300601120000-", 0), 0u) << id;
    EXPECT_EQ(where, "/console/odds?done=published&id=" + id + "#odds");

    const Json::Value sync = classicSync(c, "p1", "classic-1");
    ASSERT_TRUE(sync["odds"].isObject());
    EXPECT_EQ(sync["odds"]["id"], id);
    EXPECT_EQ(sync["odds"]["gains"]["first"], 150);
    EXPECT_FALSE(sync["odds"].isMember("rtp_min"));
    EXPECT_FALSE(classicSync(c, "p1", id).isMember("odds"));  // held already
    // The other modes keep theirs.
    Json::Value init = infoOf("p1");
    init["common"]["odds_id"] = "init";
    init["common"]["notice_id"] = "";
    EXPECT_EQ(c.svc.post("LotteryPoolInit", init).body()["odds"]["id"], "pool-1");

    const service::AuditEntry row = c.audit()[0];
    EXPECT_EQ(row.action, "odds.publish");
    EXPECT_EQ(row.target, "odds:classic");
    EXPECT_NE(row.before.find("\"id\":\"classic-1\""), std::string::npos);
    EXPECT_NE(row.after.find("\"id\":\"" + id + "\""), std::string::npos);
    EXPECT_NE(row.after.find("\"rtp\":"), std::string::npos);
    const std::string page = c.get("/console/odds?done=published&id=" + id, cookie).body;
    EXPECT_NE(page.find("<td>" + id + "</td>"), std::string::npos);
    EXPECT_NE(page.find("新模型已发布"), std::string::npos);
}

TEST(ConsoleOdds, AModelOutsideTheBandIsRefusedShowingItsFigureAndTheOldOneStays) {
    ConsoleService c(consoleConfigWithShippedOdds(), simulatingConsole(kRounds));
    const std::string cookie = c.login();
    const size_t auditBefore = c.audit().size();
    int status = 0;
    const std::string body =
        publish(c, cookie, "match", service::compactJson(generous(editable("match"))), status);
    EXPECT_EQ(status, 400);
    EXPECT_NE(body.find("不在比赛模式的范围 0.9500 – 1.0200 内，没有发布"), std::string::npos) << body;
    EXPECT_NE(body.find("模拟返奖率 "), std::string::npos);
    EXPECT_NE(body.find("5000 局"), std::string::npos);
    EXPECT_EQ(c.svc.game->odds()->models.at("match")["id"], "match-1");
    EXPECT_EQ(c.audit().size(), auditBefore);
    std::optional<std::string> saved;
    c.svc.inspect([&](service::StoreTx& tx) { saved = tx.setting("odds"); });
    EXPECT_FALSE(saved);
}

TEST(ConsoleOdds, MalformedModelsAreRefusedWithTheirReasonAndChangeNothing) {
    ConsoleService c(consoleConfigWithShippedOdds(), simulatingConsole(kRounds));
    const std::string cookie = c.login();
    const std::string shipped = service::compactJson(editable("classic"));
    Json::Value noPlane = editable("classic");
    noPlane.removeMember("plane");
    Json::Value banded = editable("classic");
    banded["rtp_min"] = 0;
    banded["rtp_max"] = 100;
    Json::Value catRatio = editable("pool");
    catRatio["cat"][0]["ratio"] = 2;
    Json::Value unreadable = editable("classic");
    unreadable["gains"] = "lots";
    struct Case {
        std::string mode, text, why;
    };
    const size_t auditBefore = c.audit().size();
    for (const Case& k : std::vector<Case>{
             {"classic", "{\"gains\": ", "不是有效的 JSON 对象"},
             {"classic", "[1, 2]", "不是有效的 JSON 对象"},
             {"classic", shipped + "x", "不是有效的 JSON 对象"},
             {"classic", "", "不是有效的 JSON 对象"},
             {"classic", service::compactJson(noPlane), "模型缺少必需的部分"},
             {"classic", service::compactJson(banded), "不能写 rtp_min / rtp_max"},
             {"pool", service::compactJson(catRatio), "倍数 ratio 必须为 1"},
             {"classic", service::compactJson(unreadable), "模型不能模拟"},
             {"jackpot", shipped, "没有这个模式"},
             {"classic", std::string(50 * 1024, 'a'), "模型太大"},
         }) {
        int status = 0;
        const std::string body = publish(c, cookie, k.mode, k.text, status);
        EXPECT_EQ(status, 400) << k.why;
        EXPECT_NE(body.find(k.why), std::string::npos) << k.why;
    }
    for (const char* mode : {"classic", "match", "pool"})
        EXPECT_EQ(c.svc.game->odds()->models.at(mode)["id"], std::string(mode) + "-1");
    EXPECT_EQ(c.audit().size(), auditBefore);
}

TEST(ConsoleOdds, PoolRoundsAreJudgedByTheModelTheirDeviceHoldsAndAForgedOneNeverPasses) {
    ConsoleService c(consoleConfigWithShippedOdds(), simulatingConsole(kRounds));
    const std::string cookie = c.login();
    const Json::Value lean = withoutBars(editable("pool"));
    const std::array<int, 8> ones{1, 1, 1, 1, 1, 1, 1, 1};
    // What the two models deal, as the guard reads them.
    ASSERT_TRUE(service::PoolOdds(shippedOdds()["pool"]).refusal({kBigBarLamp}, ones).empty());
    ASSERT_FALSE(service::PoolOdds(lean).refusal({kBigBarLamp}, ones).empty());
    int status = 0;
    const std::string where = publish(c, cookie, "pool", service::compactJson(lean), status);
    ASSERT_EQ(status, 303) << where;
    const std::string id = c.svc.game->odds()->models.at("pool")["id"].asString();

    auto round = [&](const std::string& device, const std::string& oddsId, int lamp) {
        Json::Value body = poolStart(device, {1, 1, 1, 1, 1, 1, 1, 1}, 1, {lamp});
        body["common"]["odds_id"] = oddsId;
        return c.svc.post("LotteryPool", body);
    };
    // A device still on the old model for its round in flight: judged by that model, and told the new one.
    const Answer inFlight = round("p1", "pool-1", kBigBarLamp);
    ASSERT_EQ(inFlight.status, 200);
    EXPECT_EQ(inFlight.body()["odds"]["id"], id);
    // On the new model a big bar is one it cannot deal, whatever id the device claims when unknown.
    EXPECT_EQ(round("p2", id, kBigBarLamp).status, 400);
    EXPECT_EQ(round("p2", "made-up", kBigBarLamp).status, 400);
    // The old model judges only for a while after it was replaced.
    c.svc.clock.set(kNoon + service::kReplacedPoolModelSeconds);
    EXPECT_EQ(round("p3", "pool-1", kBigBarLamp).status, 400);
    int dealt = -1;
    for (int lamp = 0; lamp < 24 && dealt < 0; ++lamp)
        if (service::PoolOdds(lean).refusal({lamp}, ones).empty()) dealt = lamp;
    ASSERT_GE(dealt, 0);
    EXPECT_EQ(round("p3", id, dealt).status, 200);
}

TEST(ConsoleOdds, ARestartedServiceGivesThePublishedModelWhileItsFigureIsInsideTheConfigsBand) {
    ConsoleService c(consoleConfigWithShippedOdds(), simulatingConsole(kRounds));
    const std::string cookie = c.login();
    Json::Value model = editable("classic");
    model["gains"]["first"] = 120;
    int status = 0;
    publish(c, cookie, "classic", service::compactJson(model), status);
    ASSERT_EQ(status, 303);
    const std::string id = c.svc.game->odds()->models.at("classic")["id"].asString();

    service::GameService again(c.svc.config, *c.svc.store, c.svc.clock);
    EXPECT_EQ(again.odds()->models.at("classic")["id"], "classic-1");
    service::restoreOdds(*c.svc.store, c.svc.config, again);
    EXPECT_EQ(again.odds()->models.at("classic")["id"], id);
    EXPECT_EQ(again.odds()->models.at("classic")["gains"]["first"], 120);
    EXPECT_EQ(again.odds()->models.at("pool")["id"], "pool-1");

    // A band since narrowed past the figure: the config's model is given again.
    service::ServiceConfig narrowed = c.svc.config;
    narrowed.rtpBands["classic"] = service::RtpBand{1.5, 1.6};
    service::GameService third(narrowed, *c.svc.store, c.svc.clock);
    service::restoreOdds(*c.svc.store, narrowed, third);
    EXPECT_EQ(third.odds()->models.at("classic")["id"], "classic-1");
    // So does an unreadable saved value.
    c.svc.store->write([](service::StoreTx& tx) { tx.saveSetting("odds", "{\"classic\": 1", 0); });
    service::GameService fourth(c.svc.config, *c.svc.store, c.svc.clock);
    service::restoreOdds(*c.svc.store, c.svc.config, fourth);
    EXPECT_EQ(fourth.odds()->models.at("classic")["id"], "classic-1");
}
