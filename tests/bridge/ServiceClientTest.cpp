/*
 * Checks how request URLs and JSON bodies are put together, without sending anything. A fake Java
 * side supplies the base info text, ServiceClient merges it with the members a test passes in, and
 * the results are compared byte for byte. The Java side, the log capture and the base URL are
 * process-wide, so the fixture installs and resets them around each test.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/VisibleRect.h"
#include "bridge/ServiceClient.h"
#include "bridge/SystemData.h"
#include "engine/base/Log.h"
#include "tests/bridge/FakeJavaSide.h"

namespace {

class ServiceClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        SystemData::setJavaSide(side);
        // The capture refers to this fixture's lines, so TearDown must remove it before the
        // fixture is destroyed.
        engine::Log::setCapture([this](const std::string& line) { lines.push_back(line); });
    }
    void TearDown() override {
        engine::Log::setCapture({});
        SystemData::purgeSystemData();
        SystemData::setJavaSide(nullptr);
        ServiceClient::setBaseUrl("http://127.0.0.1:8460/TestService.svc/");
    }
    // Shared with SystemData, so a test can change baseInfo after SetUp and the next call sees the
    // new text.
    std::shared_ptr<FakeJavaSide> side = std::make_shared<FakeJavaSide>();
    std::vector<std::string> lines;
};

TEST_F(ServiceClientTest, MethodUrlIsBaseUrlThenMethod) {
    ServiceClient::setBaseUrl("http://10.0.0.2:9000/TestService.svc");
    // The base URL was given without a closing slash, and one is put in before the method name.
    EXPECT_EQ(ServiceClient::updateUrl("GetGameMain"), "http://10.0.0.2:9000/TestService.svc/GetGameMain");
}

TEST_F(ServiceClientTest, UrlStringLosesEveryBackslash) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a\\b\\c\\d", "abcd"},
        {"http://h/app.apk", "http://h/app.apk"},
        {"\\http:\\/\\/h\\/a.apk", "http://h/a.apk"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ServiceClient::getUrlString(c.in), c.out) << c.in;
}

TEST_F(ServiceClientTest, BodyShapesWithBaseInfo) {
    side->baseInfo = R"({"info":{"device_id":"d1","account":"张三"},"sdk":7})";
    Json::Value members;
    // rootBody merges every top-level member of the base info, so "sdk" appears beside "info".
    members["classic"]["coin"] = 5;
    // The fast writer: sorted keys, no spaces, non-ASCII as \u escapes, one trailing newline.
    EXPECT_EQ(ServiceClient::rootBody(members),
              R"({"classic":{"coin":5},"info":{"account":"\u5f20\u4e09","device_id":"d1"},"sdk":7})"
              "\n");
    // infoBody takes over only the "info" member, which is why "sdk" is absent.
    EXPECT_EQ(ServiceClient::infoBody(members),
              R"({"classic":{"coin":5},"info":{"account":"\u5f20\u4e09","device_id":"d1"}})"
              "\n");
    // The raw body is the Java text itself, neither parsed nor written anew, so its member order
    // and unescaped characters stay.
    EXPECT_EQ(ServiceClient::rawBody(), side->baseInfo);
}

TEST_F(ServiceClientTest, EmptyBaseInfoGivesBodiesWithoutJavaMembers) {
    side->baseInfo = "";
    Json::Value members;
    members["guess"] = 1;
    EXPECT_EQ(ServiceClient::rootBody(members), "{\"guess\":1}\n");
    EXPECT_EQ(ServiceClient::infoBody(members), "{\"guess\":1}\n");
    EXPECT_EQ(ServiceClient::rawBody(), "");
    // Empty text gives a null JSON value, and the bodies above then hold just the caller's
    // members.
    EXPECT_TRUE(ServiceClient::getBaseInfo().isNull());
    EXPECT_EQ(ServiceClient::getBaseInformation(), "");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "getBaseInfo == NULL; return"), lines.end());
}

TEST_F(ServiceClientTest, BaseInfoWithoutInfoOrNotJson) {
    Json::Value members;
    members["a"] = "b";
    side->baseInfo = R"({"device":"x"})";
    // Without an "info" member infoBody has nothing to add, while rootBody still takes "device".
    EXPECT_EQ(ServiceClient::infoBody(members), "{\"a\":\"b\"}\n");
    EXPECT_EQ(ServiceClient::rootBody(members), "{\"a\":\"b\",\"device\":\"x\"}\n");
    // Text that does not parse adds nothing to the two built bodies, yet rawBody passes it on
    // unchanged.
    side->baseInfo = "garbage{";
    EXPECT_EQ(ServiceClient::infoBody(members), "{\"a\":\"b\"}\n");
    EXPECT_EQ(ServiceClient::rootBody(members), "{\"a\":\"b\"}\n");
    EXPECT_EQ(ServiceClient::rawBody(), "garbage{");
}

TEST_F(ServiceClientTest, BaseUrlFromTheEnvironment) {
    ::setenv("KESTROVA_SERVICE_URL", "http://127.0.0.1:1234/TestService.svc/", 1);
    EXPECT_TRUE(ServiceClient::setBaseUrlFromEnvironment());
    // This base already ends in a slash, and no second one is added.
    EXPECT_EQ(ServiceClient::updateUrl("X"), "http://127.0.0.1:1234/TestService.svc/X");
    ::setenv("KESTROVA_SERVICE_URL", "", 1);
    // A variable that is set but empty counts as no URL, and the result is false.
    EXPECT_FALSE(ServiceClient::setBaseUrlFromEnvironment());
    ::unsetenv("KESTROVA_SERVICE_URL");
}

}  // namespace
