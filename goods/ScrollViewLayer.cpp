#include "goods/ScrollViewLayer.h"

#include "app/VisibleRect.h"
#include "bridge/RemoteImage.h"
#include "engine/base/Log.h"
#include "engine/net/HttpResponse.h"
#include "engine/resource/UserDefaults.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "goods/DetailScene.h"

namespace {

constexpr const char* kNotFilled = "<未填写>";
const engine::Color3B kBlack{0, 0, 0};

float offsetWidth(float x) {
    return VisibleRect::offsetWidth(x);
}
float offsetHeight(float y) {
    return VisibleRect::offsetHeight(y);
}

}  // namespace

ScrollViewLayer* ScrollViewLayer::create(_ItemDetail* item, int sceneIndex) {
    return engine::createAutoreleased<ScrollViewLayer>(item, sceneIndex);
}

bool ScrollViewLayer::init(_ItemDetail* item, int sceneIndex) {
    // The item is required even for the player's page, which shows nothing from it. It is read
    // only during init and the pointer is not kept.
    if (!Layer::init() || !item) return false;
    const bool userPage = sceneIndex == DetailScene::kUserPage;
    // An empty name means there is no record to show. The layer then holds just the notice and
    // still counts as made; with no scroll view, getScrollView gives null and flushPrizeImage does
    // nothing.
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
    // The player's page has a margin of 5h on each side: x starts at 5h and the width gives up
    // 10h.
    const float width = userPage ? offsetWidth(270) - offsetHeight(10) : offsetWidth(270);
    const float x = userPage ? offsetHeight(5) : 0;
    auto* container = engine::Layer::create();
    float k = offsetHeight(5);
    // Puts a text at height k, then moves k up by the label's height plus a 5h gap. The height is
    // read back from the label because a long text wraps within width and takes several lines.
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
        // Bottom up as well: the page reads order number, prize, exchange time, status, send time.
        line(captioned("发货时间：", item->sendTime, "send time NULL!!"));
        line(captioned("状态：", item->status, "status NULL!!"));
        line(captioned("兑换时间：", item->exchangeTime, "exchange time NULL!!"));
        line(captioned("奖品：", item->name, "record name NULL!!"));
        line(captioned("订单号：", item->order, "order NULL!!"));
    } else {
        line(orElse(item->detail, "detail NULL!!"));
        line(orElse(item->price, "price NULL!!"));
        line(orElse(item->name, "name NULL!!"));
        // Kept for flushPrizeImage, which looks the picture up in the cache by this URL once the
        // download is done.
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
            // getContentSize leaves scaling out, so the shown size is worked out here, for
            // centring the picture and for moving k.
            const engine::Size size(picture->getContentSize().width * picture->getScaleX(),
                                    picture->getContentSize().height * picture->getScaleY());
            picture->setAnchorPoint({0, 0});
            picture->setPosition((offsetWidth(270) - size.width) / 2, k);
            container->addChild(picture, 0, kPictureTag);
            k += size.height + offsetHeight(5);
        }
    }
    // With a page of 400h in the view of 330h the offset set below is -70h, which brings the
    // page's top to the view's top. A page of 200h gives +130h, so short content hangs from the
    // top too.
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
    // Only the prize page has a child with this tag, so on the other pages nothing happens.
    if (!old) return;
    engine::Sprite* picture = RemoteImage::cachedSprite(imageUrl_);
    if (!picture) return;
    // Read before the removal, which may free the old node.
    const float y = old->getPositionY();
    old->removeFromParentAndCleanup(true);
    picture->setAnchorPoint({0, 0});
    picture->setPosition((offsetWidth(270) - picture->getContentSize().width) / 2, y);
    container->addChild(picture, 0, kPictureTag);
}
