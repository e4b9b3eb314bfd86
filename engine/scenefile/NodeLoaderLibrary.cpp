/*
 * Maps class names from scene files to the loaders that build them, and remembers in engineKinds_
 * which names still stand for the built-in loaders. Registering a custom loader under a built-in
 * name replaces the entry and drops that mark.
 */
#include "engine/scenefile/NodeLoaderLibrary.h"

namespace engine {

NodeLoaderLibrary* NodeLoaderLibrary::library() {
    return createAutoreleased<NodeLoaderLibrary>();
}

NodeLoaderLibrary* NodeLoaderLibrary::newDefaultLibrary() {
    NodeLoaderLibrary* lib = library();
    lib->registerDefaultNodeLoaders();
    return lib;
}

void NodeLoaderLibrary::registerDefaultNodeLoaders() {
    const std::pair<const char*, NodeLoader*> kinds[] = {
        {"Node", NodeLoader::loader()},
        {"Layer", LayerLoader::loader()},
        {"LayerColor", LayerColorLoader::loader()},
        {"Sprite", SpriteLoader::loader()},
        {"Label", LabelLoader::loader()},
        {"Menu", MenuLoader::loader()},
        {"MenuItemImage", MenuItemImageLoader::loader()},
        {"ControlButton", ControlButtonLoader::loader()},
        {"ScrollView", ScrollViewLoader::loader()},
    };
    // Storing in loaders_ keeps these autoreleased loaders alive. Running this again puts the
    // defaults back over custom loaders of the same names.
    for (const auto& [name, loader] : kinds) {
        loaders_[name] = loader;
        engineKinds_.insert(name);
    }
}

void NodeLoaderLibrary::registerNodeLoader(const std::string& className, NodeLoader* loader) {
    // A null loader is ignored and does not remove an existing entry; unregisterNodeLoader does
    // that.
    if (!loader) return;
    loaders_[className] = loader;
    engineKinds_.erase(className);
}

void NodeLoaderLibrary::unregisterNodeLoader(const std::string& className) {
    loaders_.erase(className);
    engineKinds_.erase(className);
}

NodeLoader* NodeLoaderLibrary::getNodeLoader(const std::string& className) const {
    auto it = loaders_.find(className);
    return it == loaders_.end() ? nullptr : it->second.get();
}

bool NodeLoaderLibrary::isEngineKind(const std::string& className) const {
    return engineKinds_.count(className) > 0;
}

}  // namespace engine
