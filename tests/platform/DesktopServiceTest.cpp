// The desktop host against the real game service, started in-process on loopback.
#include <gtest/gtest.h>
#include <json/reader.h>

#include <fstream>
#include <memory>
#include <thread>

#include "app/KVFile.h"
#include "bridge/ServiceClient.h"
#include "bridge/SystemData.h"
#include "engine/net/HttpClient.h"
#include "platform/desktop/DesktopJavaSide.h"
#include "server/game/GameService.h"
#include "server/http/HttpService.h"
#include "server/store/SqliteStore.h"
#include "tests/bridge/LoopbackServer.h"
#include "tests/support/Harness.h"

namespace {

class DesktopServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        const int port = http.bind("127.0.0.1", 0);
        ASSERT_GT(port, 0);
        thread = std::thread([this] { http.run(); });
        ServiceClient::setBaseUrl("http://127.0.0.1:" + std::to_string(port) + "/TestService.svc/");
        SystemData::setJavaSide(side);
    }
    void TearDown() override {
        engine::HttpClient::destroyInstance();
        http.stop();
        if (thread.joinable()) thread.join();
        SystemData::purgeSystemData();
        SystemData::setJavaSide(nullptr);
        ServiceClient::setBaseUrl("http://127.0.0.1:8460/TestService.svc/");
    }
    DesktopJavaSide::Options options() const {
        DesktopJavaSide::Options o;
        o.dataDir = harness.dataDir();
        return o;
    }
    int classicCoins() {
        const int coins =
            KVFile::sharedKVFile(SystemData::sharedSystemData()->getUserProfile("classic"))->getCoin();
        KVFile::purgeKVFile();
        return coins;
    }

    testing_support::Harness harness;
    testing_support::TempDir serviceDir;
    service::ServiceConfig config = service::ServiceConfig::fromFile(KESTROVA_SERVICE_CONFIG);
    service::SqliteStore store{serviceDir.path() + "service.db"};
    service::SystemClock clock;
    service::GameService game{config, store, clock};
    service::HttpService http{game};
    std::thread thread;
    std::shared_ptr<DesktopJavaSide> side = std::make_shared<DesktopJavaSide>(options());
};

TEST_F(DesktopServiceTest, ACoinPackageBoughtInTheSandboxLandsInTheClassicFile) {
    ASSERT_TRUE(side->networkIsOk());
    const int before = classicCoins();
    // Package 101 of the default shop: 1000 coins for 1.
    side->enterCharge("101", "1", "0", "1");
    deliverAllAnswers();
    EXPECT_EQ(classicCoins(), before + 1000);
    EXPECT_TRUE(harness.hasLog("desktop: sandbox charge done"));
}

TEST_F(DesktopServiceTest, AWrongPriceIsRefusedAndCreditsNothing) {
    const int before = classicCoins();
    side->enterCharge("101", "1", "0", "2");
    deliverAllAnswers();
    EXPECT_EQ(classicCoins(), before);
    EXPECT_TRUE(harness.hasLog("desktop: sandbox charge refused"));
}

TEST_F(DesktopServiceTest, TheServiceBindsTheKeyToTheDevice) {
    side->enterCharge("101", "1", "0", "1");
    deliverAllAnswers();
    const int afterFirst = classicCoins();
    // Same device id, another key: a copied identity file with a forged key is refused.
    Json::Value identity;
    Json::Reader reader;
    std::ifstream in(side->identityPath());
    ASSERT_TRUE(reader.parse(in, identity));
    in.close();
    identity["device_key"] = "forged-key-forged-key-0000";
    std::ofstream(side->identityPath(), std::ios::trunc) << identity.toStyledString();
    auto forger = std::make_shared<DesktopJavaSide>(options());
    SystemData::setJavaSide(forger);
    forger->enterCharge("101", "1", "0", "1");
    deliverAllAnswers();
    EXPECT_EQ(classicCoins(), afterFirst);
    EXPECT_TRUE(harness.hasLog("HTTP Status Code: 403"));
}

}  // namespace
