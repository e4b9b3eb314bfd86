/*
 * Shows a scene with the player's payment records, fetched from a given URL. init builds the
 * spinner, the scroll view and the message label under fixed tags and then enters the loading
 * state, which sends the request. The answer's rows become records_, and from there the screen
 * moves either to the list or to a message that there are none. changeStatus is the one place that
 * switches between these three states, finding the children by their tags.
 */
#include "ui/ScrollList.h"

#include "app/VisibleRect.h"
#include "bridge/ServiceClient.h"
#include "engine/action/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/runtime/Director.h"
#include "engine/runtime/TransitionFade.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Scene.h"
#include "engine/scene/ScrollView.h"
#include "engine/scene/Sprite.h"

void ScrollList::PopScrollList(const std::string& url) {
    // The scene is built, and its request already sent, before the fade starts.
    engine::Director::getInstance().pushScene(engine::TransitionFade::create(0.5f, scene(url)));
}

engine::Scene* ScrollList::scene(const std::string& url) {
    engine::Scene* scene = engine::Scene::create();
    // If the list cannot be made, the scene is still returned, without it.
    if (ScrollList* list = create(url)) scene->addChild(list);
    return scene;
}

ScrollList* ScrollList::create(const std::string& url) {
    // The URL goes in through the constructor because init already sends the request; setting it
    // afterwards would be too late.
    auto* list = new ScrollList(url);
    if (!list->init()) {
        list->release();
        return nullptr;
    }
    list->autorelease();
    return list;
}

bool ScrollList::init() {
    if (!Layer::init()) return false;
    setKeypadEnabled(true);
    const engine::Size win = engine::Director::getInstance().getWinSize();
    const engine::Vec2 centre(win.width / 2, win.height / 2);
    // The lobby screens' backdrop and a title above the frame, as every other list screen has.
    if (auto* backdrop = engine::Sprite::createWithSpriteFrameName("menu_bg.png")) {
        backdrop->setPosition(centre);
        // Placed at -1 to stay behind the children added with order 0.
        addChild(backdrop, -1);
    }
    if (auto* title = engine::Sprite::createWithSpriteFrameName("payrecord_title.png")) {
        // On the back button's line: higher, it ran into the screen's top border.
        title->setPosition(centre.x, win.height * 94 / 100);
        title->setScale(1.4f);  // as the other screens draw their titles
        addChild(title);
    }
    if (auto* box = engine::Sprite::createWithSpriteFrameName("UIMATCH_UI_BOX.png")) {
        box->setPosition(centre);
        box->setScaleX(1.5f);
        box->setScaleY(2.35f);
        addChild(box);
    }
    auto* normal = engine::Sprite::createWithSpriteFrameName("back.png");
    auto* pressed = engine::Sprite::createWithSpriteFrameName("back.png");
    // Both states use the same picture, so the grey tint is what shows the press.
    if (pressed) pressed->setColor(engine::Color3B{166, 166, 166});
    auto* back =
        engine::MenuItemSprite::create(normal, pressed, [this](engine::Ref* s) { onBackClicked(s); });
    back->setPosition(win.width * 88 / 100, win.height * 94 / 100);
    auto* menu = engine::Menu::create({back});
    menu->setPosition(0, 0);
    menu->setContentSize(win);
    addChild(menu);

    auto* spinner = engine::Sprite::createWithSpriteFrameName("loading.png");
    // An empty sprite stands in for a missing one: the pointer is used right below, and the status
    // changes look for a child with this tag.
    if (!spinner) spinner = engine::Sprite::create();
    spinner->setPosition(centre);
    addChild(spinner, 0, kSpinnerTag);

    // This sprite is made just to measure a row and is not added to the screen. The size sets the
    // view's position here and the row spacing in parseCell.
    if (engine::Sprite* cell = engine::Sprite::createWithSpriteFrameName("UIpay_bg.png"))
        cellSize_ = cell->getContentSize();
    auto* container = engine::Node::create();
    container->setAnchorPoint({0, 0});
    engine::ScrollView* view = engine::ScrollView::create(
        engine::Size(VisibleRect::offsetWidth(280), VisibleRect::offsetHeight(380)), container);
    view->setAnchorPoint({0, 0});
    // Centred by the row's width, not the view's: a window 480 wide and a row 280 wide give x =
    // 100.
    view->setPosition((win.width - cellSize_.width) * 0.5f, VisibleRect::offsetWidth(42));
    view->setDirection(engine::ScrollDirection::Vertical);
    addChild(view, 0, kScrollTag);

    auto* message = engine::Label::create("", VisibleRect::getFontType(), VisibleRect::getFontSize());
    message->setAnchorPoint({0.5f, 0.5f});
    message->setPosition(centre);
    message->setColor(engine::Color3B{0, 0, 0});
    addChild(message, 0, kMessageTag);
    // Must come last: it looks up the spinner, view and message by tag and starts the request,
    // whose answer needs them in place.
    changeStatus(eShowLoading);
    return true;
}

engine::ScrollView* ScrollList::getScrollView() const {
    // Null when the child is absent or of another kind, which parseCell checks for.
    return dynamic_cast<engine::ScrollView*>(getChildByTag(kScrollTag));
}

void ScrollList::onBackClicked(engine::Ref*) {
    engine::Director::getInstance().popScene();
}

// At most one of spinner, view and message is visible afterwards. Entering eShowLoading also sends
// a new request, so it is more than a change of display. For eShowMessage, msg_ must be set before
// the call, since the label takes its text here.
void ScrollList::changeStatus(int status) {
    engine::Node* spinner = getChildByTag(kSpinnerTag);
    engine::Node* view = getChildByTag(kScrollTag);
    auto* message = dynamic_cast<engine::Label*>(getChildByTag(kMessageTag));
    if (spinner) spinner->setVisible(status == eShowLoading);
    if (view) view->setVisible(status == eShowList);
    if (message) {
        message->setVisible(status == eShowMessage);
        if (status == eShowMessage) message->setString(msg_);
    }
    if (status == eShowLoading) {
        runActionDownload();
        netUpdateHttpRequest();
    } else {
        stopActionDownload();
    }
}

void ScrollList::runActionDownload() {
    if (engine::Node* spinner = getChildByTag(kSpinnerTag))
        spinner->runAction(engine::RepeatForever::create(engine::RotateBy::create(1.0f, 360)));
}

void ScrollList::stopActionDownload() {
    if (engine::Node* spinner = getChildByTag(kSpinnerTag)) spinner->stopAllActions();
}

void ScrollList::netUpdateHttpRequest() {
    ListDownload::Request request;
    // The full address is given, so method is left empty.
    request.url = url_;
    request.tag = "scroll_list";
    request.body = ServiceClient::rawBody();
    request.arrayKey = "record_list";
    request.pollKey = kPollKey;
    request.jsonHeader = false;
    // A failure stays silent: no pop-up is added, and the give-up handler below decides what the
    // player sees.
    request.popupOnFailure = false;
    // No answer: the spinner goes on turning until the player goes back.
    list_.setOnGiveUp([this] {
        // The poll has hidden the loading child by the time this runs, hence the setVisible.
        // changeStatus is not used, as it would either stop the rotation or send the request
        // again.
        if (engine::Node* spinner = getChildByTag(kSpinnerTag)) spinner->setVisible(true);
    });
    list_.start(this, request, [this](const Json::Value& rows) { runHttpRequest(rows); });
}

void ScrollList::runHttpRequest(const Json::Value& rows) {
    engine::log("get scroll list ---> %u records", rows.size());
    for (const Json::Value& row : rows) {
        // Elements are not checked before they get here, so anything that is not an object is
        // skipped.
        if (!row.isObject()) continue;
        _RecordInfo r;
        r.name = ServiceAnswer::textOf(row, "name");
        r.time = ServiceAnswer::textOf(row, "time");
        r.price = ServiceAnswer::intOf(row, "price");
        r.pay_medth = ServiceAnswer::textOf(row, "pay_medth");
        // Appended to what records_ already holds; it is not cleared first.
        records_.push_back(r);
    }
    // Reached when the array is empty or missing, or when all its elements were skipped. An answer
    // without "Body" does not come here but to the give-up handler, which leaves the spinner on.
    if (records_.empty()) {
        msg_ = VisibleRect::getNoRechargeRecord();
        changeStatus(eShowMessage);
        return;
    }
    // The rows are built before the view is made visible.
    parseCell();
    changeStatus(eShowList);
}

void ScrollList::parseCell() {
    engine::ScrollView* view = getScrollView();
    if (!view) return;
    engine::Node* container = view->getContainer();
    const float cw = cellSize_.width, ch = cellSize_.height;
    const float total = ch * static_cast<float>(records_.size());
    // Old rows go first, so a repeated call rebuilds the list instead of stacking a second one on
    // it.
    container->removeAllChildrenWithCleanup(true);
    view->setContentSize(engine::Size(cw, total));
    // The first row at the top of the view.
    view->setContentOffset(engine::Vec2(0, view->getViewSize().height - total));
    for (std::size_t i = 0; i < records_.size(); ++i) {
        auto* cell = engine::Node::create();
        cell->setContentSize(cellSize_);
        cell->setAnchorPoint({0.5f, 0.5f});
        createCell(cell, static_cast<int>(i));
        // Counts down from the top, with the anchor in the row's middle: 3 rows of 60 get their
        // centres at 150, 90 and 30.
        cell->setPosition(cw * 0.5f, total - ch * static_cast<float>(i) - ch * 0.5f);
        container->addChild(cell);
    }
}

void ScrollList::createCell(engine::Node* cellNode, int index) {
    if (index < 0 || index >= static_cast<int>(records_.size())) return;
    const _RecordInfo& r = records_[index];
    const float cw = cellSize_.width, ch = cellSize_.height;
    // The cell's children are laid out round its centre.
    const engine::Vec2 c(cw * 0.5f, ch * 0.5f);
    if (auto* bg = engine::Sprite::createWithSpriteFrameName("UIpay_bg.png")) {
        bg->setPosition(c);
        cellNode->addChild(bg);
    }
    const char* font = VisibleRect::getFontType();
    const float size = VisibleRect::getFontSize();
    // x and y are measured from the row's centre, and the anchor says which corner of the text
    // lands there.
    auto add = [&](const std::string& text, const engine::Vec2& anchor, float x, float y) {
        auto* label = engine::Label::create(text, font, size);
        label->setColor(engine::Color3B{0, 0, 0});
        label->setAnchorPoint(anchor);
        label->setPosition(c.x + x, c.y + y);
        cellNode->addChild(label);
        return label;
    };
    // Anchored at its lower left corner, a little above the middle line, so name and time form the
    // row's upper half.
    add(r.name, {0, 0}, -cw * 0.5f + VisibleRect::offsetWidth(10), VisibleRect::offsetWidth(5));
    // Right-aligned at the row's inner edge: from the middle a full date and time ran past it.
    add(r.time, {1, 0}, cw * 0.5f - VisibleRect::offsetWidth(10), VisibleRect::offsetWidth(5));
    // Anchored at its upper left corner just below the middle line, so it hangs under the name. A
    // price of 30 with pay_medth "card" reads "30元  (card)".
    add(std::to_string(r.price) + "元" + "  (" + r.pay_medth + ")", {0, 1},
        -cw * 0.5f + VisibleRect::offsetWidth(10), -VisibleRect::offsetWidth(5));
}
