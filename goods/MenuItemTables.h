// The lists under the goods centre's tabs, built like the prize lists (same geometry, cells, pictures):
// the shop and my goods (a touch opens the row's MaskMenuItem: detail with buy or with use) and the
// claims (each row carries its own claim button; the rest of the row takes no touch). While the goods
// centre has an action on the wire it locks the list shown: no row and no button responds.
#pragma once

#include <vector>

#include "goods/ItemTypes.h"
#include "goods/PrizeTables.h"

class MenuItemLayer;

class MenuItemTableViewLayer : public RowsLayer<_ItemList> {
public:
    static constexpr int kBackgroundTag = 1000, kPictureTag = 1001, kNameTag = 1003, kPrizeTag = 1004,
                         kPriceTag = 1005;

    // tab: ITEM_SHOP or ITEM_MINE; centre takes the row menus' buy and use (it holds this list, so it
    // outlives it). None for a failed init.
    static MenuItemTableViewLayer* create(int tab, const std::vector<_ItemList>& rows, MenuItemLayer* centre);
    bool init(int tab, const std::vector<_ItemList>& rows, MenuItemLayer* centre);
    using engine::Layer::init;

    engine::TableViewCell* tableCellAtIndex(engine::TableView* table, unsigned idx) override;
    void tableCellTouched(engine::TableView* table, engine::TableViewCell* cell) override;

    // Opens the row menu of the cell's row.
    void showSubmenu(engine::TableViewCell* cell);
    void setLocked(bool locked);
    bool isLocked() const { return locked_; }

    virtual engine::Size getDeviceSize() const { return deviceSize_; }
    virtual void setDeviceSize(const engine::Size& size) { deviceSize_ = size; }
    virtual int getCellIndex() const { return cellIndex_; }
    virtual void setCellIndex(int index) { cellIndex_ = index; }
    int getTab() const { return tab_; }

    MenuItemTableViewLayer() = default;

private:
    MenuItemLayer* centre_ = nullptr;
    int tab_ = ITEM_SHOP;
    engine::Size deviceSize_;
    int cellIndex_ = -1;
    bool locked_ = false;
};

class MenuGetItemTableViewLayer : public RowsLayer<_ItemList> {
public:
    static constexpr int kBackgroundTag = 1000, kPictureTag = 1001, kNameTag = 1002, kRepresentTag = 1003,
                         kClaimTag = 1004;
    static constexpr float kRepresentWidth = 186;

    // centre takes the claims (it holds this list, so it outlives it).
    static MenuGetItemTableViewLayer* create(const std::vector<_ItemList>& rows, MenuItemLayer* centre);
    bool init(const std::vector<_ItemList>& rows, MenuItemLayer* centre);
    using engine::Layer::init;

    engine::TableViewCell* tableCellAtIndex(engine::TableView* table, unsigned idx) override;
    void tableCellTouched(engine::TableView* table, engine::TableViewCell* cell) override {}

    // The claim button of a row: its tag is the grant id.
    void menuGetCallBack(engine::Ref* sender);
    void setLocked(bool locked);
    bool isLocked() const { return locked_; }

    MenuGetItemTableViewLayer() = default;

private:
    MenuItemLayer* centre_ = nullptr;
    bool locked_ = false;
};
