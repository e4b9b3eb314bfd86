// A scroll view of cells from a data source: only the cells in view exist, cells scrolled out are
// kept for reuse (dequeueCell), and reloadData rebuilds from the source. Vertical tables fill top-down
// (cell 0 at the top) or bottom-up. A touch that stays within the move threshold and is released on a
// cell reports tableCellTouched.
#pragma once

#include <limits>
#include <map>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/scene/ScrollView.h"

namespace engine {

class TableView;

class TableViewCell : public Node {
public:
    static constexpr unsigned kInvalidIndex = std::numeric_limits<unsigned>::max();
    static TableViewCell* create();
    unsigned getIdx() const { return idx_; }
    void setIdx(unsigned idx) { idx_ = idx; }
    // Called when the cell leaves the table for reuse.
    virtual void reset() { idx_ = kInvalidIndex; }
    TableViewCell() = default;

private:
    unsigned idx_ = kInvalidIndex;
};

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    // The size of every cell, unless tableCellSizeForIndex says otherwise.
    virtual Size cellSizeForTable(TableView* table) { return Size(); }
    virtual Size tableCellSizeForIndex(TableView* table, unsigned idx) { return cellSizeForTable(table); }
    // Usually a dequeued cell refilled, or a new one (autoreleased). Null leaves a gap.
    virtual TableViewCell* tableCellAtIndex(TableView* table, unsigned idx) = 0;
    virtual unsigned numberOfCellsInTableView(TableView* table) = 0;
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual void tableCellTouched(TableView* table, TableViewCell* cell) = 0;
    virtual void tableCellHighlight(TableView* table, TableViewCell* cell) {}
    virtual void tableCellUnhighlight(TableView* table, TableViewCell* cell) {}
    virtual void tableCellWillRecycle(TableView* table, TableViewCell* cell) {}
};

enum class TableViewFillOrder { TopDown, BottomUp };

class TableView : public ScrollView {
public:
    static TableView* create(TableViewDataSource* dataSource, const Size& viewSize,
                             Node* container = nullptr);
    bool initWithViewSize(const Size& viewSize, Node* container);

    // Neither is owned; both must outlive the table or be reset to null.
    void setDataSource(TableViewDataSource* source) { dataSource_ = source; }
    TableViewDataSource* getDataSource() const { return dataSource_; }
    void setDelegate(TableViewDelegate* delegate);
    TableViewDelegate* getDelegate() const { return tableDelegate_; }

    // Changing the order lays the cells out again.
    void setVerticalFillOrder(TableViewFillOrder order);
    TableViewFillOrder getVerticalFillOrder() const { return fillOrder_; }

    // Recycles every cell, re-reads count and sizes, scrolls back to the first cell and fills the view.
    void reloadData();
    // Re-reads count and sizes into the content size and scrolls back to the first cell (create() does
    // this; subclasses with their own factory call it after setting the data source).
    void updateContentSize();
    // A recycled cell (autoreleased), or null when none is free.
    TableViewCell* dequeueCell();
    // The live cell showing idx, or null.
    TableViewCell* cellAtIndex(unsigned idx) const;
    // Asks the data source again for this cell when it is live.
    void updateCellAtIndex(unsigned idx);
    // Index of the cell containing a point in container space; -1 when none does. The fill order is
    // already accounted for: callers pass the point as it is.
    int indexFromOffset(const Vec2& containerPoint) const;
    // Bottom-left corner of cell idx in container space.
    Vec2 offsetFromIndex(unsigned idx) const;
    unsigned getNumberOfCells() const {
        return static_cast<unsigned>(positions_.empty() ? 0 : positions_.size() - 1);
    }
    std::size_t liveCellCount() const { return used_.size(); }
    std::size_t freeCellCount() const { return freed_.size(); }

    // A subclass with its own tap rule may call ScrollView::onTouchEnded directly to keep the scroll
    // handling (glide, bounce) without this class's cell report.
    bool onTouchBegan(const Touch& touch) override;
    void onTouchMoved(const Touch& touch) override;
    void onTouchEnded(const Touch& touch) override;
    void onTouchCancelled(const Touch& touch) override;

    TableView() = default;

protected:
    void onScrolled() override;
    // The live cell under a touch, or null.
    TableViewCell* cellUnderTouch(const Touch& touch) const;

private:
    bool vertical() const { return getDirection() != ScrollDirection::Horizontal; }
    void updateCells();
    void recycle(unsigned idx);
    void placeCell(TableViewCell* cell, unsigned idx);

    TableViewDataSource* dataSource_ = nullptr;
    TableViewDelegate* tableDelegate_ = nullptr;
    TableViewFillOrder fillOrder_ = TableViewFillOrder::BottomUp;
    std::vector<float> positions_;  // along the scroll axis from the fill start; size = cells + 1
    std::map<unsigned, RefPtr<TableViewCell>> used_;
    std::vector<RefPtr<TableViewCell>> freed_;
    RefPtr<TableViewCell> touched_;
    bool updating_ = false;
};

}  // namespace engine
