/*
 * Drives the desktop replacement for the Java side the way the game does and checks what it sends,
 * stores and shows. The fixture starts a loopback HTTP server whose two handlers record each
 * request body and reply with text held in fixture fields. A test sets the reply, makes the call,
 * runs deliverAllAnswers() and then looks at the recorded bodies, coin files, message boxes and
 * log. The service address, the Java side and SystemData are shared by the whole process, so the
 * fixture installs its own and TearDown resets them. The host tests at the end do without the
 * fixture and tidy up themselves.
 */
#include <gtest/gtest.h>
#include <json/reader.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/KVFile.h"
#include "bridge/ServiceClient.h"
#include "bridge/SystemData.h"
#include "engine/net/HttpClient.h"
#include "engine/resource/FileUtils.h"
#include "engine/resource/UserDefaults.h"
#include "engine/runtime/NotificationCenter.h"
#include "engine/scene/Node.h"
#include "platform/desktop/DesktopHost.h"
#include "platform/desktop/DesktopJavaSide.h"
#include "tests/support/Harness.h"
#include "tests/support/LoopbackServer.h"

namespace {

// A parse failure is not reported here: it shows up in the caller as fields that miss their
// expected values.
Json::Value parse(const std::string& text) {
    Json::Value root;
    Json::Reader reader;
    reader.parse(text, root);
    return root;
}

// A file that cannot be opened reads as an empty string, so a missing file fails the caller's
// expectations on its content.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class DesktopJavaSideTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The handler reads chargeAnswer when a request arrives, so a test can change the answer
        // between two purchases.
        server.server.Post("/TestService.svc/SandboxCharge",
                           [this](const httplib::Request& req, httplib::Response& res) {
                               requests.push_back(req.body);
                               res.set_content(chargeAnswer, "application/json");
                           });
        server.server.Post("/TestService.svc/ExchangePrize",
                           [this](const httplib::Request& req, httplib::Response& res) {
                               requests.push_back(req.body);
                               // The body is recorded before this check, so a request that gets a
                               // 503 still counts in requests.
                               if (exchangeFailures > 0) {
                                   --exchangeFailures;
                                   res.status = 503;
                                   return;
                               }
                               res.set_content(exchangeAnswer, "application/json");
                           });
        server.start();
        ServiceClient::setBaseUrl(server.url("/TestService.svc/"));
        SystemData::setJavaSide(side);
        // A shipping address is known: an exchange goes straight to the service.
        engine::UserDefaults::getInstance().setStringForKey("address", "北京市海淀区1号");
    }
    void TearDown() override {
        // The client goes first, while the server and the side still exist: fixture members are
        // destroyed after TearDown.
        engine::HttpClient::destroyInstance();
        SystemData::purgeSystemData();
        SystemData::setJavaSide(nullptr);
        // The base address outlives the test, and this fixture's server does not.
        ServiceClient::setBaseUrl("http://127.0.0.1:8460/TestService.svc/");
    }
    DesktopJavaSide::Options options() const {
        DesktopJavaSide::Options o;
        o.dataDir = harness.dataDir();
        o.appVersion = "1.2.3";
        o.networkTimeoutMs = 500;
        return o;
    }

    // Members are built in the order they are declared, and the initializer of side calls
    // options(), which reads harness. Keep harness above side.
    testing_support::Harness harness;
    LoopbackServer server;
    std::shared_ptr<DesktopJavaSide> side = std::make_shared<DesktopJavaSide>(options());
    std::vector<std::string> requests;
    std::string chargeAnswer = R"({"Body":{"result":1,"kind":1,"coin":600,"amount":600}})";
    std::string exchangeAnswer = R"({"Body":{"result":1}})";
    int exchangeFailures = 0;  // answers lost (503) before the real one
};

TEST_F(DesktopJavaSideTest, BaseInfoNamesDeviceAppPlatformAndAccount) {
    // One call has two effects checked below: the value becomes the account in the base info and
    // is stored in UserDefaults under the same key.
    side->setUserInfo("sys_account", "u42");
    const Json::Value info = parse(side->getBaseInfo())["info"];
    EXPECT_EQ(info["app_version"].asString(), "1.2.3");
    EXPECT_EQ(info["platform"].asString(), "desktop");
    EXPECT_EQ(info["account"].asString(), "u42");
    EXPECT_GE(info["device_key"].asString().size(), 16u);
    EXPECT_EQ(engine::UserDefaults::getInstance().getStringForKey("sys_account"), "u42");
    EXPECT_EQ(side->getVersionName(), "1.2.3");
}

TEST_F(DesktopJavaSideTest, TheIdentityIsMadeOnceAndKeptPrivate) {
    const Json::Value first = parse(side->getBaseInfo())["info"];
    // A second instance on the same data dir stands for the next launch: it has to read the stored
    // identity instead of making one.
    DesktopJavaSide again(options());
    const Json::Value second = parse(again.getBaseInfo())["info"];
    EXPECT_EQ(first["device_id"], second["device_id"]);
    EXPECT_EQ(first["device_key"], second["device_key"]);
    struct stat st {};
    ASSERT_EQ(::stat(side->identityPath().c_str(), &st), 0);
    // The mask drops the file type bits; 0600 leaves reading and writing to the owner and nothing
    // to others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Another data dir is another device.
    testing_support::TempDir other;
    DesktopJavaSide::Options o = options();
    // The data dir is the one option that differs, so a different key must come from there.
    o.dataDir = other.path();
    EXPECT_NE(parse(DesktopJavaSide(o).getBaseInfo())["info"]["device_key"], first["device_key"]);
}

// Launches from the same place with the data dir written differently, with the assets elsewhere and the
// working directory changed in between: one device, one event log, all inside the data dir.
TEST_F(DesktopJavaSideTest, ARelativeDataDirKeepsOneIdentityWhateverTheWorkingDirAndSpelling) {
    // Both directories start empty and must still be empty at the end: one serves as resource
    // root, the other as the later working directory.
    testing_support::TempDir assets;
    testing_support::TempDir elsewhere;
    engine::FileUtils& files = engine::FileUtils::getInstance();
    const std::string root = files.getResourceRoot();
    files.setResourceRoot(assets.path());
    const std::filesystem::path start = std::filesystem::current_path();
    // The relative spellings below are meant from here, so they all name the "data" directory
    // created next.
    std::filesystem::current_path(harness.dataDir());
    std::filesystem::create_directory("data");
    std::vector<std::string> ids;
    for (const char* spelling : {"data", "./data/", "data/"}) {
        DesktopJavaSide::Options o = options();
        o.dataDir = spelling;
        DesktopJavaSide launch(o);
        ids.push_back(parse(launch.getBaseInfo())["info"]["device_id"].asString());
        // The working directory changes between construction and the log call. The event still has
        // to land in the first place, so the relative data dir must not be looked up again from
        // the current directory.
        std::filesystem::current_path(elsewhere.path());
        launch.logEvent(spelling);
        // Back to the starting place, so that the next spelling is resolved from the same
        // directory.
        std::filesystem::current_path(harness.dataDir());
    }
    // The working directory and resource root belong to the process. They are put back before the
    // first ASSERT, which would leave the test early.
    std::filesystem::current_path(start);
    files.setResourceRoot(root);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_FALSE(ids[0].empty());
    EXPECT_EQ(ids[1], ids[0]);
    EXPECT_EQ(ids[2], ids[0]);
    EXPECT_EQ(parse(readFile(harness.dataDir() + "data/device.json"))["device_id"].asString(), ids[0]);
    const std::string events = readFile(harness.dataDir() + "data/events.log");
    // Three launches with one event each give three line ends in a single file; a log per spelling
    // would leave fewer here.
    EXPECT_EQ(std::count(events.begin(), events.end(), '\n'), 3) << events;
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
    EXPECT_TRUE(std::filesystem::is_empty(assets.path()));
}

// The file holds JSON cut off after its first key. The new identity has to be written back too,
// not just held in memory: the key in the file must equal the key in the answer.
TEST_F(DesktopJavaSideTest, ABrokenIdentityFileIsReplaced) {
    { std::ofstream(side->identityPath()) << "{\"device_id\":"; }
    const Json::Value info = parse(side->getBaseInfo())["info"];
    EXPECT_FALSE(info["device_id"].asString().empty());
    EXPECT_EQ(parse(readFile(side->identityPath()))["device_key"], info["device_key"]);
}

TEST_F(DesktopJavaSideTest, UsageEventsAreAppendedOneLineEach) {
    side->logEvent("进入游戏");
    // A line break inside an event becomes a space, so two events leave exactly two line ends and
    // the log can be read line by line.
    side->logEvent("two\nlines");
    const std::string log = readFile(side->eventLogPath());
    EXPECT_NE(log.find("\t进入游戏\n"), std::string::npos);
    EXPECT_NE(log.find("\ttwo lines\n"), std::string::npos);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
}

TEST_F(DesktopJavaSideTest, NetworkIsOkWhenTheServiceAcceptsAConnection) {
    EXPECT_TRUE(side->networkIsOk());
    // Nothing is expected to listen on port 1, so the connection fails; the malformed address
    // below must also give false and not throw.
    ServiceClient::setBaseUrl("http://127.0.0.1:1/TestService.svc/");
    EXPECT_FALSE(side->networkIsOk());
    ServiceClient::setBaseUrl("not a url");
    EXPECT_FALSE(side->networkIsOk());
}

TEST_F(DesktopJavaSideTest, ACoinPurchaseIsChargedAtTheServiceAndCreditedToTheClassicFile) {
    // The account decides which file is credited: for u1 it is "au1classic".
    SystemData::sharedSystemData()->setSysAccount("u1");
    KVFile::sharedKVFile("au1classic")->setCoin(100);
    // Purged so that the credit and the later check do not go on with the object opened here.
    KVFile::purgeKVFile();
    // The arguments are id, kind, match id and money, all as text; the body checked below carries
    // them under those names.
    side->enterCharge("3", "1", "0", "600");
    deliverAllAnswers();
    ASSERT_EQ(requests.size(), 1u);
    const Json::Value body = parse(requests[0]);
    EXPECT_EQ(body["id"].asString(), "3");
    EXPECT_EQ(body["kind"].asString(), "1");
    EXPECT_EQ(body["match_id"].asString(), "0");
    EXPECT_EQ(body["money"].asString(), "600");
    EXPECT_EQ(body["info"]["device_key"], parse(side->getBaseInfo())["info"]["device_key"]);
    // 100 coins put in beforehand plus the 600 of the answer.
    EXPECT_EQ(KVFile::sharedKVFile("au1classic")->getCoin(), 700);
    KVFile::purgeKVFile();
}

TEST_F(DesktopJavaSideTest, ARefusedOrTicketPurchaseCreditsNoCoins) {
    SystemData::sharedSystemData()->setSysAccount("u2");
    KVFile::sharedKVFile("au2classic")->setCoin(100);
    KVFile::purgeKVFile();
    // The purchase succeeds, but its answer brings tickets and no coin field, so the 100 coins
    // must stay as they are.
    chargeAnswer = R"({"Body":{"result":1,"kind":3,"ticket":50,"amount":50}})";
    side->enterCharge("9", "3", "0", "100");
    deliverAllAnswers();
    // Set after the first answer was delivered, so it applies to the second purchase alone.
    chargeAnswer = "not json";
    side->enterCharge("3", "1", "0", "600");
    deliverAllAnswers();
    EXPECT_EQ(requests.size(), 2u);
    EXPECT_EQ(KVFile::sharedKVFile("au2classic")->getCoin(), 100);
    KVFile::purgeKVFile();
}

// The kind is checked before anything goes out: kind 5 leaves a log line and no request, whereas
// kinds 1, 3 and 4 are sent in the neighbouring tests.
TEST_F(DesktopJavaSideTest, UnknownPurchaseKindsAreNotSent) {
    side->enterCharge("12", "5", "0", "200");
    deliverAllAnswers();
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(harness.hasLog("desktop: purchase kind 5 is not offered"));
}

TEST_F(DesktopJavaSideTest, GoodsPurchasesAreSentWithAFreshRequestIdEach) {
    chargeAnswer = R"({"Body":{"result":1,"kind":4,"amount":1}})";
    side->enterCharge("12", "4", "0", "2");
    // The arguments equal those of the first press, and no answer has been delivered in between.
    // The request id is what tells the two purchases apart.
    side->enterCharge("12", "4", "0", "2");
    deliverAllAnswers();
    ASSERT_EQ(requests.size(), 2u);
    const Json::Value first = parse(requests[0]), second = parse(requests[1]);
    EXPECT_EQ(first["kind"], "4");
    EXPECT_EQ(first["id"], "12");
    EXPECT_EQ(first["request_id"].asString().size(), 32u);
    EXPECT_NE(first["request_id"], second["request_id"]) << "two presses are two purchases";
    EXPECT_EQ(KVFile::sharedKVFile("au2classic")->getCoin(), 0) << "goods credit no coins";
    KVFile::purgeKVFile();
}

TEST_F(DesktopJavaSideTest, APrizeExchangeIsSentThenThePrizeListRefreshed) {
    // The node serves as the key under which the observer is added and removed. The callback holds
    // a reference to a local counter, so it has to be removed before the test returns.
    auto* observer = engine::Node::create();
    int refreshed = 0;
    engine::NotificationCenter::getInstance().addObserver(
        observer, [&](engine::Ref*) { ++refreshed; }, "refresh_prize_list");
    // The prize name comes first, then the id, which is sent as prize_id.
    side->entryLogin("电饭煲", 17);
    EXPECT_EQ(refreshed, 0) << "not before the service answered";
    deliverAllAnswers();
    EXPECT_EQ(refreshed, 1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(parse(requests[0])["prize_id"].asInt(), 17);
    engine::NotificationCenter::getInstance().removeAllObservers(observer);
}

TEST_F(DesktopJavaSideTest, ARefusedExchangeSaysWhyAndRefreshesNothing) {
    auto* observer = engine::Node::create();
    int refreshed = 0;
    engine::NotificationCenter::getInstance().addObserver(
        observer, [&](engine::Ref*) { ++refreshed; }, "refresh_prize_list");
    // The first answer gives its reason in "content", and that text is shown. The other three
    // carry none, so the general message appears. The handler sends all four with a normal HTTP
    // status, even the one whose text mentions 403, so they count as answers and not as lost ones.
    struct Case {
        const char* answer;
        const char* shown;
    } cases[] = {
        {R"({"Body":{"result":0,"content":"彩蛋不足"}})", "彩蛋不足"},
        {R"({"Body":{}})", "兑换失败！"},
        {R"({"Error":{"status":403,"message":"device key does not match this device"}})", "兑换失败！"},
        {"not json", "兑换失败！"},
    };
    for (const Case& c : cases) {
        exchangeAnswer = c.answer;
        // Boxes pile up over the cases, so each case is measured from the count before it: exactly
        // one more.
        const size_t before = harness.messageBoxes().size();
        side->entryLogin("电饭煲", 17);
        deliverAllAnswers();
        ASSERT_EQ(harness.messageBoxes().size(), before + 1) << c.answer;
        EXPECT_NE(harness.messageBoxes().back().find(c.shown), std::string::npos) << c.answer;
    }
    EXPECT_EQ(refreshed, 0);
    EXPECT_EQ(requests.size(), 4u) << "a refusal is an answer: not asked again";
    engine::NotificationCenter::getInstance().removeAllObservers(observer);
}

TEST_F(DesktopJavaSideTest, ALostExchangeAnswerIsAskedOnceMoreWithTheSameRequestId) {
    auto* observer = engine::Node::create();
    int refreshed = 0;
    engine::NotificationCenter::getInstance().addObserver(
        observer, [&](engine::Ref*) { ++refreshed; }, "refresh_prize_list");
    // The first attempt gets a 503 and uses up the failure; the second gets the normal answer.
    // That makes two bodies and one refresh.
    exchangeFailures = 1;
    side->entryLogin("电饭煲", 17);
    deliverAllAnswers();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1], requests[0]) << "the same body, so the same request id";
    EXPECT_EQ(refreshed, 1);
    // Two lost answers: one retry only, then the player is told.
    requests.clear();
    // Both attempts now get a 503. The counter is not reset, so refreshed staying at 1 means this
    // exchange caused no refresh.
    exchangeFailures = 2;
    side->entryLogin("电饭煲", 17);
    deliverAllAnswers();
    EXPECT_EQ(requests.size(), 2u);
    EXPECT_EQ(refreshed, 1);
    EXPECT_TRUE(harness.hasLog("desktop: ExchangePrize answer lost, asking again"));
    EXPECT_TRUE(harness.hasLog("desktop: prize exchange refused"));
    engine::NotificationCenter::getInstance().removeAllObservers(observer);
}

TEST_F(DesktopJavaSideTest, UpdateOffersShowTheUrl) {
    // The second argument marks the update as forced, which shows in the log line; the address
    // itself goes into the message box.
    side->enterVersionUpdate("http://example.test/kestrova-1.3.tar.gz", true);
    ASSERT_EQ(harness.messageBoxes().size(), 1u);
    EXPECT_NE(harness.messageBoxes()[0].find("http://example.test/kestrova-1.3.tar.gz"), std::string::npos);
    EXPECT_TRUE(harness.hasLog("version update offered (forced)"));
}

TEST(DesktopHostTest, ServiceUrlFromFlagThenEnvironmentThenDefault) {
    // Kept for the end of the test, because the base address is shared by the whole process.
    const std::string fallback = ServiceClient::getBaseUrl();
    ::setenv("KESTROVA_SERVICE_URL", "http://10.1.1.1:9/TestService.svc/", 1);
    // The environment variable is set during all three calls, so the first two show that the flag
    // wins over it and the third that it is used when there is no flag.
    const char* withFlag[] = {"game", "--service", "http://127.0.0.1:7001/TestService.svc/"};
    EXPECT_EQ(DesktopHost::configureServiceUrl(3, withFlag), "http://127.0.0.1:7001/TestService.svc/");
    // The joined form of the flag is accepted as well, and an address without a final slash gets
    // one.
    const char* withEquals[] = {"game", "--service=http://127.0.0.1:7002/TestService.svc"};
    EXPECT_EQ(DesktopHost::configureServiceUrl(2, withEquals), "http://127.0.0.1:7002/TestService.svc/");
    const char* none[] = {"game"};
    EXPECT_EQ(DesktopHost::configureServiceUrl(1, none), "http://10.1.1.1:9/TestService.svc/");
    ::unsetenv("KESTROVA_SERVICE_URL");
    ServiceClient::setBaseUrl(fallback);
}

TEST(DesktopHostTest, InstallMakesSystemDataTalkToTheDesktop) {
    testing_support::Harness harness;
    const char* args[] = {"game"};
    auto side = DesktopHost::install(1, args, harness.dataDir(), "9.9");
    // The side returned must be the very object SystemData now uses, not a second one with the
    // same settings.
    EXPECT_EQ(SystemData::javaSide(), side);
    EXPECT_EQ(SystemData::sharedSystemData()->getVersionName(), "9.9");
    EXPECT_FALSE(SystemData::sharedSystemData()->getBaseNodeInfo()["device_id"].asString().empty());
    // There is no fixture here to undo the installation, so the test does it before its harness
    // goes away.
    SystemData::purgeSystemData();
    SystemData::setJavaSide(nullptr);
}

}  // namespace
