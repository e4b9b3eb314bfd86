// The lists under the prize centre's tabs, each one MyTableView (tag 1000) on a layer of its own:
// the prizes (a touch asks for the prize statement once, then opens the row menu), the player's
// exchange records (a touch opens the record's detail page) and the five "more" entries. Row pictures
// come from the picture cache; a missing one is downloaded once per list while "prize.png" stands in.
#pragma once

#include <string>
#include <vector>

#include "engine/scene/Layer.h"
#include "engine/scene/TableView.h"
#include "goods/ItemTypes.h"
#include "goods/PrizeTypes.h"

namespace engine {
class HttpResponse;
class Node;
}  // namespace engine

namespace PrizeRows {

constexpr float kRowHeight = 66;
constexpr float kTopGap = 144;  // from the window top to the table's top edge
constexpr float kMaxHeight = 252;

// The row picture at (15w, 5h) inside a row of `background` size: the cached picture scaled into
// (background width - 210w) x (background height - 10h), else the frame "prize.png".
engine::Node* picture(const std::string& imageUrl, const engine::Size& background);
// The view size and position of a list of n rows, its top edge 144h below the window top.
engine::Rect tableFrame(unsigned rows);
// A left-anchored label in the shared font.
engine::Node* label(const std::string& text, const char* fallback, float x, float y,
                    const engine::Color3B& colour);
// A row's text label of that tag, replacing the one a reused cell still holds, at the text column
// (the picture's x + 80w) and height y.
void setRowLabel(engine::Node* cell, int tag, const std::string& text, const char* fallback, float y,
                 const engine::Color3B& colour);

}  // namespace PrizeRows

// What the row lists share (the prize centre's over _PrizeList, the goods centre's over _ItemList):
// the rows, the table and the once-per-row picture download. Row is any record with imageUrl and
// imageRequested.
template <class Row>
class RowsLayer : public engine::Layer, public engine::TableViewDataSource, public engine::TableViewDelegate {
public:
    static constexpr int kTableTag = 1000;

    engine::Size cellSizeForTable(engine::TableView* table) override;
    unsigned numberOfCellsInTableView(engine::TableView* table) override;

    // Reloads the table (a row picture arrived).
    void flushPrizeList();
    void httpDownloadImage(const std::string& url);
    void httpImageRequestCompleted(engine::HttpResponse* response);

    virtual int getTableViewSize() const { return tableViewSize_; }
    virtual void setTableViewSize(int size) { tableViewSize_ = size; }

    engine::TableView* getTableView() const;
    const std::vector<Row>& rows() const { return rows_; }

protected:
    bool initRows(const std::vector<Row>& rows);
    // Reuses a free cell or makes one, with the row's background and picture (asked for once).
    engine::TableViewCell* fillCell(engine::TableView* table, unsigned idx, int backgroundTag,
                                    int pictureTag);

    std::vector<Row> rows_;
    int tableViewSize_ = 0;
};

extern template class RowsLayer<_PrizeList>;
extern template class RowsLayer<_ItemList>;
using PrizeRowsLayer = RowsLayer<_PrizeList>;

class TableViewPrizeLayer : public PrizeRowsLayer {
public:
    static constexpr int kBackgroundTag = 1000, kPictureTag = 1001, kNameTag = 1003, kEggTag = 1004;
    static constexpr int kGuideStep = 7;

    // None for a failed init; the centre makes one only for a list with rows.
    static TableViewPrizeLayer* create(const std::vector<_PrizeList>& rows);
    bool init(const std::vector<_PrizeList>& rows);
    using engine::Layer::init;

    engine::TableViewCell* tableCellAtIndex(engine::TableView* table, unsigned idx) override;
    void tableCellTouched(engine::TableView* table, engine::TableViewCell* cell) override;

    // Opens the row menu of the cell's row.
    void showSubmenu(engine::TableViewCell* cell);
    void onAgreeClicked();
    void onDeclineClicked();

    virtual int getCellIndex() const { return cellIndex_; }
    virtual void setCellIndex(int index) { cellIndex_ = index; }

    TableViewPrizeLayer() = default;

private:
    int cellIndex_ = -1;
};

class TableViewMyPrizeLayer : public PrizeRowsLayer {
public:
    static constexpr int kBackgroundTag = 1001, kPictureTag = 1000, kNameTag = 1003, kStatusTag = 1004,
                         kTimeTag = 1005;

    static TableViewMyPrizeLayer* create(const std::vector<_PrizeList>& rows);
    bool init(const std::vector<_PrizeList>& rows);
    using engine::Layer::init;

    engine::TableViewCell* tableCellAtIndex(engine::TableView* table, unsigned idx) override;
    void tableCellTouched(engine::TableView* table, engine::TableViewCell* cell) override;

    TableViewMyPrizeLayer() = default;
};

class TableViewMoreLayer : public engine::Layer,
                           public engine::TableViewDataSource,
                           public engine::TableViewDelegate {
public:
    static constexpr int kTableTag = 1000, kSpriteTag = 1000;
    static constexpr float kViewWidth = 278;  // design units
    static constexpr unsigned kRows = 5;

    static TableViewMoreLayer* create();
    bool init() override;

    engine::Size cellSizeForTable(engine::TableView* table) override;
    engine::TableViewCell* tableCellAtIndex(engine::TableView* table, unsigned idx) override;
    unsigned numberOfCellsInTableView(engine::TableView* table) override { return kRows; }
    void tableCellTouched(engine::TableView* table, engine::TableViewCell* cell) override;

    // The entry's sprite frame name; none outside rows 0-4.
    static const char* getMenuSprite(unsigned row);
    void initCellAtIndex(engine::TableViewCell* cell, unsigned row);

    engine::TableView* getTableView() const;

    TableViewMoreLayer() = default;
};
