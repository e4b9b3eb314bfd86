// A scene file as an asset may carry it: any bytes read with the engine's loaders and the play
// table's, owned by a classic play table that binds the members it names. Must never crash, hang,
// read out of bounds or leak; what it cannot read raises the assert box or gives nothing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/resource/FileUtils.h"
#include "engine/runtime/Director.h"
#include "engine/scenefile/NodeLoaderLibrary.h"
#include "engine/scenefile/SceneFileReader.h"
#include "online/ModeClassicLayer.h"
#include "online/ModeLayerLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        engine::Log::setEcho(false);
        engine::MessageBox::setSink([](const std::string&, const std::string&) {});
        engine::FileUtils::getInstance().setResourceRoot(KESTROVA_ASSET_DIR);
        engine::Director::getInstance().reset();
        engine::Director::getInstance().setDesignResolutionSize(320, 480);
        return true;
    }();
    (void)ready;
    {
        engine::RefPtr<engine::NodeLoaderLibrary> library(engine::NodeLoaderLibrary::newDefaultLibrary());
        library->registerNodeLoader("ModeBaseLayer", ModeBaseLayerLoader::loader());
        library->registerNodeLoader("ModeClassicLayer", ModeClassicLayerLoader::loader());
        engine::RefPtr<engine::SceneFileReader> reader(engine::SceneFileReader::create(library));
        engine::RefPtr<ModeClassicLayer> owner(ModeClassicLayer::create());
        reader->readNodeGraphFromString(std::string(reinterpret_cast<const char*>(data), size), owner.get(),
                                        "fuzz.ccbi");
    }
    engine::AutoreleasePool::current().drain();
    return 0;
}
