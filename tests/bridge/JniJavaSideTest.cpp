// The calls out to the Java side, inside a real JVM against the recording test class.
#include <gtest/gtest.h>

#include <functional>

#include "bridge/JniJavaSide.h"
#include "bridge/SystemData.h"
#include "engine/base/Log.h"
#include "tests/bridge/JvmSupport.h"

namespace {

using Calls = std::vector<std::string>;

// Drives JniJavaSide against a recording Java class and checks three things: the calls Java saw,
// the values that came back and the lines written to the log. Calls are recorded on the Java side
// and log lines are gathered in the fixture, so a test can tell a call that was made from one that
// was given up. The Java settings are static and outlast a test, so SetUp resets them before each
// one.
class JniJavaSideTest : public ::testing::Test {
protected:
    void SetUp() override {
        jvm_support::env();
        jvm_support::callStatic("reset");
        engine::Log::setCapture([this](const std::string& line) { lines.push_back(line); });
    }
    // The capture callback holds this fixture's pointer, so it is replaced before the fixture and
    // its lines are destroyed.
    void TearDown() override { engine::Log::setCapture({}); }
    bool logged(const std::string& text) const {
        for (const auto& line : lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    JniJavaSide side;
    std::vector<std::string> lines;
};

// The call takes the side as a parameter because the table is built once, outside any fixture,
// while each test has its own side.
struct OutCall {
    const char* name;
    std::function<void(JniJavaSide&)> call;
    Calls expected;
};

// Expected lists are complete and in order: an instance method first fetches the activity, which
// leaves "KestrovaActivity" ahead of the call itself. The static logEvent needs no activity and so
// has one entry.
const OutCall kOutCalls[] = {
    {"setUserInfo",
     [](JniJavaSide& s) { s.setUserInfo("sys_account", "玩家01"); },
     {"KestrovaActivity", "setUserInfo|sys_account|玩家01"}},
    {"enterCharge",
     [](JniJavaSide& s) { s.enterCharge("7", "2", "315", "600"); },
     {"KestrovaActivity", "enterCharge|7|2|315|600"}},
    {"enterVersionUpdate forced",
     [](JniJavaSide& s) { s.enterVersionUpdate("http://example.test/k.apk", true); },
     {"KestrovaActivity", "enterVersionUpdate|http://example.test/k.apk|true"}},
    {"enterVersionUpdate optional",
     [](JniJavaSide& s) { s.enterVersionUpdate("u", false); },
     {"KestrovaActivity", "enterVersionUpdate|u|false"}},
    {"entryLogin",
     [](JniJavaSide& s) { s.entryLogin("电饭煲", -42); },
     {"KestrovaActivity", "entryLogin|电饭煲|-42"}},
    {"entryFeedback", [](JniJavaSide& s) { s.entryFeedback(); }, {"KestrovaActivity", "entryFeedback"}},
    {"entryJuzi", [](JniJavaSide& s) { s.entryJuzi(); }, {"KestrovaActivity", "entryJuzi"}},
    {"logEvent is static, no activity",
     [](JniJavaSide& s) { s.logEvent("比赛列表"); },
     {"logEvent|比赛列表"}},
    {"getBaseInfo", [](JniJavaSide& s) { s.getBaseInfo(); }, {"KestrovaActivity", "getBaseInfo"}},
    {"getVersionName", [](JniJavaSide& s) { s.getVersionName(); }, {"KestrovaActivity", "getVersionName"}},
    {"networkIsOk", [](JniJavaSide& s) { s.networkIsOk(); }, {"KestrovaActivity", "networkIsOk"}},
};

TEST_F(JniJavaSideTest, EveryOutCallReachesItsJavaMethodWithItsArguments) {
    for (const auto& c : kOutCalls) {
        // Without this, the "finished" line of the previous row would satisfy the check for the
        // current one.
        lines.clear();
        c.call(side);
        // takeCalls also empties the record; otherwise the second row would be compared with the
        // first row's calls as well.
        EXPECT_EQ(jvm_support::takeCalls(), c.expected) << c.name;
        EXPECT_TRUE(logged("jni-java finished")) << c.name;
    }
}

TEST_F(JniJavaSideTest, TextResultsComeBackAsSet) {
    jvm_support::setStaticString("baseInfo", R"({"info":{"device_id":"d1","name":"张三"}})");
    jvm_support::setStaticString("versionName", "1.0.3");
    jvm_support::setStaticBool("network", true);
    EXPECT_EQ(side.getBaseInfo(), R"({"info":{"device_id":"d1","name":"张三"}})");
    EXPECT_EQ(side.getVersionName(), "1.0.3");
    EXPECT_TRUE(side.networkIsOk());
    // Changing the flag between two calls on the same side shows that the answer is asked for
    // again and not remembered.
    jvm_support::setStaticBool("network", false);
    EXPECT_FALSE(side.networkIsOk());
}

TEST_F(JniJavaSideTest, MethodNameIsLoggedAfterTheActivityAndFinishedAfterTheCall) {
    side.entryFeedback();
    auto at = [&](const std::string& text) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
        // -1 stands for not found. If the "finished" line were missing, the comparison below would
        // fail, because -1 is less than any index.
        return -1;
    };
    ASSERT_GE(at("entryFeedback"), 0);
    EXPECT_LT(at("entryFeedback"), at("jni-java finished"));
}

TEST_F(JniJavaSideTest, TextsOutsideTheBasicPlaneAndWithNulCrossIntact) {
    // The length is given because the text contains a NUL, where a plain C string would end: 1 + 4
    // + 3 + 1 + 1 = 10 bytes. JNI's modified UTF-8 encodes both NUL and characters beyond the
    // basic plane differently from standard UTF-8, so these are the ones a plain hand-over would
    // damage.
    side.setUserInfo("k", std::string("a\xF0\x9F\x98\x80\xE4\xB8\xAD\0b", 10));
    EXPECT_EQ(jvm_support::callStaticString("lastArgumentCodePoints"), "61 1f600 4e2d 0 62");

    jvm_support::callStatic("useAwkwardVersionName");
    // The way back is checked with the same kinds of character: 4 + 3 + 1 + 1 = 9 bytes.
    EXPECT_EQ(side.getVersionName(), std::string("\xF0\x9F\x98\x80\xE4\xB8\xAD\0x", 9));
}

// Java is set to give a text and true, so the empty and false results can't have come from it. The
// three recorded entries are the activity lookups of the three calls; no method name follows any
// of them.
TEST_F(JniJavaSideTest, WithoutAnActivityNothingIsCalledAndResultsAreEmpty) {
    jvm_support::setStaticString("baseInfo", "{\"info\":{}}");
    jvm_support::setStaticBool("network", true);
    jvm_support::callStatic("dropActivity");
    EXPECT_EQ(side.getBaseInfo(), "");
    EXPECT_FALSE(side.networkIsOk());
    side.setUserInfo("sys_account", "x");
    EXPECT_EQ(jvm_support::takeCalls(), (Calls{"KestrovaActivity", "KestrovaActivity", "KestrovaActivity"}));
    EXPECT_TRUE(logged("no activity object"));
    EXPECT_FALSE(logged("jni-java finished"));
}

TEST_F(JniJavaSideTest, AJavaExceptionYieldsTheEmptyResultAndIsCleared) {
    jvm_support::setStaticString("baseInfo", "{\"info\":{}}");
    jvm_support::setStaticBool("throwing", true);
    EXPECT_EQ(side.getBaseInfo(), "");
    EXPECT_TRUE(logged("getBaseInfo threw an exception"));
    jvm_support::setStaticBool("throwing", false);
    // JNI forbids most calls while an exception is pending, so this second, successful call shows
    // that the first one was cleared.
    EXPECT_EQ(side.getBaseInfo(), "{\"info\":{}}");
}

// No side is installed here, so the text can only arrive through the default one. SystemData hands
// out the "info" object, where a is 1, but logs the whole text, including x.
TEST_F(JniJavaSideTest, SystemDataGoesThroughTheJniSideByDefault) {
    jvm_support::setStaticString("baseInfo", R"({"info":{"a":1},"x":2})");
    SystemData* data = SystemData::sharedSystemData();
    EXPECT_EQ(data->getBaseNodeInfo()["a"].asInt(), 1);
    EXPECT_TRUE(logged(R"( game BaseInfo : {"info":{"a":1},"x":2})"));
    // This fixture's TearDown doesn't purge SystemData, so the test does it itself.
    SystemData::purgeSystemData();
}

}  // namespace
