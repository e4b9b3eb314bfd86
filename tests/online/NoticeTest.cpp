// The ticker, stepped in exact frames with real font metrics.
#include <gtest/gtest.h>
#include <json/reader.h>

#include "app/VisibleRect.h"
#include "core/GameData.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "online/Notice.h"
#include "tests/support/Harness.h"

namespace {

// Steps the ticker in frames of 1/60 s and reads the text, position, colour and scale of its
// label, the child with tag 0. Lists go from JSON text through parse() into Notice::create() or,
// to replace a running list, init(). shown() detects each new message by the action-over flag
// falling from true to false, and the expected times come from the cycle of 0.5 s in, 2 s still
// and 0.5 s out, with scrolling added for wide texts. Malformed JSON fails the test in parse()
// without stopping it.
Json::Value parse(const std::string& text) {
    Json::Value root;
    Json::Reader reader;
    EXPECT_TRUE(reader.parse(text, root)) << text;
    return root;
}

const char* kWelcome =
    R"({"id":"0","detail":[{"color":{"r":0,"g":255,"b":0},"chars":"欢迎光临，祝您游戏愉快！"}]})";

// Builds a list of white messages without an id. The texts are pasted in unescaped, so they must
// not contain quotes or backslashes.
std::string items(std::initializer_list<const char*> texts) {
    std::string detail;
    for (const char* t : texts) {
        if (!detail.empty()) detail += ",";
        detail += std::string(R"({"color":{"r":255,"g":255,"b":255},"chars":")") + t + "\"}";
    }
    return "{\"detail\":[" + detail + "]}";
}

// Measures with a real label in the app's font, so that tests derive box widths and scroll times
// from it instead of fixing numbers that depend on the font.
float textWidth(const std::string& text) {
    auto* label = engine::Label::create(text, VisibleRect::getFontType(), VisibleRect::getFontSize());
    return label->getContentSize().width;
}

class NoticeTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene = engine::Scene::create();
        harness.runScene(scene);
    }
    // The list must be one the ticker accepts: create() returns null for a bad one, and the result
    // is used here unchecked.
    Notice* add(const std::string& json, const engine::Rect& rect) {
        Notice* notice = Notice::create(parse(json), rect);
        scene->addChild(notice);
        return notice;
    }
    engine::Label* label(Notice* notice) { return dynamic_cast<engine::Label*>(notice->getChildByTag(0)); }
    // Texts in the order the ticker starts them, over `frames` frames.
    std::vector<std::string> shown(Notice* notice, int frames, std::vector<int>* startFrames = nullptr) {
        std::vector<std::string> texts;
        // Read before the first step, so a message that starts in the very first frame is seen,
        // while one already moving is not reported.
        bool wasOver = notice->getActionOver();
        for (int f = 0; f < frames; ++f) {
            harness.frames(1);
            if (wasOver && !notice->getActionOver()) {
                texts.push_back(label(notice)->getString());
                // Counted from 0 at this call, not from the creation of the ticker.
                if (startFrames) startFrames->push_back(f);
            }
            wasOver = notice->getActionOver();
        }
        return texts;
    }

    testing_support::Harness harness;
    engine::Scene* scene = nullptr;
    // With a height of 24, a message enters from y 416, rests at 440 and leaves at 464.
    engine::Rect box{20, 440, 280, 24};
};

TEST_F(NoticeTest, TheWelcomeNoticeShowsGreenAndCyclesEveryThreeSeconds) {
    Notice* notice = add(kWelcome, box);
    ASSERT_NE(notice, nullptr);
    std::vector<int> starts;
    // Ten seconds are 600 frames, with starts at 0, 180, 360 and 540, enough for several
    // intervals.
    const auto texts = shown(notice, 60 * 10, &starts);
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], "欢迎光临，祝您游戏愉快！");
    const engine::Color3B colour = label(notice)->getColor();
    EXPECT_EQ(colour.r, 0);
    EXPECT_EQ(colour.g, 255);
    EXPECT_EQ(colour.b, 0);
    // 0.5 s up, 2 s still, 0.5 s up: 180 frames of 1/60 s.
    for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_EQ(starts[i] - starts[i - 1], 180) << i;
}

TEST_F(NoticeTest, AMessageSlidesInStaysAndLeavesUpwards) {
    Notice* notice = add(kWelcome, box);
    // The first frame starts the message and already moves it by one frame's time.
    harness.frames(1);
    engine::Label* l = label(notice);
    EXPECT_FLOAT_EQ(l->getPositionX(), box.origin.x);
    // The slide covers 24 units in 30 frames, 0.8 a frame, so y is 416.8 after the first.
    EXPECT_NEAR(l->getPositionY(), box.origin.y - box.size.height + box.size.height / 30, 0.01);
    harness.frames(29);
    EXPECT_NEAR(l->getPositionY(), box.origin.y, 0.01) << "in the box after 0.5 s";
    harness.frames(120);
    EXPECT_NEAR(l->getPositionY(), box.origin.y, 0.01) << "still for 2 s";
    // 1 + 29 + 120 + 30 = 180 frames, the end of the cycle and the last moment before the next
    // message.
    harness.frames(30);
    EXPECT_NEAR(l->getPositionY(), box.origin.y + box.size.height, 0.01) << "above the box";
}

TEST_F(NoticeTest, AMessageExactlyAsWideAsTheBoxDoesNotScroll) {
    const std::string text = "恰好一样宽的消息";
    // The width is cut to a whole number, so the text may exceed the box by a fraction of a unit
    // and must still not scroll.
    const engine::Rect exact{20, 440, static_cast<float>(static_cast<int>(textWidth(text))), 24};
    Notice* notice = add(items({text.c_str()}), exact);
    // One full cycle is checked on every frame, so even a brief shift would show.
    for (int f = 0; f < 180; ++f) {
        harness.frames(1);
        ASSERT_FLOAT_EQ(label(notice)->getPositionX(), exact.origin.x) << f;
    }
}

TEST_F(NoticeTest, AWiderMessageScrollsLeftAtFiftyUnitsPerSecond) {
    const std::string text = "一条很长很长的消息，比框子宽得多，必须向左滚动才能看完整";
    const int w = static_cast<int>(textWidth(text));
    const engine::Rect narrow{20, 440, 100, 24};
    // At least 100 units must scroll, which takes 2 s, so the one second measured below lies
    // wholly within the movement.
    ASSERT_GT(w, 200);
    Notice* notice = add(items({text.c_str()}), narrow);
    harness.frames(150);  // up and the first wait
    EXPECT_FLOAT_EQ(label(notice)->getPositionX(), narrow.origin.x);
    harness.frames(60);
    // 60 frames are one second, hence 50 units to the left.
    EXPECT_NEAR(label(notice)->getPositionX(), narrow.origin.x - 50, 0.5);
    std::vector<int> starts;
    shown(notice, 60 * 20, &starts);
    ASSERT_FALSE(starts.empty());
    // The second message starts one cycle after the first (frame 1): 0.5 + 2 + (w - v)/50 + 2 + 0.5 s.
    const float cycle = 5 + (w - 100) / 50.0f;
    // 210 frames had run before shown() began to count. For a width of 300 the cycle is 5 + 200 /
    // 50 = 9 s, or 540 frames, so starts[0] would be 330.
    EXPECT_NEAR((210 + starts[0]) / 60.0f, cycle, 1.0f / 60);
}

TEST_F(NoticeTest, TextTallerThanAShallowBoxIsScaledToItsHeight) {
    const engine::Rect shallow{20, 440, 280, 12};
    Notice* notice = add(kWelcome, shallow);
    harness.frames(30);
    engine::Label* l = label(notice);
    ASSERT_GT(l->getContentSize().height, shallow.size.height) << "the fixture must be shallower than a line";
    EXPECT_NEAR(l->getContentSize().height * l->getScaleY(), shallow.size.height, 0.01);
    // A box a line fits in leaves the text as it is.
    Notice* roomy = add(kWelcome, box);
    harness.frames(1);
    EXPECT_FLOAT_EQ(label(roomy)->getScaleY(), 1.0f);
}

TEST_F(NoticeTest, ThreeItemsCycleInOrder) {
    Notice* notice = add(items({"甲", "乙", "丙"}), box);
    // One spare frame for each message: the fifth starts at frame 720, well within the 905.
    const auto texts = shown(notice, 181 * 5);
    ASSERT_GE(texts.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 5),
              (std::vector<std::string>{"甲", "乙", "丙", "甲", "乙"}));
}

TEST_F(NoticeTest, AReplacementListRestartsAtItemZeroAfterTheMovingMessage) {
    Notice* notice = add(items({"甲", "乙", "丙"}), box);
    shown(notice, 181 + 60);  // 乙 is moving
    ASSERT_EQ(label(notice)->getString(), "乙");
    // init() on a running ticker swaps the list without cutting off the message on screen.
    ASSERT_TRUE(notice->init(parse(items({"一", "二"}))));
    harness.frames(30);
    EXPECT_EQ(label(notice)->getString(), "乙") << "the moving message finishes";
    // 乙 is already moving when counting begins, so it is not recorded and the first entry is the
    // new list's item zero.
    const auto texts = shown(notice, 181 * 3);
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 3),
              (std::vector<std::string>{"一", "二", "一"}));
    // The replacement must not leave a second label behind.
    int labels = 0;
    for (auto* child : notice->getChildren()) labels += child->getTag() == 0;
    EXPECT_EQ(labels, 1);
}

TEST_F(NoticeTest, ABadListIsRejectedAndTheOldOneKeepsRunningWithinItsBounds) {
    Notice* notice = add(items({"甲", "乙", "丙"}), box);
    // The third message starts at frame 360 and 372 have run. Index 2 is the highest, so it would
    // be out of range if a shorter list took over.
    shown(notice, 181 * 2 + 10);  // 丙 is moving, index 2
    const char* bad[] = {
        "null",
        R"({"id":"x"})",
        R"({"detail":[]})",
        R"({"detail":"text"})",
        R"({"detail":[{"color":{"r":1,"g":2,"b":3},"chars":"ok"},{"color":{"r":1,"g":2},"chars":"no b"}]})",
        R"({"detail":[{"color":{"r":"1","g":2,"b":3},"chars":"text r"}]})",
        R"({"detail":[{"color":{"r":1,"g":2,"b":3}}]})",
        R"({"detail":[{"color":{"r":1.5e300,"g":2,"b":3},"chars":"huge"}]})",
    };
    // The fifth list has a good first item and a bad second one: items are not taken over singly,
    // the list is refused whole.
    for (const char* text : bad) EXPECT_FALSE(notice->init(parse(text))) << text;
    EXPECT_EQ(notice->getItems().size(), 3u) << "the partly valid list left the old one alone";
    // The maximum is the number of items, one more than the last valid index.
    EXPECT_EQ(notice->getNoticeMaxIndex(), 3);
    // The next starts fall at frames 540, 720 and 900 and the run ends at 915, so three are
    // recorded.
    const auto texts = shown(notice, 181 * 3);
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 3),
              (std::vector<std::string>{"甲", "乙", "丙"}));
    EXPECT_EQ(Notice::create(parse("null"), box), nullptr);
}

TEST_F(NoticeTest, ColoursAreTakenModulo256) {
    // Only the low eight bits count: 256 becomes 0, 511 becomes 255 and -1 becomes 255.
    Notice* notice = add(R"({"detail":[{"color":{"r":256,"g":511,"b":-1},"chars":"c"}]})", box);
    const auto colour = notice->getItems()[0].color;
    EXPECT_EQ(colour.r, 0);
    EXPECT_EQ(colour.g, 255);
    EXPECT_EQ(colour.b, 255);
}

TEST_F(NoticeTest, AStringIdIsStoredANumericOneIsNot) {
    ASSERT_NE(GameData::sharedGameData(), nullptr);
    // A known value, so that an untouched entry differs from an absent one, which would read as
    // empty.
    GameData::sharedGameData()->setStrForKey("notice_id", "before");
    add(R"({"id":7,"detail":[{"color":{"r":1,"g":2,"b":3},"chars":"n"}]})", box);
    EXPECT_EQ(GameData::sharedGameData()->getStrForKey("notice_id", ""), "before");
    add(R"({"id":"n42","detail":[{"color":{"r":1,"g":2,"b":3},"chars":"n"}]})", box);
    EXPECT_EQ(GameData::sharedGameData()->getStrForKey("notice_id", ""), "n42");
    // The shared object outlives the fixture, so it is dropped here.
    GameData::purgeGameData();
}

TEST_F(NoticeTest, DrawingIsClippedToTheBox) {
    add(kWelcome, box);
    // After 40 frames the message is at rest inside the box, so there is something to draw.
    harness.frames(40);
    harness.renderer().setRecording(true);
    harness.frames(1);
    const auto calls = harness.renderer().recordedCalls();
    harness.renderer().setRecording(false);
    // With no calls recorded the loop would check nothing and the test would pass.
    ASSERT_FALSE(calls.empty());
    for (const auto& call : calls) {
        EXPECT_TRUE(call.clipped);
        EXPECT_FLOAT_EQ(call.clip.origin.x, box.origin.x);
        EXPECT_FLOAT_EQ(call.clip.origin.y, box.origin.y);
        EXPECT_FLOAT_EQ(call.clip.size.width, box.size.width);
        EXPECT_FLOAT_EQ(call.clip.size.height, box.size.height);
    }
    EXPECT_EQ(harness.renderer().clipErrors(), 0);
}

}  // namespace
