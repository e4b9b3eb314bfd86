// The recharge records: the raw base info sent once, the rows top-down in the order the service sends
// them, the empty-list text, and a failed download that leaves the spinner turning.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/net/HttpClient.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/scene/Label.h"
#include "engine/scene/ScrollView.h"
#include "engine/scene/Sprite.h"
#include "tests/support/Boxes.h"
#include "tests/support/ScreenFixture.h"
#include "ui/ScrollList.h"

namespace {

// Drives the recharge-record list through the router, as the game opens it, against canned service
// answers. Each case begins with open(), which registers the answer, pushes the list's scene over
// an empty one, finds the list and only then delivers the answer. shown() and rowTexts() read the
// `list` pointer that open() sets, so they are valid only after it. The checks look at which of
// the tagged children is visible and at the texts and positions of the rows.
class ScrollListTest : public ScreenTest {
protected:
    ScrollList* list = nullptr;

    // A failed ASSERT_ leaves only open(), not the test that called it, and gtest accepts these
    // macros only in functions returning void.
    void open(const std::string& answerText, int status = 200) {
        // The loading screen preloads this sheet in the game.
        ASSERT_TRUE(engine::SpriteFrameCache::getInstance().addSpriteFramesWithFile("plist/load/load.plist"));
        // The answer is registered before the screen exists, so the list's request finds it on
        // opening.
        answer("RechargeRecord", answerText, status);
        h.runScene(engine::Scene::create());
        ASSERT_TRUE(Router::pushNamedScene("recharge records"));
        settledScene();
        list = findOnStage<ScrollList>();
        ASSERT_NE(list, nullptr);
        deliverAnswers();
        h.frames(3);
    }
    bool shown(int tag) { return list->getChildByTag(tag)->isVisible(); }
    // The texts of row i's labels, in the order they were added (name, time, price line).
    std::vector<std::string> rowTexts(std::size_t i) {
        // A missing row gives an empty vector, so the caller's comparison fails instead of reading
        // past the end.
        std::vector<std::string> texts;
        const auto& rows = list->getScrollView()->getContainer()->getChildren();
        if (i >= rows.size()) return texts;
        for (engine::Node* child : rows[i]->getChildren())
            if (auto* label = dynamic_cast<engine::Label*>(child)) texts.push_back(label->getString());
        return texts;
    }
};

TEST_F(ScrollListTest, NoRecordsShowsTheMessage) {
    // Two shapes of "nothing": an empty array, and an object where the array should be.
    for (const char* text : {R"({"Body":{"record_list":[]}})", R"({"Body":{"record_list":{"name":"x"}}})"}) {
        SCOPED_TRACE(text);
        open(text);
        EXPECT_EQ(requestCount("RechargeRecord"), 1);
        EXPECT_EQ(requests.back(), "RechargeRecord|" + side->getBaseInfo());
        EXPECT_TRUE(shown(ScrollList::kMessageTag));
        EXPECT_FALSE(shown(ScrollList::kScrollTag));
        EXPECT_FALSE(shown(ScrollList::kSpinnerTag));
        EXPECT_EQ(dynamic_cast<engine::Label*>(list->getChildByTag(ScrollList::kMessageTag))->getString(),
                  "无充值记录");
        std::lock_guard<std::mutex> lock(mutex);
        // Cleared between passes, so that the count of 1 covers the next pass's own request.
        requests.clear();
    }
}

TEST_F(ScrollListTest, TheTitleClearsTheTopBorderAndEachRowsTextsStandInsideTheRowsFrame) {
    using namespace testing_support;
    open(R"({"Body":{"record_list":[{"name":"6000金币","time":"2026-12-24 10:00:00","price":30,)"
         R"("pay_medth":"沙盒支付"}]}})");
    const engine::Size win = h.director().getWinSize();
    engine::Sprite* title = nullptr;
    engine::Sprite* box = nullptr;
    for (engine::Node* child : list->getChildren())
        if (auto* sprite = dynamic_cast<engine::Sprite*>(child)) {
            auto& frames = engine::SpriteFrameCache::getInstance();
            if (sprite->getSpriteFrame() == frames.getSpriteFrameByName("payrecord_title.png"))
                title = sprite;
            if (sprite->getSpriteFrame() == frames.getSpriteFrameByName("UIMATCH_UI_BOX.png")) box = sprite;
        }
    ASSERT_NE(title, nullptr);
    ASSERT_NE(box, nullptr);
    // The backdrop's border of lights takes the top 12 units.
    EXPECT_LE(worldBox(title).getMaxY(), win.height - 12) << describe(worldBox(title));
    EXPECT_GE(worldBox(title).getMinY(), worldBox(box).getMaxY() - kFrameRim)
        << describe(worldBox(title)) << " over " << describe(worldBox(box));

    const auto& rows = list->getScrollView()->getContainer()->getChildren();
    ASSERT_EQ(rows.size(), 1u);
    engine::Sprite* frame = nullptr;
    std::vector<engine::Label*> labels;
    for (engine::Node* child : rows[0]->getChildren()) {
        if (auto* label = dynamic_cast<engine::Label*>(child)) labels.push_back(label);
        if (auto* sprite = dynamic_cast<engine::Sprite*>(child)) frame = sprite;
    }
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(labels.size(), 3u);
    for (engine::Label* label : labels)
        EXPECT_TRUE(insideOf(worldBox(label), worldBox(frame), kFrameRim))
            << label->getString() << ": " << describe(worldBox(label)) << " in " << describe(worldBox(frame));
}

TEST_F(ScrollListTest, RecordsFillRowsFromTheTopInTheServicesOrder) {
    open(R"({"Body":{"record_list":[)"
         R"({"name":"6000金币","time":"2026-12-24 10:00:00","price":30,"pay_medth":"沙盒"},)"
         R"({"name":"1000金币","time":"2026-12-23 09:00:00","price":"1","pay_medth":7}]}})");
    EXPECT_TRUE(shown(ScrollList::kScrollTag));
    EXPECT_FALSE(shown(ScrollList::kMessageTag));
    EXPECT_FALSE(shown(ScrollList::kSpinnerTag));
    ASSERT_EQ(list->records().size(), 2u);
    // With a zero height the spacing check below would also pass for rows lying on top of each
    // other.
    ASSERT_GT(list->getCellSize().height, 0);
    EXPECT_EQ(rowTexts(0), (std::vector<std::string>{"6000金币", "2026-12-24 10:00:00", "30元  (沙盒)"}));
    // Members of the wrong kind read as absent.
    EXPECT_EQ(rowTexts(1), (std::vector<std::string>{"1000金币", "2026-12-23 09:00:00", "0元  ()"}));
    const auto& rows = list->getScrollView()->getContainer()->getChildren();
    const engine::Vec2 top = rows[0]->convertToWorldSpace(engine::Vec2());
    const engine::Vec2 next = rows[1]->convertToWorldSpace(engine::Vec2());
    // World y points up, so the second row lies one cell height lower.
    EXPECT_EQ(next.y, top.y - list->getCellSize().height);
    // The first row sits at the top of the view.
    engine::ScrollView* view = list->getScrollView();
    const engine::Vec2 viewTop = view->convertToWorldSpace(engine::Vec2(0, view->getViewSize().height));
    // A row's origin is its lower edge; adding the cell height gives its top edge.
    EXPECT_FLOAT_EQ(top.y + list->getCellSize().height, viewTop.y);
}

TEST_F(ScrollListTest, FailedDownloadOrAnAnswerWithoutBodyKeepsTheSpinnerTurning) {
    // 503 fails the download itself; 200 delivers an answer that lacks "Body".
    for (int status : {503, 200}) {
        SCOPED_TRACE(status);
        open(R"({"record_list":[]})", status);
        EXPECT_TRUE(shown(ScrollList::kSpinnerTag));
        EXPECT_FALSE(shown(ScrollList::kMessageTag));
        // A visible spinner could still be frozen, so its angle is compared across a quarter
        // second.
        const float angle = list->getChildByTag(ScrollList::kSpinnerTag)->getRotation();
        h.advance(0.25f);
        EXPECT_NE(list->getChildByTag(ScrollList::kSpinnerTag)->getRotation(), angle);
    }
}

TEST_F(ScrollListTest, FailedDownloadKeepsTheSpinnerTurningAndBackReturns) {
    open("{}", 503);
    EXPECT_TRUE(shown(ScrollList::kSpinnerTag));
    EXPECT_FALSE(shown(ScrollList::kMessageTag));
    const float angle = list->getChildByTag(ScrollList::kSpinnerTag)->getRotation();
    h.advance(0.25f);
    EXPECT_NE(list->getChildByTag(ScrollList::kSpinnerTag)->getRotation(), angle);
    h.back();
    settledScene();
    // Of the two scenes open() stacked, only the empty base scene is left.
    EXPECT_EQ(h.director().getSceneCount(), 1u);
}

// The poll gives up after 50 s of frames, but the request is not cancelled: an answer that comes later
// than that, and later than the client's own read time-out (cut to 1 s here, so the test waits
// seconds rather than a minute), still arrives and is handled, since list requests carry a time-out
// of their own past the poll's.
TEST_F(ScrollListTest, AnAnswerAfterThePollGaveUpIsStillHandled) {
    ASSERT_TRUE(engine::SpriteFrameCache::getInstance().addSpriteFramesWithFile("plist/load/load.plist"));
    engine::HttpClient& client = *engine::HttpClient::getInstance();
    const int defaultTimeout = client.getTimeoutForRead();
    client.setTimeoutForRead(1);
    answer("RechargeRecord", R"({"Body":{"record_list":[]}})");
    hold("RechargeRecord");
    h.runScene(engine::Scene::create());
    ASSERT_TRUE(Router::pushNamedScene("recharge records"));
    settledScene();
    h.advance(55);
    EXPECT_TRUE(h.hasLog("download timeout!!"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    releaseAll();
    deliverAnswers();
    client.setTimeoutForRead(defaultTimeout);
    EXPECT_FALSE(h.hasLog("response failed"));
    EXPECT_TRUE(h.hasLog("json : {\"Body\":{\"record_list\":[]}}"));
}

}  // namespace
