/*
 * Builds the table layers shown under the prize centre's tabs, with row parts that other lists can
 * share. initRows copies the rows, makes the table and loads it; the table then calls back for its
 * cells, and tableCellAtIndex lets fillCell supply background and picture before it adds its own
 * texts. A picture missing from the cache is requested in fillCell, and its arrival reloads the
 * table, which runs the same path again with the picture now stored. Touches lead to the row menu,
 * a detail page or, in the "more" list, one of five fixed targets.
 */
#include "goods/PrizeTables.h"

#include <cmath>

#include "app/KVFile.h"
#include "app/Router.h"
#include "app/VisibleRect.h"
#include "bridge/RemoteImage.h"
#include "bridge/ServiceClient.h"
#include "bridge/SystemData.h"
#include "engine/base/Log.h"
#include "engine/runtime/Director.h"
#include "engine/runtime/TransitionFade.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "goods/DetailScene.h"
#include "goods/MaskMenu.h"
#include "ui/MyTableView.h"
#include "ui/ScrollDialog.h"
#include "ui/ScrollList.h"
#include "ui/TipsLayer.h"

namespace {

float offsetWidth(float x) {
    return VisibleRect::offsetWidth(x);
}
float offsetHeight(float y) {
    return VisibleRect::offsetHeight(y);
}

const engine::Color3B kBlack{0, 0, 0}, kBlue{0, 0, 255};

// Pushes rather than replaces, so the list stays on the scene stack and is there again when the
// new screen is popped. A null scene is ignored.
void pushFaded(engine::Scene* scene) {
    if (scene) engine::Director::getInstance().pushScene(engine::TransitionFade::create(0.5f, scene));
}

// The "statement" flag of the save file "guide": the player agreed to the prize statement.
int statementAgreed() {
    // Stays 0 when the key is missing, which counts as not agreed and brings the statement up.
    int agreed = 0;
    KVFile::change("guide", [&](KVFile& file) { agreed = file.getIntForKey("statement", 0); });
    return agreed;
}

}  // namespace

// --- shared row parts ---

namespace PrizeRows {

engine::Node* picture(const std::string& imageUrl, const engine::Size& background) {
    engine::Sprite* sprite = RemoteImage::cachedSprite(imageUrl);
    if (sprite) {
        const engine::Size size = sprite->getContentSize();
        sprite->setScaleX(RemoteImage::fitScale(background.width - offsetWidth(210), size.width));
        sprite->setScaleY(RemoteImage::fitScale(background.height - offsetHeight(10), size.height));
    } else {
        sprite = engine::Sprite::createWithSpriteFrameName("prize.png");
    }
    if (!sprite) return nullptr;
    sprite->setAnchorPoint({0, 0});
    sprite->setPosition(offsetWidth(15), offsetHeight(5));
    return sprite;
}

// Three rows take 3 x 66h = 198h and the table is just that tall; four would take 264h, so it is
// cut to 252h and the rest is scrolled to. The y is the lower edge, so the height is subtracted as
// well as the gap: a short list hangs from the top instead of resting at the bottom.
engine::Rect tableFrame(unsigned rows) {
    const float screenHeight = VisibleRect::getScreenSize().height;
    const float content = rows * offsetHeight(kRowHeight);
    const float height = content > offsetHeight(kMaxHeight) ? offsetHeight(kMaxHeight) : content;
    return engine::Rect(offsetWidth(21), screenHeight - offsetHeight(kTopGap) - height, offsetWidth(278),
                        height);
}

engine::Node* label(const std::string& text, const char* fallback, float x, float y,
                    const engine::Color3B& colour) {
    auto* l = engine::Label::create(text.empty() ? std::string(fallback) : text, VisibleRect::getFontType(),
                                    VisibleRect::getFontSize());
    l->setAnchorPoint({0, 0});
    l->setPosition(x, y);
    l->setColor(colour);
    return l;
}

void setRowLabel(engine::Node* cell, int tag, const std::string& text, const char* fallback, float y,
                 const engine::Color3B& colour) {
    // A dequeued cell still carries the label of the row it showed before; without this removal
    // the texts would pile up. The tag must therefore be one that no other part of the cell uses.
    cell->removeChildByTag(tag, true);
    cell->addChild(label(text, fallback, offsetWidth(15) + offsetWidth(80), y, colour), 0, tag);
}

}  // namespace PrizeRows

// --- RowsLayer ---

template <class Row>
bool RowsLayer<Row>::initRows(const std::vector<Row>& rows) {
    if (!Layer::init()) return false;
    // The rows and their count must be in place before reloadData, which asks this layer for the
    // number of cells and their contents.
    rows_ = rows;
    tableViewSize_ = static_cast<int>(rows.size());
    const engine::Rect frame = PrizeRows::tableFrame(static_cast<unsigned>(rows.size()));
    MyTableView* table = MyTableView::create(this, frame.size);
    if (!table) return false;
    table->setDirection(engine::ScrollDirection::Vertical);
    table->setPosition(frame.origin);
    table->setDelegate(this);
    table->setVerticalFillOrder(engine::TableViewFillOrder::TopDown);
    addChild(table, 0, kTableTag);
    table->reloadData();
    return true;
}

template <class Row>
engine::TableView* RowsLayer<Row>::getTableView() const {
    return dynamic_cast<engine::TableView*>(getChildByTag(kTableTag));
}

template <class Row>
engine::Size RowsLayer<Row>::cellSizeForTable(engine::TableView*) {
    return engine::Size(offsetWidth(279), offsetHeight(PrizeRows::kRowHeight));
}

template <class Row>
unsigned RowsLayer<Row>::numberOfCellsInTableView(engine::TableView*) {
    return static_cast<unsigned>(tableViewSize_);
}

template <class Row>
engine::TableViewCell* RowsLayer<Row>::fillCell(engine::TableView* table, unsigned idx, int backgroundTag,
                                                int pictureTag) {
    // The cell count comes from tableViewSize_, which setTableViewSize can change without touching
    // rows_, so the index is checked against the rows themselves.
    if (idx >= rows_.size()) return nullptr;
    engine::TableViewCell* cell = table->dequeueCell();
    if (!cell) cell = engine::TableViewCell::create();
    Row& row = rows_[idx];
    cell->removeChildByTag(backgroundTag, true);
    engine::Size background(offsetWidth(290), offsetHeight(70));
    if (auto* bg = engine::Sprite::createWithSpriteFrameName("UIprice_bg.png")) {
        bg->setAnchorPoint({0, 0});
        bg->setPosition(0, 0);
        background = bg->getContentSize();
        cell->addChild(bg, 0, backgroundTag);
    }
    // Background and picture share z-order 0; the picture shows on top because it is added later,
    // so the two steps must keep this order.
    cell->removeChildByTag(pictureTag, true);
    if (!RemoteImage::isCached(row.imageUrl) && !row.imageRequested) {
        row.imageRequested = true;
        httpDownloadImage(row.imageUrl);
    }
    if (engine::Node* picture = PrizeRows::picture(row.imageUrl, background))
        cell->addChild(picture, 0, pictureTag);
    return cell;
}

template <class Row>
void RowsLayer<Row>::flushPrizeList() {
    if (engine::TableView* table = getTableView()) table->reloadData();
}

template <class Row>
void RowsLayer<Row>::httpDownloadImage(const std::string& url) {
    RemoteImage::httpDownloadImage(this, url, [this](engine::HttpClient*, engine::HttpResponse* response) {
        httpImageRequestCompleted(response);
    });
}

template <class Row>
void RowsLayer<Row>::httpImageRequestCompleted(engine::HttpResponse* response) {
    // Reloads the whole table, since the response is not matched to a row here and several rows
    // may show the same picture. A response that is not stored changes nothing on screen.
    if (RemoteImage::store(response)) flushPrizeList();
}

// The member templates are defined in this file while the header declares these instantiations
// extern, so a further row type needs a line in both places or its users fail to link.
template class RowsLayer<_PrizeList>;
template class RowsLayer<_ItemList>;

// --- TableViewPrizeLayer ---

TableViewPrizeLayer* TableViewPrizeLayer::create(const std::vector<_PrizeList>& rows) {
    return engine::createAutoreleased<TableViewPrizeLayer>(rows);
}

bool TableViewPrizeLayer::init(const std::vector<_PrizeList>& rows) {
    if (!initRows(rows)) return false;
    setTouchEnabled(true);
    setCellIndex(-1);
    return true;
}

engine::TableViewCell* TableViewPrizeLayer::tableCellAtIndex(engine::TableView* table, unsigned idx) {
    engine::TableViewCell* cell = fillCell(table, idx, kBackgroundTag, kPictureTag);
    if (!cell) return nullptr;
    const _PrizeList& row = rows_[idx];
    PrizeRows::setRowLabel(cell, kNameTag, row.name, "Prize Name NULL!!", offsetHeight(45), kBlack);
    PrizeRows::setRowLabel(cell, kEggTag, row.needEgg, "Pay Egg NULL!!", offsetHeight(25), kBlue);
    return cell;
}

void TableViewPrizeLayer::tableCellTouched(engine::TableView*, engine::TableViewCell* cell) {
    if (!cell || cell->getIdx() >= rows_.size()) return;
    // The statement comes first, also for the guide's step: no prize is exchanged before it is agreed.
    if (statementAgreed() == 0) {
        // Agreeing only stores the flag; the menu does not open by itself, so the player touches
        // the row again. Declining stores nothing, and the next touch asks once more.
        ScrollDialog::PopScrollDialog(VisibleRect::getAgreementText(), this,
                                      POPDialog::selector(&TableViewPrizeLayer::onAgreeClicked),
                                      POPDialog::selector(&TableViewPrizeLayer::onDeclineClicked));
        return;
    }
    showSubmenu(cell);
    // Z-order 2 puts the guide over the row menu, which showSubmenu adds at 1.
    if (engine::Node* guide = Router::makeGuide(kGuideStep)) addChild(guide, 2);
}

void TableViewPrizeLayer::showSubmenu(engine::TableViewCell* cell) {
    if (!cell || cell->getIdx() >= rows_.size()) return;
    const _PrizeList& row = rows_[cell->getIdx()];
    // The window y of the row's lower edge, where the menu repeats the row.
    const float y = cell->convertToWorldSpace(engine::Vec2(0, 0)).y;
    if (MaskMenu* menu = MaskMenu::create(row, row.id, y)) addChild(menu, 1);
}

void TableViewPrizeLayer::onAgreeClicked() {
    KVFile::change("guide", [](KVFile& file) { file.setIntForKey("statement", 1); });
}

void TableViewPrizeLayer::onDeclineClicked() {}

// --- TableViewMyPrizeLayer ---

TableViewMyPrizeLayer* TableViewMyPrizeLayer::create(const std::vector<_PrizeList>& rows) {
    return engine::createAutoreleased<TableViewMyPrizeLayer>(rows);
}

bool TableViewMyPrizeLayer::init(const std::vector<_PrizeList>& rows) {
    return initRows(rows);
}

engine::TableViewCell* TableViewMyPrizeLayer::tableCellAtIndex(engine::TableView* table, unsigned idx) {
    engine::TableViewCell* cell = fillCell(table, idx, kBackgroundTag, kPictureTag);
    if (!cell) return nullptr;
    const _PrizeList& row = rows_[idx];
    PrizeRows::setRowLabel(cell, kNameTag, row.name, "Prize Name NULL!!", offsetHeight(45), kBlack);
    PrizeRows::setRowLabel(cell, kStatusTag, row.status, "Pay Status NULL!!", offsetHeight(25), kBlue);
    PrizeRows::setRowLabel(cell, kTimeTag, row.exchangeTime, "Pay Date NULL!!", offsetHeight(5), kBlue);
    return cell;
}

void TableViewMyPrizeLayer::tableCellTouched(engine::TableView*, engine::TableViewCell* cell) {
    if (!cell || cell->getIdx() >= rows_.size()) return;
    pushFaded(DetailScene::scene(DetailScene::kRecordPage, rows_[cell->getIdx()].id));
}

// --- TableViewMoreLayer ---

TableViewMoreLayer* TableViewMoreLayer::create() {
    return engine::createAutoreleased<TableViewMoreLayer>();
}

bool TableViewMoreLayer::init() {
    if (!Layer::init()) return false;
    // The height is fixed because the five entries overflow it: 5 x 64h = 320h against 252h. The
    // 396h below is the 144h gap plus that 252h, so the top edge lines up with the other lists.
    MyTableView* table = MyTableView::create(this, engine::Size(offsetWidth(kViewWidth), offsetHeight(252)));
    if (!table) return false;
    table->setDirection(engine::ScrollDirection::Vertical);
    table->setPosition(offsetWidth(21), VisibleRect::getScreenSize().height - offsetHeight(396));
    table->setVerticalFillOrder(engine::TableViewFillOrder::TopDown);
    table->setDelegate(this);
    addChild(table, 0, kTableTag);
    table->reloadData();
    return true;
}

engine::TableView* TableViewMoreLayer::getTableView() const {
    return dynamic_cast<engine::TableView*>(getChildByTag(kTableTag));
}

engine::Size TableViewMoreLayer::cellSizeForTable(engine::TableView*) {
    return engine::Size(offsetWidth(279), offsetHeight(64));
}

// The order of these frames and the cases in tableCellTouched must agree, since both go by the row
// number.
const char* TableViewMoreLayer::getMenuSprite(unsigned row) {
    static const char* const frames[kRows] = {"Uimore_user_btn.png", "Uimore_help_btn.png",
                                              "Uimore_feedback_btn.png", "Uimore_payrecord_btn.png",
                                              "Uimore_lisence_btn.png"};
    return row < kRows ? frames[row] : nullptr;
}

void TableViewMoreLayer::initCellAtIndex(engine::TableViewCell* cell, unsigned row) {
    // Removed before the frame is looked up, so a reused cell given an unknown row ends up empty
    // rather than showing its old entry.
    cell->removeChildByTag(kSpriteTag, true);
    const char* frame = getMenuSprite(row);
    if (!frame) return;
    if (auto* sprite = engine::Sprite::createWithSpriteFrameName(frame)) {
        sprite->setAnchorPoint({0, 0});
        // In the middle of the view, which is centred on the screen.
        sprite->setPosition(std::floor((offsetWidth(kViewWidth) - sprite->getContentSize().width) / 2), 0);
        cell->addChild(sprite, 0, kSpriteTag);
    }
}

engine::TableViewCell* TableViewMoreLayer::tableCellAtIndex(engine::TableView* table, unsigned idx) {
    engine::TableViewCell* cell = table->dequeueCell();
    if (!cell) cell = engine::TableViewCell::create();
    initCellAtIndex(cell, idx);
    return cell;
}

void TableViewMoreLayer::tableCellTouched(engine::TableView*, engine::TableViewCell* cell) {
    if (!cell) return;
    switch (cell->getIdx()) {
        case 0:
            pushFaded(DetailScene::scene(DetailScene::kUserPage, 0));
            break;
        case 1:
            pushFaded(Tips::scene("", 5));
            break;
        case 2:
            SystemData::sharedSystemData()->entryFeedback();
            break;
        case 3:
            ScrollList::PopScrollList(ServiceClient::updateUrl("RechargeRecord"));
            break;
        case 4:
            pushFaded(Tips::scene("", 4));
            break;
        default:
            break;
    }
}
