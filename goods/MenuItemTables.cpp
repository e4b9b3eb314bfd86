/*
 * Turns the goods centre's rows into table cells and hands what the player touches back to the
 * centre. Both lists follow the same path: create runs init, init passes the rows to initRows, and
 * tableCellAtIndex then dresses a cell from rows_ by index. In the first list a touch leads
 * through showSubmenu to a row menu that is given the centre; in the second a button's tag carries
 * the row id to GetItem. Each list has its own lock flag, tested when a touch arrives.
 */
#include "goods/MenuItemTables.h"

#include "app/VisibleRect.h"
#include "engine/base/Log.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "goods/MaskMenu.h"
#include "goods/MenuItemLayer.h"

namespace {

float offsetWidth(float x) {
    return VisibleRect::offsetWidth(x);
}
float offsetHeight(float y) {
    return VisibleRect::offsetHeight(y);
}

const engine::Color3B kBlack{0, 0, 0}, kBlue{0, 0, 255};

}  // namespace

// --- MenuItemTableViewLayer ---

MenuItemTableViewLayer* MenuItemTableViewLayer::create(int tab, const std::vector<_ItemList>& rows,
                                                       MenuItemLayer* centre) {
    // An empty list is only logged; the layer is created all the same.
    if (rows.empty()) engine::log("PrizeList is empty!!");
    return engine::createAutoreleased<MenuItemTableViewLayer>(tab, rows, centre);
}

// The tab and the centre are stored before initRows runs, so any cell built during it already sees
// the right tab. A failure there fails the whole init.
bool MenuItemTableViewLayer::init(int tab, const std::vector<_ItemList>& rows, MenuItemLayer* centre) {
    tab_ = tab;
    centre_ = centre;
    if (!initRows(rows)) return false;
    setTouchEnabled(true);
    setCellIndex(-1);
    return true;
}

engine::TableViewCell* MenuItemTableViewLayer::tableCellAtIndex(engine::TableView* table, unsigned idx) {
    engine::TableViewCell* cell = fillCell(table, idx, kBackgroundTag, kPictureTag);
    if (!cell) return nullptr;
    const _ItemList& row = rows_[idx];
    PrizeRows::setRowLabel(cell, kNameTag, row.name, "Prize Name NULL!!", offsetHeight(45), kBlack);
    PrizeRows::setRowLabel(cell, kPrizeTag, row.prize, "Pay Egg NULL!!", offsetHeight(25), kBlue);
    // Removed before the test, not inside it: a cell used earlier for a priced row would otherwise
    // keep that price when its new row has none. With money 30 the label reads 30元 for type 1 and
    // 30彩蛋 for any other type; my goods and rows with money 0 or less get no label.
    cell->removeChildByTag(kPriceTag, true);
    if (tab_ == ITEM_SHOP && row.money > 0) {
        // What the goods cost, at the row's right end: eggs, or yuan for a sandbox purchase.
        auto* price = engine::Label::create(std::to_string(row.money) + (row.type == 1 ? "元" : "彩蛋"),
                                            VisibleRect::getFontType(), VisibleRect::getFontSize() - 2);
        // Anchored at its right edge, so a longer amount grows to the left and the gap of 10 units
        // to the background's edge stays the same. Without a background the edge is taken at 270.
        price->setAnchorPoint({1, 0});
        price->setColor(engine::Color3B{200, 60, 20});
        const engine::Node* background = cell->getChildByTag(kBackgroundTag);
        const float right = background ? background->getBoundingBox().getMaxX() : offsetWidth(270);
        price->setPosition(right - offsetWidth(10), offsetHeight(45));
        cell->addChild(price, 0, kPriceTag);
    }
    return cell;
}

void MenuItemTableViewLayer::tableCellTouched(engine::TableView*, engine::TableViewCell* cell) {
    // The lock is tested here; showSubmenu itself does not look at it.
    if (locked_) return;
    showSubmenu(cell);
}

void MenuItemTableViewLayer::showSubmenu(engine::TableViewCell* cell) {
    // The index is checked against the rows before use, so a missing cell or one whose index is
    // past the end opens nothing.
    if (!cell || cell->getIdx() >= rows_.size()) return;
    const _ItemList& row = rows_[cell->getIdx()];
    // The window y of the row's lower edge, where the menu repeats the row.
    const float y = cell->convertToWorldSpace(engine::Vec2(0, 0)).y;
    if (MaskMenuItem* menu = MaskMenuItem::create(row, row.id, y, tab_, centre_)) addChild(menu, 1);
}

// Sets two things: the flag, which turns away a cell touch that still arrives, and the table's own
// touch handling. Without a table only the flag changes.
void MenuItemTableViewLayer::setLocked(bool locked) {
    locked_ = locked;
    if (engine::TableView* table = getTableView()) table->setTouchEnabled(!locked);
}

// --- MenuGetItemTableViewLayer ---

MenuGetItemTableViewLayer* MenuGetItemTableViewLayer::create(const std::vector<_ItemList>& rows,
                                                             MenuItemLayer* centre) {
    if (rows.empty()) engine::log("MyPrizeList is empty!!");
    return engine::createAutoreleased<MenuGetItemTableViewLayer>(rows, centre);
}

bool MenuGetItemTableViewLayer::init(const std::vector<_ItemList>& rows, MenuItemLayer* centre) {
    centre_ = centre;
    return initRows(rows);
}

engine::TableViewCell* MenuGetItemTableViewLayer::tableCellAtIndex(engine::TableView* table, unsigned idx) {
    engine::TableViewCell* cell = fillCell(table, idx, kBackgroundTag, kPictureTag);
    if (!cell) return nullptr;
    const _ItemList& row = rows_[idx];
    const float x = offsetWidth(15) + offsetWidth(80);
    PrizeRows::setRowLabel(cell, kNameTag, row.name, " Name NULL!!", offsetHeight(45), kBlack);
    // The old description goes before a new one is added under the same tag, and the same is done
    // for the button below; a reused cell would otherwise show two rows' texts over each other.
    cell->removeChildByTag(kRepresentTag, true);
    // A long description wraps inside its width and grows downwards from its top edge.
    auto* represent = engine::Label::create(
        row.represent.empty() ? std::string(" Res NULL!!") : row.represent, VisibleRect::getFontType(),
        VisibleRect::getFontSize(), engine::Size(offsetWidth(kRepresentWidth), 0), engine::TextHAlign::Left);
    represent->setAnchorPoint({0, 1});
    represent->setPosition(x, offsetHeight(43));
    represent->setColor(kBlue);
    cell->addChild(represent, 0, kRepresentTag);
    cell->removeChildByTag(kClaimTag, true);
    auto* claim =
        engine::MenuItemImage::createWithFrameNames("Uiitem_get_btn.png", "Uiitem_get_btn_down.png", "",
                                                    [this](engine::Ref* sender) { menuGetCallBack(sender); });
    claim->setTag(row.id);
    engine::Menu* menu = engine::Menu::create({claim});
    // Mid-row, inside its frame; the name above is narrowed so it ends before the button.
    menu->setPosition(offsetWidth(15) + offsetWidth(230), offsetHeight(32));
    if (auto* name = dynamic_cast<engine::Label*>(cell->getChildByTag(kNameTag))) {
        // The width left for the name: from its x to the button's left edge, less a gap of 4. For
        // example, at scale 1 with a name at x 95 and a button 60 wide, 245 - 30 - 95 - 4 leaves
        // 116, so a name 145 wide is scaled to 0.8. A room of zero or less is not used, as it
        // would make the name vanish or flip.
        const float room = offsetWidth(15) + offsetWidth(230) - claim->getContentSize().width / 2 -
                           name->getPositionX() - offsetWidth(4);
        if (name->getContentSize().width > room && room > 0)
            name->setScale(room / name->getContentSize().width);
    }
    cell->addChild(menu, 0, kClaimTag);
    return cell;
}

void MenuGetItemTableViewLayer::menuGetCallBack(engine::Ref* sender) {
    auto* button = dynamic_cast<engine::Node*>(sender);
    // The button sits in a menu of its own, so switching off the table's touches is not enough;
    // the flag has to be tested here as well.
    if (locked_ || !button) return;
    if (!centre_) return;
    centre_->GetItem(button->getTag());
}

void MenuGetItemTableViewLayer::setLocked(bool locked) {
    locked_ = locked;
    if (engine::TableView* table = getTableView()) table->setTouchEnabled(!locked);
}
