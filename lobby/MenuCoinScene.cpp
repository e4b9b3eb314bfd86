/*
 * Shows the coin shop for the current game mode and passes a chosen package on to be charged.
 * MenuCoinScene reads the scene file into a MenuCoinLayer and then has it request the package
 * list; the answer fills coins_, and if any package came, a MenuCoinTableViewLayer is added as the
 * table's data source and delegate. A tap on a row or on its button ends in onBuyClicked, which
 * hands the package to SystemData. The kModes entry decides the title, pictures, request type and
 * log events.
 */
#include "lobby/MenuCoinScene.h"

#include <algorithm>

#include "app/GameScene.h"
#include "app/KVFile.h"
#include "app/VisibleRect.h"
#include "bridge/ServiceClient.h"
#include "bridge/SystemData.h"
#include "engine/base/Log.h"
#include "engine/runtime/Director.h"
#include "engine/runtime/NotificationCenter.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scenefile/NodeLoaderLibrary.h"
#include "engine/scenefile/SceneFileReader.h"
#include "ui/MyTableView.h"

namespace {

// Ordered by game mode, 0 to 2, so entries must not be moved. The first number is the coinType
// sent with the list request (1, 3 or 6), which is not the index. The log texts are held as
// getters and fetched when an event is logged.
const CoinShopMode kModes[] = {
    {1, 7, "UICoin_bg.png", "item_gold_", 1, "1", &VisibleRect::getLogShopCoin, &VisibleRect::getLogBuyCoin},
    {3, 7, "UICoin_bg_2.png", "item_gold_m", 2, "2", &VisibleRect::getLogShopMatchCoin,
     &VisibleRect::getLogBuyMatchCoin},
    {6, 3, "UICoin_bg.png", "item_gold_s", 3, "3", &VisibleRect::getLogShopTicket,
     &VisibleRect::getLogBuyTicket},
};

int currentMode() {
    GameScene* scene = GameScene::sharedGameScene();
    return scene ? static_cast<int>(scene->getModeType()) : MODETYPE_CLASSIC;
}

}  // namespace

const CoinShopMode& coinShopMode() {
    const int mode = currentMode();
    // A mode outside 0 to 2 falls back to the first entry: mode 5 loads the same list as mode 0.
    // MenuCoinLayer::onEnter and onBuyClicked check the range themselves and do not use this
    // fallback.
    return kModes[mode >= 0 && mode < 3 ? mode : 0];
}

// --- MenuCoinScene ---

engine::Scene* MenuCoinScene::scene() {
    MenuCoinScene* layer = create();
    if (!layer) return nullptr;
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(layer);
    return scene;
}

MenuCoinScene* MenuCoinScene::create() {
    auto* layer = new MenuCoinScene();
    if (!layer->init()) {
        // Drops the reference that new gave, which frees the half-built layer; scene() then
        // returns null too.
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool MenuCoinScene::init() {
    if (!Layer::init()) return false;
    engine::NodeLoaderLibrary* library = engine::NodeLoaderLibrary::newDefaultLibrary();
    // Has to come before the read: the file names its root class, and without this loader the root
    // would not be a MenuCoinLayer, so the cast below would fail and init with it.
    library->registerNodeLoader("MenuCoinLayer", engine::ClassNodeLoader<MenuCoinLayer>::loader());
    engine::RefPtr<engine::SceneFileReader> reader(engine::SceneFileReader::create(library));
    auto* layer = dynamic_cast<MenuCoinLayer*>(reader->readNodeGraphFromFile("ccb/MenuCoin.ccbi", this));
    RETURN_IF(!layer, false, "MenuCoinScene: no ccb/MenuCoin.ccbi");
    addChild(layer, 0, kLayerTag);
    // Called once the file has been read and the layer added, since the answer puts the table into
    // that layer.
    layer->loadTableVeiw();
    return true;
}

// --- MenuCoinLayer ---

MenuCoinLayer* MenuCoinLayer::create() {
    return engine::createAutoreleased<MenuCoinLayer>();
}

bool MenuCoinLayer::init() {
    if (!Layer::init()) return false;
    setKeypadEnabled(true);
    return true;
}

bool MenuCoinLayer::onAssignMember(engine::Ref*, const char* memberName, engine::Node* node) {
    ENGINE_BIND_MEMBER("_coinNode", engine::Node, coinNode_);
    return false;
}

engine::MenuCallback MenuCoinLayer::onResolveMenuItemSelector(engine::Ref*, const char* selectorName) {
    if (std::string(selectorName) == "onCoinBackClicked") return [this](engine::Ref* s) { onBackClicked(s); };
    return {};
}

void MenuCoinLayer::onNodeLoaded(engine::Node* node, engine::NodeLoader*) {
    if (node == this) ENGINE_ASSERT_BOX(coinNode_, "MenuCoinLayer");
}

void MenuCoinLayer::onEnter() {
    Layer::onEnter();
    if (!coinNode_) return;
    // All three title nodes are looked up before one is touched, so the loop further down can use
    // getChildByTag without a null check.
    for (int tag = 1; tag <= 3; ++tag)
        if (!coinNode_->getChildByTag(tag)) return;
    const int mode = currentMode();
    // With an unknown mode the titles stay as the file set them, no event is logged and no balance
    // appears.
    if (mode < 0 || mode > 2) return;
    const CoinShopMode& shop = kModes[mode];
    // Leaves one title visible: in mode 1 titleTag is 2, so node 2 shows while 1 and 3 are hidden.
    for (int tag = 1; tag <= 3; ++tag) coinNode_->getChildByTag(tag)->setVisible(tag == shop.titleTag);
    SystemData::sharedSystemData()->logEvent(shop.entryEvent());
    if (shop.coinType == 1) {
        // Coins live in the classic save file: the shop shows them, and a purchase's at once.
        showBalance();
        engine::NotificationCenter::getInstance().addObserver(
            this, [this](engine::Ref*) { showBalance(); }, SystemData::kCoinsChanged);
    }
}

void MenuCoinLayer::onExit() {
    // The observer's callback captures this, so it must be gone before the layer is; a later coin
    // change would otherwise call into a destroyed object.
    engine::NotificationCenter::getInstance().removeObserver(this, SystemData::kCoinsChanged);
    Layer::onExit();
}

// Runs on entry and again on each coin change. The label is made the first time and found by its
// tag afterwards, so later calls only replace the text. Without a save file the balance reads 0.
void MenuCoinLayer::showBalance() {
    int coins = 0;
    if (KVFile* file = KVFile::sharedKVFile(SystemData::sharedSystemData()->getUserProfile("classic")))
        coins = file->getCoin();
    // The coin count has been copied out by now; the file pointer must not be used after the
    // purge.
    KVFile::purgeKVFile();
    auto* label = dynamic_cast<engine::Label*>(getChildByTag(kBalanceTag));
    if (!label) {
        label = engine::Label::create("", VisibleRect::getFontType(), VisibleRect::getFontSize());
        label->setColor(engine::Color3B{255, 220, 90});
        label->setPosition(VisibleRect::offsetWidth(160), VisibleRect::offsetHeight(400));
        addChild(label, 1, kBalanceTag);
    }
    label->setString("当前金币：" + std::to_string(coins));
}

void MenuCoinLayer::loadTableVeiw() {
    const CoinShopMode& shop = coinShopMode();
    Json::Value members(Json::objectValue);
    members["type"] = shop.coinType;
    ListDownload::Request request;
    request.method = "GetShopGoodsList";
    request.tag = "COIN";
    request.body = ServiceClient::infoBody(members);
    request.arrayKey = "coin";
    request.pollKey = kPollKey;
    // Kept for the callback, so the table is built for the type that was requested even if the
    // mode has changed by the time the rows arrive.
    coinType_ = shop.coinType;
    // Goes through bodyForLog instead of logging the request body directly.
    engine::log("base info: %s", ServiceClient::bodyForLog(request.body).c_str());
    list_.start(this, request, [this](const Json::Value& rows) {
        initCoinVec(rows);
        if (coins_.empty()) return;
        if (MenuCoinTableViewLayer* table = MenuCoinTableViewLayer::create(coinType_, coins_))
            addChild(table, 0, kTableTag);
    });
}

void MenuCoinLayer::initCoinVec(const Json::Value& rows) {
    for (const Json::Value& row : rows) {
        // Entries that are not objects are dropped and the rest move up: an object, a null and an
        // object give packages 0 and 1. Cell indexes count these kept packages, not the answer's
        // rows.
        if (!row.isObject()) continue;
        _CoinList c;
        c.id = ServiceAnswer::intOf(row, "id");
        c.money = ServiceAnswer::intOf(row, "money");
        c.tit = ServiceAnswer::textOf(row, "tit");
        c.present = ServiceAnswer::textOf(row, "present");
        coins_.push_back(c);
    }
}

void MenuCoinLayer::keyBackClicked() {
    onBackClicked(this);
}

void MenuCoinLayer::onBackClicked(engine::Ref*) {
    // The back key and the back button both end here. Without the flag a second press would also
    // pop the scene under the shop.
    if (popScene_) return;
    popScene_ = true;
    engine::Director::getInstance().popScene();
}

// --- MenuCoinTableViewLayer ---

MenuCoinTableViewLayer* MenuCoinTableViewLayer::create(int kind, const std::vector<_CoinList>& list) {
    return engine::createAutoreleased<MenuCoinTableViewLayer>(kind, list);
}

bool MenuCoinTableViewLayer::init(int kind, const std::vector<_CoinList>& list) {
    if (!Layer::init()) return false;
    // Kind and list are stored before the table exists, because numberOfCellsInTableView and
    // tableCellAtIndex read them as soon as the table asks for cells.
    kind_ = kind;
    list_ = list;
    tableIndex_ = -1;
    const bool tickets = kind_ == 6;
    // Rows are 75 high, so the ticket view of 225 fits its three rows exactly. The other shops
    // show 350 of up to 7 * 75 = 525 and scroll.
    const engine::Size view(VisibleRect::offsetWidth(278), VisibleRect::offsetHeight(tickets ? 225 : 350));
    MyTableView* table = MyTableView::create(this, view);
    if (!table) return false;
    table->setDirection(engine::ScrollDirection::Vertical);
    table->setVerticalFillOrder(engine::TableViewFillOrder::TopDown);
    table->setDelegate(this);
    table->setPosition(
        VisibleRect::centredListX(coinShopMode().cellBackground, VisibleRect::offsetWidth(280)),
        VisibleRect::offsetHeight(tickets ? 150 : 30));
    addChild(table, 0, kTableViewTag);
    table->reloadData();
    return true;
}

engine::TableView* MenuCoinTableViewLayer::getTableView() const {
    return dynamic_cast<engine::TableView*>(getChildByTag(kTableViewTag));
}

engine::Size MenuCoinTableViewLayer::cellSizeForTable(engine::TableView*) {
    return engine::Size(VisibleRect::offsetWidth(280), VisibleRect::offsetHeight(75));
}

unsigned MenuCoinTableViewLayer::numberOfCellsInTableView(engine::TableView*) {
    // The shop has 7 (tickets: 3) rows at most, and never more than the answer's packages.
    const unsigned rows = kind_ == 6 ? 3u : 7u;
    // Ten packages in a coin shop give 7 cells, four give 4, and ten in the ticket shop give 3.
    return std::min<unsigned>(rows, static_cast<unsigned>(list_.size()));
}

engine::TableViewCell* MenuCoinTableViewLayer::tableCellAtIndex(engine::TableView* table, unsigned idx) {
    if (idx >= list_.size()) return nullptr;
    engine::TableViewCell* cell = table->dequeueCell();
    if (!cell) cell = engine::TableViewCell::create();
    // A reused cell still carries the pictures, texts and buy button of its earlier row; left in
    // place, that button would buy the earlier package.
    cell->removeAllChildrenWithCleanup(true);
    const _CoinList& row = list_[idx];
    // Turns the coinType back into a kModes index: 3 gives 1, 6 gives 2, anything else 0. It goes
    // by the list's own kind, not by the current mode.
    const CoinShopMode& shop = kModes[kind_ == 3 ? 1 : kind_ == 6 ? 2 : 0];

    // Stands in for the frame's width when the background picture is missing, so the buy button
    // can still be placed.
    float frameWidth = VisibleRect::offsetWidth(250);
    if (auto* bg = engine::Sprite::createWithSpriteFrameName(shop.cellBackground)) {
        bg->setAnchorPoint({0, 0});
        bg->setPosition(0, 0);
        frameWidth = bg->getContentSize().width;
        cell->addChild(bg, 0, kBackgroundTag);
    }
    const float iconX = VisibleRect::offsetWidth(50);
    // The row index is part of the picture name: row 2 of the ticket shop uses item_gold_s2.png. A
    // missing picture leaves the row without an icon.
    if (auto* icon =
            engine::Sprite::createWithSpriteFrameName(shop.iconStem + std::to_string(idx) + ".png")) {
        icon->setPosition(iconX, VisibleRect::offsetHeight(40));
        cell->addChild(icon, 0, kIconTag);
    }
    const int i = static_cast<int>(idx);
    auto* buy = engine::MenuItemImage::createWithFrameNames("btn_buy.png", "btn_buy_down.png", "",
                                                            [this, i](engine::Ref*) { onBuyClicked(i); });
    if (buy) {
        buy->setTag(i);
        buy->setAnchorPoint({0, 0});
        // At the right end of the row's frame, standing on the line the second text hangs from: at
        // 50 its top crossed the frame's border, and further left a long second text ran under it.
        buy->setPosition(frameWidth - VisibleRect::offsetWidth(kFrameRim + 6) - buy->getContentSize().width,
                         VisibleRect::offsetHeight(40));
        // With the menu at the cell's origin, the button's position counts in cell coordinates.
        auto* menu = engine::Menu::create({buy});
        menu->setPosition(0, 0);
        cell->addChild(menu, 0, kBuyMenuTag);
    }
    const char* font = VisibleRect::getFontType();
    const float size = VisibleRect::getFontSize();
    auto* title = engine::Label::create(row.tit.empty() ? "Tit Name NULL!!" : row.tit, font, size);
    title->setColor(engine::Color3B{0, 0, 0});
    // The title hangs on its lower left corner at 45 and the second text on its upper left at 40,
    // so they grow away from each other whatever the font size.
    title->setAnchorPoint({0, 0});
    title->setPosition(iconX + VisibleRect::offsetWidth(30), VisibleRect::offsetHeight(45));
    cell->addChild(title, 0, kTitleTag);
    auto* present =
        engine::Label::create(row.present.empty() ? "Present Name NULL!!" : row.present, font, size);
    present->setColor(engine::Color3B{0, 0, 255});
    present->setAnchorPoint({0, 1});
    present->setPosition(iconX + VisibleRect::offsetWidth(30), VisibleRect::offsetHeight(40));
    cell->addChild(present, 0, kPresentTag);
    return cell;
}

void MenuCoinTableViewLayer::tableCellTouched(engine::TableView*, engine::TableViewCell* cell) {
    // A tap anywhere on the row counts as a purchase, the same as its button.
    if (cell) onBuyClicked(static_cast<int>(cell->getIdx()));
}

void MenuCoinTableViewLayer::onBuyClicked(int i) {
    RETURN_IF(i < 0 || i >= static_cast<int>(list_.size()), , "buy: no package %d", i);
    tableIndex_ = i;
    const _CoinList& row = list_[i];
    // These zeros are what is sent when the mode is outside 0 to 2: the charge is still entered,
    // but without package data and without a log event.
    std::string id = "0", kind = "0", match = "0", money = "0";
    const int mode = currentMode();
    if (mode >= 0 && mode <= 2) {
        const CoinShopMode& shop = kModes[mode];
        id = std::to_string(row.id);
        kind = shop.chargeKind;
        money = std::to_string(row.money);
        // The match number is filled in for match mode alone, and is 0 if the table scene is gone.
        // There, a package with id 12 and money 6 under match 40 goes out as 12, the shop's
        // chargeKind, 40 and 6.
        if (mode == MODETYPE_MATCH) {
            GameScene* scene = GameScene::sharedGameScene();
            match = std::to_string(scene ? scene->getMatchID() : 0);
        }
        SystemData::sharedSystemData()->logEvent(shop.buyEvent());
    }
    SystemData::sharedSystemData()->entryCharge(id, kind, match, money);
}
