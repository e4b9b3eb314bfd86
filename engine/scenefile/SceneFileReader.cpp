/*
 * Turns a JSON document into a tree of nodes. The document is checked first, then its sprite
 * sheets are loaded, then the tree is built depth first: a node is created by its class's loader,
 * gets its properties, is bound to a member and a selector, and only then has its children built
 * and attached. Problems inside the tree are mostly logged and skipped, so a flawed scene still
 * loads as far as it can. The owner, the file name, the current class name and the stack of custom
 * ancestors are members shared by these steps, so one reader handles one read at a time.
 */
#include "engine/scenefile/SceneFileReader.h"

#include <memory>
#include <set>

#include "engine/base/JsonDepth.h"
#include "engine/base/Log.h"
#include "engine/resource/FileUtils.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/scene/ControlButton.h"
#include "engine/scene/MenuItem.h"

namespace engine {

namespace {
// Keys the reader itself handles; the loaders never see them.
const std::set<std::string> kReaderKeys = {"class",    "children", "member", "target",
                                           "selector", "events",   "z"};
// Keys every node has; applied after the kind's own keys, so e.g. "size" wins over a sprite frame's size.
const std::set<std::string> kCommonKeys = {"tag",      "position", "anchor",  "size", "scale",
                                           "rotation", "visible",  "opacity", "color"};
}  // namespace

SceneFileReader* SceneFileReader::create(NodeLoaderLibrary* library) {
    return createAutoreleased<SceneFileReader>(library);
}

// The library is held, not copied, so loaders registered on it later are seen by later reads. Null
// picks a default library of the reader's own.
bool SceneFileReader::init(NodeLoaderLibrary* library) {
    library_ = library ? library : NodeLoaderLibrary::newDefaultLibrary();
    return true;
}

Node* SceneFileReader::readNodeGraphFromFile(const std::string& file, Ref* owner) {
    const auto bytes =
        FileUtils::getInstance().getContents(FileUtils::getInstance().fullPathForFilename(file));
    RETURN_IF(!bytes, nullptr, "scene file: cannot read %s", file.c_str());
    return readNodeGraphFromString(*bytes, owner, file);
}

// All refusals come before the sheets are loaded and owner_ is set, so a rejected document
// registers no sprite frames and runs no loader or callback.
Node* SceneFileReader::readNodeGraphFromString(const std::string& json, Ref* owner, const std::string& name) {
    // Must precede the parse. buildNode recurses once per level of children, so this limit bounds
    // its stack use too.
    RETURN_IF(!jsonNestsWithin(json, kJsonDepthLimit), nullptr, "scene file: %s nests too deep",
              name.c_str());
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> parser(builder.newCharReader());
    Json::Value doc;
    std::string errors;
    const bool parsed = parser->parse(json.data(), json.data() + json.size(), &doc, &errors);
    if (!parsed) {
        // One line: the parser's message may span several.
        for (char& c : errors) {
            if (c == '\n') c = ' ';
        }
        log("scene file: %s is not valid JSON: %s", name.c_str(), errors.c_str());
        return nullptr;
    }
    RETURN_IF(!doc.isObject(), nullptr, "scene file: %s is not a document object", name.c_str());
    const Json::Value& version = doc["version"];
    // A missing version is accepted and so is 1; 2 or the text "1" is refused.
    RETURN_IF(!version.isNull() && !(version.isInt() && version.asInt() == 1), nullptr,
              "scene file: %s has unsupported version", name.c_str());
    RETURN_IF(!doc["root"].isObject(), nullptr, "scene file: %s has no root node", name.c_str());

    const Json::Value& sheets = doc["spriteSheets"];
    if (sheets.isArray()) {
        // Sheets go in before any node is built, so that loaders can find their frames. A bad
        // entry is logged and the rest still load.
        for (const Json::Value& sheet : sheets) {
            if (sheet.isString())
                SpriteFrameCache::getInstance().addSpriteFramesWithFile(sheet.asString());
            else
                log("scene file: %s: bad sprite sheet entry", name.c_str());
        }
    } else if (!sheets.isNull()) {
        log("scene file: %s: spriteSheets is not an array", name.c_str());
    }

    // Keep owner and self alive for the whole read: a callback or an assigner may drop them.
    RefPtr<SceneFileReader> keep(this);
    owner_ = owner;
    file_ = name;
    customAncestors_.clear();
    RefPtr<Node> root = buildNode(doc["root"], nullptr, "root");
    owner_ = nullptr;
    customAncestors_.clear();
    RETURN_IF(!root, nullptr, "scene file: %s: the root node could not be built", name.c_str());
    // The caller gets it autoreleased, like create().
    root->retain();
    root->autorelease();
    return root.get();
}

// Returns true so that a loader can end with this call: applyProperties then does not log the same
// key again as unknown. The message names className_, which must therefore be the class of the
// node at hand.
bool SceneFileReader::badValue(const std::string& key) {
    log("scene file: %s: bad value for %s in %s", file_.c_str(), key.c_str(), className_.c_str());
    return true;
}

void SceneFileReader::applyProperties(NodeLoader* loader, Node* node, Node* parent,
                                      const Json::Value& object) {
    for (int pass = 0; pass < 2; ++pass) {
        for (const std::string& key : object.getMemberNames()) {
            // Pass 0 takes the kind's own keys and pass 1 the common ones. For "size" the count is
            // 1, so the test is true in pass 0 and skips it, then false in pass 1 and applies it.
            if (kReaderKeys.count(key) || (kCommonKeys.count(key) > 0) != (pass == 1)) continue;
            if (!loader->onHandleProperty(node, parent, key, object[key], *this)) {
                log("scene file: unknown property %s in %s", key.c_str(), className_.c_str());
            }
        }
    }
}

// Returns the receiver and sets *role to its Role side, which is null when the receiver lacks that
// role or there is no receiver. A bad target is logged and treated as the owner, and so is
// "parent-class" when no ancestor fits.
template <class Role>
Ref* SceneFileReader::targetFor(const Json::Value& object, Role** role) {
    const Json::Value& target = object["target"];
    if (target.isString() && target.asString() == "parent-class") {
        // Searches from the innermost ancestor outwards, per role. With ancestors A then B, where
        // only A assigns members and only B resolves selectors, a member goes to A and a selector
        // to B.
        for (auto it = customAncestors_.rbegin(); it != customAncestors_.rend(); ++it) {
            if (auto* r = dynamic_cast<Role*>(*it)) {
                *role = r;
                return *it;
            }
        }
    } else if (!target.isNull() && !(target.isString() && target.asString() == "owner")) {
        badValue("target");
    }
    *role = dynamic_cast<Role*>(owner_.get());
    return owner_.get();
}

void SceneFileReader::bindMember(const Json::Value& object, Node* node) {
    const Json::Value& member = object["member"];
    if (member.isNull()) return;
    if (!member.isString() || member.asString().empty()) {
        badValue("member");
        return;
    }
    const std::string name = member.asString();
    MemberVariableAssigner* assigner = nullptr;
    Ref* target = targetFor(object, &assigner);
    // No target at all is only logged; a target that has no assigner, or whose assigner refuses
    // the name, raises the box below.
    if (!target) {
        log("scene file: %s: member %s has no target", file_.c_str(), name.c_str());
        return;
    }
    if (!assigner || !assigner->onAssignMember(target, name.c_str(), node)) {
        assertBox(name.c_str(), __func__, __LINE__);
    }
}

void SceneFileReader::bindSelector(const Json::Value& object, Node* node) {
    const Json::Value& selector = object["selector"];
    const Json::Value& events = object["events"];
    auto* item = dynamic_cast<MenuItem*>(node);
    auto* button = dynamic_cast<ControlButton*>(node);
    // Stray events are logged but do not stop the binding, so a menu item's selector still takes
    // effect.
    if (!events.isNull() && !button) log("scene file: unknown property events in %s", className_.c_str());
    if (selector.isNull()) return;
    if (!item && !button) {
        log("scene file: unknown property selector in %s", className_.c_str());
        return;
    }
    if (!selector.isString() || selector.asString().empty()) {
        badValue("selector");
        return;
    }
    int mask = kControlEventTouchUpInside;
    if (button && !events.isNull()) {
        // Accepts 1 to 255. Values such as 0, 256 or "1" are logged and the touch-up-inside
        // default stays. isInt is tested first because asInt cannot convert every kind of value.
        if (!events.isInt() || events.asInt() <= 0 || events.asInt() > 255)
            badValue("events");
        else
            mask = events.asInt();
    }
    const std::string name = selector.asString();
    SelectorResolver* resolver = nullptr;
    Ref* target = targetFor(object, &resolver);
    if (!target || !resolver) {
        log("scene file: %s: selector %s has no resolver", file_.c_str(), name.c_str());
        return;
    }
    if (item) {
        MenuCallback callback = resolver->onResolveMenuItemSelector(target, name.c_str());
        if (!callback)
            log("scene file: %s: menu selector %s not resolved", file_.c_str(), name.c_str());
        else
            item->setCallback(std::move(callback));
    } else {
        ControlCallback callback = resolver->onResolveControlSelector(target, name.c_str());
        if (!callback)
            log("scene file: %s: control selector %s not resolved", file_.c_str(), name.c_str());
        else
            button->addTargetWithActionForControlEvents(std::move(callback), mask);
    }
}

// Builds one node with its subtree, or returns null if the node itself cannot be made. The path is
// for log lines: "root/2/0" is the first child of the root's third child.
Node* SceneFileReader::buildNode(const Json::Value& object, Node* parent, const std::string& path) {
    RETURN_IF(!object.isObject(), nullptr, "scene file: %s: %s is not a node object", file_.c_str(),
              path.c_str());
    const Json::Value& cls = object["class"];
    RETURN_IF(!cls.isString() || cls.asString().empty(), nullptr, "scene file: %s: %s has no class",
              file_.c_str(), path.c_str());
    const std::string className = cls.asString();
    NodeLoader* loader = library_->getNodeLoader(className);
    bool custom = !library_->isEngineKind(className);
    // An unknown class becomes a plain node, so its children still load. It stops counting as
    // custom, which keeps it out of the "parent-class" search.
    if (!loader) {
        log("scene file: no loader for class %s", className.c_str());
        loader = library_->getNodeLoader("Node");
        custom = false;
    }
    // Declared outside the block so that the loader lives until onNodeLoaded has received it.
    RefPtr<NodeLoader> fallback;
    if (!loader) {
        fallback = NodeLoader::loader();
        loader = fallback.get();
    }
    className_ = className;
    RefPtr<Node> node = loader->createNode(parent, *this);
    RETURN_IF(!node, nullptr, "scene file: %s: loader of %s made no node", file_.c_str(), className.c_str());

    // Properties come first, so an assigner receives a node already configured, though still
    // without children.
    applyProperties(loader, node.get(), parent, object);
    bindMember(object, node.get());
    bindSelector(object, node.get());

    const Json::Value& children = object["children"];
    if (!children.isNull() && !children.isArray()) badValue("children");
    if (children.isArray()) {
        // Pushed only after the node's own bindings, so its own "parent-class" means a node above
        // it. The stack holds raw pointers; the local RefPtr keeps the node alive until the
        // matching pop.
        if (custom) customAncestors_.push_back(node.get());
        for (Json::ArrayIndex i = 0; i < children.size(); ++i) {
            const std::string childPath = path + "/" + std::to_string(i);
            Node* child = buildNode(children[i], node.get(), childPath);
            // A child that fails is dropped and its siblings continue, keeping their document
            // indices in the paths.
            if (!child) continue;
            const Json::Value& z = children[i]["z"];
            if (!z.isNull() && !z.isInt()) {
                // The z key belongs to the child, so the log line must name the child's class.
                className_ = children[i]["class"].asString();
                badValue("z");
            }
            // Attached only when complete, so the child's onNodeLoaded has already run by now.
            // With "z": 5 the order is 5; without a valid z the child keeps the order it already
            // has.
            node->addChild(child, z.isInt() ? z.asInt() : child->getLocalZOrder());
        }
        if (custom) customAncestors_.pop_back();
    }
    // Building the children overwrote className_, so this node's class is put back.
    className_ = className;
    if (auto* listener = dynamic_cast<NodeLoaderListener*>(node.get()))
        listener->onNodeLoaded(node.get(), loader);
    // Handed to the parent (or the caller) still alive: release our hold without deleting.
    node->retain();
    node->autorelease();
    return node.get();
}

}  // namespace engine
