/*
 * Builds the prize centre from its scene file and runs its tabs: the prizes, the player's own
 * exchange records and a further page. loadTableVeiw is the way in: it hides the other tabs'
 * content, then shows what is already built or has it made. For the two downloaded lists
 * prizeListDownload sends the request, and its answer passes through initPrizeVec into the lists
 * and through showLoadedList onto the screen. A success flag for each list keeps a reopened tab
 * from fetching again, and the refresh notice clears those flags together with the lists and
 * tables.
 */
#include "goods/PrizeScene.h"

#include "app/Router.h"
#include "app/VisibleRect.h"
#include "bridge/ServiceClient.h"
#include "bridge/ServiceDownload.h"
#include "engine/base/Log.h"
#include "engine/resource/CredentialStore.h"
#include "engine/resource/UserDefaults.h"
#include "engine/runtime/NotificationCenter.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "engine/scenefile/NodeLoaderLibrary.h"
#include "engine/scenefile/SceneFileReader.h"
#include "goods/PrizeTables.h"
#include "ui/LoadingSpinner.h"

namespace {

constexpr int kLoadingLabelTag = 1;
const engine::Color3B kNoticeBlue{0, 115, 255};

}  // namespace

// --- PrizeScene ---

engine::Scene* PrizeScene::scene() {
    PrizeScene* layer = create();
    if (!layer) return nullptr;
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(layer);
    return scene;
}

PrizeScene* PrizeScene::create() {
    return engine::createAutoreleased<PrizeScene>();
}

bool PrizeScene::init() {
    if (!Layer::init()) return false;
    engine::NodeLoaderLibrary* library = engine::NodeLoaderLibrary::newDefaultLibrary();
    // Must come before the file is read: the reader makes nodes by class name, and without this
    // entry the root would not come out as a PrizeLayer and init would fail.
    library->registerNodeLoader("PrizeLayer", PrizeLayerLoader::loader());
    engine::RefPtr<engine::SceneFileReader> reader(engine::SceneFileReader::create(library));
    // The cast gives null both for a file that yields no node and for a root of another class, so
    // the one check below covers both.
    auto* layer = dynamic_cast<PrizeLayer*>(reader->readNodeGraphFromFile("ccb/PrizeList.ccbi", this));
    RETURN_IF(!layer, false, "PrizeScene: no ccb/PrizeList.ccbi");
    addChild(layer, 0, kLayerTag);
    // The guide is optional; when there is one, z 1 puts it above the prize layer at 0.
    if (engine::Node* guide = Router::makeGuide(kGuideStep)) addChild(guide, 1);
    layer->loadTableVeiw(LIGHT_PRIZE);
    return true;
}

// --- PrizeLayer ---

PrizeLayer* PrizeLayer::create() {
    return engine::createAutoreleased<PrizeLayer>();
}

bool PrizeLayer::init() {
    if (!CentreTabsLayer::init()) return false;
    // Observed from the start, not on each entry to the stage: coming back from a detail page must
    // not add a second observer (and a second reload).
    engine::NotificationCenter::getInstance().addObserver(
        this, [this](engine::Ref* object) { onNotificationCallback(object); }, kRefreshNotice);
    // Giving up shows the error text and leaves the success flag false, so opening the tab again
    // sends a new request.
    list_.setOnGiveUp([this] { setErrTTFVisible(true); });
    return true;
}

PrizeLayer::~PrizeLayer() {
    // The observer's callback holds a bare pointer to this layer; left registered, a later notice
    // would call into a destroyed object.
    engine::NotificationCenter::getInstance().removeObserver(this, kRefreshNotice);
}

void PrizeLayer::loadTableVeiw(int tab) {
    switch (tab) {
        case LIGHT_PRIZE:
            if (engine::Node* none = getChildByTag(kNoRecordTag)) none->setVisible(false);
            showChild(kMyPrizeTableTag, false);
            showChild(kMoreTableTag, false);
            // The flag is tested, not the table: a list that was answered empty has no table, yet
            // reopening the tab must not fetch it again.
            if (!loadingPrizeSuc_)
                prizeListDownload(LIGHT_PRIZE);
            else
                showChild(kPrizeTableTag, true);
            break;
        case LIGHT_MYPRIZE:
            showChild(kPrizeTableTag, false);
            showChild(kMoreTableTag, false);
            // Three outcomes: not loaded yet, so fetch; loaded with rows, so show the table;
            // loaded but empty, so show the notice that showLoadedList left under kNoRecordTag.
            if (!loadingMyPrizeSuc_)
                prizeListDownload(LIGHT_MYPRIZE);
            else if (!myPrizeList_.empty())
                showChild(kMyPrizeTableTag, true);
            else if (engine::Node* none = getChildByTag(kNoRecordTag))
                none->setVisible(true);
            break;
        case LIGHT_MORE:
            if (engine::Node* none = getChildByTag(kNoRecordTag)) none->setVisible(false);
            showChild(kPrizeTableTag, false);
            showChild(kMyPrizeTableTag, false);
            // This page needs no flag because it is built without a download; the table's presence
            // alone tells whether it has been made.
            if (!getChildByTag(kMoreTableTag))
                updateMore();
            else
                showChild(kMoreTableTag, true);
            break;
        default:
            break;
    }
}

void PrizeLayer::prizeListDownload(int tab) {
    if (tab != LIGHT_PRIZE && tab != LIGHT_MYPRIZE) return;
    displayLoadingAction();
    ListDownload::Request request;
    const bool mine = tab == LIGHT_MYPRIZE;
    request.method = mine ? "GetMyPrizeList" : "GetPrizeList";
    request.tag = mine ? "MyPrizeList" : "PrizeList";
    request.pollKey = mine ? kMyPrizePoll : kPrizePoll;
    request.body = ServiceClient::rootBody(Json::Value(Json::objectValue));
    // A failure is reported by the error text set up in init, so no pop-up is wanted.
    request.popupOnFailure = false;
    // The prize list can carry the account's password.
    request.logBody = false;
    // The flag is set for whatever answer arrives here, even one initPrizeVec finds no rows in;
    // that then counts as an empty list. The rows must be read before showLoadedList, which picks
    // between table and notice by whether the list is empty.
    list_.startWithAnswer(this, request, [this, tab](const Json::Value& answer) {
        if (tab == LIGHT_PRIZE) loadingPrizeSuc_ = true;
        if (tab == LIGHT_MYPRIZE) loadingMyPrizeSuc_ = true;
        initPrizeVec(tab, answer);
        showLoadedList(tab);
    });
    // Takes away the error text an earlier failed attempt may have left.
    setErrTTFVisible(false);
}

void PrizeLayer::showLoadedList(int tab) {
    if (tab == LIGHT_PRIZE) {
        if (prizeList_.empty()) {
            engine::log("PrizeList is empty!!");
        } else if (TableViewPrizeLayer* table = TableViewPrizeLayer::create(prizeList_)) {
            addChild(table, 0, kPrizeTableTag);
        }
    } else {
        if (!myPrizeList_.empty()) {
            if (TableViewMyPrizeLayer* table = TableViewMyPrizeLayer::create(myPrizeList_))
                addChild(table, 0, kMyPrizeTableTag);
        } else {
            engine::log("MyPrizeList is empty!!");
            // A notice from an earlier load is removed first, so that only one child carries the
            // tag that loadTableVeiw looks up.
            if (engine::Node* old = getChildByTag(kNoRecordTag)) old->removeFromParentAndCleanup(true);
            auto* none = engine::Label::create("您尚未兑换过奖品！", VisibleRect::getFontType(),
                                               VisibleRect::getFontSize());
            none->setAnchorPoint({0.5f, 0.5f});
            none->setPosition(VisibleRect::center());
            none->setColor(kNoticeBlue);
            addChild(none, 0, kNoRecordTag);
        }
    }
    // Runs for either list, empty or not, since both answers may bring a new egg count.
    resetEggTTF();
}

// Appends to the tab's list without clearing it, so the list must be empty beforehand;
// onNotificationCallback sees to that before a reload. A body that is not an object changes
// nothing, and an answer without "egg" keeps the count already held.
void PrizeLayer::initPrizeVec(int tab, const Json::Value& answer) {
    const Json::Value body = ServiceAnswer::body(answer);
    if (!body.isObject()) return;
    if (body.isMember("egg")) setEggString(ServiceAnswer::textOf(body, "egg"));
    // A missing key or a value that is not an array becomes an empty array, so the loops below
    // simply run zero times. The array is returned by value and lives as long as the loop over it.
    const auto rows = [&](const char* key) {
        const Json::Value list = body.get(key, Json::Value());
        return list.isArray() ? list : Json::Value(Json::arrayValue);
    };
    if (tab == LIGHT_MYPRIZE) {
        for (const Json::Value& row : rows("my_prize_list")) {
            // A malformed row is skipped by itself; the rows around it are still taken.
            if (!row.isObject()) continue;
            _PrizeList r;
            r.id = ServiceAnswer::intOf(row, "record_id");
            r.imageUrl = ServiceClient::getUrlString(ServiceAnswer::textOf(row, "image_url"));
            r.name = ServiceAnswer::textOf(row, "name");
            r.status = ServiceAnswer::textOf(row, "status");
            r.exchangeTime = ServiceAnswer::textOf(row, "exchange_time");
            myPrizeList_.push_back(r);
        }
        return;
    }
    if (tab != LIGHT_PRIZE) return;
    const Json::Value user = body.get("user", Json::Value());
    if (user.isObject()) {
        // The value is const, so looking up an absent key gives null and adds nothing. Account and
        // password are tested separately: whichever is missing or not a string leaves its stored
        // value as it was.
        if (user["account"].isString()) {
            engine::UserDefaults& defaults = engine::UserDefaults::getInstance();
            defaults.setStringForKey("account", user["account"].asString());
        }
        if (user["password"].isString())
            engine::CredentialStore::getInstance().set("password", user["password"].asString());
    }
    for (const Json::Value& row : rows("prize_list")) {
        if (!row.isObject()) continue;
        _PrizeList r;
        r.id = ServiceAnswer::intOf(row, "id");
        r.imageUrl = ServiceClient::getUrlString(ServiceAnswer::textOf(row, "image_url"));
        r.name = ServiceAnswer::textOf(row, "name");
        r.needEgg = ServiceAnswer::textOf(row, "need_egg");
        r.visible = ServiceAnswer::boolOf(row, "visible");
        prizeList_.push_back(r);
    }
}

void PrizeLayer::updateMore() {
    setErrTTFVisible(false);
    if (TableViewMoreLayer* more = TableViewMoreLayer::create()) addChild(more, 0, kMoreTableTag);
}

void PrizeLayer::displayLoadingAction() {
    // Asked before the base call, which may add the holder. Only a holder made by this very call
    // gets the label, so repeated calls while it is up do not stack texts.
    const bool fresh = !getChildByTag(kLoadingTag);
    ServiceScreen::displayLoadingAction(this);
    engine::Node* holder = getChildByTag(kLoadingTag);
    if (!fresh || !holder || holder->getChildByTag(kLoadingLabelTag)) return;
    auto* label = engine::Label::create("loading...", VisibleRect::getFontType(), VisibleRect::getFontSize());
    const engine::Size size = VisibleRect::getScreenSize();
    label->setPosition(size.width / 2, size.height / 2 - VisibleRect::offsetHeight(50));
    label->setColor(engine::Color3B{166, 166, 166});
    holder->addChild(label, 0, kLoadingLabelTag);
}

void PrizeLayer::onNotificationCallback(engine::Ref*) {
    // With no prize table built there is nothing to replace, and the notice is ignored.
    if (!getChildByTag(kPrizeTableTag)) return;
    // Table, rows and flag are reset together. Rows left behind would be doubled by the appending
    // read, 20 becoming 40; a flag left true would stop the fetch; an old table would stay under
    // the new one with the same tag.
    removeChildByTag(kPrizeTableTag, true);
    prizeList_.clear();
    loadingPrizeSuc_ = false;
    // The records are dropped too when they were shown as "none yet": the exchange just made is one.
    if (loadingMyPrizeSuc_) {
        removeChildByTag(kMyPrizeTableTag, true);
        removeChildByTag(kNoRecordTag, true);
        myPrizeList_.clear();
        loadingMyPrizeSuc_ = false;
    }
    // The tab shown is the one reloaded, so the screen shows what its lit bar says; the other list
    // loads again when its tab is next pressed.
    loadTableVeiw(getLightIndex());
}
