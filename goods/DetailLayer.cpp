#include "goods/DetailLayer.h"

#include "app/VisibleRect.h"
#include "bridge/RemoteImage.h"
#include "bridge/ServiceClient.h"
#include "bridge/ServiceScreen.h"
#include "bridge/SystemData.h"
#include "engine/action/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/net/HttpResponse.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/resource/UserDefaults.h"
#include "engine/runtime/Director.h"
#include "engine/runtime/NotificationCenter.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scenefile/NodeLoaderLibrary.h"
#include "engine/scenefile/SceneFileReader.h"
#include "ui/LoadingSpinner.h"

namespace {

constexpr int kLayerTag = 100;
constexpr const char* kNotFilled = "<未填写>";
const engine::Color3B kBlack{0, 0, 0};

float offsetWidth(float x) {
    return VisibleRect::offsetWidth(x);
}
float offsetHeight(float y) {
    return VisibleRect::offsetHeight(y);
}

}  // namespace

// --- DetailScene ---

namespace {

template <class Host>
engine::Scene* hostScene(int sceneIndex, int id) {
    Host* layer = Host::create();
    if (!layer) return nullptr;
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(layer);
    layer->setSceneIndex(sceneIndex);
    layer->setCurItemIndex(id);
    return scene;
}

}  // namespace

engine::Scene* DetailScene::scene(int sceneIndex, int id) {
    return hostScene<DetailScene>(sceneIndex, id);
}

DetailScene* DetailScene::create() {
    return engine::createAutoreleased<DetailScene>();
}

bool DetailScene::init() {
    return Layer::init() && readPage(DetailLayerLoader::loader());
}

bool DetailScene::readPage(engine::NodeLoader* loader) {
    engine::NodeLoaderLibrary* library = engine::NodeLoaderLibrary::newDefaultLibrary();
    library->registerNodeLoader("DetailLayer", loader);
    engine::RefPtr<engine::SceneFileReader> reader(engine::SceneFileReader::create(library));
    auto* layer = dynamic_cast<DetailLayer*>(reader->readNodeGraphFromFile("ccb/PrizeDetail.ccbi", this));
    RETURN_IF(!layer, false, "DetailScene: no ccb/PrizeDetail.ccbi");
    addChild(layer, 0, kLayerTag);
    page_ = layer;
    page_->setSceneIndex(sceneIndex_);
    page_->setCurIndex(curItemIndex_);
    return true;
}

void DetailScene::setSceneIndex(int index) {
    sceneIndex_ = index;
    if (page_) page_->setSceneIndex(index);
}

void DetailScene::setCurItemIndex(int index) {
    curItemIndex_ = index;
    if (page_) page_->setCurIndex(index);
}

// --- DetailLayer ---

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

void DetailLayer::onNodeLoaded(engine::Node* node, engine::NodeLoader*) {
    if (node == this) ENGINE_ASSERT_BOX(detailNode_, screenName());
}

void DetailLayer::onEnter() {
    Layer::onEnter();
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
    menu->setPosition(offsetWidth(40), offsetHeight(452));
    addChild(menu, 1, kEditTag);
    engine::NotificationCenter::getInstance().addObserver(
        this,
        [this](engine::Ref*) {
            removeChildByTag(kPageTag);
            showPage();
        },
        kUserInfoNotice);
}

void DetailLayer::onExit() {
    engine::NotificationCenter::getInstance().removeObserver(this, kUserInfoNotice);
    Layer::onExit();
}

void DetailLayer::showTitles(bool userPage) {
    if (!detailNode_) return;
    if (engine::Node* title = detailNode_->getChildByTag(kTitleTag)) title->setVisible(!userPage);
    if (engine::Node* title = detailNode_->getChildByTag(kUserTitleTag)) title->setVisible(userPage);
}

ScrollViewLayer* DetailLayer::makePage(_ItemDetail* item, int sceneIndex) {
    return ScrollViewLayer::create(item, sceneIndex);
}

void DetailLayer::sendRequest() {
    const bool record = sceneIndex_ == DetailScene::kRecordPage;
    Json::Value members(Json::objectValue);
    members[record ? "record_id" : "id"] = curIndex_;
    ServiceScreen::httpDownloadJson(
        this, download_, ServiceClient::updateUrl(record ? "ExchangePrizeDetail" : "GetPrizeDetail"),
        record ? "PrizeRecord" : "PrizeDetail", ServiceClient::infoBody(members),
        [this](engine::HttpClient*, engine::HttpResponse* response) {
            if (download_.receive(response) == DOWNLOAD_RECEIVED) json_ = download_.getJson();
        });
    if (detailNode_) {
        if (engine::Node* group = detailNode_->getChildByTag(kLoadingTag)) {
            if (engine::Node* spinner = group->getChildByTag(kSpinnerTag))
                spinner->runAction(engine::RepeatForever::create(engine::RotateBy::create(0.1f, 30)));
            group->setVisible(true);
        }
    }
    ServiceScreen::schedulePoll(
        this, download_, kPollKey,
        [this] {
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

void DetailLayer::hideLoading() {
    engine::Node* group = detailNode_ ? detailNode_->getChildByTag(kLoadingTag) : nullptr;
    if (!group) return;
    group->setVisible(false);
    if (engine::Node* spinner = group->getChildByTag(kSpinnerTag)) spinner->stopAllActions();
}

void DetailLayer::showPage() {
    if (ScrollViewLayer* page = makePage(&item_, sceneIndex_)) {
        page->setPosition(offsetWidth(25), offsetHeight(32));
        addChild(page, 0, kPageTag);
    }
}

void DetailLayer::initCurrentItem() {
    if (json_.empty()) {
        engine::log("download string len <= 0!!");
        return;
    }
    const Json::Value body = ServiceAnswer::body(ServiceAnswer::parse(json_));
    json_.clear();
    if (!body.isObject()) return;
    const auto text = [&](const char* key, std::string& into) {
        if (body.isMember(key)) into = ServiceAnswer::textOf(body, key);
    };
    if (sceneIndex_ == DetailScene::kPrizePage) {
        if (body.isMember("image_url"))
            item_.imageUrl = ServiceClient::getUrlString(ServiceAnswer::textOf(body, "image_url"));
        text("name", item_.name);
        text("price", item_.price);
        text("detail", item_.detail);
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
    if (popScene_) return;
    popScene_ = true;
    engine::Director::getInstance().popScene();
}

// --- ScrollViewLayer ---

ScrollViewLayer* ScrollViewLayer::create(_ItemDetail* item, int sceneIndex) {
    return engine::createAutoreleased<ScrollViewLayer>(item, sceneIndex);
}

bool ScrollViewLayer::init(_ItemDetail* item, int sceneIndex) {
    if (!Layer::init() || !item) return false;
    const bool userPage = sceneIndex == DetailScene::kUserPage;
    if (item->name.empty() && !userPage) {
        auto* none = engine::Label::create(VisibleRect::getNoNetwork(), VisibleRect::getFontType(),
                                           VisibleRect::getFontSize());
        const engine::Size screen = VisibleRect::getScreenSize();
        none->setAnchorPoint({0.5f, 0.5f});
        none->setPosition((screen.width - offsetWidth(50)) / 2, (screen.height - offsetHeight(64)) / 2);
        none->setColor(engine::Color3B{0, 115, 255});
        addChild(none, 0, kNoNetworkTag);
        return true;
    }
    const float width = userPage ? offsetWidth(270) - offsetHeight(10) : offsetWidth(270);
    const float x = userPage ? offsetHeight(5) : 0;
    auto* container = engine::Layer::create();
    float k = offsetHeight(5);
    const auto line = [&](const std::string& text) {
        auto* label = engine::Label::create(text, VisibleRect::getFontType(), VisibleRect::getFontSize(),
                                            engine::Size(width, 0), engine::TextHAlign::Left);
        label->setColor(kBlack);
        label->setAnchorPoint({0, 0});
        label->setPosition(x, k);
        container->addChild(label);
        k += label->getContentSize().height + offsetHeight(5);
    };
    const auto orElse = [](const std::string& text, const char* fallback) {
        return text.empty() ? std::string(fallback) : text;
    };
    if (userPage) {
        const engine::UserDefaults& defaults = engine::UserDefaults::getInstance();
        const auto stored = [&](const char* key) {
            return orElse(defaults.getStringForKey(key), kNotFilled);
        };
        // Bottom up, so the page reads: user name, name, phone, QQ, address.
        line("发货地址：" + stored("address"));
        line("QQ：" + stored("qq"));
        line("手机：" + stored("mphone"));
        line("姓名：" + stored("name"));
        line("用户名：" + stored("account"));
    } else if (sceneIndex == DetailScene::kRecordPage) {
        // Each value under its caption, as on the player's page: bare, an order number and two
        // times could not be told apart.
        const auto captioned = [](const char* caption, const std::string& value, const char* fallback) {
            return value.empty() ? std::string(fallback) : caption + value;
        };
        line(captioned("发货时间：", item->sendTime, "send time NULL!!"));
        line(captioned("状态：", item->status, "status NULL!!"));
        line(captioned("兑换时间：", item->exchangeTime, "exchange time NULL!!"));
        line(captioned("奖品：", item->name, "record name NULL!!"));
        line(captioned("订单号：", item->order, "order NULL!!"));
    } else {
        line(orElse(item->detail, "detail NULL!!"));
        line(orElse(item->price, "price NULL!!"));
        line(orElse(item->name, "name NULL!!"));
        imageUrl_ = item->imageUrl;
        const std::string path = VisibleRect::getImagePath(item->imageUrl);
        engine::log("%s image full path: %s", VisibleRect::getImageName(item->imageUrl).c_str(),
                    path.c_str());
        engine::Sprite* picture = RemoteImage::cachedSprite(item->imageUrl);
        if (picture) {
            picture->setScale(0.5f);
        } else {
            httpDownloadImage(item->imageUrl);
            picture = engine::Sprite::createWithSpriteFrameName("prize_detail.png");
        }
        if (picture) {
            const engine::Size size(picture->getContentSize().width * picture->getScaleX(),
                                    picture->getContentSize().height * picture->getScaleY());
            picture->setAnchorPoint({0, 0});
            picture->setPosition((offsetWidth(270) - size.width) / 2, k);
            container->addChild(picture, 0, kPictureTag);
            k += size.height + offsetHeight(5);
        }
    }
    const float height = k;
    const float viewHeight = offsetHeight(kViewHeight);
    container->setContentSize(engine::Size(width, height));
    container->setAnchorPoint({0, 0});
    container->setPosition(0, 0);
    auto* view = engine::ScrollView::create(engine::Size(width, viewHeight), container);
    view->setAnchorPoint({0, 0});
    view->setPosition(0, 0);
    view->setContentSize(container->getContentSize());
    if (height <= viewHeight) view->setBounceable(false);
    view->setDirection(engine::ScrollDirection::Vertical);
    view->setDelegate(this);
    // The top of the page first.
    view->setContentOffsetInDuration(engine::Vec2(0, viewHeight - height), 0.2f);
    view->updateInset();
    addChild(view, 0, kScrollTag);
    return true;
}

engine::ScrollView* ScrollViewLayer::getScrollView() const {
    return dynamic_cast<engine::ScrollView*>(getChildByTag(kScrollTag));
}

void ScrollViewLayer::httpDownloadImage(const std::string& url) {
    RemoteImage::httpDownloadImage(this, url, [this](engine::HttpClient*, engine::HttpResponse* response) {
        httpImageRequestCompleted(response);
    });
}

void ScrollViewLayer::httpImageRequestCompleted(engine::HttpResponse* response) {
    if (!RemoteImage::store(response)) return;
    const engine::HttpRequest* request = response->getHttpRequest();
    flushPrizeImage(request ? request->getTag().c_str() : "");
}

void ScrollViewLayer::flushPrizeImage(const char*) {
    engine::ScrollView* view = getScrollView();
    engine::Node* container = view ? view->getContainer() : nullptr;
    engine::Node* old = container ? container->getChildByTag(kPictureTag) : nullptr;
    if (!old) return;
    engine::Sprite* picture = RemoteImage::cachedSprite(imageUrl_);
    if (!picture) return;
    const float y = old->getPositionY();
    old->removeFromParentAndCleanup(true);
    picture->setAnchorPoint({0, 0});
    picture->setPosition((offsetWidth(270) - picture->getContentSize().width) / 2, y);
    container->addChild(picture, 0, kPictureTag);
}

// --- the goods detail ---

engine::Scene* MenuItemDetailScene::scene(int sceneIndex, int id) {
    return hostScene<MenuItemDetailScene>(sceneIndex, id);
}

MenuItemDetailScene* MenuItemDetailScene::create() {
    return engine::createAutoreleased<MenuItemDetailScene>();
}

bool MenuItemDetailScene::init() {
    return Layer::init() && readPage(MenuItemDetailLayerLoader::loader());
}

MenuItemDetailLayer* MenuItemDetailLayer::create() {
    return engine::createAutoreleased<MenuItemDetailLayer>();
}

void MenuItemDetailLayer::showTitles(bool) {
    if (engine::Node* node = getDetailNode())
        if (engine::Node* title = node->getChildByTag(kTitleTag)) {
            title->setVisible(true);
            // The page file is the prize detail's; a goods item is titled as one.
            auto* sprite = dynamic_cast<engine::Sprite*>(title);
            if (sprite && engine::SpriteFrameCache::getInstance().getSpriteFrameByName(kTitleFrame))
                sprite->setSpriteFrame(kTitleFrame);
        }
}

ScrollViewLayer* MenuItemDetailLayer::makePage(_ItemDetail* item, int sceneIndex) {
    return MenuItemScrollViewLayer::create(item, sceneIndex);
}

MenuItemScrollViewLayer* MenuItemScrollViewLayer::create(_MenuItemDetail* item, int sceneIndex) {
    return engine::createAutoreleased<MenuItemScrollViewLayer>(item, sceneIndex);
}

bool MenuItemScrollViewLayer::init(_MenuItemDetail* item, int) {
    // Every goods page is laid out as a prize, whatever index it was opened with.
    return ScrollViewLayer::init(item, DetailScene::kPrizePage);
}
