/*
 * Decides for itself whether a touch on a list is a tap, from the press time and the distance
 * between first and last point. Begin stores the point and the time, each move updates the current
 * point, and end compares them and tells the delegate which cell was hit. The end is then passed
 * straight to ScrollView's handler, bypassing TableView's, so that the rule here decides the
 * selection.
 */
#include "ui/MyTableView.h"

#include <cmath>

#include "app/VisibleRect.h"
#include "engine/base/Log.h"
#include "engine/base/MonotonicClock.h"
#include "engine/base/Ref.h"
#include "engine/scene/Menu.h"

MyTableView* MyTableView::create(engine::TableViewDataSource* dataSource, const engine::Size& viewSize,
                                 engine::Node* container) {
    auto* table = new MyTableView();
    if (!table->initWithViewSize(viewSize, container)) {
        table->release();
        return nullptr;
    }
    table->autorelease();
    table->setDataSource(dataSource);
    table->updateContentSize();
    return table;
}

std::int64_t MyTableView::now() const {
    return clock_ ? clock_() : engine::MonotonicClock::nowMicros();
}

bool MyTableView::onTouchBegan(const engine::Touch& touch) {
    beginPoint_ = currentPoint_ = touch.getLocation();
    beginTime_ = now();
    engine::log("touch begin");
    return TableView::onTouchBegan(touch);
}

void MyTableView::onTouchMoved(const engine::Touch& touch) {
    // Recorded before the height test: on a list too short to scroll, a drag must still count as
    // travel, or it would end as a tap.
    currentPoint_ = touch.getLocation();
    engine::Node* container = getContainer();
    if (container && container->getContentSize().height > VisibleRect::offsetHeight(kScrollHeight))
        TableView::onTouchMoved(touch);
}

void MyTableView::onTouchEnded(const engine::Touch& touch) {
    // The delegate may take the table off the stage (a pushed scene, a rebuilt list).
    const engine::RefPtr<MyTableView> keep(this);
    engine::log("touch end");
    endTime_ = now();
    // A hidden table selects nothing, but the engine's end handling always runs: it forgets the touch,
    // so the next one is a single touch again.
    if (!engine::isShownOnStage(this)) {
        ScrollView::onTouchEnded(touch);
        return;
    }
    const std::int64_t bs = beginTime_ / 1000000, bus = beginTime_ % 1000000;
    const std::int64_t es = endTime_ / 1000000, eus = endTime_ % 1000000;
    // The microsecond part may be negative. From 12 s 999500 to 13 s 100250 this gives 1000 +
    // (-899250 / 1000) = 1000 - 899 = 101 ms.
    lastPressMillis_ = static_cast<long>((es - bs) * 1000 + (eus - bus) / 1000);
    engine::log("bt:%d,%d", static_cast<int>(bs), static_cast<int>(bus));
    engine::log("et:%d,%d", static_cast<int>(es), static_cast<int>(eus));
    engine::log("timediff:%ld", lastPressMillis_);

    // Stays true for a press longer than kTapMillis, so a long press selects nothing even without
    // movement. A press of exactly 149 ms still qualifies, a travel of exactly 10 units does not.
    bool moved = true;
    if (lastPressMillis_ <= kTapMillis) {
        const float dx = beginPoint_.x - currentPoint_.x;
        const float dy = beginPoint_.y - currentPoint_.y;
        engine::log("bp:%f,%f", beginPoint_.x, beginPoint_.y);
        engine::log("ep:%f,%f, %f, %f", currentPoint_.x, currentPoint_.y, dx, dy);
        moved = !(-kTapTravel < dx && dx < kTapTravel && -kTapTravel < dy && dy < kTapTravel);
    }
    // The touch count has to be read before ScrollView's end handling below, which forgets the
    // touch.
    if (getTouchCount() == 1 && !moved && getContainer()) {
        engine::log("table cell touched");
        // The engine's index lookup already allows for the fill order.
        const int idx = indexFromOffset(getContainer()->convertToNodeSpace(touch.getLocation()));
        engine::TableViewCell* cell = idx >= 0 && static_cast<unsigned>(idx) < getNumberOfCells()
                                          ? cellAtIndex(static_cast<unsigned>(idx))
                                          : nullptr;
        if (cell && getDelegate()) getDelegate()->tableCellTouched(this, cell);
    }
    ScrollView::onTouchEnded(touch);
}
