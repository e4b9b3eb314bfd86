/*
 * Shows one prize, one exchange record or the player's own page, chosen by the scene index, which
 * must be set before the layer enters the stage. The player's page is drawn at once with an edit
 * button. The other two send a request, keep its answer as text and let a poll notice the arrival;
 * the text is then read into the one item record and a scrolling page is built from that record.
 * The loading group is visible between request and outcome.
 */
#include "goods/DetailLayer.h"

#include "app/VisibleRect.h"
#include "bridge/ServiceClient.h"
#include "bridge/ServiceScreen.h"
#include "bridge/SystemData.h"
#include "engine/action/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/runtime/Director.h"
#include "engine/runtime/NotificationCenter.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "goods/DetailScene.h"
#include "goods/ScrollViewLayer.h"
#include "ui/LoadingSpinner.h"

DetailLayer* DetailLayer::create() {
    return engine::createAutoreleased<DetailLayer>();
}

bool DetailLayer::init() {
    if (!Layer::init()) return false;
    setKeypadEnabled(true);
    return true;
}

bool DetailLayer::onAssignMember(engine::Ref*, const char* memberName, engine::Node* node) {
    ENGINE_BIND_MEMBER("_detailNode", engine::Node, detailNode_);
    return false;
}

engine::MenuCallback DetailLayer::onResolveMenuItemSelector(engine::Ref*, const char* selectorName) {
    if (std::string(selectorName) == "onBackClicked") return [this](engine::Ref* s) { onBackClicked(s); };
    return {};
}

// The node must be bound by the time the layer itself is reported loaded; reports for other nodes
// are ignored.
void DetailLayer::onNodeLoaded(engine::Node* node, engine::NodeLoader*) {
    if (node == this) ENGINE_ASSERT_BOX(detailNode_, screenName());
}

void DetailLayer::onEnter() {
    Layer::onEnter();
    // Entering the stage again must not send a second request or add a second page, so the set-up
    // runs once per layer.
    if (started_) return;
    started_ = true;
    const bool userPage = sceneIndex_ == DetailScene::kUserPage;
    showTitles(userPage);
    if (userPage) {
        showPage();
        hideLoading();
        addEditButton();
        return;
    }
    sendRequest();
}

// The player's page can be filled in: the Java side shows its details form, and once the details
// are kept the page is drawn again from the user defaults.
void DetailLayer::addEditButton() {
    auto* edit = engine::MenuItemImage::createWithFrameNames(
        "user_edit.png", "user_edit.png", "",
        [](engine::Ref*) { SystemData::sharedSystemData()->entryUserInfo(); });
    auto* menu = engine::Menu::create({edit});
    menu->setPosition(VisibleRect::offsetWidth(40), VisibleRect::offsetHeight(452));
    // Order 1 keeps the button above the page, which is added at order 0 each time it is redrawn.
    addChild(menu, 1, kEditTag);
    engine::NotificationCenter::getInstance().addObserver(
        this,
        [this](engine::Ref*) {
            // showPage only adds, so the old page has to go first or two would lie on top of each
            // other.
            removeChildByTag(kPageTag);
            showPage();
        },
        kUserInfoNotice);
}

void DetailLayer::onExit() {
    // The observer captures this layer, so it must not stay registered after the layer has left
    // the stage.
    engine::NotificationCenter::getInstance().removeObserver(this, kUserInfoNotice);
    Layer::onExit();
}

// Exactly one of the two titles is meant to show; a scene file that lacks either node is
// tolerated.
void DetailLayer::showTitles(bool userPage) {
    if (!detailNode_) return;
    if (engine::Node* title = detailNode_->getChildByTag(kTitleTag)) title->setVisible(!userPage);
    if (engine::Node* title = detailNode_->getChildByTag(kUserTitleTag)) title->setVisible(userPage);
}

// Subclasses override this to supply their own page; a null result simply leaves the layer without
// one.
ScrollViewLayer* DetailLayer::makePage(_ItemDetail* item, int sceneIndex) {
    return ScrollViewLayer::create(item, sceneIndex);
}

void DetailLayer::sendRequest() {
    const bool record = sceneIndex_ == DetailScene::kRecordPage;
    Json::Value members(Json::objectValue);
    // The same index travels under a different key: "record_id" for an exchange record, "id" for a
    // prize.
    members[record ? "record_id" : "id"] = curIndex_;
    ServiceScreen::httpDownloadJson(
        this, download_, ServiceClient::updateUrl(record ? "ExchangePrizeDetail" : "GetPrizeDetail"),
        record ? "PrizeRecord" : "PrizeDetail", ServiceClient::infoBody(members),
        [this](engine::HttpClient*, engine::HttpResponse* response) {
            // Only a received answer replaces the kept text. The page is not built here but in the
            // poll's callback below.
            if (download_.receive(response) == DOWNLOAD_RECEIVED) json_ = download_.getJson();
        });
    if (detailNode_) {
        if (engine::Node* group = detailNode_->getChildByTag(kLoadingTag)) {
            // 30 degrees every 0.1 s makes a full turn in 1.2 s, repeated until hideLoading stops
            // it.
            if (engine::Node* spinner = group->getChildByTag(kSpinnerTag))
                spinner->runAction(engine::RepeatForever::create(engine::RotateBy::create(0.1f, 30)));
            group->setVisible(true);
        }
    }
    ServiceScreen::schedulePoll(
        this, download_, kPollKey,
        [this] {
            // The record is filled before the page is built, because the page is created from it.
            // The second callback only ends the wait and adds no page.
            hideLoading();
            initCurrentItem();
            if (sceneIndex_ == DetailScene::kRecordPage)
                setLoadingRecordSuc(true);
            else
                setLoadingDetailSuc(true);
            showPage();
        },
        [this] { hideLoading(); });
}

// Also called for the player's page, where no spinner was started, and copes with a missing node,
// group or spinner.
void DetailLayer::hideLoading() {
    engine::Node* group = detailNode_ ? detailNode_->getChildByTag(kLoadingTag) : nullptr;
    if (!group) return;
    group->setVisible(false);
    if (engine::Node* spinner = group->getChildByTag(kSpinnerTag)) spinner->stopAllActions();
}

void DetailLayer::showPage() {
    // The page receives a pointer to the layer's own record, not a copy made here, so the record
    // has to stay in place while the page uses it.
    if (ScrollViewLayer* page = makePage(&item_, sceneIndex_)) {
        page->setPosition(VisibleRect::offsetWidth(25), VisibleRect::offsetHeight(32));
        addChild(page, 0, kPageTag);
    }
}

void DetailLayer::initCurrentItem() {
    if (json_.empty()) {
        engine::log("download string len <= 0!!");
        return;
    }
    const Json::Value body = ServiceAnswer::body(ServiceAnswer::parse(json_));
    // Each answer is read once: a second call finds the text empty, logs and returns. A body that
    // is not an object leaves the record as it was.
    json_.clear();
    if (!body.isObject()) return;
    // A key missing from the body keeps the field's earlier value instead of blanking it.
    const auto text = [&](const char* key, std::string& into) {
        if (body.isMember(key)) into = ServiceAnswer::textOf(body, key);
    };
    if (sceneIndex_ == DetailScene::kPrizePage) {
        if (body.isMember("image_url"))
            item_.imageUrl = ServiceClient::getUrlString(ServiceAnswer::textOf(body, "image_url"));
        text("name", item_.name);
        text("price", item_.price);
        text("detail", item_.detail);
        // The address may just have changed, so the record no longer counts its image as
        // requested.
        item_.imageRequested = false;
        return;
    }
    text("order", item_.order);
    text("name", item_.name);
    text("exchange_time", item_.exchangeTime);
    text("status", item_.status);
    text("send_time", item_.sendTime);
}

void DetailLayer::keyBackClicked() {
    onBackClicked(this);
}

void DetailLayer::onBackClicked(engine::Ref*) {
    // The back key and the button both end here, and two quick presses must pop one scene, not
    // also the one beneath it.
    if (popScene_) return;
    popScene_ = true;
    engine::Director::getInstance().popScene();
}
