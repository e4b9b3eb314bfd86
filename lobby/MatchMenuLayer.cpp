/*
 * Drives one match list screen from download to play. Entering the layer starts a request, a
 * per-frame poll waits for the answer, and the parsed records are split into two vectors, one per
 * tab. One paged view is built at a time from the chosen vector, and the detail, join, go-on and
 * ranking handlers find their record through that view's page counter. The counter must therefore
 * stay in step with the page the cards snap to, which the view's touch handling takes care of. The
 * download status gates the tabs: until an answer has been received, tab clicks do nothing.
 */
#include "lobby/MatchMenuLayer.h"

#include <json/value.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/GameScene.h"
#include "app/KVFile.h"
#include "app/Router.h"
#include "app/VisibleRect.h"
#include "bridge/ServiceClient.h"
#include "bridge/ServiceScreen.h"
#include "bridge/SystemData.h"
#include "engine/action/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/net/HttpResponse.h"
#include "engine/runtime/Director.h"
#include "engine/runtime/TransitionFade.h"
#include "engine/scene/Label.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scenefile/NodeLoaderLibrary.h"
#include "engine/scenefile/SceneFileReader.h"
#include "lobby/MenuRankScene.h"
#include "ui/LoadingSpinner.h"
#include "ui/POPDialog.h"
#include "ui/ScrollDialog.h"

namespace {

// Tag of the page marker inside the card area. The marker is optional: the code that uses it tests
// for null first.
constexpr int kMarkerTag = 1;
const char* const kNoMatchText = "比赛未开始！";
const char* const kNoMyMatchText = "您还未参加比赛！";
const char* const kMatchOverText = "比赛已经结束！";

// A missing key or a value that is not an int gives 0, checked first because asInt throws on
// values it cannot convert. The caller must pass a JSON object, since get fails on other kinds
// such as arrays.
int intOf(const Json::Value& object, const char* key) {
    const Json::Value v = object.get(key, Json::Value());
    return v.isInt() ? v.asInt() : 0;
}

// Same rule as intOf: a missing or non-string value becomes an empty string, which the card
// builder later replaces with a fallback text.
std::string textOf(const Json::Value& object, const char* key) {
    const Json::Value v = object.get(key, Json::Value());
    return v.isString() ? v.asString() : std::string();
}

// The all-match list reads "cost" and "number"; the my-match list reads "grades" and "pos" instead.
_MatchList recordOf(const Json::Value& object, bool mine) {
    _MatchList r;
    r.id = intOf(object, "id");
    r.type = intOf(object, "type");
    r.coin = intOf(object, "coin");
    // For my-match records first_coin keeps its default of 0; only joinMatch uses the field, and
    // it reads from the all-match view.
    if (!mine) r.first_coin = intOf(object, "first_coin");
    r.name = textOf(object, "name");
    r.start = textOf(object, "start");
    r.end = textOf(object, "end");
    r.cost = textOf(object, mine ? "grades" : "cost");
    r.number = textOf(object, mine ? "pos" : "number");
    r.reward = textOf(object, "reward");
    r.prompt = textOf(object, "prompt");
    r.show = textOf(object, "show");
    const Json::Value props = object.get("props", Json::Value());
    // Only an explicit false forbids the bomb-lamp items.
    r.props = props.isBool() ? props.asBool() : true;
    return r;
}

// Gives 0 when the classic profile cannot be opened, so only a match with no fee passes the check
// in onJoinClicked. The balance is copied out before the purge, and the file pointer is not used
// after it.
int classicCoins() {
    int coins = 0;
    if (KVFile* file = KVFile::sharedKVFile(SystemData::sharedSystemData()->getUserProfile("classic")))
        coins = file->getCoin();
    KVFile::purgeKVFile();
    return coins;
}

}  // namespace

// --- MatchMenuLayer ---

void MatchMenuLayer::gotoMatchMenu() {
    engine::NodeLoaderLibrary* library = engine::NodeLoaderLibrary::newDefaultLibrary();
    // The loader has to be registered before the file is read, because the reader creates this
    // layer by looking up the class name in the library.
    library->registerNodeLoader("MatchMenulayer", engine::ClassNodeLoader<MatchMenuLayer>::loader());
    engine::RefPtr<engine::SceneFileReader> reader(engine::SceneFileReader::create(library));
    engine::Node* node = reader->readNodeGraphFromFile("ccb/MatchMenu.ccbi");
    reader = nullptr;
    // When the scene file yields no node, the running scene simply stays.
    if (!node) return;
    if (auto* layer = dynamic_cast<MatchMenuLayer*>(node)) {
        // A member the scene file lacks is reported like one of the wrong kind; the screen carries on.
        ENGINE_ASSERT_BOX(layer->getMatchPoint(), "MatchMenuLayer");
        ENGINE_ASSERT_BOX(layer->getMatchNode(), "MatchMenuLayer");
        ENGINE_ASSERT_BOX(layer->getJoinItem() && layer->getGoonItem() && layer->getRankItem(),
                          "MatchMenuLayer");
        ENGINE_ASSERT_BOX(layer->getAllOnSprite() && layer->getMyOnSprite(), "MatchMenuLayer");
    }
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(node);
    engine::Director::getInstance().replaceScene(engine::TransitionFade::create(0.5f, scene));
}

MatchMenuLayer* MatchMenuLayer::create() {
    return engine::createAutoreleased<MatchMenuLayer>();
}

bool MatchMenuLayer::init() {
    if (!Layer::init()) return false;
    setKeypadEnabled(true);
    return true;
}

// The strings are the member names stored in the scene file, so renaming one here alone leaves its
// pointer null. The rest of the class tests these pointers before use.
bool MatchMenuLayer::onAssignMember(engine::Ref*, const char* memberName, engine::Node* node) {
    ENGINE_BIND_MEMBER("_scrollNode", engine::Node, matchPoint_);
    ENGINE_BIND_MEMBER("_menuNode", engine::Node, matchNode_);
    ENGINE_BIND_MEMBER("_matchMenujoinOn", engine::MenuItem, joinOn_);
    ENGINE_BIND_MEMBER("_matchMenugoonOn", engine::MenuItem, goonOn_);
    ENGINE_BIND_MEMBER("_matchMenurankOn", engine::MenuItem, rankOn_);
    ENGINE_BIND_MEMBER("_allMatchOnSprite", engine::Sprite, allOnSprite_);
    ENGINE_BIND_MEMBER("_myMatchOnSprite", engine::Sprite, myOnSprite_);
    return false;
}

// Maps button names from the scene file to handlers; an unknown name gives an empty callback. The
// name must not be null, since it is turned into a std::string.
engine::MenuCallback MatchMenuLayer::onResolveMenuItemSelector(engine::Ref*, const char* selectorName) {
    const std::string name = selectorName;
    if (name == "onMatchMenuAllmatchClicked") return [this](engine::Ref* s) { onAllmatchClicked(s); };
    if (name == "onMatchMenuMymatchClicked") return [this](engine::Ref* s) { onMymatchClicked(s); };
    if (name == "onMatchMenuDetailClicked") return [this](engine::Ref* s) { onDetailClicked(s); };
    if (name == "onMatchMenuBackClicked") return [this](engine::Ref* s) { onBackClicked(s); };
    if (name == "onMatchMenuJoinClicked") return [this](engine::Ref* s) { onJoinClicked(s); };
    if (name == "onMatchMenuGoonClicked") return [this](engine::Ref* s) { onGoonClicked(s); };
    if (name == "onMatchMenuRankClicked") return [this](engine::Ref* s) { onRankClicked(s); };
    return {};
}

void MatchMenuLayer::onEnter() {
    Layer::onEnter();
    // Re-arms the back key, which stays blocked after its first press until the layer is entered
    // again.
    backClicked_ = false;
    SystemData::sharedSystemData()->logEvent(VisibleRect::getLogMatchList());
    // Only the first entry asks for the list; returning from a pushed screen keeps it.
    if (flagNet_) {
        flagNet_ = false;
        loadMatchMenuScollView();
    }
}

void MatchMenuLayer::keyBackClicked() {
    // A second press during the change of screen would otherwise ask for the main menu twice.
    if (backClicked_) return;
    backClicked_ = true;
    Router::openMainMenu(1);
}

// The status is cleared before the request and the polling starts after it. updateMatch takes any
// status other than sent or received as a failure, so polling before the request was under way
// would show the no-match text.
void MatchMenuLayer::loadMatchMenuScollView() {
    ServiceScreen::displayLoadingAction(this);
    download_.setStatus(DOWNLOAD_NONE);
    httpDownloadJson(ServiceClient::updateUrl("GetMatchList"), "MATCH", ServiceClient::getBaseInformation());
    schedule([this](float dt) { updateMatch(dt); }, kPollKey, 0);
}

void MatchMenuLayer::httpDownloadJson(const std::string& url, const std::string& tag,
                                      const std::string& body) {
    ServiceScreen::httpDownloadJson(this, download_, url, tag, body,
                                    [this](engine::HttpClient* client, engine::HttpResponse* response) {
                                        httpJsonRequestCompleted(client, response);
                                    });
}

// Only stores the outcome: the error code on failure, the JSON text on success. Parsing and
// building the cards wait for updateMatch, which polls the status.
void MatchMenuLayer::httpJsonRequestCompleted(engine::HttpClient*, engine::HttpResponse* response) {
    const int status = download_.receive(response);
    if (status == DOWNLOAD_FAILED) errorCode_ = static_cast<int>(response->getResponseCode());
    if (status == DOWNLOAD_RECEIVED) downloadJson_ = download_.getJson();
}

// Runs every frame until the request is settled. Each path except Waiting unschedules it, so the
// cards or the failure label are added once. The buttons are set for the all-match tab, which is
// the one shown first.
void MatchMenuLayer::updateMatch(float dt) {
    if (joinOn_) joinOn_->setVisible(true);
    if (goonOn_) goonOn_->setVisible(false);
    const int status = download_.getStatus();
    if (status == DOWNLOAD_SENT || status == DOWNLOAD_RECEIVED) {
        const ServiceDownload::Poll result = download_.poll(dt);
        if (result == ServiceDownload::Poll::Waiting) return;
        unschedule(kPollKey);
        if (result == ServiceDownload::Poll::Ready) {
            initMatchVec();
            // The cards are built only while the loading child is still attached to this layer.
            if (getChildByTag(ServiceScreen::kLoadingTag)) {
                ServiceScreen::hideLoadingAction(this);
                createScollView(eMatchTypeAll);
            }
        } else {
            // Timed out: the screen stays empty.
            ServiceScreen::hideLoadingAction(this);
        }
        return;
    }
    // Reached when the status is neither sent nor received, as after a failed request. The label
    // uses kNoMatchTag, so createScollView could find and remove it.
    unschedule(kPollKey);
    addCentredLabel(kNoMatchText, kNoMatchTag);
    engine::log("download error! error code = %d", errorCode_);
    ServiceScreen::hideLoadingAction(this);
}

// Sorts the answer into the two tabs by type: 1 goes into both lists, 2 only into all matches, 3
// only into my matches. Records are appended without clearing, so this should run once per layer;
// the flagNet_ test in onEnter gives it one load. An empty or malformed answer leaves both lists
// empty, and createScollView then shows the no-match text.
void MatchMenuLayer::initMatchVec() {
    if (downloadJson_.empty()) {
        engine::log("download string len <= 0!!");
        return;
    }
    const Json::Value body = ServiceAnswer::body(ServiceAnswer::parse(downloadJson_));
    const Json::Value matches = body.isObject() ? body.get("match", Json::Value()) : Json::Value();
    if (matches.isArray()) {
        for (const Json::Value& m : matches) {
            if (!m.isObject()) continue;
            const int type = intOf(m, "type");
            if (type == 1 || type == 2) allMatch_.push_back(recordOf(m, false));
        }
        // A second pass is needed because a type 1 match is read differently for each tab: its
        // cost and number fields come from other keys here.
        for (const Json::Value& m : matches) {
            if (!m.isObject()) continue;
            const int type = intOf(m, "type");
            if (type == 1 || type == 3) myMatch_.push_back(recordOf(m, true));
        }
    }
    downloadJson_.clear();
}

void MatchMenuLayer::addCentredLabel(const char* text, int tag) {
    auto* label = engine::Label::create(text, VisibleRect::getFontType(), VisibleRect::getFontSize(),
                                        engine::Size(0, 0), engine::TextHAlign::Center);
    label->setAnchorPoint({0.5f, 0.5f});
    label->setColor(engine::Color3B{0, 0, 0});
    const engine::Size screen = VisibleRect::getScreenSize();
    label->setPosition(screen.width / 2, screen.height / 2);
    addChild(label, 0, tag);
}

// Replaces whatever the card area shows with the given tab, either a new view starting on page 1
// or a centred text when the list is empty. The caller sets matchtype_ and the buttons.
void MatchMenuLayer::createScollView(int tab) {
    if (!matchPoint_) return;
    engine::Node* marker = matchPoint_->getChildByTag(kMarkerTag);
    const engine::Size page = matchPoint_->getContentSize();
    // Clears both views and both texts, so at most one of them exists afterwards. This is why
    // currentRecord returns null for the tab that is not on show.
    for (int tag : {kAllViewTag, kMyViewTag, kNoMatchTag, kNoMyMatchTag}) removeChildByTag(tag);

    const bool mine = tab == eMatchTypeMy;
    const std::vector<_MatchList>& list = mine ? myMatch_ : allMatch_;
    if (list.empty()) {
        addCentredLabel(mine ? kNoMyMatchText : kNoMatchText, mine ? kNoMyMatchTag : kNoMatchTag);
        return;
    }
    MatchMenuScrollViewLayer* view = MatchMenuScrollViewLayer::create(list, page, marker);
    if (!view) return;
    // The position of matchPoint_ is taken as the centre of the card area: with x = 240 and a page
    // 400 wide, the view's left edge lies at 40.
    view->setPosition(matchPoint_->getPositionX() - page.width / 2,
                      matchPoint_->getPositionY() - page.height / 2);
    addChild(view, 0, mine ? kMyViewTag : kAllViewTag);
    // The new view begins on page 1, so the marker, which outlives the old view, must go back to
    // its first stop as well.
    if (marker) marker->setPosition(view->markerHomeX(), VisibleRect::offsetHeight(-82));
}

void MatchMenuLayer::onAllmatchClicked(engine::Ref*) {
    if (download_.getStatus() != DOWNLOAD_RECEIVED) return;
    if (allOnSprite_) allOnSprite_->setVisible(true);
    if (myOnSprite_) myOnSprite_->setVisible(false);
    // Clicking the tab already open stops here, so its cards are not rebuilt and the player keeps
    // the current page.
    if (matchtype_ == eMatchTypeAll) return;
    if (joinOn_) joinOn_->setVisible(true);
    if (goonOn_) goonOn_->setVisible(false);
    if (rankOn_) rankOn_->setVisible(false);
    matchtype_ = eMatchTypeAll;
    createScollView(eMatchTypeAll);
}

void MatchMenuLayer::onMymatchClicked(engine::Ref*) {
    if (download_.getStatus() != DOWNLOAD_RECEIVED) return;
    if (allOnSprite_) allOnSprite_->setVisible(false);
    if (myOnSprite_) myOnSprite_->setVisible(true);
    if (matchtype_ == eMatchTypeMy) return;
    // Join belongs to the all-match tab, go-on and ranking to this one. Their handlers look up the
    // view of that same tab.
    if (joinOn_) joinOn_->setVisible(false);
    if (goonOn_) goonOn_->setVisible(true);
    if (rankOn_) rankOn_->setVisible(true);
    matchtype_ = eMatchTypeMy;
    createScollView(eMatchTypeMy);
}

// Pages count from 1 and the list from 0, so page 3 reads index 2. The pointer refers to the
// view's own copy of the list and is valid only while that view exists, so copy the record before
// anything can remove the view.
const _MatchList* MatchMenuLayer::currentRecord(int tag) const {
    auto* view = dynamic_cast<MatchMenuScrollViewLayer*>(getChildByTag(tag));
    if (!view || view->list().empty()) return nullptr;
    const int index = view->getCurPage() - 1;
    if (index < 0 || index >= static_cast<int>(view->list().size())) return nullptr;
    return &view->list()[index];
}

void MatchMenuLayer::onDetailClicked(engine::Ref*) {
    const _MatchList* record = currentRecord(matchtype_ == eMatchTypeMy ? kMyViewTag : kAllViewTag);
    if (record) ScrollDialog::PopScrollDialog(record->show);
}

void MatchMenuLayer::onBackClicked(engine::Ref*) {
    Router::openMainMenu(1);
}

// The dialog gets this layer as its join screen, the link through which a confirmation can reach
// joinMatch. Order 10 puts it above the cards, which are added at 0.
void MatchMenuLayer::addNoticeDialog(int position, int style, const std::string& text) {
    if (POPDialog* dialog = POPDialog::create(position, ePopTypeSmall, style, text)) {
        dialog->setMatchJoin(this);
        addChild(dialog, 10);
    }
}

// Type 1, also listed under my matches, is entered at once with no fee. Type 2 is checked against
// the classic coins, and a balance equal to the fee is enough: 100 coins allow a fee of 100.
// Nothing is paid here; that waits for joinMatch.
void MatchMenuLayer::onJoinClicked(engine::Ref*) {
    const _MatchList* record = currentRecord(kAllViewTag);
    if (!record) return;
    if (record->type == 1) {
        enterMatch(*record);
    } else if (record->type == 2) {
        if (classicCoins() >= record->coin) {
            addNoticeDialog(ePopPosJoinMatch, ePopStyleOkCancel, record->prompt);
        } else {
            addNoticeDialog(ePopPosDefault, ePopStyleOk, VisibleRect::getNoCoin());
        }
    }
}

// My matches hold types 1 and 3 only, so the else branch means type 3, answered with the
// match-over text.
void MatchMenuLayer::onGoonClicked(engine::Ref*) {
    const _MatchList* record = currentRecord(kMyViewTag);
    if (!record) return;
    if (record->type == 1) {
        enterMatch(*record);
    } else {
        addNoticeDialog(ePopPosDefault, ePopStyleOk, kMatchOverText);
    }
}

void MatchMenuLayer::onRankClicked(engine::Ref*) {
    const _MatchList* record = currentRecord(kMyViewTag);
    if (!record) return;
    // The ranking lives in this library: no router needed for a screen beside this one.
    if (engine::Scene* scene = MenuRankScene::scene(record->id))
        engine::Director::getInstance().pushScene(engine::TransitionFade::create(0.5f, scene));
}

void MatchMenuLayer::enterMatch(const _MatchList& record) {
    engine::Director::getInstance().replaceScene(engine::TransitionFade::create(
        0.5f, GameScene::scene(MODETYPE_MATCH, record.id, record.props, record.show)));
}

// Looks the record up again rather than receiving it, so it relies on the all-match view still
// showing the page the player confirmed.
void MatchMenuLayer::joinMatch() {
    const _MatchList* current = currentRecord(kAllViewTag);
    if (!current) return;
    // A copy, so the record no longer depends on the view that owns the original.
    const _MatchList record = *current;
    removeChildByTag(kNoMyMatchTag);
    SystemData* system = SystemData::sharedSystemData();
    if (KVFile* file = KVFile::sharedKVFile(system->getUserProfile("classic"))) {
        const int coins = file->getCoin();
        // With 500 coins and a fee of 200, 300 are written back. A balance of 0 is left untouched.
        if (coins > 0) file->setCoin(coins - record.coin);
    }
    // The classic profile is finished with before the match profile is opened through the same
    // shared accessor.
    KVFile::purgeKVFile();
    if (KVFile* file = KVFile::sharedKVFile(system->getUserProfile("match"), record.id)) {
        // The match file is chosen by the record's id as well as by the profile. A negative
        // first_coin is stored as 0.
        file->setIntForKey("first_coin", std::max(record.first_coin, 0));
    }
    KVFile::purgeKVFile();
    // Comes last because it replaces the scene: both files must be written before the game starts.
    enterMatch(record);
}

// --- MatchMenuScrollViewLayer ---

MatchMenuScrollViewLayer* MatchMenuScrollViewLayer::create(const std::vector<_MatchList>& list,
                                                           const engine::Size& pageSize,
                                                           engine::Node* marker) {
    return engine::createAutoreleased<MatchMenuScrollViewLayer>(list, pageSize, marker);
}

bool MatchMenuScrollViewLayer::init(const std::vector<_MatchList>& list, const engine::Size& pageSize,
                                    engine::Node* marker) {
    if (!Layer::init()) return false;
    list_ = list;
    width_ = static_cast<int>(pageSize.width);
    height_ = static_cast<int>(pageSize.height);
    pages_ = static_cast<int>(list_.size());
    marker_ = marker;
    // Sizes are cut to whole units, so a page under 1 unit wide or high fails here.
    // adjustScrollView divides by width_ and depends on this check.
    if (width_ <= 0 || height_ <= 0) return false;
    const float step = VisibleRect::offsetWidth(kMarkerStep);
    // Three pages need two moves. With a page 480 wide and a step of 25, the track runs from 215
    // to 265. From five pages up it stays at four moves, so later pages share the last stop.
    const int moves = std::clamp(pages_, 1, kMarkerStops) - 1;
    markerLeft_ = (static_cast<float>(width_) - moves * step) / 2;
    markerRight_ = markerLeft_ + moves * step;

    auto* container = engine::Layer::create();
    const float W = static_cast<float>(width_);
    const char* font = VisibleRect::getFontType();
    const float size = VisibleRect::getFontSize();
    auto addLabel = [&](const std::string& text, float x, float y, const engine::Color3B& color) {
        auto* label = engine::Label::create(text, font, size, engine::Size(0, 0), engine::TextHAlign::Left);
        label->setAnchorPoint({0, 0});
        label->setColor(color);
        label->setPosition(x, y);
        container->addChild(label);
        return label;
    };
    const engine::Color3B black{0, 0, 0};
    for (int i = 0; i < pages_; ++i) {
        const _MatchList& r = list_[i];
        // Every card sits in one long container, page i starting at i * W, so the scroll offset
        // for page n is -(n - 1) * W.
        const float x = i * W;
        auto orNull = [](const std::string& text, const char* fallback) {
            return text.empty() ? std::string(fallback) : text;
        };
        engine::Label* name =
            addLabel(orNull(r.name, "name is null"), x, VisibleRect::offsetHeight(180), black);
        // The text's width is known only once the label exists, so the name is placed at the left
        // edge first and then centred.
        name->setPositionX(x + (W - name->getContentSize().width) / 2);
        addLabel(orNull(r.start, "start is null"), x, VisibleRect::offsetHeight(150), black);
        addLabel(orNull(r.end, "end is null"), x, VisibleRect::offsetHeight(120), black);
        addLabel(orNull(r.cost, "cost is null"), x, VisibleRect::offsetHeight(90), black);
        addLabel(orNull(r.number, "number is null"), x, VisibleRect::offsetHeight(60), black);
        addLabel(orNull(r.reward, "reward is null"), x, VisibleRect::offsetHeight(30), black);
        if (r.props)
            addLabel(VisibleRect::getStrUseEvent(), x, VisibleRect::offsetHeight(0), black);
        else
            addLabel(VisibleRect::getStrNotUseEvent(), x, VisibleRect::offsetHeight(0),
                     engine::Color3B{255, 0, 0});
    }
    setTouchEnabled(true);
    setTouchPriority(kTouchPriority);
    // Touches pass on, so the scroll view can follow the same drag that this layer measures for
    // its page counter.
    setSwallowsTouches(false);

    const engine::Size content(W * pages_, static_cast<float>(height_));
    container->setContentSize(content);
    container->setAnchorPoint({0, 0});
    container->setPosition(0, 0);
    scrollView_ = engine::ScrollView::create(engine::Size(W, static_cast<float>(height_)), container);
    scrollView_->setContentSize(content);
    scrollView_->setDirection(engine::ScrollDirection::Horizontal);
    scrollView_->setDelegate(this);
    // scrollView_ is a plain pointer; being a child of this layer is what keeps it alive.
    addChild(scrollView_);
    return true;
}

bool MatchMenuScrollViewLayer::onTouchBegan(const engine::Touch& touch) {
    // Press and release positions give only the direction of the drag; the distance comes from the
    // scroll offset.
    pressX_ = touch.getLocation().x;
    return true;
}

void MatchMenuScrollViewLayer::onTouchEnded(const engine::Touch& touch) {
    releaseX_ = touch.getLocation().x;
    adjustScrollView();
}

void MatchMenuScrollViewLayer::onTouchCancelled(const engine::Touch&) {
    adjustScrollView();
}

// Picks the page from the offset, and changes the counter and marker only if the finger moved that
// way. With pages 480 wide, three pages and an offset of -300, r is -300, past half a page, so the
// target is -480 and the slide takes 180 / 1440 = 0.125 s. At -100 the cards return to 0.
void MatchMenuScrollViewLayer::adjustScrollView() {
    if (!scrollView_ || pages_ <= 0) return;
    // Stops any slide still running, so the offset read next does not change underneath the
    // calculation.
    scrollView_->stopMotion();
    // Whole units: a drag leaves fractions, and the cards should rest exactly on a page.
    const float off = std::trunc(scrollView_->getContentOffset().x);
    // The remainder keeps the sign of the offset, so it is zero or negative while the strip lies
    // to the left. Exactly half a page does not count as past half.
    const int r = static_cast<int>(off) % width_;
    const float total = static_cast<float>(width_) * pages_;
    float target = 0;
    float seconds = 0;
    if (r < -(width_ / 2) && curPage_ < pages_) {
        target = off - static_cast<float>(r + width_);
        seconds = static_cast<float>(width_ + r) / total;
        if (releaseX_ < pressX_) {
            // Not yet at the last stop; a marker still sliding counts by where it is now.
            if (marker_ && marker_->getPositionX() < markerRight_ - VisibleRect::offsetWidth(9))
                marker_->runAction(
                    engine::MoveBy::create(0.2f, engine::Vec2(VisibleRect::offsetWidth(kMarkerStep), 0)));
            curPage_ += 1;
        }
    } else {
        // Rests on the page boundary to the right of the current offset. On the last page each
        // backward drag lands here, however short: from -960 to -860 with pages 480 wide, r is
        // -380, the target is -480 and the counter drops from 3 to 2.
        target = off - static_cast<float>(r);
        seconds = static_cast<float>(std::abs(r)) / total;
        if (releaseX_ > pressX_ && curPage_ > 1) {
            // At the first stop the marker stays put while the counter still goes down, as happens
            // when there are more pages than stops.
            if (marker_ && marker_->getPositionX() > markerLeft_)
                marker_->runAction(
                    engine::MoveBy::create(0.2f, engine::Vec2(-VisibleRect::offsetWidth(kMarkerStep), 0)));
            curPage_ -= 1;
        }
    }
    scrollView_->setContentOffsetInDuration(engine::Vec2(target, scrollView_->getContentOffset().y), seconds);
}
