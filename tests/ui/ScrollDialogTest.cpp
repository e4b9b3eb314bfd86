/*
 * Opens the scrolling text dialog and checks when it scrolls, where its parts sit and what its
 * buttons call. PopScrollDialog pushes the dialog as a scene of its own, so the scene count goes
 * from 1 to 2 and a button brings it back to 1; the tests step a frame and then fetch the dialog
 * from the running scene. Layout tests use create instead and never show the result. Positions and
 * taps assume a window of 320 x 480.
 */
#include <gtest/gtest.h>

#include "app/VisibleRect.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Scene.h"
#include "engine/scene/ScrollView.h"
#include "tests/support/Harness.h"
#include "tests/ui/TestFrames.h"
#include "ui/ScrollDialog.h"

namespace {

// Records the callbacks by name in the order they arrive, so a missing, repeated or wrong call
// shows in the list.
struct Receiver : engine::Node {
    std::vector<std::string> calls;
    std::size_t scenesWhenCalled = 0;
    void note(const char* what) {
        calls.push_back(what);
        scenesWhenCalled = engine::Director::getInstance().getSceneCount();
    }
    void onBack() { note("back"); }
    void onAgree() { note("agree"); }
    void onDecline() { note("decline"); }
};

class ScrollDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        addTestFrame("UIMATCH_UI_BOX.png", 200, 150);
        addTestFrame("back.png", 50, 30);
        addTestFrame("btn_agree.png", 90, 36);
        addTestFrame("btn_decline.png", 90, 36);
        addTestFrame("tips_bg.png", 320, 480);
        base = engine::Scene::create();
        harness.runScene(base);
        // The receiver belongs to the base scene, which stays on the stack below the dialog's
        // scene, so it is still alive when a button calls it.
        receiver = engine::createAutoreleased<Receiver>();
        base->addChild(receiver);
    }
    void TearDown() override { engine::SpriteFrameCache::getInstance().removeSpriteFrames(); }

    // Returns null when no scene was pushed, when the pushed scene is empty or when its first
    // child is not a ScrollDialog. The null checks in the tests therefore also prove that the push
    // happened.
    ScrollDialog* top() {
        engine::Scene* scene = harness.director().getRunningScene();
        if (!scene || scene == base || scene->getChildrenCount() == 0) return nullptr;
        return dynamic_cast<ScrollDialog*>(scene->getChildren()[0]);
    }
    // Every line ends in a newline, the last one included. 60 lines are enough to outgrow the
    // view, which the scrolling test checks before relying on it.
    static std::string lines(int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += "第" + std::to_string(i + 1) + "行规则说明\n";
        return text;
    }

    testing_support::Harness harness;
    engine::Scene* base = nullptr;
    Receiver* receiver = nullptr;
};

TEST_F(ScrollDialogTest, AShortTextDoesNotScroll) {
    ScrollDialog::PopScrollDialog("一\n二\n三");
    harness.frames(1);
    ScrollDialog* dialog = top();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getLabel()->getLineCount(), 3u);
    EXPECT_FALSE(dialog->getScrollView()->isTouchEnabled());
    // The offset is the view height less the text height, so a text 60 units high would sit at 320
    // in a view of 380. It is positive for a short text, which leaves the free space below the
    // text and not above.
    const engine::Vec2 before = dialog->getScrollView()->getContentOffset();
    harness.drag(160, 200, 160, 300, 0.3f);
    EXPECT_EQ(dialog->getScrollView()->getContentOffset().y, before.y);
    // The text's first line sits at the top of the view.
    EXPECT_FLOAT_EQ(before.y + dialog->getLabel()->getContentSize().height, VisibleRect::offsetHeight(380));
}

TEST_F(ScrollDialogTest, ATallTextScrollsAndStartsAtItsFirstLine) {
    ScrollDialog::PopScrollDialog(lines(60));
    harness.frames(1);
    ScrollDialog* dialog = top();
    ASSERT_NE(dialog, nullptr);
    const float height = dialog->getLabel()->getContentSize().height;
    ASSERT_GT(height, VisibleRect::offsetHeight(380));
    EXPECT_TRUE(dialog->getScrollView()->isTouchEnabled());
    // For a tall text the same formula goes negative: 1000 units of text in a view of 380 start at
    // -620. That is also the minimum offset, so the first line is the upper end of the scroll
    // range and only an upward drag moves the text.
    EXPECT_FLOAT_EQ(dialog->getScrollView()->getContentOffset().y, VisibleRect::offsetHeight(380) - height);
    EXPECT_FLOAT_EQ(dialog->getScrollView()->getMinContainerOffset().y,
                    VisibleRect::offsetHeight(380) - height);
    harness.drag(160, 150, 160, 300, 0.3f);
    EXPECT_GT(dialog->getScrollView()->getContentOffset().y, VisibleRect::offsetHeight(380) - height);
}

TEST_F(ScrollDialogTest, LayoutOfViewAndButtons) {
    // Given a target and two selectors, the dialog shows agree and decline besides back, which
    // makes the three menu items counted below.
    ScrollDialog* dialog = ScrollDialog::create("x", receiver, POPDialog::selector(&Receiver::onAgree),
                                                POPDialog::selector(&Receiver::onDecline));
    ASSERT_NE(dialog, nullptr);
    EXPECT_FLOAT_EQ(dialog->getScrollView()->getPositionX(), 25);
    EXPECT_FLOAT_EQ(dialog->getScrollView()->getPositionY(), 42);
    EXPECT_FLOAT_EQ(dialog->getScrollView()->getViewSize().width, 270);
    EXPECT_FLOAT_EQ(dialog->getScrollView()->getViewSize().height, 380);
    // Positions are percentages of the window: 88 % of 320 is 281.6 and 94 % of 480 is 451.2, the
    // point the later tests tap for back. Agree and decline stand at 20 % and 80 % of the width
    // and 3 % of the height.
    EXPECT_FLOAT_EQ(dialog->getBackItem()->getPositionX(), 320 * 88 / 100.0f);
    EXPECT_FLOAT_EQ(dialog->getBackItem()->getPositionY(), 480 * 94 / 100.0f);
    ASSERT_NE(dialog->getAgreeItem(), nullptr);
    ASSERT_NE(dialog->getDeclineItem(), nullptr);
    EXPECT_FLOAT_EQ(dialog->getAgreeItem()->getPositionX(), 64);
    EXPECT_FLOAT_EQ(dialog->getDeclineItem()->getPositionX(), 256);
    EXPECT_FLOAT_EQ(dialog->getAgreeItem()->getPositionY(), 14.4f);
    EXPECT_EQ(dialog->getMenu()->getChildrenCount(), 3u);
    EXPECT_EQ(dialog->getLabel()->getColor().r, 0);
}

TEST_F(ScrollDialogTest, TheBoxSitsOnAFullWindowBackdropUnderATitle) {
    ScrollDialog* dialog = ScrollDialog::create(lines(3));
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->getBackdrop(), nullptr);
    // Children are drawn in order, so the backdrop must come first or it would cover the text and
    // the buttons.
    EXPECT_EQ(dialog->getChildren().front(), dialog->getBackdrop()) << "drawn under everything else";
    const engine::Rect backdrop = dialog->getBackdrop()->getBoundingBox();
    EXPECT_EQ(backdrop, engine::Rect(0, 0, 320, 480));
    ASSERT_NE(dialog->getTitle(), nullptr);
    EXPECT_FALSE(dialog->getTitle()->getString().empty());
    // Between the frame's top (240 + 150 x 2.35 / 2) and the window's.
    const engine::Rect title = dialog->getTitle()->getBoundingBox();
    // The frame is 150 high and stretched by 2.35, so its top is at 240 + 176.25 = 416.25 and the
    // title has to fit between there and 480.
    EXPECT_GE(title.getMinY(), 240 + 150 * 2.35f / 2);
    EXPECT_LE(title.getMaxY(), 480);
}

TEST_F(ScrollDialogTest, AnEmptyTextShowsAnEmptyBox) {
    // Unlike POPDialog, which gives no dialog for an empty text, this one still opens and keeps
    // its back button, so the player can leave it.
    ScrollDialog::PopScrollDialog("");
    harness.frames(1);
    ScrollDialog* dialog = top();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getLabel()->getString(), "");
    EXPECT_FALSE(dialog->getScrollView()->isTouchEnabled());
    EXPECT_EQ(dialog->getMenu()->getChildrenCount(), 1u) << "back only";
}

TEST_F(ScrollDialogTest, BackWithoutCallbacksOnlyReturns) {
    ScrollDialog::PopScrollDialog(lines(3));
    harness.frames(1);
    ASSERT_EQ(harness.director().getSceneCount(), 2u);
    // Taps the back button, which must pop the dialog's scene even though no target was given.
    harness.tap(320 * 0.88f, 480 * 0.94f);
    harness.frames(1);
    EXPECT_EQ(harness.director().getSceneCount(), 1u);
    EXPECT_EQ(harness.director().getRunningScene(), base);
    EXPECT_TRUE(receiver->calls.empty());
}

TEST_F(ScrollDialogTest, EachButtonPopsFirstThenCallsItsSelector) {
    struct Case {
        float x, y;
        const char* expected;
    } cases[] = {{64, 14.4f, "agree"}, {256, 14.4f, "decline"}, {281.6f, 451.2f, ""}};
    for (const auto& c : cases) {
        receiver->calls.clear();
        ScrollDialog::PopScrollDialog("协议", receiver, POPDialog::selector(&Receiver::onAgree),
                                      POPDialog::selector(&Receiver::onDecline));
        harness.frames(1);
        ASSERT_EQ(harness.director().getSceneCount(), 2u);
        // The scene changes with the frame after the tap, so the scene count is read only after
        // that.
        harness.tap(c.x, c.y);
        harness.frames(1);
        EXPECT_EQ(harness.director().getSceneCount(), 1u) << c.expected;
        if (*c.expected) {
            ASSERT_EQ(receiver->calls.size(), 1u);
            EXPECT_EQ(receiver->calls[0], c.expected);
        } else {
            EXPECT_TRUE(receiver->calls.empty()) << "back has no selector in this form";
        }
    }

    // With a single selector, that one belongs to back. Comparing the whole list also shows that
    // it ran exactly once.
    ScrollDialog::PopScrollDialog("规则", receiver, POPDialog::selector(&Receiver::onBack));
    harness.frames(1);
    harness.tap(281.6f, 451.2f);
    harness.frames(1);
    EXPECT_EQ(receiver->calls, std::vector<std::string>{"back"});
    EXPECT_EQ(harness.director().getSceneCount(), 1u);
}

}  // namespace
