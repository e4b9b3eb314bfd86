// Class name -> node loader. The default library knows the engine kinds; callers register their own
// classes. A registered name replaces an earlier loader of that name. The library holds its loaders.
#pragma once

#include <map>
#include <set>
#include <string>

#include "engine/base/Ref.h"
#include "engine/scenefile/NodeLoader.h"

namespace engine {

class NodeLoaderLibrary : public Ref {
public:
    // An empty library.
    static NodeLoaderLibrary* library();
    // A library with every engine kind registered.
    static NodeLoaderLibrary* newDefaultLibrary();
    bool init() { return true; }

    void registerDefaultNodeLoaders();
    void registerNodeLoader(const std::string& className, NodeLoader* loader);
    void unregisterNodeLoader(const std::string& className);
    // Null when the class is not registered.
    NodeLoader* getNodeLoader(const std::string& className) const;
    // True for the engine's own kinds (still registered under their own loader); every other class is
    // a custom class, which may bind members and selectors for its descendants.
    bool isEngineKind(const std::string& className) const;

    NodeLoaderLibrary() = default;

private:
    std::map<std::string, RefPtr<NodeLoader>> loaders_;
    std::set<std::string> engineKinds_;
};

}  // namespace engine
