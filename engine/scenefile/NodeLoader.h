// Node loaders: one per scene-file class. A loader makes the node and applies the document's keys to
// it. NodeLoader handles the keys every node has; the engine kinds' loaders add their own, and a custom
// class's loader derives from the loader of the kind its class derives from and overrides createNode
// (ClassNodeLoader does exactly that).
#pragma once

#include <string>

#include <json/json.h>

#include "engine/base/Ref.h"
#include "engine/scene/Node.h"

namespace engine {

class SceneFileReader;

class NodeLoader : public Ref {
public:
    static NodeLoader* loader();
    bool init() { return true; }

    // A new node of this loader's class, autoreleased; null fails the node (logged by the reader).
    virtual Node* createNode(Node* parent, SceneFileReader& reader);
    // Applies one key. Returns false when this loader does not know the key (the reader logs it); a
    // known key with a value of the wrong type is logged through reader.badValue and returns true.
    virtual bool onHandleProperty(Node* node, Node* parent, const std::string& key, const Json::Value& value,
                                  SceneFileReader& reader);

    NodeLoader() = default;
};

class LayerLoader : public NodeLoader {
public:
    static LayerLoader* loader();
    Node* createNode(Node* parent, SceneFileReader& reader) override;
};

class LayerColorLoader : public LayerLoader {
public:
    static LayerColorLoader* loader();
    Node* createNode(Node* parent, SceneFileReader& reader) override;
};

class SpriteLoader : public NodeLoader {
public:
    static SpriteLoader* loader();
    Node* createNode(Node* parent, SceneFileReader& reader) override;
    bool onHandleProperty(Node* node, Node* parent, const std::string& key, const Json::Value& value,
                          SceneFileReader& reader) override;
};

class LabelLoader : public NodeLoader {
public:
    static LabelLoader* loader();
    Node* createNode(Node* parent, SceneFileReader& reader) override;
    bool onHandleProperty(Node* node, Node* parent, const std::string& key, const Json::Value& value,
                          SceneFileReader& reader) override;
};

class MenuLoader : public LayerLoader {
public:
    static MenuLoader* loader();
    Node* createNode(Node* parent, SceneFileReader& reader) override;
    bool onHandleProperty(Node* node, Node* parent, const std::string& key, const Json::Value& value,
                          SceneFileReader& reader) override;
};

class MenuItemImageLoader : public NodeLoader {
public:
    static MenuItemImageLoader* loader();
    Node* createNode(Node* parent, SceneFileReader& reader) override;
    bool onHandleProperty(Node* node, Node* parent, const std::string& key, const Json::Value& value,
                          SceneFileReader& reader) override;
};

class ControlButtonLoader : public LayerLoader {
public:
    static ControlButtonLoader* loader();
    Node* createNode(Node* parent, SceneFileReader& reader) override;
    bool onHandleProperty(Node* node, Node* parent, const std::string& key, const Json::Value& value,
                          SceneFileReader& reader) override;
};

class ScrollViewLoader : public LayerLoader {
public:
    static ScrollViewLoader* loader();
    Node* createNode(Node* parent, SceneFileReader& reader) override;
    bool onHandleProperty(Node* node, Node* parent, const std::string& key, const Json::Value& value,
                          SceneFileReader& reader) override;
};

// The loader of a custom class T built on the engine kind whose loader is Base:
//   library->registerNodeLoader("ModeClassicLayer", ClassNodeLoader<ModeClassicLayer>::loader());
template <class T, class Base = LayerLoader>
class ClassNodeLoader : public Base {
public:
    static ClassNodeLoader* loader() {
        auto* l = new ClassNodeLoader();
        l->autorelease();
        return l;
    }
    Node* createNode(Node* parent, SceneFileReader& reader) override { return T::create(); }
};

// Value readers for loaders: false (and `out` untouched) when the value has another shape.
bool readVec2(const Json::Value& value, Vec2& out);
bool readSize(const Json::Value& value, Size& out);
bool readColor(const Json::Value& value, Color3B& out);

}  // namespace engine
