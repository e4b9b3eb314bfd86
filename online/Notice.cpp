/*
 * Plays a list of messages through one label, in a loop between update and an action callback.
 * init parses the JSON into items_ and run schedules update. When actionOver_ is true, update
 * lowers it and setNotice starts the message's sequence, whose last step, noticeCallback, picks
 * the next index and raises the flag again. The flag thus keeps a single sequence on the label,
 * also when init is called again on a running ticker.
 */
#include "online/Notice.h"

#include "app/VisibleRect.h"
#include "core/GameData.h"
#include "engine/action/ActionInstant.h"
#include "engine/action/ActionInterval.h"
#include "engine/backend/Renderer.h"
#include "engine/base/Log.h"
#include "engine/scene/Label.h"

namespace {

constexpr int kLabelTag = 0;
constexpr float kSlideSeconds = 0.5f;
constexpr float kStillSeconds = 2;
constexpr float kScrollSpeed = 50;

bool isColourPart(const Json::Value& value) {
    return value.isInt();
}

}  // namespace

Notice* Notice::create(const Json::Value& noticeJson, const engine::Rect& rect) {
    auto* notice = new Notice();
    // Set before init starts the list, because setNotice places the label by this box and visit
    // clips to it.
    notice->setViewRect(rect);
    if (!notice->Node::init() || !notice->init(noticeJson)) {
        notice->release();
        return nullptr;
    }
    notice->autorelease();
    return notice;
}

bool Notice::init(const Json::Value& noticeJson) {
    if (noticeJson.isNull() || !parse(noticeJson)) return false;
    setNoticeIndex(0);
    // With a message moving, the new list starts once it has finished; with none, item 0 comes next
    // frame anyway (marking a restart then would show item 0 twice).
    setInitIndex(!getActionOver());
    run();
    return true;
}

bool Notice::parse(const Json::Value& noticeJson) {
    if (!noticeJson.isObject()) return false;
    const Json::Value& id = noticeJson["id"];
    if (id.isString() && GameData::isSharedGameData())
        GameData::sharedGameData()->setStrForKey("notice_id", id.asString());
    const Json::Value& detail = noticeJson["detail"];
    if (!parseDetail(detail)) return false;
    setNoticeMaxIndex(static_cast<int>(detail.size()));
    engine::log("notice max index : %d", getNoticeMaxIndex());
    return true;
}

bool Notice::parseDetail(const Json::Value& detail) {
    if (!detail.isArray() || detail.empty()) return false;
    std::vector<Item> parsed;
    for (const Json::Value& element : detail) {
        if (!element.isObject()) return false;
        const Json::Value& color = element["color"];
        if (!color.isObject() || !isColourPart(color["r"]) || !isColourPart(color["g"]) ||
            !isColourPart(color["b"]) || !element["chars"].isString())
            return false;
        // The cast keeps the low eight bits: 300 becomes 44 and -1 becomes 255.
        parsed.push_back(Item{engine::Color3B{static_cast<std::uint8_t>(color["r"].asInt()),
                                              static_cast<std::uint8_t>(color["g"].asInt()),
                                              static_cast<std::uint8_t>(color["b"].asInt())},
                              element["chars"].asString()});
    }
    items_ = std::move(parsed);
    return true;
}

void Notice::run() {
    // One label is all the ticker ever animates; a replacement list reuses it.
    if (!getChildByTag(kLabelTag)) {
        auto* label = engine::Label::create("", VisibleRect::getFontType(), VisibleRect::getFontSize());
        label->setAnchorPoint({0, 0});
        addChild(label, 0, kLabelTag);
    }
    scheduleUpdate();
}

void Notice::update(float) {
    if (!getActionOver()) return;
    // Lowered before the message starts, so that the following frames leave the running sequence
    // alone until noticeCallback raises it.
    setActionOver(false);
    setNotice();
}

void Notice::setNotice() {
    auto* label = dynamic_cast<engine::Label*>(getChildByTag(kLabelTag));
    if (!label || items_.empty()) return;
    // setNoticeIndex takes any int, so an index outside the list falls back to item 0 before it is
    // used.
    if (noticeIndex_ < 0 || noticeIndex_ >= static_cast<int>(items_.size())) noticeIndex_ = 0;
    const Item& item = items_[static_cast<std::size_t>(noticeIndex_)];
    label->setAnchorPoint({0, 0});
    label->setString(item.text);
    label->setColor(item.color);
    const engine::Rect box = getViewRect();
    // The font's line is taller than the ticker's frame: the text is scaled to the frame's height so
    // it never crosses the frame's edges.
    const float tall = label->getContentSize().height;
    label->setScale(tall > box.size.height && tall > 0 ? box.size.height / tall : 1.0f);
    // The label starts one box height below the box. With a box at y 100 that is 20 high, it
    // starts at 80, the first move up brings it to 100 and the second to 120, out of view.
    label->setPosition(box.origin.x, box.origin.y - box.size.height);

    auto up = [&] { return engine::MoveBy::create(kSlideSeconds, {0, box.size.height}); };
    auto wait = [] { return engine::DelayTime::create(kStillSeconds); };
    auto done = engine::CallFunc::create([this] { noticeCallback(); });
    // The width on screen is the content width times the scale. A text 600 wide at scale 0.5 takes
    // 300; in a box of 200 it scrolls 100 units left in 2 s, so the whole message lasts 7 s,
    // against 3 s for one that fits.
    const int w = static_cast<int>(label->getContentSize().width * label->getScaleX());
    const int v = static_cast<int>(box.size.width);
    if (v < w) {
        auto* scroll =
            engine::MoveBy::create(static_cast<float>(w - v) / kScrollSpeed, {static_cast<float>(v - w), 0});
        label->runAction(engine::Sequence::create(up(), wait(), scroll, wait(), up(), done));
    } else {
        label->runAction(engine::Sequence::create(up(), wait(), up(), done));
    }
}

void Notice::noticeCallback() {
    // The lower bound of 1 keeps the modulo below from dividing by zero.
    const int count = getNoticeMaxIndex() > 0 ? getNoticeMaxIndex() : 1;
    setNoticeIndex((getNoticeIndex() + 1) % count);
    // The list was replaced during this message: the step just made is dropped, or the new list
    // would open with item 1.
    if (getInitIndex()) {
        setInitIndex(false);
        setNoticeIndex(0);
    }
    setActionOver(true);
}

void Notice::visit(engine::Renderer& renderer, const engine::AffineTransform& parentToWorld) {
    renderer.pushClip(getViewRect());
    Node::visit(renderer, parentToWorld);
    renderer.popClip();
}
