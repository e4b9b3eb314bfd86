// The calls out when the Java side lacks what the core looks up. Built twice: against a class that has
// only KestrovaActivity (KESTROVA_BARE_CLASS 1) and against an empty class path (0).
#include <gtest/gtest.h>

#include <functional>

#include "bridge/JniJavaSide.h"
#include "engine/base/Log.h"
#include "tests/bridge/JvmSupport.h"

namespace {

class JniMissingTest : public ::testing::Test {
protected:
    void SetUp() override {
        jvm_support::env();
        engine::Log::setCapture([this](const std::string& line) { lines.push_back(line); });
    }
    void TearDown() override { engine::Log::setCapture({}); }
    int count(const std::string& text) const {
        int n = 0;
        for (const auto& line : lines) n += line.find(text) != std::string::npos;
        return n;
    }
    JniJavaSide side;
    std::vector<std::string> lines;
};

TEST_F(JniMissingTest, AFailedLookupCallsNothingLogsAndYieldsEmpty) {
    EXPECT_EQ(side.getBaseInfo(), "");
    EXPECT_EQ(side.getVersionName(), "");
    EXPECT_FALSE(side.networkIsOk());
    side.setUserInfo("sys_account", "a");
    side.enterCharge("1", "1", "0", "6");
    side.enterVersionUpdate("u", true);
    side.entryLogin("n", 1);
    side.entryFeedback();
    side.entryJuzi();
    side.logEvent("e");
    EXPECT_EQ(count("jni-java finished"), 0);
#if KESTROVA_BARE_CLASS
    EXPECT_EQ(count("not found"), 10);
    EXPECT_EQ(count("jni: method logEvent (Ljava/lang/String;)V not found"), 1);
    EXPECT_EQ(count("jni: method getBaseInfo ()Ljava/lang/String; not found"), 1);
    // The activity was fetched for each of the nine instance calls, and nothing else was called.
    EXPECT_EQ(jvm_support::getStaticInt("activityCalls"), 9);
#else
    EXPECT_EQ(count("jni: class qel/dov/Kestrova not found"), 10);
#endif
}

TEST(JniWithoutVm, NoVmMeansEmptyResults) {
    JavaVM_* vm = JniJavaSide::getJavaVM();
    JniJavaSide::setJavaVM(nullptr);
    std::vector<std::string> lines;
    engine::Log::setCapture([&](const std::string& line) { lines.push_back(line); });
    JniJavaSide side;
    EXPECT_EQ(side.getBaseInfo(), "");
    EXPECT_FALSE(side.networkIsOk());
    engine::Log::setCapture({});
    JniJavaSide::setJavaVM(vm);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "jni: no Java VM, getBaseInfo not called");
}

}  // namespace
