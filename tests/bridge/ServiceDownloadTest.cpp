// The answer handling and the poll every screen shares, against real HTTP on loopback.
#include <gtest/gtest.h>

#include "bridge/ServiceDownload.h"
#include "bridge/ServiceScreen.h"
#include "engine/net/HttpClient.h"
#include "engine/scene/Layer.h"
#include "tests/support/Harness.h"
#include "tests/support/LoopbackServer.h"

namespace {

// Members are built in declaration order, so the harness exists before the scene initializer runs
// a scene on it. A test picks what the service replies by changing answer before it sends.
class ServiceDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.server.Post("/TestService.svc/GetMatchRank",
                           [this](const httplib::Request& req, httplib::Response& res) {
                               received = req.body;
                               contentType = req.get_header_value("Content-Type");
                               headerCount = static_cast<int>(req.headers.size());
                               res.set_content(answer, "application/json");
                           });
        // A real HTTP answer with an error status and a body that is not JSON, as opposed to a
        // connection that never opens.
        server.server.Post("/TestService.svc/Broken", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("oops", "text/plain");
        });
        server.start();
    }
    // Runs before the fixture's members are destroyed, so the client is gone before the download
    // and the server that its callbacks and requests use.
    void TearDown() override { engine::HttpClient::destroyInstance(); }

    // Sends through the shared path and runs the answer through the shared handling.
    int roundTrip(const std::string& path, const std::string& body) {
        auto* screen = engine::Layer::create();
        scene->addChild(screen);
        ServiceScreen::httpDownloadJson(
            screen, download, server.url(path), "MATCHRANK", body,
            [this](engine::HttpClient*, engine::HttpResponse* r) { download.receive(r); });
        // The call returns before the answer is handled: the status is still "sent" here, and the
        // callback moves it on during deliverAllAnswers.
        EXPECT_EQ(download.getStatus(), DOWNLOAD_SENT);
        deliverAllAnswers();
        return download.getStatus();
    }

    testing_support::Harness harness;
    engine::Scene* scene = [this] {
        auto* s = engine::Scene::create();
        harness.runScene(s);
        return s;
    }();
    LoopbackServer server;
    ServiceDownload download;
    std::string answer = R"({"Body":{"result":1,"list":[1,2]},"ClientTime":"2026-12-23 10:00:00"})";
    std::string received, contentType;
    int headerCount = 0;
};

// The body must arrive byte for byte, its final newline included, and the answer is kept as raw
// text. Parsing is a separate step on that text.
TEST_F(ServiceDownloadTest, AnAnswerIsKeptLoggedAndSetsStatusFour) {
    EXPECT_EQ(roundTrip("/TestService.svc/GetMatchRank", "{\"info\":{}}\n"), DOWNLOAD_RECEIVED);
    EXPECT_EQ(received, "{\"info\":{}}\n");
    EXPECT_EQ(contentType, "application/json; charset=utf-8");
    EXPECT_EQ(download.getJson(), answer);
    EXPECT_TRUE(harness.hasLog("MATCHRANK completed!"));
    EXPECT_TRUE(harness.hasLog("HTTP Status Code: 200, tag = MATCHRANK"));
    EXPECT_TRUE(harness.hasLog("json : " + answer));
    // ClientTime sits beside Body and not inside it, so it is read from the root.
    const Json::Value root = ServiceAnswer::parse(download.getJson());
    EXPECT_EQ(ServiceAnswer::body(root)["list"].size(), 2u);
    EXPECT_EQ(ServiceAnswer::clientTime(root).asString(), "2026-12-23 10:00:00");
}

TEST_F(ServiceDownloadTest, TheBodyGoesUpToItsFirstNul) {
    // The explicit length 7 (2 + 1 + 4 characters) keeps the NUL and the tail in the string.
    // Without it the constructor would stop at the NUL and the test would prove nothing.
    roundTrip("/TestService.svc/GetMatchRank", std::string("{}\0tail", 7));
    EXPECT_EQ(received, "{}");
}

TEST_F(ServiceDownloadTest, AnAnswerWithoutBodyStillSetsStatusFourAndGivesNoBody) {
    // Here result stands at the top level. The status tells only that an answer came, so callers
    // must still check the body for null.
    answer = R"({"result":1})";
    EXPECT_EQ(roundTrip("/TestService.svc/GetMatchRank", "{}"), DOWNLOAD_RECEIVED);
    EXPECT_TRUE(ServiceAnswer::body(ServiceAnswer::parse(download.getJson())).isNull());
}

TEST_F(ServiceDownloadTest, HostileAnswersGiveNullValues) {
    // In turn: nothing, a cut object, bytes that are not UTF-8, an array as the root, and a Body
    // that parses but is a number.
    for (const char* text : {"", "{\"Body\":", "\xff\xfe garbage", "[1,2,3]", "{\"Body\":7}"}) {
        answer = text;
        roundTrip("/TestService.svc/GetMatchRank", "{}");
        EXPECT_TRUE(ServiceAnswer::body(ServiceAnswer::parse(download.getJson())).isNull()) << text;
    }
}

// Found by fuzzing: some thousands of "[" overflowed the parser's stack. An answer nesting deeper
// than any real one is refused before parsing; a real depth still parses.
TEST_F(ServiceDownloadTest, AnAnswerNestedTooDeepIsRefusedNotParsed) {
    EXPECT_TRUE(ServiceAnswer::parse(std::string(100000, '[')).isNull());
    // Balanced brackets make this well-formed JSON, so only its depth can be the reason for the
    // null.
    EXPECT_TRUE(
        ServiceAnswer::parse("{\"Body\":" + std::string(200, '[') + std::string(200, ']') + "}").isNull());
    // Two objects and 20 arrays make 22 levels, which must still parse.
    const std::string deepButReal =
        "{\"Body\":{\"a\":" + std::string(20, '[') + "1" + std::string(20, ']') + "}}";
    EXPECT_FALSE(ServiceAnswer::body(ServiceAnswer::parse(deepButReal)).isNull());
    // Brackets inside strings are text, not nesting.
    EXPECT_FALSE(ServiceAnswer::parse("{\"t\":\"" + std::string(500, '[') + "\\\"\"}").isNull());
}

TEST_F(ServiceDownloadTest, FailuresSetStatusThreeWithTheErrorBuffer) {
    EXPECT_EQ(roundTrip("/TestService.svc/Broken", "{}"), DOWNLOAD_FAILED);
    EXPECT_TRUE(harness.hasLog("response failed"));
    EXPECT_TRUE(harness.hasLog("error buffer: "));

    // Without this the lines of the first failure could satisfy the checks on the second.
    harness.clearLog();
    // Nothing listens on port 1.
    auto* screen = engine::Layer::create();
    scene->addChild(screen);
    ServiceScreen::httpDownloadJson(
        screen, download, "http://127.0.0.1:1/TestService.svc/X", "X", "{}",
        [this](engine::HttpClient*, engine::HttpResponse* r) { download.receive(r); });
    deliverAllAnswers();
    // The status was already "failed" from the first half, so the log line with code 0 and tag X
    // is what shows that this second answer was handled.
    EXPECT_EQ(download.getStatus(), DOWNLOAD_FAILED);
    EXPECT_TRUE(harness.hasLog("HTTP Status Code: 0, tag = X"));
}

TEST_F(ServiceDownloadTest, NoResponseSetsStatusTwo) {
    // The handler is called directly, with no request behind it, and returns the status it sets.
    EXPECT_EQ(download.receive(nullptr), DOWNLOAD_NO_RESPONSE);
    EXPECT_TRUE(harness.hasLog("Response result NULL!!"));
}

TEST_F(ServiceDownloadTest, CredentialAnswersAreNotLogged) {
    auto* screen = engine::Layer::create();
    scene->addChild(screen);
    answer = R"({"Body":{"password":"hunter2"}})";
    // The false passed to receive keeps the answer's text out of the log, while the status is set
    // as usual.
    ServiceScreen::httpDownloadJson(
        screen, download, server.url("/TestService.svc/GetMatchRank"), "PrizeList", "{}",
        [this](engine::HttpClient*, engine::HttpResponse* r) { download.receive(r, false); });
    deliverAllAnswers();
    EXPECT_EQ(download.getStatus(), DOWNLOAD_RECEIVED);
    EXPECT_FALSE(harness.hasLog("hunter2"));
}

// The flag is read from the root of the answer. A 1 or the text "true" does not count, and a null
// root must give false rather than fail.
TEST(ServiceAnswerTest, CheatOnlyWhenPresentAndBoolean) {
    struct Case {
        const char* body;
        bool cheat;
    } cases[] = {{R"({"cheat":true})", true},
                 {R"({"cheat":false})", false},
                 {R"({"cheat":1})", false},
                 {R"({"cheat":"true"})", false},
                 {R"({})", false},
                 {"null", false}};
    for (const auto& c : cases)
        EXPECT_EQ(ServiceAnswer::cheat(ServiceAnswer::parse(c.body)), c.cheat) << c.body;
}

}  // namespace
