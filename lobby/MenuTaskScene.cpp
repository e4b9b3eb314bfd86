/*
 * Fetches a task list from the service, shows it as a table and collects the eggs of a row in
 * state 3. MenuTaskLayer reports the play counters, turns the answered rows into _TaskList entries
 * and hands a copy to a MenuTaskTableViewLayer. A tap there comes back to the layer, which sends
 * the collect request, stores the answered egg total and loads the list again. Both requests go
 * through list_. The scroll offset makes the same round trip: old table to layer, then layer to
 * new table.
 */
#include "lobby/MenuTaskScene.h"

#include <algorithm>

#include "app/Router.h"
#include "app/SaveSettings.h"
#include "app/VisibleRect.h"
#include "bridge/ServiceClient.h"
#include "bridge/ServiceScreen.h"
#include "bridge/SystemData.h"
#include "core/GameData.h"
#include "engine/base/Log.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scenefile/NodeLoaderLibrary.h"
#include "engine/scenefile/SceneFileReader.h"
#include "ui/LoadingSpinner.h"
#include "ui/MyTableView.h"
#include "ui/POPDialog.h"

namespace {

// Shown when the collect answer arrives but its "result" is not 1; a missing "result" reads as 0
// and so ends here too. A failed download shows the no-network text instead.
constexpr const char* kCollectFailed = "领取失败！";

// The lucky events as the service names them, and the names their counters are stored under.
constexpr std::pair<const char*, const char*> kEvents[] = {
    {"xiaosanyuan", "xiao_sanyuan"},
    {"xiaosixi", "xiao_sixi"},
    {"dasanyuan", "da_sanyuan"},
    {"dasixi", "da_sixi"},
    {"kaihuoche", "kaihuoche"},
    {"dahuoche", "dahuoche"},
    {"xiaomao", "cat"},
};

// The dialog goes in at kPopupZ, above the table, which sits at 0. If no dialog can be made, the
// message is dropped and the caller carries on.
void addPopup(engine::Node* screen, const char* text) {
    if (POPDialog* dialog = POPDialog::create(ePopPosDefault, ePopTypeSmall, ePopStyleOk, text))
        screen->addChild(dialog, MenuTaskLayer::kPopupZ);
}

}  // namespace

// --- MenuTaskScene ---

engine::Scene* MenuTaskScene::scene() {
    MenuTaskScene* layer = create();
    if (!layer) return nullptr;
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(layer);
    return scene;
}

MenuTaskScene* MenuTaskScene::create() {
    return engine::createAutoreleased<MenuTaskScene>();
}

// The loader must be registered before the file is read, because that is how the "EggTaskLayer"
// node becomes a MenuTaskLayer. The cast also yields null when the root is of another class, and
// init then fails, so scene() returns none.
bool MenuTaskScene::init() {
    if (!Layer::init()) return false;
    engine::NodeLoaderLibrary* library = engine::NodeLoaderLibrary::newDefaultLibrary();
    library->registerNodeLoader("EggTaskLayer", engine::ClassNodeLoader<MenuTaskLayer>::loader());
    engine::RefPtr<engine::SceneFileReader> reader(engine::SceneFileReader::create(library));
    auto* layer = dynamic_cast<MenuTaskLayer*>(reader->readNodeGraphFromFile("ccb/Eggtask.ccbi", this));
    RETURN_IF(!layer, false, "MenuTaskScene: no ccb/Eggtask.ccbi");
    addChild(layer, 0, kLayerTag);
    layer->loadTableVeiw();
    return true;
}

// --- MenuTaskLayer ---

MenuTaskLayer::MenuTaskLayer() : prevPosY_(saveAbsent()) {}

MenuTaskLayer* MenuTaskLayer::create() {
    return engine::createAutoreleased<MenuTaskLayer>();
}

// Without the keypad switched on, keyBackClicked would not be reached.
bool MenuTaskLayer::init() {
    if (!Layer::init()) return false;
    setKeypadEnabled(true);
    return true;
}

// The scene file names its handler by text, which is matched here; any other name gets an empty
// callback.
engine::MenuCallback MenuTaskLayer::onResolveMenuItemSelector(engine::Ref*, const char* selectorName) {
    if (std::string(selectorName) == "onTaskBackClicked") return [this](engine::Ref* s) { onBackClicked(s); };
    return {};
}

void MenuTaskLayer::onEnter() {
    Layer::onEnter();
    SystemData::sharedSystemData()->logEvent(VisibleRect::getLogEggList());
}

// Builds two groups: "task" with one array per counter, and "game" with the totals, the lucky
// events and the "thansize" pair. The values are read at the moment of the call, so a reload after
// a collect reports the counters as they stand then.
std::string MenuTaskLayer::getTaskInfo() {
    GameData* data = GameData::sharedGameData();
    Json::Value members(Json::objectValue);
    for (const char* counter : {"earn_coin", "bet_coin", "win_times"}) {
        // The position in the array is the fruit's number, so a fruit with a zero count still
        // needs its entry.
        Json::Value perFruit(Json::arrayValue);
        for (int f = 0; f < FRUIT_COUNT; ++f) perFruit.append(data->getCountTask(counter, f));
        members["task"][counter] = perFruit;
    }
    // A reference into members: the writes below land in the body itself.
    Json::Value& game = members["game"];
    game["start"] = data->getCountStart();
    // From the store, not from the odds engine: the table underneath may have dropped it. A player
    // who never played has neither, and reports 0.
    game["cur_gains"] = data->getIntForKey("cur_gains", 0);
    game["cur_run"] = data->getIntForKey("cur_run", 0);
    // The two names differ for some events: for {"xiaomao", "cat"} the counters are read from
    // "evt_cat_nub" and "evt_cat_coin" but reported under game.evt.xiaomao.
    for (const auto& [event, stored] : kEvents) {
        const std::string key = std::string("evt_") + stored;
        game["evt"][event]["nub"] = data->getCount(key + "_nub");
        game["evt"][event]["coin"] = data->getCount(key + "_coin");
    }
    game["thansize"]["earn_coin"] = data->getCountThanSizeCoin();
    game["thansize"]["win_times"] = data->getCountThanSizeNub();
    return ServiceClient::infoBody(members);
}

void MenuTaskLayer::loadTableVeiw() {
    ListDownload::Request request;
    request.method = "GetCaidanTask";
    request.tag = kListTag;
    request.body = getTaskInfo();
    request.arrayKey = "task";
    request.pollKey = kPollKey;
    engine::log("base info: %s", ServiceClient::bodyForLog(request.body).c_str());
    // The rows must be in tasks_ before buildTable runs, since the table copies that vector when
    // it is created.
    list_.start(this, request, [this](const Json::Value& rows) {
        initTaskVec(rows);
        buildTable();
    });
}

// Replaces the whole list. Rows that are not objects are skipped, so positions in tasks_ can
// differ from those in the answer: of three rows with a null in the middle, two tasks remain.
void MenuTaskLayer::initTaskVec(const Json::Value& rows) {
    tasks_.clear();
    for (const Json::Value& row : rows) {
        if (!row.isObject()) continue;
        _TaskList t;
        t.id = ServiceAnswer::intOf(row, "id");
        t.type = ServiceAnswer::textOf(row, "type");
        t.state = ServiceAnswer::intOf(row, "state");
        t.egg = ServiceAnswer::textOf(row, "egg");
        t.tit = ServiceAnswer::textOf(row, "tit");
        t.condition = ServiceAnswer::textOf(row, "condition");
        t.present = ServiceAnswer::textOf(row, "present");
        tasks_.push_back(t);
    }
}

// Runs for each list that arrives. The old table is removed first so that one child carries
// kTableTag. prevPosY_ still holds the absent value until a collect or the setter changes it, and
// the table then opens at the top.
void MenuTaskLayer::buildTable() {
    removeChildByTag(kTableTag, true);
    if (MenuTaskTableViewLayer* table = MenuTaskTableViewLayer::create(tasks_, prevPosY_, this))
        addChild(table, 0, kTableTag);
    if (firstGuide_) return;
    // Set before the guide is made, so a guide that is refused now is not tried again when the
    // list reloads.
    firstGuide_ = true;
    if (engine::Node* guide = Router::makeGuide(4)) addChild(guide);
}

void MenuTaskLayer::loadTaskEgg(int taskId, int scrollY) {
    // One collect at a time: a second tap must not ask the service twice.
    RETURN_IF(collecting_, , "collect of task %d ignored: one is on the wire", taskId);
    // Set before the request is sent, because collectCompleted is what clears it.
    collecting_ = true;
    prevPosY_ = scrollY;
    // Empties this layer's list alone; the table works on its own copy.
    tasks_.clear();
    Json::Value members(Json::objectValue);
    // "index" carries the task's id, not its row position.
    members["index"] = taskId;
    const std::string body = ServiceClient::infoBody(members);
    engine::log("base info: %s", ServiceClient::bodyForLog(body).c_str());
    ServiceScreen::displayLoadingAction(this);
    setDownloadStatus(DOWNLOAD_NONE);
    ServiceScreen::httpDownloadJson(
        this, list_.download(), ServiceClient::updateUrl("ReceiveCaidanTask"), kCollectTag, body,
        [this](engine::HttpClient*, engine::HttpResponse* response) { collectCompleted(response); });
}

// Ends a collect. The flag is cleared first, ahead of the early returns, so that no outcome leaves
// later collects locked out.
void MenuTaskLayer::collectCompleted(engine::HttpResponse* response) {
    collecting_ = false;
    const int status = list_.download().receive(response);
    // No poll watches this request, so the spinner goes whatever the outcome.
    ServiceScreen::hideLoadingAction(this);
    if (status == DOWNLOAD_NO_RESPONSE) return;
    if (status == DOWNLOAD_FAILED) {
        addPopup(this, VisibleRect::getNoNetwork());
        return;
    }
    // initEggTaskVec reads its input through getDownloadJson, so the answer has to be stored
    // first.
    setDownloadJson(list_.download().getJson());
    initEggTaskVec();
    if (downloadEgg_ != 1) {
        setDownloadStatus(DOWNLOAD_FAILED);
        addPopup(this, kCollectFailed);
        return;
    }
    // The answered number replaces the stored total and is not added to it. 0 also stands for a
    // missing "egg", so it must not overwrite what the player has.
    if (downloadEggNum_ > 0 && GameData::isSharedGameData())
        GameData::sharedGameData()->setEgg(downloadEggNum_);
    setDownloadStatus(DOWNLOAD_RECEIVED);
    // A screen closed while the answer was on its way has no list to show.
    if (!isRunning()) return;
    // The new row states come from the service, not from a local edit. The reload also replaces
    // the table that onGetEggClicked hid with a fresh, visible one.
    loadTableVeiw();
}

void MenuTaskLayer::initEggTaskVec() {
    // An answer without these members must not repeat what an earlier one said.
    downloadEgg_ = 0;
    downloadEggNum_ = 0;
    const Json::Value body = ServiceAnswer::body(ServiceAnswer::parse(getDownloadJson()));
    downloadEgg_ = ServiceAnswer::intOf(body, "result");
    downloadEggNum_ = ServiceAnswer::intOf(body, "egg");
    // Emptied once read, so a later call cannot take this answer for a new one.
    setDownloadJson("");
}

void MenuTaskLayer::keyBackClicked() {
    onBackClicked(this);
}

void MenuTaskLayer::onBackClicked(engine::Ref*) {
    // The back key and the button both end here; a second press during the change of scene must
    // not pop the scene underneath as well.
    if (popScene_) return;
    popScene_ = true;
    engine::Director::getInstance().popScene();
}

// --- MenuTaskTableViewLayer ---

MenuTaskTableViewLayer* MenuTaskTableViewLayer::create(const std::vector<_TaskList>& list, int scrollY,
                                                       MenuTaskLayer* tasks) {
    return engine::createAutoreleased<MenuTaskTableViewLayer>(list, scrollY, tasks);
}

// The order matters: list_ is filled and the direction, fill order and delegate are set before
// reloadData asks this layer for rows, and the offset is restored after it, when the container's
// reach is known. tasks is kept as a plain pointer and not retained.
bool MenuTaskTableViewLayer::init(const std::vector<_TaskList>& list, int scrollY, MenuTaskLayer* tasks) {
    if (!Layer::init()) return false;
    tasks_ = tasks;
    list_ = list;
    topID_ = list_.empty() ? 0 : list_.front().id;
    tableIndex_ = -1;
    prevPosY_ = scrollY;
    MyTableView* table = MyTableView::create(
        this, engine::Size(VisibleRect::offsetWidth(278), VisibleRect::offsetHeight(360)));
    if (!table) return false;
    table->setDirection(engine::ScrollDirection::Vertical);
    table->setVerticalFillOrder(engine::TableViewFillOrder::TopDown);
    table->setDelegate(this);
    table->setPosition(VisibleRect::centredListX("task_frame.png", VisibleRect::offsetWidth(280)),
                       VisibleRect::offsetHeight(30));
    addChild(table, 0, kTableViewTag);
    table->reloadData();
    if (prevPosY_ != saveAbsent()) {
        // Within the new list's reach: it may be shorter than the one that was scrolled.
        const float lowest = table->getMinContainerOffset().y;
        // With a lowest offset of -180, a kept -540 becomes -180 and a kept -90 stays. A positive
        // lowest is cut to 0, because std::clamp needs a lower bound that does not exceed the
        // upper one.
        const float y = std::clamp(static_cast<float>(prevPosY_), std::min(lowest, 0.0f), 0.0f);
        table->setContentOffset(engine::Vec2(0, y));
    }
    return true;
}

engine::TableView* MenuTaskTableViewLayer::getTableView() const {
    return dynamic_cast<engine::TableView*>(getChildByTag(kTableViewTag));
}

engine::Size MenuTaskTableViewLayer::cellSizeForTable(engine::TableView*) {
    return engine::Size(VisibleRect::offsetWidth(280), VisibleRect::offsetHeight(90));
}

unsigned MenuTaskTableViewLayer::numberOfCellsInTableView(engine::TableView*) {
    return static_cast<unsigned>(list_.size());
}

// Fills a reused or new cell from scratch. The old children are removed first, otherwise the
// previous row's pictures and labels would remain under the new ones.
engine::TableViewCell* MenuTaskTableViewLayer::tableCellAtIndex(engine::TableView* table, unsigned idx) {
    if (idx >= list_.size()) return nullptr;
    engine::TableViewCell* cell = table->dequeueCell();
    if (!cell) cell = engine::TableViewCell::create();
    cell->removeAllChildrenWithCleanup(true);
    // A reused cell may have been a collectable row: only this row's state may make it one.
    cell->setTag(-1);
    const _TaskList& row = list_[idx];

    // The design width stands in when the frame picture is missing, so the mark's position can
    // still be worked out.
    float frameWidth = VisibleRect::offsetWidth(280);
    if (auto* frame = engine::Sprite::createWithSpriteFrameName("task_frame.png")) {
        frame->setAnchorPoint({0, 0});
        frame->setPosition(0, 0);
        frameWidth = frame->getContentSize().width;
        cell->addChild(frame, 0, kFrameTag);
    }
    const float iconX = VisibleRect::offsetWidth(16);
    // A row without a type takes icon_task_77.png; if a picture cannot be found, the row simply
    // has no icon.
    const std::string type = row.type.empty() ? "77" : row.type;
    if (auto* icon = engine::Sprite::createWithSpriteFrameName("icon_task_" + type + ".png")) {
        icon->setAnchorPoint({0, 0});
        icon->setPosition(iconX, VisibleRect::offsetHeight(30));
        cell->addChild(icon, 0, kIconTag);
    }
    const float titleX = iconX + VisibleRect::offsetWidth(52), titleY = VisibleRect::offsetHeight(66);
    // In design units with a frame 280 wide: the text starts at 16 + 52 = 68 and ends at 68 + 131
    // = 199, so the mark's centre is at (199 + 280 - 5) / 2 = 237.
    const float conditionWidth = VisibleRect::offsetWidth(131);
    // The mark or button stands in the column between the wrapped condition and the frame's rim,
    // halfway between the bottom line and the title line: there it covers no text and stays inside
    // the frame (the title line reaches the frame's top, so the mark cannot sit beside it).
    const engine::Vec2 markAt(
        (titleX + conditionWidth + frameWidth - VisibleRect::offsetWidth(kFrameRim)) / 2,
        VisibleRect::offsetHeight(48));
    // States 1 and 2 get a picture, state 3 a button, and any other value leaves the column empty.
    if (row.state == 1 || row.state == 2) {
        if (auto* mark = engine::Sprite::createWithSpriteFrameName(row.state == 1 ? "label_done.png"
                                                                                  : "label_undo.png")) {
            mark->setAnchorPoint({0.5f, 0.5f});
            mark->setPosition(markAt);
            cell->addChild(mark, 0, kStateTag);
        }
    } else if (row.state == 3) {
        // Copied so that the callback holds the number itself and not a reference to a row.
        const int id = row.id;
        auto* collect = engine::MenuItemImage::createWithFrameNames(
            "btn_getegg.png", "btn_getegg.png", "", [this, id](engine::Ref*) { onGetEggClicked(id); });
        if (collect) {
            collect->setTag(id);
            auto* menu = engine::Menu::create({collect});
            menu->setAnchorPoint({0, 0});
            menu->setPosition(markAt);
            cell->addChild(menu, 0, kStateTag);
        }
        // Makes the whole row collectable, not just the button: tableCellTouched turns away tags
        // below 1.
        cell->setTag(id);
    }

    const char* font = VisibleRect::getFontType();
    const float size = VisibleRect::getFontSize();
    auto add = [cell](engine::Label* label, const engine::Vec2& anchor, float x, float y,
                      const engine::Color3B& colour, int tag) {
        label->setAnchorPoint(anchor);
        label->setPosition(x, y);
        label->setColor(colour);
        cell->addChild(label, 0, tag);
    };
    const engine::Color3B red{255, 0, 0}, black{0, 0, 0};
    auto text = [](const std::string& s, const char* placeholder) {
        return s.empty() ? std::string(placeholder) : s;
    };
    add(engine::Label::create(text(row.egg, "egg is null"), font, size), {0, 0},
        iconX + VisibleRect::offsetWidth(25), VisibleRect::offsetHeight(10), red, kEggTag);
    add(engine::Label::create(text(row.tit, "egg is null"), font, size), {0, 0}, titleX, titleY, black,
        kTitleTag);
    // Shares the title's y but is anchored at its top: the title stands on the line at 66 and the
    // condition hangs below it, wrapping at 131 with its height left open.
    add(engine::Label::create(text(row.condition, "condition is null"), font, size,
                              engine::Size(conditionWidth, 0), engine::TextHAlign::Left),
        {0, 1}, titleX, titleY, black, kConditionTag);
    add(engine::Label::create(text(row.present, "Present is null"), font, size,
                              engine::Size(VisibleRect::offsetWidth(100), 0), engine::TextHAlign::Center),
        {0, 0}, iconX + VisibleRect::offsetWidth(90), VisibleRect::offsetHeight(10), black, kPresentTag);
    return cell;
}

// The tag is a quick filter; the row's own state in list_ decides. The id is taken from list_ as
// well, so the tag's value is not used as an id.
void MenuTaskTableViewLayer::tableCellTouched(engine::TableView*, engine::TableViewCell* cell) {
    if (!cell || cell->getTag() < 1) return;
    const unsigned idx = cell->getIdx();
    if (idx >= list_.size() || list_[idx].state != 3) return;
    tableIndex_ = static_cast<int>(idx);
    onGetEggClicked(list_[idx].id);
}

void MenuTaskTableViewLayer::onGetEggClicked(int taskId) {
    SystemData::sharedSystemData()->logEvent(VisibleRect::getLogGetEgg());
    engine::TableView* table = getTableView();
    if (!tasks_ || !table) return;
    // The offset is read while this table still exists, as the next list arrives in a new one. Its
    // fraction is cut off: -123.7 is kept as -123.
    tasks_->loadTaskEgg(taskId, static_cast<int>(table->getContentOffset().y));
    setVisible(false);
}
