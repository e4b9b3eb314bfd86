/*
 * Plays touch gestures against a button on a headless stage and checks which control events it
 * reports, when its highlighted background shows and when it leaves a touch alone. ButtonStage
 * builds the scene and records every event through a callback; its gesture method turns a list of
 * points into press, moves and release or cancel, with frames in between. Event values are single
 * bits, so a registration mask picks the ones a callback receives.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/resource/SpriteFrameCache.h"
#include "engine/scene/ControlButton.h"
#include "engine/scene/Sprite.h"
#include "tests/engine/widgets/WidgetTestSupport.h"

using namespace engine;
using testing_support::Harness;

namespace {
// A 24 x 16 button (the apple frame) centred at (100, 100), listening to every event.
struct ButtonStage {
    Harness h;
    ControlButton* button = nullptr;
    std::vector<int> events;

    ButtonStage() {
        widget_tests::installSheet(h);
        SpriteFrameCache::getInstance().addSpriteFramesWithFile("sheet.plist");
        button = ControlButton::create(Sprite::createWithSpriteFrameName("apple.png"));
        button->setBackgroundForState(Sprite::createWithSpriteFrameName("bar.png"),
                                      ControlState::Highlighted);
        button->setPosition(100, 100);
        // 255 sets all eight event bits, 1 to 128. The callback captures this, so a stage must
        // stay where it was built and not be copied.
        button->addTargetWithActionForControlEvents([this](Ref*, int e) { events.push_back(e); }, 255);
        widget_tests::stage(h, button);
    }
    void gesture(Vec2 down, const std::vector<Vec2>& moves, bool cancel = false) {
        h.press(down.x, down.y);
        // Release or cancel happens at the last point moved to, or at the press point when there
        // are no moves.
        Vec2 last = down;
        for (Vec2 m : moves) {
            h.frames(1);
            h.moveTo(m.x, m.y);
            last = m;
        }
        if (cancel)
            h.director().onTouchCancelled(last);
        else
            h.release(last.x, last.y);
        h.frames(1);
    }
};
}  // namespace

TEST(ControlButton, ReportsEventValuesForEachGesture) {
    struct Case {
        const char* what;
        std::vector<Vec2> moves;
        bool cancel;
        std::vector<int> events;
    } cases[] = {
        {"tap", {}, false, {1, 32}},
        {"drag inside", {{102, 101}, {105, 103}}, false, {1, 2, 2, 32}},
        {"drag exit then outside", {{105, 100}, {140, 100}, {150, 100}}, false, {1, 2, 16, 4, 64}},
        {"drag out and back in", {{140, 100}, {101, 100}}, false, {1, 16, 8, 32}},
        {"cancelled", {{101, 100}}, true, {1, 2, 128}},
    };
    // The button spans x from 88 to 112. In the third case 105 is inside (2), 140 crosses the edge
    // (16), 150 is a further move outside (4), and the release there gives 64.
    for (const auto& c : cases) {
        ButtonStage s;
        s.gesture({100, 100}, c.moves, c.cancel);
        EXPECT_EQ(s.events, c.events) << c.what;
        EXPECT_FALSE(s.button->isHighlighted()) << c.what;
    }
}

TEST(ControlButton, OnlyTheRegisteredEventsReachACallback) {
    ButtonStage s;
    std::vector<int> mine;
    s.button->addTargetWithActionForControlEvents(
        [&](Ref* sender, int e) {
            EXPECT_EQ(sender, s.button);
            mine.push_back(e);
        },
        kControlEventTouchDown | kControlEventTouchDragExit | kControlEventTouchUpInside);
    // The gesture raises 1, 2, 16, 8 and 32; the mask lets 1, 16 and 32 through and holds back the
    // drag inside and the re-entry.
    s.gesture({100, 100}, {{101, 100}, {140, 100}, {100, 100}});
    EXPECT_EQ(mine, (std::vector<int>{1, 16, 32}));
}

TEST(ControlButton, HighlightShowsItsBackgroundWhileTheTouchIsInside) {
    ButtonStage s;
    Node* normal = s.button->getBackgroundForState(ControlState::Normal);
    Node* lit = s.button->getBackgroundForState(ControlState::Highlighted);
    EXPECT_EQ(s.button->getContentSize(), Size(24, 16));
    s.h.press(100, 100);
    EXPECT_TRUE(lit->isVisible());
    EXPECT_FALSE(normal->isVisible());
    s.h.moveTo(140, 100);
    EXPECT_FALSE(lit->isVisible());
    EXPECT_TRUE(normal->isVisible());
    s.h.release(140, 100);
}

TEST(ControlButton, DisabledOrMissedButtonDoesNotClaimTheTouch) {
    {
        ButtonStage s;
        s.button->setEnabled(false);
        s.gesture({100, 100}, {});
        EXPECT_TRUE(s.events.empty());
    }
    {
        ButtonStage s;
        // The press at x 130 misses the right edge at 112. Sliding onto the button afterwards must
        // not even report a drag enter, since the touch was never claimed.
        s.gesture({130, 100}, {{100, 100}});
        EXPECT_TRUE(s.events.empty());
    }
}
