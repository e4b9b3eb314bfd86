// What players write to the operators: feedback and shipping details, refused with a reason the
// game can show when a player typed something wrong, 400 when the body has the wrong shape, and
// shown (escaped) on the console.
#include "tests/server/ConsoleHarness.h"

#include <gtest/gtest.h>

using namespace servicetest;

namespace {

Json::Value feedback(const std::string& device, const Json::Value& text) {
    Json::Value b = infoOf(device);
    b["text"] = text;
    return b;
}

Json::Value details(const std::string& device, const std::string& name, const std::string& phone,
                    const std::string& qq, const std::string& address) {
    Json::Value b = infoOf(device);
    b["name"] = name;
    b["mphone"] = phone;
    b["qq"] = qq;
    b["address"] = address;
    return b;
}

std::string repeat(const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

}  // namespace

TEST(Feedback, KeptTrimmedAndRefusedWithAReasonWhenEmptyTooLongOrUnprintable) {
    TestService s;
    const Answer ok = s.post("SubmitFeedback", feedback("fb-1", "  转盘太快了\r\n第二行  "));
    ASSERT_EQ(ok.status, 200);
    EXPECT_EQ(ok.json["Body"]["result"].asInt(), 1);
    EXPECT_EQ(ok.json["Body"]["content"].asString(), "感谢您的反馈！");
    const struct {
        Json::Value text;
        const char* reason;
    } refused[] = {
        {"   \n ", "请填写反馈内容"},
        {repeat("字", 501), "反馈内容请不要超过500字"},
        {"bell\x07", "反馈内容含有无法显示的字符"},
    };
    for (const auto& r : refused) {
        const Answer a = s.post("SubmitFeedback", feedback("fb-1", r.text));
        ASSERT_EQ(a.status, 200);
        EXPECT_EQ(a.json["Body"]["result"].asInt(), 0);
        EXPECT_EQ(a.json["Body"]["content"].asString(), r.reason);
    }
    // 500 characters of three bytes each are fine.
    EXPECT_EQ(s.post("SubmitFeedback", feedback("fb-1", repeat("字", 500))).json["Body"]["result"].asInt(),
              1);
    // The wrong shape, or bytes far past any 500 characters: 400 and nothing kept.
    EXPECT_EQ(s.post("SubmitFeedback", feedback("fb-1", 42)).status, 400);
    EXPECT_EQ(s.post("SubmitFeedback", infoOf("fb-1")).status, 400);
    EXPECT_EQ(s.post("SubmitFeedback", feedback("fb-1", std::string(2001, 'x'))).status, 400);
    std::vector<service::Feedback> kept;
    s.inspect([&](service::StoreTx& tx) { kept = tx.feedbackList(10); });
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[1].text, "转盘太快了\n\n第二行");
    EXPECT_EQ(kept[1].sysAccount, "kv00000001");
}

TEST(Feedback, TenADayPerAccountThenTheNextDayAgain) {
    TestService s;
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(s.post("SubmitFeedback", feedback("fb-2", "第" + std::to_string(i) + "条"))
                      .json["Body"]["result"]
                      .asInt(),
                  1);
    const Answer eleventh = s.post("SubmitFeedback", feedback("fb-2", "再来一条"));
    EXPECT_EQ(eleventh.json["Body"]["result"].asInt(), 0);
    EXPECT_EQ(eleventh.json["Body"]["content"].asString(), "今天的反馈已经很多了，请明天再来");
    // Another account is not held back by this one.
    EXPECT_EQ(s.post("SubmitFeedback", feedback("fb-3", "你好")).json["Body"]["result"].asInt(), 1);
    s.clock.advance(86400);
    EXPECT_EQ(s.post("SubmitFeedback", feedback("fb-2", "新的一天")).json["Body"]["result"].asInt(), 1);
}

TEST(PlayerInfo, SavedAndReplacedWhileWrongValuesAreRefusedWithTheirReasonAndChangeNothing) {
    TestService s;
    ASSERT_EQ(s.post("SavePlayerInfo", details("pi-1", " 张三 ", "138-0000-0000", "12345", "北京市海淀区1号"))
                  .json["Body"]["result"]
                  .asInt(),
              1);
    const struct {
        Json::Value body;
        const char* reason;
    } refused[] = {
        {details("pi-1", repeat("名", 21), "", "", ""), "姓名请不要超过20字"},
        {details("pi-1", "李四", "13800000000x", "", ""), "手机号码只能填写数字"},
        {details("pi-1", "李四", "", "qq12", ""), "QQ号码只能填写数字"},
        {details("pi-1", "李四", "", "", repeat("址", 101)), "发货地址请不要超过100字"},
        {details("pi-1", "李四", "", "", "第一行\n第二行"), "填写的内容含有无法显示的字符"},
    };
    for (const auto& r : refused) {
        const Answer a = s.post("SavePlayerInfo", r.body);
        ASSERT_EQ(a.status, 200);
        EXPECT_EQ(a.json["Body"]["content"].asString(), r.reason);
        EXPECT_EQ(a.json["Body"]["result"].asInt(), 0);
    }
    Json::Value noAddress = details("pi-1", "李四", "", "", "");
    noAddress.removeMember("address");
    EXPECT_EQ(s.post("SavePlayerInfo", noAddress).status, 400);
    std::optional<service::PlayerDetails> d;
    s.inspect([&](service::StoreTx& tx) { d = tx.playerDetails(tx.accountByDevice("pi-1")->id); });
    ASSERT_TRUE(d);
    EXPECT_EQ(d->name, "张三");
    EXPECT_EQ(d->phone, "138-0000-0000");
    EXPECT_EQ(d->qq, "12345");
    EXPECT_EQ(d->address, "北京市海淀区1号");
    // A second save replaces the first whole, empty values included.
    ASSERT_EQ(
        s.post("SavePlayerInfo", details("pi-1", "李四", "", "", "上海")).json["Body"]["result"].asInt(), 1);
    s.inspect([&](service::StoreTx& tx) { d = tx.playerDetails(tx.accountByDevice("pi-1")->id); });
    EXPECT_EQ(d->name, "李四");
    EXPECT_EQ(d->phone, "");
    EXPECT_EQ(d->address, "上海");
}

TEST(ConsoleFeedback, TheFeedbackPageAndThePlayerPageShowWhatPlayersEnteredEscaped) {
    ConsoleService c;
    const std::string cookie = c.login();
    ASSERT_EQ(
        c.svc.post("SubmitFeedback", feedback("cf-1", "<b>太难</b> & 太快")).json["Body"]["result"].asInt(),
        1);
    const std::string page = c.get("/console/feedback", cookie).body;
    EXPECT_NE(page.find("&lt;b&gt;太难&lt;/b&gt; &amp; 太快"), std::string::npos) << page;
    EXPECT_EQ(page.find("<b>太难"), std::string::npos);
    EXPECT_NE(page.find("/console/players?q=kv00000001"), std::string::npos);

    const std::string before = c.get("/console/players?q=kv00000001", cookie).body;
    EXPECT_NE(before.find("<span id=\"address\">未填写</span>"), std::string::npos);
    ASSERT_EQ(c.svc.post("SavePlayerInfo", details("cf-1", "王<五>", "13800000000", "", "广州\"天河\""))
                  .json["Body"]["result"]
                  .asInt(),
              1);
    const std::string after = c.get("/console/players?q=kv00000001", cookie).body;
    EXPECT_NE(after.find("<span id=\"name\">王&lt;五&gt;</span>"), std::string::npos);
    EXPECT_NE(after.find("<span id=\"phone\">13800000000</span>"), std::string::npos);
    EXPECT_NE(after.find("<span id=\"qq\">未填写</span>"), std::string::npos);
    EXPECT_NE(after.find("<span id=\"address\">广州&quot;天河&quot;</span>"), std::string::npos);
    // Without a login the page is not shown.
    EXPECT_EQ(c.get("/console/feedback").status, 303);
}
