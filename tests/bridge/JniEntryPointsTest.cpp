// The entry points, called from Java the way the app calls them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/KVFile.h"
#include "app/VisibleRect.h"
#include "bridge/SystemData.h"
#include "engine/audio/AudioEngine.h"
#include "engine/resource/CredentialStore.h"
#include "engine/resource/FileUtils.h"
#include "engine/resource/UserDefaults.h"
#include "engine/runtime/NotificationCenter.h"
#include "engine/scene/Node.h"
#include "tests/bridge/JvmSupport.h"
#include "tests/support/Harness.h"

namespace {

// Calls the native entry points through static Java methods, then checks what they left behind in
// the native singletons, the files and the log. Each test gets its own harness, which is built
// before SetUp and outlives TearDown, so its data directory is there when the credential store
// loads. The singletons are shared by the whole process, so tests set the state they depend on
// before they call in.
class JniEntryPointsTest : public ::testing::Test {
protected:
    void SetUp() override {
        jvm_support::env();
        jvm_support::callStatic("reset");
        engine::CredentialStore::getInstance().load(harness.dataDir() + "credentials.json");
    }
    // The coin test sets an account on the shared SystemData; purging here keeps it from reaching
    // the next test.
    void TearDown() override { SystemData::purgeSystemData(); }
    testing_support::Harness harness;
};

// Reads the value back natively and through Java, so a fault in one direction can't be hidden by
// the same fault in the other.
TEST_F(JniEntryPointsTest, SavedStringsGoToTheUserDefaultsAndComeBack) {
    jvm_support::callStatic("saveString", "nick", "小明");
    EXPECT_EQ(engine::UserDefaults::getInstance().getStringForKey("nick"), "小明");
    EXPECT_EQ(jvm_support::callStaticString("getString", "nick"), "小明");
}

TEST_F(JniEntryPointsTest, AnAbsentKeyGivesTheEmptyTextNotNull) {
    EXPECT_EQ(jvm_support::callStaticString("getString", "never_stored"), "");
}

// The key decides where a string goes: "password" must bypass the user defaults, yet getString
// still finds it under the same key.
TEST_F(JniEntryPointsTest, ThePasswordGoesToTheCredentialStoreAndNeverToTheLog) {
    jvm_support::callStatic("saveString", "password", "pw-9876");
    EXPECT_FALSE(engine::UserDefaults::getInstance().hasKey("password"));
    EXPECT_EQ(jvm_support::callStaticString("getString", "password"), "pw-9876");
    EXPECT_EQ(harness.countLog("pw-9876"), 0);

    const std::string path = engine::CredentialStore::getInstance().path();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions; 0600 lets only the owner read
    // and write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A defaults file that can't be read counts as empty text, which passes too, since the
    // password isn't in it.
    const auto defaults =
        engine::FileUtils::getInstance().getContents(harness.dataDir() + "UserDefault.json");
    EXPECT_EQ(defaults.value_or("").find("pw-9876"), std::string::npos);
}

// The amount is added, not stored: 500 - 200 = 300, then 300 + 1000 = 1300. Account "acc7" leads
// to the file name "aacc7classic".
TEST_F(JniEntryPointsTest, SetCoinAddsEvenANegativeAmountToTheClassicFile) {
    SystemData::sharedSystemData()->setSysAccount("acc7");
    KVFile::sharedKVFile("aacc7classic")->setCoin(500);
    KVFile::purgeKVFile();
    jvm_support::callStatic("setCoin", -200);
    EXPECT_EQ(KVFile::sharedKVFile("aacc7classic")->getCoin(), 300);
    KVFile::purgeKVFile();
    jvm_support::callStatic("setCoin", 1000);
    EXPECT_EQ(KVFile::sharedKVFile("aacc7classic")->getCoin(), 1300);
    KVFile::purgeKVFile();
}

TEST_F(JniEntryPointsTest, RefreshPostsTheNotification) {
    auto* observer = engine::Node::create();
    int heard = 0;
    engine::NotificationCenter::getInstance().addObserver(
        observer, [&](engine::Ref*) { ++heard; }, "refresh_prize_list");
    jvm_support::callStatic("refreshPrizeList");
    EXPECT_EQ(heard, 1);
    EXPECT_TRUE(harness.hasLog("cppRefreshPrizeList"));
    // The callback holds a reference to the local heard, so it must be gone before this test
    // returns.
    engine::NotificationCenter::getInstance().removeAllObservers(observer);
}

TEST_F(JniEntryPointsTest, RestartWithMusicOffStaysSilent) {
    VisibleRect::setIsOpenMusic(false);
    jvm_support::callStatic("restart");
    EXPECT_FALSE(engine::AudioEngine::getInstance()->isBackgroundMusicPlaying());
}

TEST_F(JniEntryPointsTest, RestartWithMusicOnStartsItAgain) {
    VisibleRect::setIsOpenMusic(true);
    // Stopping the music and asserting silence first means that only restart can account for the
    // music playing afterwards.
    engine::AudioEngine::getInstance()->stopBackgroundMusic();
    ASSERT_FALSE(engine::AudioEngine::getInstance()->isBackgroundMusicPlaying());
    jvm_support::callStatic("restart");
    EXPECT_TRUE(engine::AudioEngine::getInstance()->isBackgroundMusicPlaying());
}

TEST_F(JniEntryPointsTest, ExitEndsTheDirector) {
    ASSERT_FALSE(harness.director().isEnded());
    jvm_support::callStatic("exit");
    EXPECT_TRUE(harness.director().isEnded());
}

}  // namespace
