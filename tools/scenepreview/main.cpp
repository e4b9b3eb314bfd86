// kestrova-scenepreview: draws one frame of a scene file through the engine, offscreen, as a PNG, so a
// layout can be judged before the code of its screen exists. Custom classes become plain layers that
// take every member and selector; the start-up sheets are loaded first, as the game has them by then.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include <json/json.h>

#include "engine/backend/sdl/SdlPlatform.h"
#include "engine/base/Log.h"
#include "engine/resource/FileUtils.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/scenefile/NodeLoader.h"
#include "engine/scenefile/NodeLoaderLibrary.h"
#include "engine/scenefile/SceneFileReader.h"

namespace fs = std::filesystem;

namespace {

// Resource paths, loaded after main has set the resource root. A sheet that fails to load is named
// on stderr and the preview goes on without it.
const char* const kStartupSheets[] = {"plist/load/load.plist", "plist/coin/coin.plist",
                                      "plist/event/event.plist", "plist/number/number.plist"};
// Twice the 320x480 design size set in main on both axes, so the default window has the same
// proportions as the design.
constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 960;

struct Tally {
    int members = 0;
    int selectors = 0;
};
Tally tally;

// Takes whatever the file binds; buttons get callbacks that do nothing.
class StandInRoles : public engine::MemberVariableAssigner, public engine::SelectorResolver {
public:
    bool onAssignMember(engine::Ref*, const char*, engine::Node*) override {
        ++tally.members;
        return true;
    }
    // Hands back a callable that does nothing rather than an empty callback, whatever the selector
    // is called.
    engine::MenuCallback onResolveMenuItemSelector(engine::Ref*, const char*) override {
        ++tally.selectors;
        return [](engine::Ref*) {};
    }
    engine::ControlCallback onResolveControlSelector(engine::Ref*, const char*) override {
        ++tally.selectors;
        return [](engine::Ref*, int) {};
    }
};

class StandInLayer : public engine::Layer, public StandInRoles {
public:
    static StandInLayer* create() { return engine::createAutoreleased<StandInLayer>(); }
};

// The reader's owner, for names bound without "parent-class".
class StandInOwner : public engine::Ref, public StandInRoles {};

// Walks the node tree depth first and gathers the class names. The set drops repeats: a root "A"
// with two children "B" gives A and B. Anything that is not an object ends the walk, so a document
// without a root adds nothing.
void collectClasses(const Json::Value& node, std::set<std::string>& out) {
    if (!node.isObject()) return;
    // Through a const reference a missing key reads as null and is not inserted, so a node without
    // a class is simply passed over while its children are still visited.
    if (node["class"].isString()) out.insert(node["class"].asString());
    const Json::Value& children = node["children"];
    if (children.isArray())
        for (const Json::Value& child : children) collectClasses(child, out);
}

// Returns 2 for main to pass on; failures after the options are read exit 1. The default window
// size in the text comes from the constants, so it follows them when they change.
int usage() {
    std::fprintf(stderr,
                 "usage: kestrova-scenepreview FILE.ccbi OUT.png [--assets DIR] [--nearest] [--window WxH]\n"
                 "                             [--frames N] [--stretch]\n"
                 "  draws the scene file offscreen and writes the last frame as PNG\n"
                 "  --assets DIR   resource root (default: the folder above the file's folder)\n"
                 "  --nearest      no filtering of scaled art (exact texels)\n"
                 "  --window WxH   window size in pixels (default %dx%d)\n"
                 "  --frames N     frames to draw before the picture (default 1; art drawn again is\n"
                 "                 copied from its kept scaled copy from the second frame on)\n"
                 "  --stretch      stretch every region at each draw instead (to compare against)\n",
                 kWindowWidth, kWindowHeight);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string file, out, assets;
    bool nearest = false, stretch = false;
    int width = kWindowWidth, height = kWindowHeight, frames = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--nearest") {
            nearest = true;
        } else if (arg == "--stretch") {
            stretch = true;
        } else if (arg == "--window") {
            // Both numbers are needed: "800x600" converts two, "800" only one and is refused. The
            // test on argc comes first, so ++i never steps past the last argument.
            if (i + 1 >= argc || std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 1 ||
                height < 1)
                return usage();
        } else if (arg == "--frames") {
            if (i + 1 >= argc || std::sscanf(argv[++i], "%d", &frames) != 1 || frames < 1) return usage();
        } else if (arg == "--assets") {
            if (i + 1 >= argc) return usage();
            assets = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            return usage();
        } else if (file.empty()) {
            // The first bare argument is the scene and the second the picture; a third is refused.
            file = arg;
        } else if (out.empty()) {
            out = arg;
        } else {
            return usage();
        }
    }
    if (file.empty() || out.empty()) return usage();

    std::error_code ec;
    const fs::path scenePath = fs::absolute(file, ec);
    // For /art/ccbi/menu.ccbi the root becomes /art. The path is made absolute first because a
    // bare "menu.ccbi" has no parent folders to climb.
    if (assets.empty()) assets = scenePath.parent_path().parent_path().string();
    engine::FileUtils::getInstance().setResourceRoot(assets);

    // The classes the file names, so that every custom one gets a stand-in before the read.
    const auto bytes = engine::FileUtils::getInstance().getContents(scenePath.string());
    // An unreadable file ends the run here, before any video platform is created.
    if (!bytes) {
        std::fprintf(stderr, "kestrova-scenepreview: cannot read %s\n", file.c_str());
        return 1;
    }
    // Serves only the search for class names; the scene reader is later given the path and not
    // this document.
    Json::Value doc;
    {
        Json::CharReaderBuilder builder;
        std::string errors;
        std::istringstream in(*bytes);
        // A broken document is reported by the reader below; the class scan just finds nothing.
        Json::parseFromStream(builder, in, &doc, &errors);
    }

    engine::SdlPlatform::Options options;
    options.width = width;
    options.height = height;
    options.offscreen = true;
    options.smoothScaling = !nearest;
    options.title = "kestrova-scenepreview";
    std::unique_ptr<engine::SdlPlatform> platform = engine::SdlPlatform::create(options);
    if (!platform) {
        std::fprintf(stderr, "kestrova-scenepreview: the offscreen video driver is not available\n");
        return 1;
    }
    // Taken before the platform is moved into the director, which leaves the local pointer empty.
    // The move passes on ownership without moving the object, so the reference still serves for
    // the draw counts at the end.
    engine::SdlRenderer& renderer = platform->sdlRenderer();
    renderer.setKeepScaledRegions(!stretch);
    engine::Director& director = engine::Director::getInstance();
    director.setPlatform(std::move(platform));
    // The design size stays fixed; --window changes only the pixel size of the platform.
    director.setDesignResolutionSize(320, 480);

    // From here on failures set the code instead of returning, so the block ends, the owner is let
    // go and director.reset() still runs.
    int code = 0;
    {
        for (const char* sheet : kStartupSheets) {
            if (!engine::SpriteFrameCache::getInstance().addSpriteFramesWithFile(sheet))
                std::fprintf(stderr, "kestrova-scenepreview: start-up sheet %s not loaded\n", sheet);
        }

        engine::NodeLoaderLibrary* library = engine::NodeLoaderLibrary::newDefaultLibrary();
        std::set<std::string> classes;
        collectClasses(doc["root"], classes);
        std::set<std::string> standIns;
        for (const std::string& cls : classes) {
            if (library->getNodeLoader(cls)) continue;
            library->registerNodeLoader(cls, engine::ClassNodeLoader<StandInLayer>::loader());
            standIns.insert(cls);
        }

        // A new object starts with one reference and the RefPtr adds its own, which is why one is
        // released below. The owner then lives to the end of the block, past the read and the
        // drawing.
        engine::RefPtr<StandInOwner> owner(new StandInOwner());
        owner->release();  // the RefPtr holds the only reference
        engine::SceneFileReader* reader = engine::SceneFileReader::create(library);
        engine::Node* root = reader->readNodeGraphFromFile(scenePath.string(), owner.get());
        if (!root) {
            std::fprintf(stderr, "kestrova-scenepreview: %s could not be loaded\n", file.c_str());
            code = 1;
        } else {
            engine::Scene* scene = engine::Scene::create();
            scene->addChild(root);
            director.runWithScene(scene);
            // At least one frame is drawn, since --frames refuses values below 1; the screenshot
            // needs a finished frame.
            for (int frame = 0; frame < frames; ++frame) director.mainLoop(0);
            // Asks the director for the platform, as the local pointer was emptied by the move.
            if (!director.getPlatform().saveScreenshot(out)) {
                std::fprintf(stderr, "kestrova-scenepreview: cannot write %s\n", out.c_str());
                code = 1;
            } else {
                // The set is sorted, so the names come out in a stable order, for example "A, B".
                // The renderer's counts are read here, while the director still holds the
                // platform.
                std::string names;
                for (const std::string& cls : standIns) names += (names.empty() ? "" : ", ") + cls;
                std::printf(
                    "%s -> %s: %d members, %d selectors; stand-ins: %s; %zu of %zu draws copied 1:1\n",
                    file.c_str(), out.c_str(), tally.members, tally.selectors,
                    names.empty() ? "none" : names.c_str(), renderer.oneToOneCopies(), renderer.drawCalls());
            }
        }
    }
    director.reset();  // scenes and textures go before the SDL platform
    return code;
}
