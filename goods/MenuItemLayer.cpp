/*
 * Runs the goods centre: it fetches the list of a tab, shows it as a table or a notice, and
 * carries out buying, using and claiming. Loading a tab first clears all three, then the answer
 * fills that tab's rows and the view is built from them. Actions find their row by id and, apart
 * from goods bought with money, share one path from sendAction through postAction to
 * actionAnswered, which resends a lost request once. One flag keeps a second action out until the
 * answer is handled; after that the tab on show is loaded again.
 */
#include "goods/MenuItemLayer.h"

#include <climits>

#include "app/KVFile.h"
#include "app/Router.h"
#include "app/VisibleRect.h"
#include "bridge/ServiceClient.h"
#include "bridge/ServiceScreen.h"
#include "bridge/SystemData.h"
#include "engine/base/Log.h"
#include "engine/net/HttpResponse.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "engine/scenefile/NodeLoaderLibrary.h"
#include "engine/scenefile/SceneFileReader.h"
#include "goods/MenuItemTables.h"
#include "ui/LoadingSpinner.h"
#include "ui/POPDialog.h"

namespace {

constexpr const char* kChargeFile = "charge_event";
// Event ids run from 1 to this number, and id k is counted at index k - 1.
constexpr int kChargeCounters = 11;
// A used item of this type raises one of the counters in the charge file; other types change
// nothing here.
constexpr int kEventItemType = 7;
// Shop goods of this type take the money path in BuyItem and never become a service request.
constexpr int kMoneyGoodsType = 1;
const engine::Color3B kNoticeBlue{0, 115, 255};

bool isTab(int tab) {
    return tab >= ITEM_SHOP && tab <= ITEM_CLAIM;
}

// The three tables have consecutive tags in tab order, so the claim table's is kShopTableTag + 2.
int tableTag(int tab) {
    return MenuItemLayer::kShopTableTag + tab;
}

// The claim pop-up by what was granted.
const char* claimedText(int type) {
    // These numbers must stay in step with getitemhandler, which credits 1, 3 and 6 to a file on
    // the device and leaves the rest alone.
    switch (type) {
        case 1:
            return "领取成功！金币已加入您的账号!";
        case 2:
            return "领取成功！彩蛋已加入您的账号!";
        case 3:
            return "领取成功！比赛币已加入您的账号!";
        case 6:
            return "领取成功！彩劵已加入您的账号!";
        default:
            return "领取成功，可在[我的物品]中查看或使用道具!";
    }
}

const char* emptyText(int tab) {
    switch (tab) {
        case ITEM_SHOP:
            return "物品商城即将开放。会有更多有趣好玩的道具哦，敬请期待！";
        case ITEM_MINE:
            return "您还没有物品，您可以到【物品领取】中领取或者在【物品商城】购买物品!";
        default:
            return "您无物品可以领取！";
    }
}

// One more pending event item k (1-11). The file keeps eleven integer counters; anything else found
// there is rebuilt into that shape, keeping the integers it had in their places.
bool addChargeEvent(int k) {
    // The caller must have checked that k is 1 to 11. With [2, "x", 5] stored and k = 3, the text
    // becomes 0, the missing places are filled with 0 and index 2 goes from 5 to 6, giving 2, 0, 6
    // and eight zeros.
    return KVFile::change(kChargeFile, [k](KVFile& file) {
        const Json::Value stored = file.getValueForKey(kChargeFile);
        Json::Value counters(Json::arrayValue);
        for (Json::ArrayIndex i = 0; i < kChargeCounters; ++i) {
            const bool kept = stored.isArray() && i < stored.size() && stored[i].isInt();
            counters.append(kept ? stored[i].asInt() : 0);
        }
        const auto at = static_cast<Json::ArrayIndex>(k - 1);
        // A counter that has reached INT_MAX stays there, as one more would overflow.
        if (counters[at].asInt() < INT_MAX) counters[at] = counters[at].asInt() + 1;
        file.setValueForKey(kChargeFile, counters);
    });
}

}  // namespace

// --- MenuItemScene ---

engine::Scene* MenuItemScene::scene(int tab) {
    MenuItemScene* layer = create(tab);
    if (!layer) return nullptr;
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(layer);
    return scene;
}

MenuItemScene* MenuItemScene::create(int tab) {
    return engine::createAutoreleased<MenuItemScene>(tab);
}

bool MenuItemScene::init(int tab) {
    if (!Layer::init()) return false;
    engine::NodeLoaderLibrary* library = engine::NodeLoaderLibrary::newDefaultLibrary();
    library->registerNodeLoader("MenuItemLayer", MenuItemLayerLoader::loader());
    engine::RefPtr<engine::SceneFileReader> reader(engine::SceneFileReader::create(library));
    auto* layer = dynamic_cast<MenuItemLayer*>(reader->readNodeGraphFromFile("ccb/MenuItem.ccbi", this));
    RETURN_IF(!layer, false, "MenuItemScene: no ccb/MenuItem.ccbi");
    addChild(layer, 0, kLayerTag);
    setTabIndex(tab);
    // Must be set before the layer enters: firstTab_ is read only on its first onEnter.
    layer->setFirstTab(tab);
    return true;
}

// --- MenuItemLayer ---

MenuItemLayer* MenuItemLayer::create() {
    return engine::createAutoreleased<MenuItemLayer>();
}

bool MenuItemLayer::init() {
    if (!CentreTabsLayer::init()) return false;
    // A failure has had its pop-up; only a list that never came shows the error label.
    list_.setOnGiveUp([this] {
        if (getDownloadStatus() == DOWNLOAD_SENT) setErrTTFVisible(true);
    });
    return true;
}

void MenuItemLayer::onEnter() {
    CentreTabsLayer::onEnter();
    if (entered_) {
        // Back from a goods detail: the tab shown is fetched again (an action's answer reloads it
        // itself).
        if (!actionInFlight_) loadTableVeiw(getLightIndex());
        return;
    }
    // Later entries take the branch above, which reloads the tab on show instead of going back to
    // the first one.
    entered_ = true;
    const int tab = firstTab_;
    if (tab == ITEM_SHOP)
        loadTableVeiw(ITEM_SHOP);
    else if (tab == ITEM_CLAIM)
        onMoreClicked(nullptr);
}

void MenuItemLayer::loadTableVeiw(int tab) {
    // Rows, notice, table and poll of every tab go together, so nothing of the tab shown before
    // can remain beside the new one.
    for (int i = 0; i < 3; ++i) {
        lists_[i].clear();
        removeChildByTag(kEmptyLabelTag + i, true);
        removeChildByTag(tableTag(i), true);
        // A poll of a tab no longer shown must not take this tab's answer.
        unschedule(kPolls[i]);
    }
    // An unknown tab leaves the centre cleared and sends nothing; past this check the tab is a
    // valid index for the arrays.
    if (!isTab(tab)) return;
    displayLoadingAction();
    setDownloadStatus(DOWNLOAD_NONE);
    prizeListDownload(tab);
}

void MenuItemLayer::prizeListDownload(int tab) {
    if (!isTab(tab)) return;
    // Both arrays, like kPolls and the keys in initPrizeVec, are indexed by tab and must keep the
    // order of _ITEMINDEX: tab 1 asks GetMyGoodsList under the tag MyPrizeList.
    static constexpr const char* kMethods[] = {"GetGoodsList", "GetMyGoodsList", "GetClaimGoodsList"};
    static constexpr const char* kTags[] = {"PrizeList", "MyPrizeList", "MyMore"};
    ListDownload::Request request;
    request.method = kMethods[tab];
    request.tag = kTags[tab];
    request.pollKey = kPolls[tab];
    request.popupZ = kFailureZ;
    request.body = ServiceClient::rootBody(Json::Value(Json::objectValue));
    engine::log("base info: %s", ServiceClient::bodyForLog(request.body).c_str());
    // The tab is captured by value, so the rows land in the list they were requested for. They are
    // stored first, because showLoadedList builds the view from them.
    list_.startWithAnswer(this, request, [this, tab](const Json::Value& answer) {
        initPrizeVec(tab, answer);
        showLoadedList(tab);
    });
    setErrTTFVisible(false);
}

void MenuItemLayer::initPrizeVec(int tab, const Json::Value& answer) {
    const Json::Value body = ServiceAnswer::body(answer);
    // An answer without a usable body adds no rows; the list was emptied before the request, so
    // the player sees the notice for an empty tab.
    if (!body.isObject() || !isTab(tab)) return;
    // The egg text changes only when the answer carries one; otherwise the last one stays.
    if (body.isMember("egg")) setEggString(ServiceAnswer::textOf(body, "egg"));
    static constexpr const char* kKeys[] = {"item_list", "my_item_list", "get_item_list"};
    const Json::Value rows = body.get(kKeys[tab], Json::Value());
    if (!rows.isArray()) return;
    for (const Json::Value& row : rows) {
        if (!row.isObject()) continue;
        _ItemList r;
        r.id = ServiceAnswer::intOf(row, "id");
        r.imageUrl = ServiceClient::getUrlString(ServiceAnswer::textOf(row, "image_url"));
        r.name = ServiceAnswer::textOf(row, "name");
        if (tab == ITEM_SHOP) {
            r.type = ServiceAnswer::intOf(row, "type");
            r.money = ServiceAnswer::intOf(row, "money");
            r.prize = ServiceAnswer::textOf(row, "prize");
        } else if (tab == ITEM_MINE) {
            // The owned count goes into prize because the row menu shows that member as its second
            // text.
            r.prize = ServiceAnswer::textOf(row, "count");
        } else {
            r.type = ServiceAnswer::intOf(row, "type");
            r.represent = ServiceAnswer::textOf(row, "represent");
            r.matchId = ServiceAnswer::intOf(row, "matchid");
            r.coin = ServiceAnswer::intOf(row, "coin");
        }
        lists_[tab].push_back(r);
    }
}

void MenuItemLayer::showLoadedList(int tab) {
    const std::vector<_ItemList>& rows = lists_[tab];
    engine::Node* table = nullptr;
    // The notice below serves two cases: a list without rows and a table that could not be
    // created.
    if (!rows.empty()) {
        if (tab == ITEM_CLAIM)
            table = MenuGetItemTableViewLayer::create(rows, this);
        else
            table = MenuItemTableViewLayer::create(tab, rows, this);
    }
    if (table) {
        addChild(table, 0, tableTag(tab));
    } else {
        auto* none = engine::Label::create(
            emptyText(tab), VisibleRect::getFontType(), VisibleRect::getFontSize(),
            engine::Size(VisibleRect::offsetWidth(kEmptyLabelWidth), 0), engine::TextHAlign::Center);
        none->setAnchorPoint({0.5f, 0.5f});
        none->setPosition(VisibleRect::center());
        none->setColor(kNoticeBlue);
        addChild(none, 0, kEmptyLabelTag + tab);
    }
    resetEggTTF();
}

void MenuItemLayer::displayLoadingAction() {
    ServiceScreen::displayLoadingAction(this);
}

// Gives the position of the first row with this id, or -1. The position holds only until the list
// is loaded again, so callers use it at once.
int MenuItemLayer::findRow(int tab, int id) const {
    const std::vector<_ItemList>& rows = lists_[tab];
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == id) return static_cast<int>(i);
    return -1;
}

void MenuItemLayer::BuyItem(int id) {
    // One action at a time: sent_, action_ and claimed_ each hold a single request's state, which
    // a second one would overwrite.
    if (actionInFlight_) return;
    const int at = findRow(ITEM_SHOP, id);
    RETURN_IF(at < 0, , "goods %d is not in the shop list", id);
    setItemgetIndex(at);
    const _ItemList& row = lists_[ITEM_SHOP][static_cast<std::size_t>(at)];
    // The row's type decides who sells it. This path returns without setting the in-flight flag,
    // so the list stays unlocked and is not reloaded here.
    if (row.type == kMoneyGoodsType) {
        // Bought with money on the Java side; nothing goes to the service and nothing waits here.
        SystemData::sharedSystemData()->entryCharge(std::to_string(row.id), "4", "0",
                                                    std::to_string(row.money));
        return;
    }
    Json::Value members(Json::objectValue);
    members["id"] = id;
    sendAction("BuyGoods", "BUYITEM", members, ITEM_SHOP);
}

void MenuItemLayer::UseItem(int id) {
    if (actionInFlight_) return;
    const int at = findRow(ITEM_MINE, id);
    RETURN_IF(at < 0, , "goods %d is not in my goods", id);
    setItemgetIndex(at);
    Json::Value members(Json::objectValue);
    members["id"] = id;
    sendAction("UseStage", "USEITEM", members, ITEM_MINE);
}

void MenuItemLayer::GetItem(int id) {
    if (actionInFlight_) return;
    const int at = findRow(ITEM_CLAIM, id);
    RETURN_IF(at < 0, , "grant %d is not in the claim list", id);
    setItemgetIndex(at);
    // The answer credits this copy: the list may be emptied or reloaded before it comes.
    claimed_ = lists_[ITEM_CLAIM][static_cast<std::size_t>(at)];
    Json::Value members(Json::objectValue);
    members["id"] = id;
    members["status"] = 0;
    sendAction("EditGoodsStutas", "GETITEM", members, ITEM_CLAIM);
}

void MenuItemLayer::lockList(int tab, bool hide) {
    // The tag can belong to either table class, or to no table at all. Casting a null pointer
    // gives null, so each step below is simply skipped.
    engine::Node* table = getChildByTag(tableTag(tab));
    if (auto* rows = dynamic_cast<MenuItemTableViewLayer*>(table)) rows->setLocked(true);
    if (auto* rows = dynamic_cast<MenuGetItemTableViewLayer*>(table)) rows->setLocked(true);
    if (table && hide) table->setVisible(false);
}

void MenuItemLayer::sendAction(const char* method, const char* tag, Json::Value members, int tab) {
    // Buying, using and claiming move money: the request id lets a retry after a lost answer be paid
    // (and credited here) exactly once.
    members["request_id"] = ServiceClient::freshRequestId();
    // The finished body is kept, request id included, so that a second try sends exactly what the
    // first one sent.
    sent_ = SentAction{method, tag, ServiceClient::infoBody(members), false};
    engine::log("base info: %s", ServiceClient::bodyForLog(sent_.body).c_str());
    // Raised before the request goes out, and kept up through a retry. While it is up, other
    // actions return at once and onEnter does not reload the list.
    actionInFlight_ = true;
    // The shop stays in view under its spinner; a used or claimed row's list is replaced by the answer.
    lockList(tab, tab != ITEM_SHOP);
    displayLoadingAction();
    postAction();
}

void MenuItemLayer::postAction() {
    // Used for the first try and for the retry, so the status left by the earlier try has to be
    // cleared.
    action_.setStatus(DOWNLOAD_NONE);
    // The callback carries its own copy of the tag and does not depend on what sent_ holds when
    // the answer comes.
    const std::string answerTag = sent_.tag;
    ServiceScreen::httpDownloadJson(this, action_, ServiceClient::updateUrl(sent_.method), sent_.tag,
                                    sent_.body,
                                    [this, answerTag](engine::HttpClient*, engine::HttpResponse* response) {
                                        actionAnswered(answerTag, response);
                                    });
}

void MenuItemLayer::actionAnswered(const std::string& tag, engine::HttpResponse* response) {
    const int status = action_.receive(response);
    // No answer, or the service failed: the action may have gone through; ask once more with the same
    // request id, which the service answers as it answered the first.
    const int code = action_.getErrorCode();
    // A failure with code 0 or 503 counts as lost, since it does not tell whether the action went
    // through. A 404 is a definite refusal and is not sent again.
    const bool lost =
        status == DOWNLOAD_NO_RESPONSE || (status == DOWNLOAD_FAILED && (code <= 0 || code >= 500));
    if (lost && !sent_.retried) {
        // Marked before posting, so a second lost answer falls through to the end of the action
        // instead of starting a third try. The flag and the spinner stay up for the retry.
        sent_.retried = true;
        engine::log("%s answer lost, asking once more", tag.c_str());
        postAction();
        return;
    }
    actionInFlight_ = false;
    ServiceScreen::hideLoadingAction(this);
    // False while another scene covers this one. The answer is still applied, but without a pop-up
    // or reload; onEnter fetches the tab on the way back.
    const bool shown = isRunning();
    if (status == DOWNLOAD_RECEIVED) {
        const Json::Value answer = ServiceAnswer::parse(action_.getJson());
        if (tag == "USEITEM") {
            inituseitemVec(answer);
            // Runs after inituseitemVec, which has just set the type and event id this reads.
            if (getDownloadItem() == 1) useitemhandler();
            if (shown)
                popUp(getDownloadItem() == 1 ? "使用成功！" : "无法使用道具！",
                      getDownloadItem() == 1 ? kSuccessZ : kFailureZ);
        } else if (tag == "GETITEM") {
            inititemVec(answer);
            // Read before getitemhandler, which empties claimed_; the pop-up still needs the type
            // to choose its text.
            const int type = claimed_ ? claimed_->type : 0;
            if (getDownloadItem() == 1) getitemhandler();
            if (shown)
                popUp(getDownloadItem() == 1 ? claimedText(type) : "领取失败！",
                      getDownloadItem() == 1 ? kSuccessZ : kFailureZ);
        } else {
            inititemVec(answer);
            // A refusal says why when the service did ("彩蛋不足，无法购买").
            const Json::Value body = ServiceAnswer::body(answer);
            // Only an integer result of 0 counts as a refusal with a reason. With result 0 and a
            // text as content the player reads that text; with result 2, or no result at all, it
            // is the general "购买失败！".
            const bool refused = body.isObject() && body["result"].isInt() && body["result"].asInt() == 0;
            const std::string why = refused && body["content"].isString() ? body["content"].asString() : "";
            if (shown)
                popUp(getDownloadItem() == 1 ? std::string("购买成功！")
                      : why.empty()          ? std::string("购买失败！")
                                             : why,
                      getDownloadItem() == 1 ? kSuccessZ : kFailureZ);
        }
    } else if (status == DOWNLOAD_FAILED && shown) {
        popUp(VisibleRect::getNoNetwork(), kFailureZ);
    }
    // Whatever the answer, the claim it was for is over.
    claimed_.reset();
    // The list shown is fetched again (its rows changed, or were hidden and locked for the answer).
    if (shown) loadTableVeiw(getLightIndex());
}

void MenuItemLayer::popUp(const std::string& text, int z) {
    if (POPDialog* dialog = POPDialog::create(ePopPosDefault, ePopTypeSmall, ePopStyleOk, text))
        addChild(dialog, z);
}

void MenuItemLayer::inititemVec(const Json::Value& answer) {
    // The previous action's values are cleared first, so an answer without a body or result reads
    // as 0, which callers treat as failure.
    setDownloadItem(0);
    setDownloadString("");
    const Json::Value body = ServiceAnswer::body(answer);
    if (!body.isObject()) return;
    if (body.isMember("result")) setDownloadItem(ServiceAnswer::intOf(body, "result"));
    if (body.isMember("content")) setDownloadString(ServiceAnswer::textOf(body, "content"));
}

void MenuItemLayer::inituseitemVec(const Json::Value& answer) {
    setDownloadItem(0);
    setDownloadString("");
    setItemType(0);
    setItemid(0);
    const Json::Value body = ServiceAnswer::body(answer);
    if (!body.isObject() || !body.isMember("result")) return;
    setDownloadItem(ServiceAnswer::intOf(body, "result"));
    // Type, event id and content are taken only from a successful use; otherwise they keep the
    // cleared values set above.
    if (getDownloadItem() != 1) return;
    setItemType(ServiceAnswer::intOf(body, "type"));
    // The event id sits one level deeper: result 1, type 7 and a bigevent with id 3 set the item
    // id to 3, and useitemhandler then raises counter 3. Without a bigevent object the id stays 0.
    if (getItemType() == kEventItemType) {
        const Json::Value event = body.get("bigevent", Json::Value());
        if (event.isObject()) setItemid(ServiceAnswer::intOf(event, "id"));
    }
    if (body.isMember("content")) setDownloadString(ServiceAnswer::textOf(body, "content"));
}

void MenuItemLayer::getitemhandler() {
    if (!claimed_) return;
    // Taken out of claimed_ before anything is credited, so one claim can be credited once at
    // most.
    const _ItemList row = *claimed_;
    claimed_.reset();
    SystemData* system = SystemData::sharedSystemData();
    std::string file;
    switch (row.type) {
        case 1:
            file = system->getUserProfile("classic");
            break;
        case 3:
            // Match coins have a file for each match: the profile name with the match id appended,
            // so match 12 ends in "12".
            file = system->getUserProfile("match") + std::to_string(row.matchId);
            break;
        case 6:
            file = system->getUserProfile("pool");
            break;
        default:
            return;  // eggs are kept by the service, items under my goods
    }
    engine::log("claim goods\t%d\ttype\t%d\tcoin\t%d", row.id, row.type, row.coin);
    // A grant gives; an amount below one in a broken answer must not take coins away.
    RETURN_IF(row.coin <= 0, , "claimed coin\t%d\tnot credited", row.coin);
    // A failed write is only logged; the claim has already been used up and is not tried again
    // here.
    if (!Router::grantCoins(file, row.coin))
        engine::log("claimed coin\t%d\tnot written to\t%s", row.coin, file.c_str());
}

void MenuItemLayer::useitemhandler() {
    if (getItemType() != kEventItemType) return;
    // Checked before use because addChargeEvent takes k - 1 as an unsigned index: the 0 left by an
    // answer without an event id would wrap round to a huge position.
    const int k = getItemid();
    RETURN_IF(k < 1 || k > kChargeCounters, , "unknown event item\t%d", k);
    if (!addChargeEvent(k)) engine::log("event item\t%d\tnot written to %s", k, kChargeFile);
}
