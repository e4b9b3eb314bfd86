// The tips screens: the start-up notice leading to the main menu, the pushed pages popping once,
// about with the version name, and the scrolling body.
#include <gtest/gtest.h>

#include <string>

#include "app/VisibleRect.h"
#include "engine/resource/UserDefaults.h"
#include "engine/scene/Label.h"
#include "engine/scene/ScrollView.h"
#include "lobby/MainMenuLayer.h"
#include "tests/support/ScreenFixture.h"
#include "ui/TipsLayer.h"

namespace {

// Checks the tips pages in their two uses: run as the first scene for the start-up notice, index
// 1, or pushed over a plain scene for the others. The cases reach into a page by tag, with titles
// and the about text under its TTF node and the scrolling text under kBodyTag. The two constants
// are the screen point that a test taps to close a page. Closing and going back are tried twice in
// a row, since one page must leave the stack once only.
constexpr float kCloseX = 290, kCloseY = 438;

class TipsTest : public ScreenTest {
protected:
    // A plain scene underneath, then the tips page pushed over it.
    TipsLayer* push(int index, const std::string& text = "") {
        // The base scene comes first, so that a page which pops itself has something to return to.
        h.runScene(engine::Scene::create());
        h.director().pushScene(Tips::scene(text, index));
        h.frames(2);
        return findOnStage<TipsLayer>();
    }
    // Null for a page without scrolling text: dynamic_cast gives null both for an absent child and
    // for one of another type.
    engine::ScrollView* body(TipsLayer* tips) {
        auto* layer = dynamic_cast<TipsScrollViewLayer*>(tips->getChildByTag(TipsLayer::kBodyTag));
        return layer ? layer->getScrollView() : nullptr;
    }
};

TEST_F(TipsTest, EmptyStartupNoticeMakesNoScreen) {
    // Only the start-up notice depends on the text it is given, so the same empty text still makes
    // a help page.
    EXPECT_EQ(Tips::create("", 1), nullptr);
    EXPECT_NE(Tips::create("", 2), nullptr);
}

TEST_F(TipsTest, CloseTwiceOnTheHelpPagePopsOnlyOneScene) {
    h.runScene(engine::Scene::create());
    // Kept to compare addresses at the end, which proves that this very scene is back and not a
    // similar one.
    engine::Scene* base = h.runningScene();
    h.director().pushScene(Tips::scene("", 2));
    h.director().pushScene(Tips::scene("", 2));
    h.frames(2);
    // Held: the popped scene lets go of it.
    engine::RefPtr<TipsLayer> top(findOnStage<TipsLayer>());
    ASSERT_NE(top.get(), nullptr);
    top->CloseTipsClick(nullptr);
    // The handler is called again before a frame has run, like two taps landing together; a second
    // pop would take the other help page too.
    top->CloseTipsClick(nullptr);
    h.frames(2);
    EXPECT_TRUE(top->getPopScene());
    // One help page is still there, over the base scene.
    auto* below = findOnStage<TipsLayer>();
    ASSERT_NE(below, nullptr);
    EXPECT_NE(below, top.get());
    // The same double close, now through real taps on the lower page; the base scene must survive
    // the second one.
    h.tap(kCloseX, kCloseY);
    h.tap(kCloseX, kCloseY);
    h.frames(2);
    EXPECT_EQ(h.runningScene(), base);
}

TEST_F(TipsTest, BackKeyPopsAPushedPage) {
    // Index 1 is left out because back on the start-up notice opens the main menu instead of
    // popping.
    for (int index : {2, 3, 4, 5}) {
        SCOPED_TRACE(index);
        TipsLayer* tips = push(index);
        ASSERT_NE(tips, nullptr);
        h.back();
        h.frames(1);
        EXPECT_EQ(findOnStage<TipsLayer>(), nullptr);
    }
}

TEST_F(TipsTest, AboutShowsTheSceneFileTextFollowedByTheVersionName) {
    TipsLayer* tips = push(3);
    ASSERT_NE(tips, nullptr);
    // Tag 3 is the about text, while this page's title has tag 103.
    auto* about = dynamic_cast<engine::Label*>(tips->getTtfNode()->getChildByTag(3));
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->getString(), "欢乐水果机  版本：1.0.0");
    EXPECT_EQ(about->getColor(), (engine::Color3B{0, 0, 0}));
    EXPECT_TRUE(h.hasLog("about : 欢乐水果机  版本：1.0.0"));
    EXPECT_EQ(body(tips), nullptr);
}

TEST_F(TipsTest, StartupNoticeShowsTitleAndTextAndBackOpensTheMainMenu) {
    h.runScene(Tips::scene("停服维护通知", 1));
    auto* tips = findOnStage<TipsLayer>();
    ASSERT_NE(tips, nullptr);
    EXPECT_TRUE(tips->getTtfNode()->getChildByTag(1)->isVisible());
    engine::ScrollView* view = body(tips);
    ASSERT_NE(view, nullptr);
    auto* text = dynamic_cast<engine::Label*>(view->getContainer()->getChildren().front());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getString(), "停服维护通知");
    h.back();
    // The second press arrives before the scene change has settled, and one main menu must still
    // come up, with its node at x 0.
    h.back();
    auto* menu = findChild<MainMenuLayer>(settledScene());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getNodeMode()->getPositionX(), 0);
}

TEST_F(TipsTest, ShortTextDoesNotScrollAndALongOneStartsAtItsFirstLine) {
    h.runScene(Tips::scene("短", 1));
    engine::ScrollView* view = body(findOnStage<TipsLayer>());
    ASSERT_NE(view, nullptr);
    // Text that fits the box leaves nothing to scroll, so touch is off.
    EXPECT_FALSE(view->isTouchEnabled());

    std::string longText;
    // Sixty lines, each ending in a line break, to outgrow the 400-unit box.
    for (int i = 0; i < 60; ++i) longText += "第" + std::to_string(i) + "行公告内容\n";
    h.runScene(Tips::scene(longText, 1));
    h.advance(0.5f);
    view = body(findOnStage<TipsLayer>());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isTouchEnabled());
    // The offset is that of the container's lower edge: a height of 1000 needs 400 - 1000 = -600
    // to put the first line at the top, whereas 0 would show the last lines.
    const float height = view->getContainer()->getContentSize().height;
    ASSERT_GT(height, 400);
    // The container's top edge at the top of the 400-unit box.
    EXPECT_FLOAT_EQ(view->getContentOffset().y, 400 - height);
}

TEST_F(TipsTest, HelpAndQuestionsCoverTheirTopicsAndTheContactIsASetting) {
    const std::string help = TipsLayer::helpText();
    for (const char* topic : {"押分", "猜大小", "幸运", "彩蛋任务"})
        EXPECT_NE(help.find(topic), std::string::npos) << topic;
    std::string questions = TipsLayer::questionsText();
    for (const char* topic : {"获得奖品", "领取奖品", "客服"})
        EXPECT_NE(questions.find(topic), std::string::npos) << topic;
    EXPECT_NE(questions.find(TipsLayer::kDefaultContact), std::string::npos);
    // The stored setting replaces the default contact, and the text has to be fetched again to
    // show it.
    engine::UserDefaults::getInstance().setStringForKey(TipsLayer::kContactKey, "客服QQ：12345");
    questions = TipsLayer::questionsText();
    EXPECT_NE(questions.find("客服QQ：12345"), std::string::npos);
    EXPECT_EQ(questions.find(TipsLayer::kDefaultContact), std::string::npos);

    // Pushed after the setting was changed, so the page must show the new contact too.
    TipsLayer* tips = push(5);
    engine::ScrollView* view = body(tips);
    ASSERT_NE(view, nullptr);
    auto* text = dynamic_cast<engine::Label*>(view->getContainer()->getChildren().front());
    EXPECT_EQ(text->getString(), questions);
}

TEST_F(TipsTest, AgreementPageShowsTheSharedAgreementText) {
    TipsLayer* tips = push(4);
    engine::ScrollView* view = body(tips);
    ASSERT_NE(view, nullptr);
    auto* text = dynamic_cast<engine::Label*>(view->getContainer()->getChildren().front());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getString(), VisibleRect::getAgreementText());
}

TEST_F(TipsTest, EveryPageShowsItsOwnTitleInTheBandAboveTheBody) {
    // The notice title has tag 1; the other titles have 100 plus their index.
    const struct {
        int index;
        int tag;
        const char* text;
    } pages[] = {{1, 1, "公告"},
                 {2, 102, "游戏帮助"},
                 {3, 103, "关于我们"},
                 {4, 104, "兑奖申明"},
                 {5, 105, "常见问题"}};
    for (const auto& page : pages) {
        SCOPED_TRACE(page.index);
        // The text is there for index 1, which makes no screen without it.
        TipsLayer* tips = push(page.index, "公告内容");
        ASSERT_NE(tips, nullptr);
        // All five titles exist on each page, so the check is that one is visible and the other
        // four are hidden.
        for (const auto& other : pages) {
            engine::Node* title = tips->getTtfNode()->getChildByTag(other.tag);
            ASSERT_NE(title, nullptr) << other.tag;
            EXPECT_EQ(title->isVisible(), other.tag == page.tag) << other.tag;
        }
        auto* title = dynamic_cast<engine::Label*>(tips->getTtfNode()->getChildByTag(page.tag));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->getString(), page.text);
        EXPECT_EQ(title->getFontSize(), VisibleRect::getTitleFontSize());
        // Clear of the body box (32 + 400) below and of the screen's top edge, with room to breathe.
        const engine::Rect box = title->getBoundingBox();
        EXPECT_GE(box.getMinY(), 432);
        EXPECT_LE(box.getMaxY(), 480 - 4);
    }
}

TEST_F(TipsTest, UnknownIndexShowsTheFrameOnly) {
    // 9 belongs to none of the pages, yet a page without a body must still be made.
    TipsLayer* tips = push(9);
    ASSERT_NE(tips, nullptr);
    EXPECT_EQ(body(tips), nullptr);
}

}  // namespace
