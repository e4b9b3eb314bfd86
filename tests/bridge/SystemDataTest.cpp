/*
 * Checks the account and save profile, the XOR scrambling of text, and the calls passed on to the
 * Java side. A fake Java side is installed before each test and supplies the answers or records
 * the calls, so no device is needed. SystemData is a shared instance, so each test ends by purging
 * it, and the next one starts with an empty account.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/KVBase64.h"
#include "bridge/SystemData.h"
#include "engine/base/Log.h"
#include "tests/bridge/FakeJavaSide.h"

namespace {

class SystemDataTest : public ::testing::Test {
protected:
    void SetUp() override { SystemData::setJavaSide(side); }
    void TearDown() override {
        SystemData::purgeSystemData();
        SystemData::setJavaSide(nullptr);
    }
    std::shared_ptr<FakeJavaSide> side = std::make_shared<FakeJavaSide>();
};

TEST_F(SystemDataTest, ProfileIsTheLetterAThenAccountThenSuffix) {
    SystemData* data = SystemData::sharedSystemData();
    EXPECT_EQ(data->getSysAccount(), "");
    // With no account the profile is just the letter and the suffix.
    EXPECT_EQ(data->getUserProfile("classic"), "aclassic");
    data->setSysAccount("u123");
    EXPECT_EQ(data->getUserProfile("match"), "au123match");
    SystemData::purgeSystemData();
    EXPECT_EQ(SystemData::sharedSystemData()->getSysAccount(), "") << "purge drops the account";
}

TEST_F(SystemDataTest, MakeCodeXorsEachByteWithTheKeyCycledEveryFiveBytes) {
    const std::string key = "ABCDE";
    const std::string text = "hello, world";
    const std::string coded = SystemData::MakeCode(text, key);
    ASSERT_EQ(coded.size(), text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        EXPECT_EQ(static_cast<unsigned char>(coded[i]), static_cast<unsigned char>(text[i] ^ key[i % 5]))
            << i;
    // XOR with the same key undoes itself, so coding twice gives the text back.
    EXPECT_EQ(SystemData::MakeCode(coded, key), text);
    EXPECT_EQ(SystemData::MakeCodeChar('a', 0x20), 'A');
    EXPECT_EQ(SystemData::InverseCodeChar('A', 0x20), 'a');
}

TEST_F(SystemDataTest, MakeCodeWithAShortOrEmptyKey) {
    EXPECT_EQ(SystemData::MakeCode("abc", ""), "abc");
    // The key repeats at its own length when it is shorter than five bytes: here the one byte is
    // used for all four letters.
    const std::string coded = SystemData::MakeCode("abcd", "k");
    EXPECT_EQ(coded, std::string({'a' ^ 'k', 'b' ^ 'k', 'c' ^ 'k', 'd' ^ 'k'}));
}

TEST_F(SystemDataTest, InverseCodeUndoesScrambleThenBase64IncludingLineBreaks) {
    const std::string key = "k3y!#";
    // Long enough for the encoder to break lines.
    std::string text = R"({"coin":12345,"name":"玩家","pad":")" + std::string(100, 'x') + "\"}";
    const std::string coded = SystemData::MakeCode(text, key);
    const std::string base64 = KVBase64::Encode(reinterpret_cast<const unsigned char*>(coded.data()),
                                                static_cast<int>(coded.size()));
    // Makes sure the encoded text really has line breaks; otherwise the decode below would not
    // exercise skipping them.
    ASSERT_NE(base64.find("\r\n"), std::string::npos);
    EXPECT_EQ(SystemData::InverseCode(base64, key), text);
}

TEST_F(SystemDataTest, CallsGoToTheInstalledJavaSide) {
    SystemData* data = SystemData::sharedSystemData();
    side->baseInfo = R"({"info":{"device_id":"d"}})";
    side->versionName = "2.1";
    side->network = true;
    EXPECT_EQ(data->getBaseInfo(), side->baseInfo);
    EXPECT_EQ(data->getBaseNodeInfo()["device_id"].asString(), "d");
    EXPECT_EQ(data->getVersionName(), "2.1");
    EXPECT_TRUE(data->getNetworkIsOk());
    data->entryCharge("3", "1", "0", "600");
    data->logEvent("物品商城");
    EXPECT_EQ(side->calls.back(), "logEvent|物品商城");
    // Counted from the end of the list, so calls recorded by the getters above would not matter.
    EXPECT_EQ(side->calls[side->calls.size() - 2], "enterCharge|3|1|0|600");
}

TEST_F(SystemDataTest, TheDeviceKeyNeverReachesTheLog) {
    std::vector<std::string> lines;
    engine::Log::setCapture([&](const std::string& line) { lines.push_back(line); });
    side->baseInfo = R"({"info":{"device_id":"d","device_key":"s3cr3t-s3cr3t-s3cr3t"}})";
    // The caller still gets the real key; only the logged copy is masked.
    EXPECT_EQ(SystemData::sharedSystemData()->getBaseInfo(), side->baseInfo);
    // The capture refers to the local lines, so it is removed before that vector goes away.
    engine::Log::setCapture({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], R"( game BaseInfo : {"info":{"device_id":"d","device_key":"<hidden>"}})");
}

TEST_F(SystemDataTest, BaseNodeInfoIsNullWithoutAnInfoMember) {
    SystemData* data = SystemData::sharedSystemData();
    // Empty text, text that is not JSON, an array, and an object that lacks the member.
    for (const char* text : {"", "not json", "[1,2]", R"({"other":1})"}) {
        side->baseInfo = text;
        EXPECT_TRUE(data->getBaseNodeInfo().isNull()) << text;
    }
}

}  // namespace
