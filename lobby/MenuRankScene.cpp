/*
 * Downloads a ranking and shows it as a table. The outer scene layer reads the layout, adds the
 * layer found in it and calls loadTableVeiw, which chooses the match or the pool request and hands
 * it to list_. When the answer arrives, the callback turns it into rows_ and, if any row was
 * usable, adds a table layer with its own copy of them. The current game scene, when there is one,
 * decides the title and, unless a match id is given, the request.
 */
#include "lobby/MenuRankScene.h"

#include "app/GameScene.h"
#include "app/VisibleRect.h"
#include "bridge/ServiceClient.h"
#include "engine/base/Log.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scenefile/NodeLoaderLibrary.h"
#include "engine/scenefile/SceneFileReader.h"
#include "ui/LoadingSpinner.h"
#include "ui/MyTableView.h"

// --- MenuRankScene ---

engine::Scene* MenuRankScene::scene(int matchId) {
    MenuRankScene* layer = create(matchId);
    if (!layer) return nullptr;
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(layer);
    return scene;
}

MenuRankScene* MenuRankScene::create(int matchId) {
    return engine::createAutoreleased<MenuRankScene>(matchId);
}

// A layout that cannot be read makes init fail, and scene() then returns null instead of an empty
// screen.
bool MenuRankScene::init(int matchId) {
    if (!Layer::init()) return false;
    engine::NodeLoaderLibrary* library = engine::NodeLoaderLibrary::newDefaultLibrary();
    library->registerNodeLoader("MenuRankLayer", engine::ClassNodeLoader<MenuRankLayer>::loader());
    engine::RefPtr<engine::SceneFileReader> reader(engine::SceneFileReader::create(library));
    auto* layer = dynamic_cast<MenuRankLayer*>(reader->readNodeGraphFromFile("ccb/MenuRank.ccbi", this));
    RETURN_IF(!layer, false, "MenuRankScene: no ccb/MenuRank.ccbi");
    addChild(layer, 0, kLayerTag);
    // Id 0 stands for no particular match; the current mode then picks the ranking.
    layer->loadTableVeiw(matchId);
    return true;
}

// --- MenuRankLayer ---

MenuRankLayer* MenuRankLayer::create() {
    return engine::createAutoreleased<MenuRankLayer>();
}

bool MenuRankLayer::init() {
    if (!Layer::init()) return false;
    setKeypadEnabled(true);
    return true;
}

bool MenuRankLayer::onAssignMember(engine::Ref*, const char* memberName, engine::Node* node) {
    ENGINE_BIND_MEMBER("_rankNode", engine::Node, rankNode_);
    return false;
}

engine::MenuCallback MenuRankLayer::onResolveMenuItemSelector(engine::Ref*, const char* selectorName) {
    if (std::string(selectorName) == "onRankBackClicked") return [this](engine::Ref* s) { onBackClicked(s); };
    return {};
}

void MenuRankLayer::onNodeLoaded(engine::Node* node, engine::NodeLoader*) {
    // Only the call for this layer itself checks the binding; calls for other nodes pass by.
    if (node == this) ENGINE_ASSERT_BOX(rankNode_, "MenuRankLayer");
}

void MenuRankLayer::onEnter() {
    Layer::onEnter();
    if (!rankNode_) return;
    engine::Node* matchTitle = rankNode_->getChildByTag(2);
    engine::Node* poolTitle = rankNode_->getChildByTag(3);
    if (!matchTitle || !poolTitle) return;
    GameScene* scene = GameScene::sharedGameScene();
    // Without a game scene the match title is shown. A mode other than match and pool leaves both
    // titles as the layout set them.
    const int mode = scene ? static_cast<int>(scene->getModeType()) : MODETYPE_MATCH;
    if (mode == MODETYPE_MATCH) {
        matchTitle->setVisible(true);
        poolTitle->setVisible(false);
    } else if (mode == MODETYPE_POOL) {
        matchTitle->setVisible(false);
        poolTitle->setVisible(true);
    }
}

void MenuRankLayer::loadTableVeiw(int matchId) {
    GameScene* scene = GameScene::sharedGameScene();
    // -1 equals no mode, so without a game scene only a given match id leads to a request.
    const int mode = scene ? static_cast<int>(scene->getModeType()) : -1;
    ListDownload::Request request;
    request.arrayKey = "rank";
    request.pollKey = kPollKey;
    Json::Value members(Json::objectValue);
    // A given id wins over the mode: id 7 asks for the ranking of match 7 even from the pool
    // table.
    if (matchId != 0 || mode == MODETYPE_MATCH) {
        request.method = "GetMatchRank";
        request.tag = "MATCHRANK";
        // The scene is read only when the id is 0; this branch was then entered through the match
        // mode, which proves the scene is not null.
        members["id"] = matchId != 0 ? matchId : scene->getMatchID();
    } else if (mode == MODETYPE_POOL) {
        // The pool ranking sends no id, so members stays empty.
        request.method = "LotteryPoolRank";
        request.tag = "POOLRANK";
    } else {
        // Nothing to rank: the poll finds status 0 on its first frame and ends.
        ServiceScreen::displayLoadingAction(this);
        setDownloadStatus(DOWNLOAD_NONE);
        ServiceScreen::schedulePoll(this, list_.download(), kPollKey, {});
        return;
    }
    request.body = ServiceClient::infoBody(members);
    // Runs once the rows have arrived. An answer without usable rows adds no table and leaves the
    // layout as it is.
    list_.start(this, request, [this](const Json::Value& rows) {
        initRankVec(rows);
        if (rows_.empty()) return;
        if (MenuRankTableViewLayer* table = MenuRankTableViewLayer::create(rows_))
            addChild(table, 0, kTableTag);
    });
}

// Appends to rows_ in the order of the answer, which becomes the order on screen; nothing is
// sorted here.
void MenuRankLayer::initRankVec(const Json::Value& rows) {
    for (const Json::Value& row : rows) {
        // An entry that is not an object has no fields to read and is dropped, so rows_ can be
        // shorter than the answer.
        if (!row.isObject()) continue;
        _RankList r;
        r.num = ServiceAnswer::textOf(row, "num");
        r.name = ServiceAnswer::textOf(row, "name");
        r.fraction = ServiceAnswer::textOf(row, "fraction");
        r.myself = ServiceAnswer::intOf(row, "myself");
        rows_.push_back(r);
    }
}

void MenuRankLayer::keyBackClicked() {
    onBackClicked(this);
}

void MenuRankLayer::onBackClicked(engine::Ref*) {
    // Tap and back key both end here; the flag keeps the second of them from popping the scene
    // below as well.
    if (popScene_) return;
    popScene_ = true;
    engine::Director::getInstance().popScene();
}

// --- MenuRankTableViewLayer ---

MenuRankTableViewLayer* MenuRankTableViewLayer::create(const std::vector<_RankList>& rows) {
    return engine::createAutoreleased<MenuRankTableViewLayer>(rows);
}

bool MenuRankTableViewLayer::init(const std::vector<_RankList>& rows) {
    if (!Layer::init()) return false;
    // Filled before the table exists, because the table's callbacks read rows_. The copy makes
    // this layer independent of the caller's list.
    rows_ = rows;
    tableIndex_ = -1;
    MyTableView* table = MyTableView::create(
        this, engine::Size(VisibleRect::offsetWidth(278), VisibleRect::offsetHeight(360)));
    // Failing here makes create() return null, and the ranking layer then adds no table.
    if (!table) return false;
    table->setDirection(engine::ScrollDirection::Vertical);
    table->setVerticalFillOrder(engine::TableViewFillOrder::TopDown);
    table->setDelegate(this);
    table->setPosition(VisibleRect::centredListX("rank_frame.png", VisibleRect::offsetWidth(280)),
                       VisibleRect::offsetHeight(30));
    addChild(table, 0, kTableViewTag);
    // The direction, fill order and delegate must be set by now, as the reload lays out the cells.
    table->reloadData();
    return true;
}

engine::TableView* MenuRankTableViewLayer::getTableView() const {
    return dynamic_cast<engine::TableView*>(getChildByTag(kTableViewTag));
}

engine::Size MenuRankTableViewLayer::cellSizeForTable(engine::TableView*) {
    // In design units, a view of 360 over rows of 80 shows four and a half rows, and the cut row
    // hints that the list scrolls.
    return engine::Size(VisibleRect::offsetWidth(280), VisibleRect::offsetHeight(80));
}

unsigned MenuRankTableViewLayer::numberOfCellsInTableView(engine::TableView*) {
    return static_cast<unsigned>(rows_.size());
}

engine::TableViewCell* MenuRankTableViewLayer::tableCellAtIndex(engine::TableView* table, unsigned idx) {
    if (idx >= rows_.size()) return nullptr;
    engine::TableViewCell* cell = table->dequeueCell();
    if (!cell) cell = engine::TableViewCell::create();
    // Clears what a reused cell kept from its earlier row; the frame and labels are built anew
    // each time.
    cell->removeAllChildrenWithCleanup(true);
    const _RankList& row = rows_[idx];
    if (auto* frame = engine::Sprite::createWithSpriteFrameName("rank_frame.png")) {
        frame->setAnchorPoint({0, 0});
        frame->setPosition(0, 0);
        cell->addChild(frame, 0, kFrameTag);
    }
    // The player's own row is all red; the colour passed to add counts only for other rows.
    const bool mine = row.myself == 1;
    const engine::Color3B red{255, 0, 0}, blue{0, 0, 255}, black{0, 0, 0};
    const char* font = VisibleRect::getFontType();
    const float size = VisibleRect::getFontSize();
    // An empty field shows this placeholder text in place of a blank label.
    auto text = [](const std::string& s) { return s.empty() ? std::string("Tit Name NULL!!") : s; };
    auto add = [&](engine::Label* label, float x, float y, const engine::Color3B& colour, int tag) {
        label->setAnchorPoint({0, 0});
        label->setPosition(x, y);
        label->setColor(mine ? red : colour);
        cell->addChild(label, 0, tag);
    };
    add(engine::Label::create(text(row.num), font, size + 5), VisibleRect::offsetWidth(40),
        VisibleRect::offsetHeight(30), blue, kNumTag);
    // Name and score share one box, so their centred texts line up: from x 90 with width 100, both
    // centre on 140 in design units.
    const engine::Size wrap(VisibleRect::offsetWidth(100), 0);
    add(engine::Label::create(text(row.name), font, size, wrap, engine::TextHAlign::Center),
        VisibleRect::offsetWidth(90), VisibleRect::offsetHeight(45), black, kNameTag);
    add(engine::Label::create(text(row.fraction), font, size, wrap, engine::TextHAlign::Center),
        VisibleRect::offsetWidth(90), VisibleRect::offsetHeight(23), blue, kScoreTag);
    return cell;
}
