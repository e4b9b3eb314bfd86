/*
 * Keeps cells alive only where they cross the visible stretch of a scrolling container.
 * updateContentSize turns the data source's sizes into running sums in positions_; placement, hit
 * testing and the visible range are all worked out from these, so they must be rebuilt when the
 * count or a size changes. updateCells moves cells between used_, keyed by index, and freed_, from
 * which dequeueCell hands them back to the data source. The touch handlers hold the pressed cell
 * in touched_, which recycle also clears when that cell leaves.
 */
#include "engine/scene/TableView.h"

#include <algorithm>

#include "engine/scene/Menu.h"

namespace engine {

TableViewCell* TableViewCell::create() {
    return createAutoreleased<TableViewCell>();
}

TableView* TableView::create(TableViewDataSource* dataSource, const Size& viewSize, Node* container) {
    auto* table = new TableView();
    if (!table->initWithViewSize(viewSize, container)) {
        table->release();
        return nullptr;
    }
    table->autorelease();
    table->setDataSource(dataSource);
    table->updateContentSize();
    return table;
}

bool TableView::initWithViewSize(const Size& viewSize, Node* container) {
    if (!ScrollView::initWithViewSize(viewSize, container)) return false;
    setDirection(ScrollDirection::Vertical);
    return true;
}

void TableView::setDelegate(TableViewDelegate* delegate) {
    tableDelegate_ = delegate;
    ScrollView::setDelegate(delegate);
}

void TableView::setVerticalFillOrder(TableViewFillOrder order) {
    if (order == fillOrder_) return;
    fillOrder_ = order;
    // Same cells, new places.
    for (auto& [idx, cell] : used_) placeCell(cell.get(), idx);
    // The offset is not changed here, so a different range of indices may now be in view.
    updateCells();
}

void TableView::updateContentSize() {
    const unsigned n = dataSource_ ? dataSource_->numberOfCellsInTableView(this) : 0;
    // Entry i is where cell i starts and entry i + 1 where it ends: sizes 10, 20 and 30 give 0,
    // 10, 30, 60. The leading zero keeps back() valid for an empty table.
    positions_.assign(1, 0.0f);
    float cross = 0;
    for (unsigned i = 0; i < n; ++i) {
        const Size s = dataSource_->tableCellSizeForIndex(this, i);
        positions_.push_back(positions_.back() + (vertical() ? s.height : s.width));
        cross = std::max(cross, vertical() ? s.width : s.height);
    }
    const Size view = getViewSize();
    if (vertical())
        setContentSize(Size(std::max(view.width, cross), positions_.back()));
    else
        setContentSize(Size(positions_.back(), std::max(view.height, cross)));
    // Back to the first cell: for a top-down table that is the top of the content.
    Vec2 start;
    if (vertical() && fillOrder_ == TableViewFillOrder::TopDown) start = Vec2(0, getMinContainerOffset().y);
    setContentOffset(start);
}

Vec2 TableView::offsetFromIndex(unsigned idx) const {
    if (idx + 1 >= positions_.size()) return Vec2();
    if (!vertical()) return Vec2(positions_[idx], 0);
    // Positions count down from the top while y grows upward, so the cell's bottom edge is the
    // content height less its end: with sizes 10, 20 and 30, cell 0 sits at 60 - 10 = 50.
    if (fillOrder_ == TableViewFillOrder::TopDown)
        return Vec2(0, getContentSize().height - positions_[idx + 1]);
    return Vec2(0, positions_[idx]);
}

int TableView::indexFromOffset(const Vec2& p) const {
    if (positions_.size() < 2) return -1;
    float along = vertical() ? p.y : p.x;
    if (vertical() && fillOrder_ == TableViewFillOrder::TopDown) along = getContentSize().height - along;
    if (along < 0 || along >= positions_.back()) return -1;
    // The first entry beyond the point is the end of its cell, so a shared edge belongs to the
    // later cell: with 0, 10, 30, 60 a point at 10 finds entry 2 and gives cell 1.
    const auto it = std::upper_bound(positions_.begin(), positions_.end(), along);
    return static_cast<int>(it - positions_.begin()) - 1;
}

TableViewCell* TableView::dequeueCell() {
    if (freed_.empty()) return nullptr;
    TableViewCell* cell = freed_.back().get();
    // The extra reference keeps the cell alive when pop_back drops the list's own; autorelease
    // then balances it.
    cell->retain();
    freed_.pop_back();
    cell->autorelease();
    return cell;
}

TableViewCell* TableView::cellAtIndex(unsigned idx) const {
    auto it = used_.find(idx);
    return it == used_.end() ? nullptr : it->second.get();
}

void TableView::recycle(unsigned idx) {
    auto it = used_.find(idx);
    if (it == used_.end()) return;
    RefPtr<TableViewCell> cell = it->second;
    used_.erase(it);
    if (touched_ == cell) {
        if (tableDelegate_) tableDelegate_->tableCellUnhighlight(this, cell.get());
        touched_ = nullptr;
    }
    // The delegate hears of this before reset, while the cell still carries its index.
    if (tableDelegate_) tableDelegate_->tableCellWillRecycle(this, cell.get());
    cell->removeFromParentAndCleanup(true);
    cell->reset();
    freed_.push_back(cell);
}

void TableView::placeCell(TableViewCell* cell, unsigned idx) {
    cell->setAnchorPoint(Vec2());
    cell->setPosition(offsetFromIndex(idx));
}

void TableView::updateCells() {
    // Callbacks made below may lead back here; the flag makes a nested call return at once instead
    // of starting a second pass midway.
    if (updating_ || !dataSource_ || !getContainer()) return;
    updating_ = true;
    const unsigned n = getNumberOfCells();
    if (n == 0) {
        while (!used_.empty()) recycle(used_.begin()->first);
        updating_ = false;
        return;
    }
    // The visible stretch along the scroll axis, measured from the fill start.
    const Vec2 off = getContentOffset();
    // With 1000 of content, a view of 300 and offset y -700, bottom is 700 and top 1000; a
    // top-down table flips these to lo 0 and hi 300.
    float lo, hi;
    if (vertical()) {
        const float bottom = -off.y, top = -off.y + getViewSize().height;
        if (fillOrder_ == TableViewFillOrder::TopDown) {
            lo = getContentSize().height - top;
            hi = getContentSize().height - bottom;
        } else {
            lo = bottom;
            hi = top;
        }
    } else {
        lo = -off.x;
        hi = -off.x + getViewSize().width;
    }
    const auto indexAt = [&](float along) {
        // Clamping keeps the result a valid index when the view is pulled past either end. For an
        // empty table n - 1 would wrap, which is why that case has returned already.
        along = std::clamp(along, 0.0f, positions_.back());
        const auto it = std::upper_bound(positions_.begin(), positions_.end(), along);
        return std::min<unsigned>(n - 1,
                                  static_cast<unsigned>(std::max<long>(0, it - positions_.begin() - 1)));
    };
    const unsigned first = indexAt(lo);
    // A cell that only touches the far edge is not in view.
    unsigned last = indexAt(hi);
    // With cells of 100 and hi 300, indexAt gives 3, which starts exactly at 300, so last becomes
    // 2.
    if (last > first && positions_[last] >= hi) --last;

    // Indices are gathered first because recycle erases from used_, which would invalidate the
    // loop's iterator. Recycling before the fill also lets dequeueCell offer these cells at once.
    std::vector<unsigned> gone;
    for (auto& [idx, cell] : used_) {
        if (idx < first || idx > last) gone.push_back(idx);
    }
    for (unsigned idx : gone) recycle(idx);
    for (unsigned idx = first; idx <= last; ++idx) {
        if (used_.count(idx)) continue;
        TableViewCell* cell = dataSource_->tableCellAtIndex(this, idx);
        // A gap is not recorded in used_, so the next pass asks for it again.
        if (!cell) continue;
        cell->setIdx(idx);
        placeCell(cell, idx);
        if (!cell->getParent()) getContainer()->addChild(cell);
        used_[idx] = cell;
    }
    updating_ = false;
}

void TableView::onScrolled() {
    updateCells();
}

void TableView::reloadData() {
    while (!used_.empty()) recycle(used_.begin()->first);
    updateContentSize();
    updateCells();
}

void TableView::updateCellAtIndex(unsigned idx) {
    if (!dataSource_ || idx >= getNumberOfCells()) return;
    // Freed first, so that the data source can dequeue this very cell and refill it.
    recycle(idx);
    if (TableViewCell* cell = dataSource_->tableCellAtIndex(this, idx)) {
        cell->setIdx(idx);
        placeCell(cell, idx);
        if (!cell->getParent()) getContainer()->addChild(cell);
        used_[idx] = cell;
    }
}

TableViewCell* TableView::cellUnderTouch(const Touch& touch) const {
    if (!getContainer()) return nullptr;
    const int idx = indexFromOffset(getContainer()->convertToNodeSpace(touch.getLocation()));
    return idx < 0 ? nullptr : cellAtIndex(static_cast<unsigned>(idx));
}

bool TableView::onTouchBegan(const Touch& touch) {
    if (!ScrollView::onTouchBegan(touch)) return false;
    touched_ = cellUnderTouch(touch);
    if (touched_ && tableDelegate_) tableDelegate_->tableCellHighlight(this, touched_.get());
    return true;
}

void TableView::onTouchMoved(const Touch& touch) {
    ScrollView::onTouchMoved(touch);
    if (touched_ && isTouchMoved()) {
        if (tableDelegate_) tableDelegate_->tableCellUnhighlight(this, touched_.get());
        touched_ = nullptr;
    }
}

void TableView::onTouchEnded(const Touch& touch) {
    if (!isDragging()) return;
    // Emptying touched_ before the callback keeps recycle from unhighlighting the same cell a
    // second time.
    RefPtr<TableViewCell> pressed = std::move(touched_);
    touched_ = nullptr;
    if (pressed && tableDelegate_) tableDelegate_->tableCellUnhighlight(this, pressed.get());
    if (!isTouchMoved() && isShownOnStage(this)) {
        // Looked up afresh: the cell reported is the one under the release point, which need not
        // be the pressed one.
        RefPtr<TableViewCell> cell = cellUnderTouch(touch);
        if (cell && tableDelegate_) tableDelegate_->tableCellTouched(this, cell.get());
    }
    ScrollView::onTouchEnded(touch);
}

void TableView::onTouchCancelled(const Touch& touch) {
    if (touched_ && tableDelegate_) tableDelegate_->tableCellUnhighlight(this, touched_.get());
    touched_ = nullptr;
    ScrollView::onTouchCancelled(touch);
}

}  // namespace engine
