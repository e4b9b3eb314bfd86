// The drag-tolerant table view: a touch is a tap when it lasted at most 149 ms and moved under 10
// units each way; a short list does not scroll; a hidden table selects nothing yet forgets the touch.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "engine/base/MonotonicClock.h"
#include "engine/scene/Scene.h"
#include "tests/support/Harness.h"
#include "ui/MyTableView.h"

namespace {

// Cells of 280 x 75 in a 278 x 350 view at (55, 30), filled from the top: cell 0 spans y 305..380.
constexpr float kViewX = 55, kViewY = 30, kViewH = 350, kCellH = 75;

// Serves as data source and delegate at once. The table asks for count when it reloads, so count
// has to be set before that; touched keeps the indices in the order in which they were selected.
struct Rows : engine::TableViewDataSource, engine::TableViewDelegate {
    unsigned count = 0;
    std::vector<unsigned> touched;
    engine::Size cellSizeForTable(engine::TableView*) override { return engine::Size(280, kCellH); }
    unsigned numberOfCellsInTableView(engine::TableView*) override { return count; }
    engine::TableViewCell* tableCellAtIndex(engine::TableView* table, unsigned) override {
        // Takes a recycled cell when there is one and creates one otherwise. The requested index
        // is not stored here, so the index reported on a touch is the one the table gave the cell.
        engine::TableViewCell* cell = table->dequeueCell();
        return cell ? cell : engine::TableViewCell::create();
    }
    void tableCellTouched(engine::TableView*, engine::TableViewCell* cell) override {
        touched.push_back(cell->getIdx());
    }
};

class MyTableViewTest : public ::testing::Test {
protected:
    testing_support::Harness h;
    Rows rows;
    engine::Node* holder = nullptr;
    MyTableView* table = nullptr;

    // Can be called again within a test: it makes a new scene and table each time but leaves
    // rows.touched as it was. The extra holder node between scene and table lets a test hide the
    // table through its parent.
    void build(unsigned count) {
        rows.count = count;
        auto* scene = engine::Scene::create();
        holder = engine::Node::create();
        scene->addChild(holder);
        table = MyTableView::create(&rows, engine::Size(278, kViewH));
        table->setDirection(engine::ScrollDirection::Vertical);
        table->setVerticalFillOrder(engine::TableViewFillOrder::TopDown);
        table->setDelegate(&rows);
        table->setPosition(kViewX, kViewY);
        holder->addChild(table);
        table->reloadData();
        h.runScene(scene);
    }
    // y in the middle of row i.
    static float rowY(int i) { return kViewY + kViewH - kCellH * (static_cast<float>(i) + 0.5f); }
    // Press, hold for `frames` frames, move by (dx, dy), release there.
    void touch(float x, float y, int frames, float dx, float dy) {
        h.press(x, y);
        // The frames between press and release are the duration the table measures; the one after
        // the release gives it time to report a selection.
        h.frames(frames);
        h.moveTo(x + dx, y + dy);
        h.release(x + dx, y + dy);
        h.frames(1);
    }
};

TEST_F(MyTableViewTest, ShortAndNearlyStillTouchesSelectOthersDoNot) {
    struct Case {
        int frames;  // at 1/60 s: 6 frames = 100 ms, 9 frames = 150 ms
        float dx, dy;
        bool selects;
    } cases[] = {
        {6, 9, 0, true},    {6, 0, 9, true},  {6, -9, -9, true}, {6, 10, 0, false},
        {6, 0, -10, false}, {9, 0, 0, false}, {1, 0, 0, true},
    };
    build(7);
    for (const Case& c : cases) {
        rows.touched.clear();
        // An earlier case may have scrolled the list. Going back to its top puts row 1 under
        // rowY(1) again, which is 30 + 350 - 75 x 1.5 = 267.5.
        table->setContentOffset(engine::Vec2(0, table->getMinContainerOffset().y));
        touch(150, rowY(1), c.frames, c.dx, c.dy);
        SCOPED_TRACE(testing::Message() << c.frames << " frames, moved " << c.dx << "," << c.dy);
        if (c.selects) {
            ASSERT_EQ(rows.touched.size(), 1u);
            EXPECT_EQ(rows.touched[0], 1u);
        } else {
            EXPECT_TRUE(rows.touched.empty());
        }
        // Lets movement left over from this case run out before the next one resets the offset.
        h.advance(1.0f);
    }
}

TEST_F(MyTableViewTest, PressTimeFollowsTheEngineFrames) {
    build(7);
    touch(150, rowY(0), 6, 0, 0);
    // 6 frames at 1/60 s are exactly 100 ms, so the time comes from the frames and not from a wall
    // clock. It stays readable after the release, and the second touch replaces it instead of
    // adding to it.
    EXPECT_EQ(table->getLastPressMillis(), 100);
    touch(150, rowY(0), 9, 0, 0);
    EXPECT_EQ(table->getLastPressMillis(), 150);
}

TEST_F(MyTableViewTest, ShortListDoesNotScrollButStillSelects) {
    build(3);  // 225 units: not taller than 252
    const engine::Vec2 before = table->getContentOffset();
    h.drag(150, rowY(1), 150, rowY(1) + 80, 0.3f);
    h.advance(1.0f);
    EXPECT_EQ(table->getContentOffset().y, before.y);
    EXPECT_TRUE(rows.touched.empty());
    // Switching scrolling off must not switch touches off: a press of 3 frames, 50 ms, on the last
    // row still selects it.
    touch(150, rowY(2), 3, 0, 0);
    ASSERT_EQ(rows.touched.size(), 1u);
    EXPECT_EQ(rows.touched[0], 2u);
}

TEST_F(MyTableViewTest, TallListScrollsWhenDragged) {
    build(7);
    const float before = table->getContentOffset().y;
    // A finger that moves up by 80 carries the content with it, so the offset grows.
    h.drag(150, rowY(2), 150, rowY(2) + 80, 0.3f);
    h.advance(1.0f);
    EXPECT_GT(table->getContentOffset().y, before);
}

TEST_F(MyTableViewTest, TapBelowTheLastRowSelectsNothing) {
    build(3);
    // y = 50 is inside the view, which begins at 30, but below the three rows, which end at 380 -
    // 225 = 155.
    touch(150, kViewY + 20, 3, 0, 0);
    EXPECT_TRUE(rows.touched.empty());
}

TEST_F(MyTableViewTest, HiddenTableIgnoresTheEndButTheNextTouchWorks) {
    for (bool hideParent : {false, true}) {
        SCOPED_TRACE(hideParent ? "parent hidden" : "table hidden");
        build(7);
        engine::Node* hidden = hideParent ? holder : static_cast<engine::Node*>(table);
        h.press(150, rowY(1));
        h.frames(2);
        // Hidden between press and release. The release must still be counted off, or the next
        // touch would look like a second finger. The round with the parent hidden shows that the
        // table heeds its ancestors' visibility and not just its own flag.
        hidden->setVisible(false);
        h.release(150, rowY(1));
        h.frames(1);
        EXPECT_TRUE(rows.touched.empty());
        EXPECT_EQ(table->getTouchCount(), 0) << "the engine still counts the touch";
        hidden->setVisible(true);
        touch(150, rowY(1), 2, 0, 0);
        ASSERT_EQ(rows.touched.size(), 1u);
        EXPECT_EQ(rows.touched[0], 1u);
        // build() does not empty this list, and the next round expects it empty after the hidden
        // release.
        rows.touched.clear();
    }
}

// In a player's window the press is timed on the real clock: a loop stalled while the finger rested
// (here 200 ms between two frames of 1/60 s) makes a long press, not a tap; frame time, as tests and
// scripts use, sees one frame.
TEST_F(MyTableViewTest, ARealTimeClockTimesAPressAcrossAStalledLoop) {
    build(7);
    for (const bool realTime : {true, false}) {
        SCOPED_TRACE(realTime ? "real time" : "frame time");
        engine::MonotonicClock::useRealTime(realTime);
        rows.touched.clear();
        h.press(150, rowY(1));
        h.frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        h.release(150, rowY(1));
        h.frames(1);
        engine::MonotonicClock::useRealTime(false);
        EXPECT_EQ(rows.touched.size(), realTime ? 0u : 1u);
        if (realTime) {
            EXPECT_GE(table->getLastPressMillis(), 200);
        }
    }
}

}  // namespace
