/*
 * Creates scene nodes and applies JSON values to them one key at a time. Each onHandleProperty
 * tries the keys of its own kind and passes the rest to its base class, ending in NodeLoader,
 * which returns false for a key nobody knows. A known key with an unusable value goes through
 * reader.badValue and leaves the node's current setting alone. The loaders hold no state of their
 * own, so the outcome depends on the node, the key and the value, and keys take effect in the
 * order they are handed in.
 */
#include "engine/scenefile/NodeLoader.h"

#include "engine/resource/SpriteFrameCache.h"
#include "engine/scene/ControlButton.h"
#include "engine/scene/Label.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/ScrollView.h"
#include "engine/scene/Sprite.h"
#include "engine/scenefile/SceneFileReader.h"

namespace engine {

namespace {
// The class needs a public default constructor. The result is autoreleased, so whoever keeps a
// loader must hold a reference to it.
template <class L>
L* makeLoader() {
    auto* l = new L();
    l->autorelease();
    return l;
}

// The isBool test keeps true and false out of numeric keys, whatever isNumeric says about them.
bool isNumber(const Json::Value& v) {
    return v.isNumeric() && !v.isBool();
}
// Narrows from double, so large or finely divided values are rounded to the nearest float.
float num(const Json::Value& v) {
    return static_cast<float>(v.asDouble());
}

// Callers check isString first, and hand the result straight to a setter without looking at it.
Sprite* spriteForFrame(const Json::Value& v) {
    return Sprite::createWithSpriteFrameName(v.asString());
}
}  // namespace

// Takes exactly two numbers, such as [3, 4.5]; [3], [3, 4, 5] and [3, true] are refused. The size
// test comes before the elements are read, and out is written only once both have passed.
bool readVec2(const Json::Value& value, Vec2& out) {
    if (!value.isArray() || value.size() != 2 || !isNumber(value[0]) || !isNumber(value[1])) return false;
    out = Vec2(num(value[0]), num(value[1]));
    return true;
}

bool readSize(const Json::Value& value, Size& out) {
    // Read into a local first, so that a pair refused for a negative side does not reach out. Zero
    // is accepted: [0, 20] is a valid size, [-1, 20] is not.
    Vec2 v;
    if (!readVec2(value, v) || v.x < 0 || v.y < 0) return false;
    out = Size(v.x, v.y);
    return true;
}

bool readColor(const Json::Value& value, Color3B& out) {
    if (!value.isArray() || value.size() != 3) return false;
    // Channels are gathered here so that a bad third value cannot leave out half changed.
    std::uint8_t c[3];
    for (Json::ArrayIndex i = 0; i < 3; ++i) {
        // The isInt test must come first, because asInt throws on a value it cannot convert. The
        // range test then keeps the cast below from wrapping: 256 would otherwise become 0.
        if (!value[i].isInt() || value[i].asInt() < 0 || value[i].asInt() > 255) return false;
        c[i] = static_cast<std::uint8_t>(value[i].asInt());
    }
    out = Color3B{c[0], c[1], c[2]};
    return true;
}

// --- NodeLoader: the keys of every node ---

NodeLoader* NodeLoader::loader() {
    return makeLoader<NodeLoader>();
}

Node* NodeLoader::createNode(Node* parent, SceneFileReader& reader) {
    return Node::create();
}

// Last stop of the handler chain. The return value tells whether the key is known, not whether the
// value was usable: a wrong value ends in badValue, which counts as handled, and only the final
// else returns false. A derived loader that takes a key itself must therefore return true for it,
// or the key is reported as unknown.
bool NodeLoader::onHandleProperty(Node* node, Node* parent, const std::string& key, const Json::Value& value,
                                  SceneFileReader& reader) {
    if (key == "tag") {
        if (!value.isInt()) return reader.badValue(key);
        node->setTag(value.asInt());
    } else if (key == "position") {
        Vec2 p;
        if (!readVec2(value, p)) return reader.badValue(key);
        node->setPosition(p);
    } else if (key == "anchor") {
        Vec2 a;
        if (!readVec2(value, a)) return reader.badValue(key);
        node->setAnchorPoint(a);
    } else if (key == "size") {
        Size s;
        if (!readSize(value, s)) return reader.badValue(key);
        node->setContentSize(s);
    } else if (key == "scale") {
        Vec2 s;
        // One number scales both axes alike, while a pair sets them apart: 2 doubles the node, [2,
        // 0.5] doubles its width and halves its height. Negative factors are let through.
        if (isNumber(value))
            node->setScale(num(value));
        else if (readVec2(value, s))
            node->setScale(s.x, s.y);
        else
            return reader.badValue(key);
    } else if (key == "rotation") {
        if (!isNumber(value)) return reader.badValue(key);
        node->setRotation(num(value));
    } else if (key == "visible") {
        if (!value.isBool()) return reader.badValue(key);
        node->setVisible(value.asBool());
    } else if (key == "opacity") {
        // Whole numbers from 0 to 255 only, checked before the cast to eight bits; a fraction such
        // as 0.5 is refused.
        if (!value.isInt() || value.asInt() < 0 || value.asInt() > 255) return reader.badValue(key);
        node->setOpacity(static_cast<std::uint8_t>(value.asInt()));
    } else if (key == "color") {
        Color3B c;
        if (!readColor(value, c)) return reader.badValue(key);
        node->setColor(c);
    } else {
        return false;
    }
    return true;
}

// --- engine kinds ---

LayerLoader* LayerLoader::loader() {
    return makeLoader<LayerLoader>();
}
Node* LayerLoader::createNode(Node* parent, SceneFileReader& reader) {
    return Layer::create();
}

LayerColorLoader* LayerColorLoader::loader() {
    return makeLoader<LayerColorLoader>();
}
Node* LayerColorLoader::createNode(Node* parent, SceneFileReader& reader) {
    // Starts as opaque black. This loader adds no keys, so color and opacity from the file arrive
    // through NodeLoader's handler after creation.
    return LayerColor::create(Color4B(0, 0, 0, 255));
}

SpriteLoader* SpriteLoader::loader() {
    return makeLoader<SpriteLoader>();
}
Node* SpriteLoader::createNode(Node* parent, SceneFileReader& reader) {
    return Sprite::create();
}

bool SpriteLoader::onHandleProperty(Node* node, Node* parent, const std::string& key,
                                    const Json::Value& value, SceneFileReader& reader) {
    // A derived loader may create a node of another type, so the type is tested instead of
    // assumed. If it is no Sprite, the common keys still work and the sprite keys come back as
    // unknown. The other loaders follow the same pattern.
    auto* sprite = dynamic_cast<Sprite*>(node);
    if (!sprite) return NodeLoader::onHandleProperty(node, parent, key, value, reader);
    if (key == "frame") {
        if (!value.isString()) return reader.badValue(key);
        sprite->setSpriteFrame(value.asString());
    } else if (key == "file") {
        if (!value.isString()) return reader.badValue(key);
        sprite->setImageFile(value.asString());
    } else if (key == "flipX" || key == "flipY") {
        if (!value.isBool()) return reader.badValue(key);
        // Both keys share the boolean check above; the key then picks the axis, and the other axis
        // keeps its setting.
        key == "flipX" ? sprite->setFlipX(value.asBool()) : sprite->setFlipY(value.asBool());
    } else {
        return NodeLoader::onHandleProperty(node, parent, key, value, reader);
    }
    return true;
}

LabelLoader* LabelLoader::loader() {
    return makeLoader<LabelLoader>();
}
Node* LabelLoader::createNode(Node* parent, SceneFileReader& reader) {
    return Label::create();
}

bool LabelLoader::onHandleProperty(Node* node, Node* parent, const std::string& key, const Json::Value& value,
                                   SceneFileReader& reader) {
    auto* label = dynamic_cast<Label*>(node);
    if (!label) return NodeLoader::onHandleProperty(node, parent, key, value, reader);
    if (key == "text") {
        if (!value.isString()) return reader.badValue(key);
        label->setString(value.asString());
    } else if (key == "font") {
        if (!value.isString()) return reader.badValue(key);
        label->setFontName(value.asString());
    } else if (key == "fontSize") {
        // Zero is refused here as well as negative sizes, unlike dimensions below, where readSize
        // lets zero through.
        if (!isNumber(value) || value.asDouble() <= 0) return reader.badValue(key);
        label->setFontSize(num(value));
    } else if (key == "dimensions") {
        Size s;
        if (!readSize(value, s)) return reader.badValue(key);
        label->setDimensions(s);
    } else if (key == "align") {
        // A value that is not a string matches none of the names, so it ends in badValue together
        // with misspelt ones. Names are matched exactly, including case: "Left" is refused.
        const std::string a = value.isString() ? value.asString() : "";
        if (a == "left")
            label->setHorizontalAlignment(TextHAlign::Left);
        else if (a == "center")
            label->setHorizontalAlignment(TextHAlign::Center);
        else if (a == "right")
            label->setHorizontalAlignment(TextHAlign::Right);
        else
            return reader.badValue(key);
    } else if (key == "valign") {
        const std::string a = value.isString() ? value.asString() : "";
        // The middle value is called "center" on this axis too; "middle" would be refused.
        if (a == "top")
            label->setVerticalAlignment(TextVAlign::Top);
        else if (a == "center")
            label->setVerticalAlignment(TextVAlign::Center);
        else if (a == "bottom")
            label->setVerticalAlignment(TextVAlign::Bottom);
        else
            return reader.badValue(key);
    } else {
        return NodeLoader::onHandleProperty(node, parent, key, value, reader);
    }
    return true;
}

MenuLoader* MenuLoader::loader() {
    return makeLoader<MenuLoader>();
}
Node* MenuLoader::createNode(Node* parent, SceneFileReader& reader) {
    return Menu::create();
}

bool MenuLoader::onHandleProperty(Node* node, Node* parent, const std::string& key, const Json::Value& value,
                                  SceneFileReader& reader) {
    auto* menu = dynamic_cast<Menu*>(node);
    // One condition covers both the type and the key, so a node that is no Menu falls through to
    // the common handler and its priority key is reported as unknown.
    if (menu && key == "priority") {
        if (!value.isInt()) return reader.badValue(key);
        menu->setHandlerPriority(value.asInt());
        return true;
    }
    return LayerLoader::onHandleProperty(node, parent, key, value, reader);
}

MenuItemImageLoader* MenuItemImageLoader::loader() {
    return makeLoader<MenuItemImageLoader>();
}
Node* MenuItemImageLoader::createNode(Node* parent, SceneFileReader& reader) {
    return MenuItemImage::create();
}

bool MenuItemImageLoader::onHandleProperty(Node* node, Node* parent, const std::string& key,
                                           const Json::Value& value, SceneFileReader& reader) {
    // Tests for MenuItemSprite, not for the MenuItemImage that createNode makes, so a custom item
    // built on MenuItemSprite takes these keys too.
    auto* item = dynamic_cast<MenuItemSprite*>(node);
    if (!item) return NodeLoader::onHandleProperty(node, parent, key, value, reader);
    if (key == "normal" || key == "selected" || key == "disabled") {
        if (!value.isString()) return reader.badValue(key);
        // Each key makes its own sprite, even when two states name the same frame.
        Sprite* image = spriteForFrame(value);
        if (key == "normal")
            item->setNormalImage(image);
        else if (key == "selected")
            item->setSelectedImage(image);
        else
            item->setDisabledImage(image);
    } else if (key == "enabled") {
        if (!value.isBool()) return reader.badValue(key);
        item->setEnabled(value.asBool());
    } else {
        return NodeLoader::onHandleProperty(node, parent, key, value, reader);
    }
    return true;
}

ControlButtonLoader* ControlButtonLoader::loader() {
    return makeLoader<ControlButtonLoader>();
}
Node* ControlButtonLoader::createNode(Node* parent, SceneFileReader& reader) {
    return ControlButton::create();
}

bool ControlButtonLoader::onHandleProperty(Node* node, Node* parent, const std::string& key,
                                           const Json::Value& value, SceneFileReader& reader) {
    auto* button = dynamic_cast<ControlButton*>(node);
    if (!button) return LayerLoader::onHandleProperty(node, parent, key, value, reader);
    if (key == "backgrounds") {
        if (!value.isObject()) return reader.badValue(key);
        // Ties the names used in the file to button states. Built once and shared by later calls;
        // a further state needs only a new row here.
        static const std::pair<const char*, ControlState> states[] = {
            {"normal", ControlState::Normal},
            {"highlighted", ControlState::Highlighted},
            {"disabled", ControlState::Disabled},
            {"selected", ControlState::Selected},
        };
        // Entries are handled one by one, so a bad one does not stop the others, and states absent
        // from the object keep their background. With {"normal": "a", "disabled": 5}, normal is
        // set and "backgrounds.disabled" is reported.
        for (const std::string& name : value.getMemberNames()) {
            bool known = false;
            for (const auto& [stateName, state] : states) {
                if (name != stateName) continue;
                // Set before the value is checked, so that a known state with a bad value is
                // reported once, not again by the test after the loop.
                known = true;
                if (!value[name].isString()) {
                    reader.badValue("backgrounds." + name);
                    break;
                }
                button->setBackgroundForState(spriteForFrame(value[name]), state);
            }
            // The result of badValue is dropped on purpose of the loop: the key itself is known,
            // so the method goes on and returns true.
            if (!known) reader.badValue("backgrounds." + name);
        }
    } else if (key == "enabled") {
        if (!value.isBool()) return reader.badValue(key);
        button->setEnabled(value.asBool());
    } else if (key == "priority") {
        if (!value.isInt()) return reader.badValue(key);
        button->setTouchPriority(value.asInt());
    } else {
        return LayerLoader::onHandleProperty(node, parent, key, value, reader);
    }
    return true;
}

ScrollViewLoader* ScrollViewLoader::loader() {
    return makeLoader<ScrollViewLoader>();
}
Node* ScrollViewLoader::createNode(Node* parent, SceneFileReader& reader) {
    return ScrollView::create();
}

bool ScrollViewLoader::onHandleProperty(Node* node, Node* parent, const std::string& key,
                                        const Json::Value& value, SceneFileReader& reader) {
    auto* view = dynamic_cast<ScrollView*>(node);
    if (!view) return LayerLoader::onHandleProperty(node, parent, key, value, reader);
    // Separate from the common "size" key, which still reaches NodeLoader and sets the node's
    // content size.
    if (key == "viewSize") {
        Size s;
        if (!readSize(value, s)) return reader.badValue(key);
        view->setViewSize(s);
    } else if (key == "direction") {
        // Non-strings and unknown names share the badValue branch, which leaves the direction as
        // it was.
        const std::string d = value.isString() ? value.asString() : "";
        if (d == "horizontal")
            view->setDirection(ScrollDirection::Horizontal);
        else if (d == "vertical")
            view->setDirection(ScrollDirection::Vertical);
        else if (d == "both")
            view->setDirection(ScrollDirection::Both);
        else
            return reader.badValue(key);
    } else if (key == "bounce") {
        if (!value.isBool()) return reader.badValue(key);
        view->setBounceable(value.asBool());
    } else if (key == "touch") {
        if (!value.isBool()) return reader.badValue(key);
        view->setTouchEnabled(value.asBool());
    } else {
        return LayerLoader::onHandleProperty(node, parent, key, value, reader);
    }
    return true;
}

}  // namespace engine
