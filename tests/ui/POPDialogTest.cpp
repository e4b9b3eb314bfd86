/*
 * Puts dialogs on a running scene, taps their buttons at fixed screen points and checks which
 * dialog closes, which callback runs and what is logged. The fixture registers the artwork as
 * blank frames of known size, and the tapped coordinates follow from those sizes, so changing one
 * moves the buttons away from the taps. A dialog can be tapped once it is in the scene and a frame
 * has passed. Positions decide what OK does: some just close or call a target, others end the
 * application.
 */
#include <gtest/gtest.h>

#include "app/Router.h"
#include "app/VisibleRect.h"
#include "apps/game/GameWiring.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "tests/support/Harness.h"
#include "tests/ui/TestFrames.h"
#include "ui/POPDialog.h"

namespace {

// Counts the two callbacks separately, so a test can tell which button's selector ran and how
// often. It is added to the scene, which keeps it alive while dialogs point to it.
struct Receiver : engine::Node {
    int ok = 0;
    int cancel = 0;
    void onOk() { ++ok; }
    void onCancel() { ++cancel; }
};

class POPDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameWiring::install();
        addTestFrame("mask.png", 320, 480);
        addTestFrame("dialog_s.png", 260, 170);
        addTestFrame("dialog.png", 300, 320);
        addTestFrame("UIMATCH_UI_BOX.png", 200, 150);
        addTestFrame("ok.png", 80, 40);
        addTestFrame("ok_down.png", 80, 40);
        addTestFrame("cancel.png", 80, 40);
        addTestFrame("cancel_down.png", 80, 40);
        scene = engine::Scene::create();
        harness.runScene(scene);
    }
    void TearDown() override {
        // The frame cache is shared by the whole process, so frames left in it would reach the
        // next test.
        engine::SpriteFrameCache::getInstance().removeSpriteFrames();
        Router::reset();
    }

    // Makes a small dialog without a target and lets one frame pass, so that it is ready for taps.
    // The text must not be empty, since create then returns null.
    POPDialog* show(int position, int style, const char* text = "提示") {
        POPDialog* dialog = POPDialog::create(position, ePopTypeSmall, style, text);
        scene->addChild(dialog);
        harness.frames(1);
        return dialog;
    }
    // Only compares addresses and never looks inside the dialog, so it can be asked about one that
    // has already closed.
    bool onStage(POPDialog* dialog) const {
        for (auto* child : scene->getChildren())
            if (child == dialog) return true;
        return false;
    }

    testing_support::Harness harness;
    engine::Scene* scene = nullptr;
    // Small frame at the centre: buttons at y = 240 - 85 + 40.
    static constexpr float kButtonY = 195;
    // With two buttons, OK and Cancel stand 65 units left and right of the centre, at 95 and 225.
    // A lone OK stands at 160, which is why those tests tap there instead.
    static constexpr float kOkX = 160 - 65;
    static constexpr float kCancelX = 160 + 65;
};

TEST_F(POPDialogTest, StyleZeroShowsOneCentredOkAndNoCancel) {
    POPDialog* dialog = show(ePopPosDefault, ePopStyleOk);
    EXPECT_FLOAT_EQ(dialog->getOkItem()->getPositionX(), 160);
    EXPECT_FLOAT_EQ(dialog->getOkItem()->getPositionY(), kButtonY);
    EXPECT_FALSE(dialog->getCancelItem()->isVisible());
    // In this style the Cancel item still exists and is merely hidden, so the tap goes to the
    // place it has in the two-button style.
    harness.tap(kCancelX, kButtonY);
    EXPECT_TRUE(onStage(dialog)) << "the hidden Cancel cannot be pressed";
    EXPECT_FALSE(harness.hasLog("click cancel"));
    harness.tap(160, kButtonY);
    EXPECT_FALSE(onStage(dialog));
}

TEST_F(POPDialogTest, StyleOneHasOkLeftAndCancelRight) {
    POPDialog* dialog = show(ePopPosDefault, ePopStyleOkCancel);
    EXPECT_FLOAT_EQ(dialog->getOkItem()->getPositionX(), kOkX);
    EXPECT_FLOAT_EQ(dialog->getCancelItem()->getPositionX(), kCancelX);
    EXPECT_TRUE(dialog->getCancelItem()->isVisible());
    harness.tap(kCancelX, kButtonY);
    EXPECT_FALSE(onStage(dialog));
    EXPECT_TRUE(harness.hasLog("click cancel"));
    // The log names both the button and the dialog's position, even when there is no target to
    // call.
    EXPECT_TRUE(harness.hasLog("ePopPosDefault"));
}

TEST_F(POPDialogTest, WithoutTargetOkJustCloses) {
    POPDialog* dialog = show(ePopPosDefault, ePopStyleOk);
    harness.tap(160, kButtonY);
    EXPECT_FALSE(onStage(dialog));
    EXPECT_TRUE(harness.hasLog("click ok"));
    EXPECT_TRUE(harness.hasLog("ePopPosDefault"));
    EXPECT_FALSE(harness.director().isEnded());
}

TEST_F(POPDialogTest, TheTargetsSelectorsRunOnTheirButtons) {
    auto* receiver = engine::createAutoreleased<Receiver>();
    scene->addChild(receiver);
    for (int position : {ePopPosMatchOver, ePopPosTipsCallback, ePopPosNotice}) {
        POPDialog* dialog = POPDialog::create(position, ePopTypeSmall, ePopStyleOkCancel, "t", receiver,
                                              POPDialog::selector(&Receiver::onOk));
        // create takes only the OK selector; the one for Cancel has to be set separately before
        // the button is pressed.
        dialog->setCallFuncCancel(POPDialog::selector(&Receiver::onCancel));
        scene->addChild(dialog);
        harness.frames(1);
        // Each position gets two dialogs, one closed by OK and one by Cancel. The first must be
        // gone before the second is tapped. Three positions give 3 calls of each kind, and a press
        // that ran both selectors would push the counts higher.
        harness.tap(kOkX, kButtonY);
        auto* second = POPDialog::create(position, ePopTypeSmall, ePopStyleOkCancel, "t", receiver,
                                         POPDialog::selector(&Receiver::onOk));
        second->setCallFuncCancel(POPDialog::selector(&Receiver::onCancel));
        scene->addChild(second);
        harness.frames(1);
        harness.tap(kCancelX, kButtonY);
    }
    EXPECT_EQ(receiver->ok, 3);
    EXPECT_EQ(receiver->cancel, 3);
    EXPECT_FALSE(harness.director().isEnded());
}

TEST_F(POPDialogTest, NothingBehindTheDialogGetsATouch) {
    int behind = 0;
    auto* item = engine::MenuItemSprite::create(engine::Sprite::createWithSpriteFrameName("ok.png"), nullptr,
                                                [&](engine::Ref*) { ++behind; });
    // The small frame covers x 30 to 290 and y 155 to 325, so (40, 40) lies outside it: the dialog
    // has to block touches beyond its visible box.
    item->setPosition(40, 40);
    auto* menu = engine::Menu::create({item});
    // With the menu at the origin, the item's position is also its screen position.
    menu->setPosition(0, 0);
    scene->addChild(menu);
    harness.frames(1);
    // Shows first that the button works, as otherwise a count that stays put under the dialog
    // would prove nothing.
    harness.tap(40, 40);
    ASSERT_EQ(behind, 1);

    POPDialog* dialog = show(ePopPosDefault, ePopStyleOk);
    harness.tap(40, 40);
    EXPECT_EQ(behind, 1);
    EXPECT_TRUE(onStage(dialog));
    harness.tap(160, kButtonY);
    harness.tap(40, 40);
    EXPECT_EQ(behind, 2) << "usable again once the dialog is gone";
}

TEST_F(POPDialogTest, StackedDialogsServeTheLaterOneFirst) {
    auto* receiver = engine::createAutoreleased<Receiver>();
    scene->addChild(receiver);
    POPDialog* first = POPDialog::create(ePopPosNotice, ePopTypeSmall, ePopStyleOk, "first", receiver,
                                         POPDialog::selector(&Receiver::onOk));
    // onCancel serves here as the second dialog's OK selector, so the counters tell which of the
    // two dialogs took the tap. Both OK buttons lie on the same spot, and the dialog added last
    // must win.
    POPDialog* second = POPDialog::create(ePopPosNotice, ePopTypeSmall, ePopStyleOk, "second", receiver,
                                          POPDialog::selector(&Receiver::onCancel));
    scene->addChild(first);
    scene->addChild(second);
    harness.frames(1);
    harness.tap(160, kButtonY);
    EXPECT_EQ(receiver->cancel, 1);
    EXPECT_EQ(receiver->ok, 0);
    EXPECT_FALSE(onStage(second));
    EXPECT_TRUE(onStage(first));
    harness.tap(160, kButtonY);
    EXPECT_EQ(receiver->ok, 1);
    EXPECT_FALSE(onStage(first));
}

TEST_F(POPDialogTest, EmptyTextGivesNoDialogAndAddingNoneIsHarmless) {
    POPDialog* dialog = POPDialog::create(ePopPosDefault, ePopTypeSmall, ePopStyleOk, "");
    EXPECT_EQ(dialog, nullptr);
    const auto children = scene->getChildrenCount();
    // addChild ignores a null node, so a caller may pass on the result of create without checking
    // it.
    scene->addChild(dialog);
    harness.frames(1);
    EXPECT_EQ(scene->getChildrenCount(), children);
}

TEST_F(POPDialogTest, FrameAndTextBoxPerType) {
    // The text box is the scaled frame less a margin: the small type gives 260 - 40 = 220 by 170 -
    // 88 = 82, the match box 200 x 1.46 - 48 = 244 by 150 x 2.3 - 88 = 257. Type 7 is none of the
    // listed types and falls back to the small layout.
    struct Case {
        int type;
        float scaleX, scaleY, boxWidth, boxHeight;
    } cases[] = {
        {ePopTypeSmall, 1, 1, 260 - 40, 170 - 88},
        {ePopTypeDialog, 1, 1, 300 - 48, 320 - 88},
        {ePopTypeMatchBox, 1.46f, 2.3f, 200 * 1.46f - 48, 150 * 2.3f - 88},
        {7, 1, 1, 260 - 40, 170 - 88},
    };
    for (const auto& c : cases) {
        POPDialog* dialog = POPDialog::create(ePopPosDefault, c.type, ePopStyleOkCancel, "文字");
        ASSERT_NE(dialog, nullptr);
        const auto& children = dialog->getChildren();
        ASSERT_GE(children.size(), 4u);
        // Frame and label are found by their place among the children, so adding a child ahead of
        // them in the dialog breaks this test.
        engine::Node* frame = children[1];
        auto* label = dynamic_cast<engine::Label*>(children[2]);
        ASSERT_NE(label, nullptr);
        EXPECT_FLOAT_EQ(frame->getScaleX(), c.scaleX) << c.type;
        EXPECT_FLOAT_EQ(frame->getScaleY(), c.scaleY) << c.type;
        EXPECT_NEAR(label->getDimensions().width, c.boxWidth, 0.01) << c.type;
        EXPECT_NEAR(label->getDimensions().height, c.boxHeight, 0.01) << c.type;
        EXPECT_EQ(label->getColor().b, 255);
        EXPECT_EQ(label->getColor().r, 0);
        EXPECT_EQ(label->getString(), "文字");
    }
}

TEST_F(POPDialogTest, NoNetworkOkEndsTheGame) {
    show(ePopPosNoNetwork, ePopStyleOk);
    harness.tap(160, kButtonY);
    EXPECT_TRUE(harness.hasLog("Network IS ok"));
    EXPECT_TRUE(harness.hasLog("exit game"));
    // Here OK ends the application even though no target was given, unlike at the default
    // position.
    EXPECT_TRUE(harness.director().isEnded());
}

// Adds an int parameter to the dialog fixture, so the same test body runs once for each exit
// position.
class POPDialogExitTest : public POPDialogTest, public ::testing::WithParamInterface<int> {};

TEST_P(POPDialogExitTest, CancelOnlyClosesAndOnlyTheConfirmedExitLogsIt) {
    POPDialog* dialog = show(GetParam(), ePopStyleOkCancel);
    // Drops what was logged so far, so the checks see only what the button presses write.
    harness.clearLog();
    harness.tap(kCancelX, kButtonY);
    EXPECT_FALSE(onStage(dialog));
    EXPECT_FALSE(harness.hasLog("exit game"));
    EXPECT_FALSE(harness.director().isEnded());
    show(GetParam(), ePopStyleOkCancel);
    harness.tap(kOkX, kButtonY);
    // The log has not been cleared since before the cancelled dialog, so a count of 1 also shows
    // that cancelling added nothing.
    EXPECT_EQ(harness.countLog("exit game"), 1);
    EXPECT_TRUE(harness.director().isEnded());
}

INSTANTIATE_TEST_SUITE_P(SideMenuAndMainMenu, POPDialogExitTest,
                         ::testing::Values(ePopPosExitSideMenu, ePopPosExitMainMenu));

}  // namespace
