/*
 * Drives TableView and ScrollView through a harness that plays touches and steps frames, then
 * checks offsets, world positions and the cells in use. The table tests share one stage, where a
 * data source that counts the cells it makes feeds a view 120 high with rows 40 high. An offset
 * places the content relative to the view, so for long content it runs from view size minus
 * content size up to 0. Ten rows give 120 - 400 = -280, which is where a top-down table starts.
 * The scroll view tests build their own view and stage it before sending touches or frames.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/scene/Layer.h"
#include "engine/scene/TableView.h"
#include "tests/engine/widgets/WidgetTestSupport.h"

using namespace engine;
using testing_support::Harness;

namespace {
constexpr float kRow = 40;

// Ten 200 x 40 rows; counts the cells it had to make.
struct Rows : TableViewDataSource, TableViewDelegate {
    // A test that changes this has to call reloadData afterwards for the table to pick it up.
    unsigned count = 10;
    int made = 0;
    // Holds addresses only to count them: a recycled cell adds nothing, so comparing the size with
    // made tells reuse from creation.
    std::set<TableViewCell*> distinct;
    std::vector<unsigned> touched;
    std::vector<float> scrolls;

    Size cellSizeForTable(TableView*) override { return Size(200, kRow); }
    unsigned numberOfCellsInTableView(TableView*) override { return count; }
    // Asks for a recycled cell first and makes one only on null, so made grows only when the table
    // has none to spare. The index is not set here, yet tableCellTouched reads it with getIdx, so
    // the table has to assign it.
    TableViewCell* tableCellAtIndex(TableView* table, unsigned idx) override {
        TableViewCell* cell = table->dequeueCell();
        if (!cell) {
            cell = TableViewCell::create();
            cell->setContentSize(Size(200, kRow));
            ++made;
        }
        distinct.insert(cell);
        return cell;
    }
    void tableCellTouched(TableView*, TableViewCell* cell) override { touched.push_back(cell->getIdx()); }
    void scrollViewDidScroll(ScrollView* view) override { scrolls.push_back(view->getContentOffset().y); }
};

// A 200 x 120 table (three rows in view) with its bottom-left corner at (60, 100).
struct TableStage {
    Harness h;
    Rows rows;
    TableView* table = nullptr;
    // The delegate, fill order and position are set before reloadData builds the first cells. The
    // table is given the address of the member rows, so a stage must stay where it was
    // constructed.
    explicit TableStage(TableViewFillOrder order = TableViewFillOrder::TopDown) {
        table = TableView::create(&rows, Size(200, 120));
        table->setDelegate(&rows);
        table->setVerticalFillOrder(order);
        table->setPosition(60, 100);
        widget_tests::stage(h, table);
        table->reloadData();
    }
    // Finds the live cells by asking for each index below the current count, so the result is in
    // ascending order and follows changes to count.
    std::vector<unsigned> liveIndices() const {
        std::vector<unsigned> out;
        for (unsigned i = 0; i < rows.count; ++i)
            if (table->cellAtIndex(i)) out.push_back(i);
        return out;
    }
};
}  // namespace

TEST(TableView, TopDownShowsTheFirstRowsAtTheTop) {
    TableStage s;
    EXPECT_EQ(s.table->getContentSize(), Size(200, 400));
    EXPECT_EQ(s.liveIndices(), (std::vector<unsigned>{0, 1, 2}));
    // Row 0 at the top of the view.
    TableViewCell* first = s.table->cellAtIndex(0);
    // Row 0 fills content y 360 to 400. At offset -280 its top edge is at 120 in the view, and the
    // table's own y of 100 makes that 220 in the world.
    EXPECT_EQ(first->convertToWorldSpace(Vec2(0, kRow)), Vec2(60, 220));
}

TEST(TableView, BottomUpPutsRowZeroAtTheBottom) {
    TableStage s(TableViewFillOrder::BottomUp);
    EXPECT_EQ(s.liveIndices(), (std::vector<unsigned>{0, 1, 2}));
    // Here row 0 starts at content y 0 and the offset is 0, so its corner falls on the table's
    // corner.
    EXPECT_EQ(s.table->cellAtIndex(0)->convertToWorldSpace(Vec2()), Vec2(60, 100));
}

TEST(TableView, ScrollingThroughTenRowsReusesCells) {
    TableStage s;
    // Scroll step by step to the far end, as a drag would.
    for (float y = s.table->getContentOffset().y; y <= 0; y += 10) s.table->setContentOffset(Vec2(0, y));
    s.table->setContentOffset(Vec2(0, 0));
    // At offset 0 the view covers content y 0 to 120, which holds the last three rows: 9 at the
    // bottom, then 8 and 7.
    EXPECT_EQ(s.liveIndices(), (std::vector<unsigned>{7, 8, 9}));
    // Never more than the cells in view plus the one entering.
    EXPECT_LE(s.rows.made, 4);
    EXPECT_EQ(s.rows.distinct.size(), static_cast<std::size_t>(s.rows.made));
    // A cell is either in use or waiting for reuse, so the two counts must add up to the number
    // made. A smaller sum would mean that the table had let a cell go.
    EXPECT_EQ(s.table->liveCellCount() + s.table->freeCellCount(), static_cast<std::size_t>(s.rows.made));
}

TEST(TableView, TapReportsTheTouchedCellAndADragDoesNot) {
    TableStage s;
    s.h.tap(100, 210);  // top row
    s.h.tap(100, 150);  // second row (y 140..180 from the top)
    EXPECT_EQ(s.rows.touched, (std::vector<unsigned>{0, 1}));

    s.rows.touched.clear();
    // Moving the finger up by 40 raises the offset from its minimum of -280, so the touch counts
    // as a scroll and no row is reported.
    s.h.drag(100, 150, 100, 190, 0.2f);
    EXPECT_TRUE(s.rows.touched.empty());
    EXPECT_GT(s.table->getContentOffset().y, s.table->getMinContainerOffset().y);

    // A wobble within the move threshold is still a tap.
    s.h.frames(60);
    // The 60 frames before this give motion left by the drag time to end. The finger then moves
    // only 3 on each axis. The table has scrolled by now, so just the number of touches is
    // checked, not the row.
    s.h.press(100, 210);
    s.h.moveTo(103, 213);
    s.h.release(103, 213);
    s.h.frames(1);
    EXPECT_EQ(s.rows.touched.size(), 1u);
}

TEST(TableView, TapOutsideTheViewOrOnHiddenTableSelectsNothing) {
    TableStage s;
    // The view's bottom edge is at y 100, so 90 is just below it. The later tap at 210 would hit
    // row 0 if the table were visible.
    s.h.tap(100, 90);
    s.table->setVisible(false);
    s.h.tap(100, 210);
    EXPECT_TRUE(s.rows.touched.empty());
}

TEST(TableView, ReloadDataReadsTheNewCount) {
    TableStage s;
    s.rows.count = 2;
    s.table->reloadData();
    EXPECT_EQ(s.liveIndices(), (std::vector<unsigned>{0, 1}));
    // Two rows of 40 are shorter than the 120 view, so the content has to sit 40 up for row 0 to
    // touch the top edge.
    EXPECT_EQ(s.table->getContentSize().height, 80);
    // Short content stays pinned at the top of the view.
    EXPECT_EQ(s.table->cellAtIndex(0)->convertToWorldSpace(Vec2(0, kRow)), Vec2(60, 220));
    s.rows.count = 0;
    s.table->reloadData();
    EXPECT_TRUE(s.liveIndices().empty());
}

TEST(TableView, UpdateCellAtIndexAsksTheSourceAgain) {
    TableStage s;
    const std::size_t before = s.rows.distinct.size();
    s.table->updateCellAtIndex(1);
    EXPECT_NE(s.table->cellAtIndex(1), nullptr);
    EXPECT_EQ(s.rows.distinct.size(), before);  // the recycled cell came back
    // Counted from the top, 45 is past row 0 (content y 360 to 400) and inside row 1 (320 to 360).
    // The next check uses 401, just above the content, which belongs to no row and gives -1.
    EXPECT_EQ(s.table->indexFromOffset(Vec2(10, 400 - 45)), 1);
    EXPECT_EQ(s.table->indexFromOffset(Vec2(10, 401)), -1);
}

TEST(ScrollView, AnimatesTheContentOffsetOverTheGivenTime) {
    Harness h;
    ScrollView* view = ScrollView::create(Size(100, 100));
    view->setContentSize(Size(100, 500));
    view->setDirection(ScrollDirection::Vertical);
    // Rows serves here only as a delegate that records each scroll callback; its table methods
    // play no part.
    Rows watcher;
    view->setDelegate(&watcher);
    widget_tests::stage(h, view);

    view->setContentOffsetInDuration(Vec2(0, -300), 0.5f);
    // Half of the 0.5 s takes 15 frames, and the offset is then half of -300, so the movement is
    // linear.
    h.frames(15);
    EXPECT_NEAR(view->getContentOffset().y, -150, 0.01);
    EXPECT_TRUE(view->isAnimating());
    h.frames(15);
    EXPECT_EQ(view->getContentOffset(), Vec2(0, -300));
    EXPECT_FALSE(view->isAnimating());
    EXPECT_EQ(watcher.scrolls.size(), 30u);  // the delegate hears every step
    h.frames(5);
    EXPECT_EQ(watcher.scrolls.size(), 30u);
}

TEST(ScrollView, WithoutBounceOffsetsStayInRange) {
    Harness h;
    ScrollView* view = ScrollView::create(Size(100, 100));
    view->setContentSize(Size(100, 500));
    view->setBounceable(false);
    EXPECT_EQ(view->getMinContainerOffset(), Vec2(0, -400));
    // The range is -400 to 0 along y. The content is as wide as the view, which leaves x no room,
    // so an asked x of 30 becomes 0.
    struct Case {
        Vec2 asked, got;
    } cases[] = {{{0, 50}, {0, 0}}, {{0, -900}, {0, -400}}, {{0, -123}, {0, -123}}, {{30, -10}, {0, -10}}};
    for (const auto& c : cases) {
        view->setContentOffset(c.asked);
        EXPECT_EQ(view->getContentOffset(), c.got);
    }
}

TEST(ScrollView, DragScrollsAlongItsDirectionAndBouncesBack) {
    Harness h;
    ScrollView* view = ScrollView::create(Size(100, 100));
    view->setContentSize(Size(100, 500));
    view->setDirection(ScrollDirection::Vertical);
    view->setDecelerationEnabled(false);
    view->setContentOffset(Vec2(0, -400));
    widget_tests::stage(h, view);

    h.press(50, 50);
    h.moveTo(80, 80);  // past the threshold: the whole move counts, along y only
    EXPECT_EQ(view->getContentOffset(), Vec2(0, -370));
    // The finger moves up another 420 from -370, which would carry the offset 50 past its upper
    // limit of 0. It is also far outside the view, but the touch that began inside still scrolls
    // it.
    h.moveTo(80, 500);  // overshoot: bounce is on
    h.release(80, 500);
    EXPECT_GT(view->getContentOffset().y, 0);
    // With deceleration off, the return to the limit is the only motion left after the release.
    h.advance(0.5f);
    EXPECT_EQ(view->getContentOffset(), Vec2(0, 0));
}

TEST(ScrollView, TouchOffLeavesTheOffsetAlone) {
    Harness h;
    ScrollView* view = ScrollView::create(Size(100, 100));
    view->setContentSize(Size(100, 500));
    view->setTouchEnabled(false);
    widget_tests::stage(h, view);
    h.drag(50, 50, 50, 90, 0.2f);
    EXPECT_EQ(view->getContentOffset(), Vec2(0, 0));
}

TEST(ScrollView, DrawsItsContentClippedToTheView) {
    Harness h;
    ScrollView* view = ScrollView::create(Size(100, 80));
    view->setPosition(10, 20);
    LayerColor* content = LayerColor::create(Color4B(255, 0, 0, 255), 100, 500);
    view->addChild(content);
    // Children added to the view end up in its container, the node that the offset moves.
    EXPECT_EQ(content->getParent(), view->getContainer());
    widget_tests::stage(h, view);
    h.renderer().setRecording(true);
    h.frames(1);
    // This has to stop the test when nothing was drawn, because back() on an empty list is
    // undefined.
    ASSERT_FALSE(h.renderer().recordedCalls().empty());
    const auto& call = h.renderer().recordedCalls().back();
    EXPECT_TRUE(call.clipped);
    EXPECT_EQ(call.clip, Rect(10, 20, 100, 80));
    EXPECT_EQ(h.renderer().clipErrors(), 0);
}

TEST(ScrollView, ReleasedDragGlidesOnThenStopsInsideTheRange) {
    Harness h;
    ScrollView* view = ScrollView::create(Size(100, 100));
    view->setContentSize(Size(100, 2000));
    view->setDirection(ScrollDirection::Vertical);
    view->setContentOffset(Vec2(0, -1900));
    widget_tests::stage(h, view);

    // Running a frame before each move spreads the drag over time, so the release has a speed for
    // the glide to start from.
    h.press(50, 20);
    for (int y = 40; y <= 80; y += 20) {
        h.frames(1);
        h.moveTo(50, static_cast<float>(y));
    }
    h.release(50, 80);
    const float released = view->getContentOffset().y;
    EXPECT_TRUE(view->isDecelerating());
    h.frames(10);
    EXPECT_GT(view->getContentOffset().y, released);  // still moving the way the finger went
    // Long enough for the glide to finish. The offset is then compared across ten more frames to
    // show that the view is really at rest.
    h.advance(5);
    EXPECT_FALSE(view->isDecelerating());
    EXPECT_FALSE(view->isAnimating());
    const Vec2 settled = view->getContentOffset();
    h.frames(10);
    EXPECT_EQ(view->getContentOffset(), settled);
    EXPECT_GE(settled.y, view->getMinContainerOffset().y);
    EXPECT_LE(settled.y, 0);

    // A caller that pages by itself stops the glide first.
    h.press(50, 20);
    h.frames(1);
    h.moveTo(50, 60);
    h.release(50, 60);
    // Called before any frame runs after the release, so the glide gets no step in which to move
    // the content.
    view->stopMotion();
    const Vec2 stopped = view->getContentOffset();
    h.frames(10);
    EXPECT_EQ(view->getContentOffset(), stopped);
}

TEST(ScrollView, HorizontalViewIgnoresVerticalFingerMovement) {
    Harness h;
    ScrollView* view = ScrollView::create(Size(100, 100));
    view->setContentSize(Size(400, 100));
    view->setDirection(ScrollDirection::Horizontal);
    view->setDecelerationEnabled(false);
    widget_tests::stage(h, view);
    h.press(80, 50);
    h.moveTo(40, 90);
    h.release(40, 90);
    // The finger went 40 left and 40 up. Only the x part counts, and -40 is well inside the range
    // of -300 to 0.
    EXPECT_EQ(view->getContentOffset(), Vec2(-40, 0));
}
