// The detail pages: the stored player data (102), a prize with its picture (100) and an exchange
// record (101), the page's scrolling, and answers that show nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "app/VisibleRect.h"
#include "engine/resource/FileUtils.h"
#include "engine/resource/UserDefaults.h"
#include "engine/runtime/NotificationCenter.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Sprite.h"
#include "tests/goods/PrizeFixture.h"

namespace {

// Adds a picture route and page helpers to PrizeTest. The helpers look up the page on the stage at
// each call, so after a second openPage they see the new page, while pointers taken earlier still
// refer to the old one.
class DetailLayerTest : public PrizeTest {
protected:
    void SetUp() override {
        PrizeTest::SetUp();
        // A real PNG from the resources is served, so the page can decode what it downloads.
        const auto png =
            engine::readFile(engine::FileUtils::getInstance().fullPathForFilename("plist/load/load.png"));
        ASSERT_TRUE(png.has_value());
        picture = *png;
        service.server.Get(R"(/images/(.+))", [this](const httplib::Request&, httplib::Response& res) {
            ++pictureRequests;
            res.set_content(picture, "image/png");
        });
    }
    DetailLayer* page() { return findOnStage<DetailLayer>(); }
    engine::Node* title(int tag) { return page()->getDetailNode()->getChildByTag(tag); }
    // Shows the page, delivers the waiting answers and runs two frames. A test has to set its
    // answer() before calling this. The ASSERT at the end leaves only this helper, not the test
    // that called it.
    void openPage(int index, int id) {
        show(DetailScene::scene(index, id));
        deliverAnswers();
        h.frames(2);
        ASSERT_NE(page(), nullptr);
    }
    // Null when the page has no content layer, which is what a refused request leads to; tests
    // that expect content use the result directly.
    ScrollViewLayer* content() {
        return dynamic_cast<ScrollViewLayer*>(page()->getChildByTag(DetailLayer::kPageTag));
    }
    // The page's label texts, top to bottom.
    std::vector<std::string> lines() {
        // Each text is paired with its height and sorted by falling y, since y grows upwards.
        // Children that are not labels, such as the picture, are left out. Labels at the same
        // height would come in no fixed order.
        std::vector<std::pair<float, std::string>> found;
        for (engine::Node* n : content()->getScrollView()->getContainer()->getChildren())
            if (auto* l = dynamic_cast<engine::Label*>(n))
                found.emplace_back(l->getPositionY(), l->getString());
        std::sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.first > b.first; });
        std::vector<std::string> texts;
        for (auto& f : found) texts.push_back(f.second);
        return texts;
    }
    std::string picture;
    // Atomic because the server's handler counts on its own thread while the test reads the value.
    std::atomic<int> pictureRequests{0};
};

TEST_F(DetailLayerTest, PlayerDataWithNothingStoredReadsNotFilledOnEveryLine) {
    openPage(DetailScene::kUserPage, 0);
    EXPECT_EQ(lines(), (std::vector<std::string>{"用户名：<未填写>", "姓名：<未填写>", "手机：<未填写>",
                                                 "QQ：<未填写>", "发货地址：<未填写>"}));
    // The player page is filled from stored data alone, so opening it must not send a request.
    EXPECT_TRUE(requests.empty());
    // This page has a title of its own, shown in place of the common one.
    EXPECT_FALSE(title(DetailLayer::kTitleTag)->isVisible());
    EXPECT_TRUE(title(DetailLayer::kUserTitleTag)->isVisible());
    EXPECT_FALSE(title(DetailLayer::kLoadingTag)->isVisible());
    EXPECT_EQ(content()->getPosition(), engine::Vec2(25, 32));
}

TEST_F(DetailLayerTest, PlayerDataShowsWhatTheJavaSideStored) {
    engine::UserDefaults& d = engine::UserDefaults::getInstance();
    // The values are stored before the page is opened, since it reads them while it is built. The
    // key "qq" is left out on purpose: its line must fall back to the placeholder without
    // disturbing its neighbours.
    d.setStringForKey("account", "kv42");
    d.setStringForKey("name", "张三");
    d.setStringForKey("mphone", "13800000000");
    d.setStringForKey("address", "北京市海淀区一号");
    openPage(DetailScene::kUserPage, 0);
    EXPECT_EQ(lines(), (std::vector<std::string>{"用户名：kv42", "姓名：张三", "手机：13800000000",
                                                 "QQ：<未填写>", "发货地址：北京市海淀区一号"}));
}

TEST_F(DetailLayerTest, ThePlayerPageOffersItsFormAndIsDrawnAgainOnceTheDetailsAreKept) {
    openPage(DetailScene::kUserPage, 0);
    auto* layer = findOnStage<DetailLayer>();
    ASSERT_NE(layer, nullptr);
    auto* edit = dynamic_cast<engine::Menu*>(layer->getChildByTag(DetailLayer::kEditTag));
    ASSERT_NE(edit, nullptr);
    tapItem(dynamic_cast<engine::MenuItem*>(edit->getChildren().front()));
    // On the desktop the tap gets as far as this log line, so the test plays the form's part
    // itself: it stores a value and then posts the notice.
    EXPECT_TRUE(h.hasLog("desktop: user info requested"));
    engine::UserDefaults::getInstance().setStringForKey("qq", "12345");
    engine::NotificationCenter::getInstance().postNotification(DetailLayer::kUserInfoNotice);
    // Index 3 is the QQ line. No frame runs between the notice and this check, so the page has to
    // be redrawn within the post itself.
    EXPECT_EQ(lines()[3], "QQ：12345");
}
TEST_F(DetailLayerTest, APrizeShowsItsTextsAndItsDownloadedPictureReplacesThePlaceholder) {
    // The image address is built from the running service's own URL, so the download goes to the
    // route added in SetUp.
    answer("GetPrizeDetail", R"({"Body":{"image_url":")" + service.url("/images/d7.png") +
                                 R"(","name":"保温杯","price":"300彩蛋","detail":"不锈钢，500毫升"}})");
    openPage(DetailScene::kPrizePage, 7);
    const Json::Value body = lastBody("GetPrizeDetail");
    EXPECT_EQ(body["id"], 7);
    EXPECT_EQ(body["info"], baseInfo());
    EXPECT_TRUE(page()->getLoadingDetailSuc());
    EXPECT_FALSE(title(DetailLayer::kLoadingTag)->isVisible());
    EXPECT_EQ(lines(), (std::vector<std::string>{"保温杯", "300彩蛋", "不锈钢，500毫升"}));
    // A second delivery is needed: openPage brought the detail answer, and the picture can be
    // requested only once that answer has named its address.
    deliverAnswers();
    h.frames(2);
    EXPECT_EQ(pictureRequests.load(), 1);
    auto* shown = dynamic_cast<engine::Sprite*>(
        content()->getScrollView()->getContainer()->getChildByTag(ScrollViewLayer::kPictureTag));
    ASSERT_NE(shown, nullptr);
    // The downloaded picture, unscaled, in the placeholder's place above the texts.
    EXPECT_EQ(shown->getScaleX(), 1.f);
    EXPECT_EQ(shown->getContentSize(),
              engine::Sprite::create(VisibleRect::getImagePath("x/d7.png"))->getContentSize());
    EXPECT_GT(shown->getPositionY(), 0);

    // Opened again with the picture cached: shown at half size, nothing downloaded.
    openPage(DetailScene::kPrizePage, 7);
    // Looked up again, because the earlier pointer belongs to the page that was replaced.
    shown = dynamic_cast<engine::Sprite*>(
        content()->getScrollView()->getContainer()->getChildByTag(ScrollViewLayer::kPictureTag));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->getScaleX(), 0.5f);
    // The count stays at 1 over both visits, which shows that the second one used the stored
    // picture.
    EXPECT_EQ(pictureRequests.load(), 1);
}

TEST_F(DetailLayerTest, ARecordReadsTopDownAndATallPageStartsAtItsTop) {
    // 600 characters wrap over many lines and push the page beyond the 330 high view.
    const std::string longStatus(600, 'x');
    answer("ExchangePrizeDetail",
           R"({"Body":{"order":"KV-0001","name":"保温杯","exchange_time":"2026-12-24 10:00",)"
           R"("status":")" +
               longStatus + R"("}})");
    openPage(DetailScene::kRecordPage, 501);
    EXPECT_EQ(lastBody("ExchangePrizeDetail")["record_id"], 501);
    EXPECT_TRUE(page()->getLoadingRecordSuc());
    const std::vector<std::string> texts = lines();
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0], "订单号：KV-0001");
    EXPECT_EQ(texts[1], "奖品：保温杯");
    EXPECT_EQ(texts[2], "兑换时间：2026-12-24 10:00");
    // The answer holds no send time, and the page then ends with this fixed text.
    EXPECT_EQ(texts[4], "send time NULL!!");
    engine::ScrollView* view = content()->getScrollView();
    h.advance(0.3f);
    const float height = view->getContainer()->getContentSize().height;
    // A page that fits the view would have nothing to scroll and the next check would prove
    // nothing, so the height is made sure of first.
    ASSERT_GT(height, 330.f);
    // Offset 0 would show the bottom of the content. The top edges meet at view height less
    // content height: a page 500 high, for example, needs 330 - 500 = -170.
    EXPECT_EQ(view->getContentOffset().y, 330.f - height);
}

TEST_F(DetailLayerTest, AnswersWithoutANameOrWithARefusalShowNoRecord) {
    // With status 200, an empty name or a missing Body counts as no record and brings up the
    // no-network text. With status 403 no content layer is made at all.
    struct Case {
        const char* answer;
        int status;
        bool noNetworkText;
    } cases[] = {
        {R"({"Body":{"order":"KV-1","name":"","status":"待发货"}})", 200, true},
        {R"({"Head":{}})", 200, true},
        {R"({"Body":{}})", 403, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        answer("ExchangePrizeDetail", c.answer, c.status);
        openPage(DetailScene::kRecordPage, 9);
        EXPECT_FALSE(title(DetailLayer::kLoadingTag)->isVisible());
        if (!c.noNetworkText) {
            EXPECT_EQ(content(), nullptr);
            continue;
        }
        ASSERT_NE(content(), nullptr);
        auto* text = dynamic_cast<engine::Label*>(content()->getChildByTag(ScrollViewLayer::kNoNetworkTag));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->getString(), VisibleRect::getNoNetwork());
        // The content layer exists here but holds just the text; no scroll view was made for it.
        EXPECT_EQ(content()->getScrollView(), nullptr);
    }
}

TEST_F(DetailLayerTest, BackTwicePopsOnce) {
    // A plain scene goes underneath, so the detail page is the second on the stack and there is
    // one to return to.
    h.runScene(engine::Scene::create());
    engine::Director::getInstance().pushScene(DetailScene::scene(DetailScene::kUserPage, 0));
    h.frames(2);
    DetailLayer* layer = page();
    ASSERT_NE(layer, nullptr);
    layer->keyBackClicked();
    // The key and the button both fire before the next frame, on the same layer. The second must
    // be ignored: the count goes from 2 to 1, and another pop would take the scene below as well.
    layer->onBackClicked(nullptr);
    h.frames(2);
    EXPECT_EQ(h.director().getSceneCount(), 1u);
}

}  // namespace
