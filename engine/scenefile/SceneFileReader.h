// Reads a scene file (a JSON document describing a node tree; docs/scene-files.md) into nodes.
// Classes come from the loader library; "member" names go to the target's MemberVariableAssigner,
// "selector" names to its SelectorResolver; NodeLoaderListener nodes hear when their subtree is done.
// A member the target refuses or that is of the wrong kind raises the "Assert error" box and loading
// goes on; a file that cannot be read or parsed gives null and a log line.
#pragma once

#include <string>
#include <vector>

#include <json/json.h>

#include "engine/base/Ref.h"
#include "engine/scene/Node.h"
#include "engine/scenefile/NodeLoaderLibrary.h"
#include "engine/scenefile/SceneFileRoles.h"

namespace engine {

class SceneFileReader : public Ref {
public:
    static SceneFileReader* create(NodeLoaderLibrary* library);
    bool init(NodeLoaderLibrary* library);

    // The root node, autoreleased; null (logged) when the file is missing or not a valid document.
    // The owner (may be null) is held while reading.
    Node* readNodeGraphFromFile(const std::string& file, Ref* owner = nullptr);
    // The same from a document in memory; `name` appears in the log lines.
    Node* readNodeGraphFromString(const std::string& json, Ref* owner = nullptr,
                                  const std::string& name = "<memory>");

    Ref* getOwner() const { return owner_.get(); }
    NodeLoaderLibrary* getLibrary() const { return library_.get(); }

    // For loaders: logs a bad value for `key` of the node being read; returns true (the key was known).
    bool badValue(const std::string& key);

    SceneFileReader() = default;

private:
    Node* buildNode(const Json::Value& object, Node* parent, const std::string& path);
    void applyProperties(NodeLoader* loader, Node* node, Node* parent, const Json::Value& object);
    // The receiver of a member or selector: the owner, or for "parent-class" the nearest custom-class
    // ancestor that has the role.
    template <class Role>
    Ref* targetFor(const Json::Value& object, Role** role);
    void bindMember(const Json::Value& object, Node* node);
    void bindSelector(const Json::Value& object, Node* node);

    RefPtr<NodeLoaderLibrary> library_;
    RefPtr<Ref> owner_;
    std::vector<Node*> customAncestors_;
    std::string file_;
    std::string className_;
};

}  // namespace engine
