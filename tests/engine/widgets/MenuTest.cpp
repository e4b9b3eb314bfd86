/*
 * Taps and drags over menus on a headless stage to check when an item fires, which of its images
 * shows and which of two overlapping menus gets a touch. MenuStage builds one item in one menu and
 * collects the senders its callback receives. Each case starts from a new stage, so no selection
 * or registration carries over. An item fires when press and release both fall on it; a disabled
 * or hidden menu, or a disabled item, lets the tap pass.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/resource/SpriteFrameCache.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Sprite.h"
#include "tests/engine/widgets/WidgetTestSupport.h"

using namespace engine;
using testing_support::Harness;

namespace {
// A 24 x 16 item (the apple frame) centred at (100, 100) in a menu whose origin is the screen's.
struct MenuStage {
    Harness h;
    Menu* menu = nullptr;
    MenuItemImage* item = nullptr;
    std::vector<Ref*> fired;

    MenuStage() {
        widget_tests::installSheet(h);
        SpriteFrameCache::getInstance().addSpriteFramesWithFile("sheet.plist");
        item = MenuItemImage::createWithFrameNames("apple.png", "bar.png", "",
                                                   [this](Ref* s) { fired.push_back(s); });
        item->setPosition(100, 100);
        menu = Menu::create({item});
        // With the menu at the origin, the item's position is also its place on screen, so touches
        // can use the same numbers.
        menu->setPosition(0, 0);
        widget_tests::stage(h, menu);
    }
};
}  // namespace

TEST(Menu, ItemFiresOnReleaseInsideOnly) {
    struct Case {
        const char* what;
        Vec2 press, release;
        bool fires;
    } cases[] = {
        {"tap inside", {100, 100}, {100, 100}, true},
        {"press inside, release on the edge", {100, 100}, {112, 108}, true},
        {"press inside, release outside", {100, 100}, {140, 100}, false},
        {"press outside, release inside", {140, 100}, {100, 100}, false},
    };
    for (const auto& c : cases) {
        MenuStage s;
        s.h.press(c.press.x, c.press.y);
        s.h.frames(1);
        s.h.moveTo(c.release.x, c.release.y);
        s.h.release(c.release.x, c.release.y);
        s.h.frames(1);
        EXPECT_EQ(s.fired.size(), c.fires ? 1u : 0u) << c.what;
        // The size check above does not stop the test, so this guard keeps a failed case from
        // indexing an empty vector.
        if (c.fires && !s.fired.empty()) {
            EXPECT_EQ(s.fired[0], s.item) << c.what;
        }
        EXPECT_FALSE(s.item->isSelected()) << c.what;
    }
}

TEST(Menu, PressedItemShowsTheSelectedImageUntilReleaseOrLeaving) {
    MenuStage s;
    s.h.press(100, 100);
    EXPECT_TRUE(s.item->isSelected());
    EXPECT_TRUE(s.item->getSelectedImage()->isVisible());
    EXPECT_FALSE(s.item->getNormalImage()->isVisible());
    // Still held, but 38 units past the item's right edge: leaving is enough to deselect it,
    // before any release.
    s.h.moveTo(150, 100);
    EXPECT_FALSE(s.item->isSelected());
    EXPECT_TRUE(s.item->getNormalImage()->isVisible());
    s.h.release(150, 100);
    EXPECT_TRUE(s.fired.empty());
}

TEST(Menu, DisabledOrHiddenItemsAndMenusIgnoreTouches) {
    {
        MenuStage s;
        s.item->setEnabled(false);
        s.h.tap(100, 100);
        EXPECT_TRUE(s.fired.empty());
    }
    {
        MenuStage s;
        s.menu->setVisible(false);
        s.h.tap(100, 100);
        EXPECT_TRUE(s.fired.empty());
    }
    {
        MenuStage s;
        s.menu->setEnabled(false);
        s.h.tap(100, 100);
        EXPECT_TRUE(s.fired.empty());
    }
}

TEST(Menu, PriorityChangedWhileRegisteredDecidesWhichMenuGetsTheTouch) {
    MenuStage s;
    std::vector<int> order;
    auto* front = MenuItemImage::createWithFrameNames("apple.png", "", "", [&](Ref*) { order.push_back(2); });
    front->setPosition(100, 100);
    Menu* other = Menu::create({front});
    other->setPosition(0, 0);
    // Added after the first menu and exactly on top of it, so both could take the same tap and
    // only the order of service decides.
    s.h.runningScene()->addChild(other);
    s.item->setCallback([&](Ref*) { order.push_back(1); });
    EXPECT_EQ(s.menu->getHandlerPriority(), Menu::kDefaultPriority);

    // Equal priority: the later registered menu is served first and swallows.
    s.h.tap(100, 100);
    // The first menu moves ahead while registered, as the game does with its dialogs.
    s.menu->setHandlerPriority(-131);
    s.h.tap(100, 100);
    // Two taps and two entries: each tap reached one menu, the later one first and the first one
    // once its priority was -131.
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

TEST(Menu, CallbackThatRemovesTheMenuIsSafe) {
    MenuStage s;
    int calls = 0;
    s.item->setCallback([&](Ref*) {
        ++calls;
        // Removal happens while the menu is still handling this touch. After it the test no longer
        // uses s.menu, and the second tap must find nothing to call.
        s.menu->removeFromParent();
    });
    s.h.tap(100, 100);
    s.h.tap(100, 100);
    EXPECT_EQ(calls, 1);
}
