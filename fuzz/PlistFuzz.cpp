// A sprite-sheet plist as an asset may carry it: any bytes through the sheet parser. Must never
// crash, hang, read out of bounds or leak; a sheet it cannot read gives nothing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/Log.h"
#include "engine/resource/SpriteSheet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        engine::Log::setEcho(false);
        return true;
    }();
    (void)quiet;
    engine::parseSpriteSheet(std::string(reinterpret_cast<const char*>(data), size), "fuzz.plist");
    return 0;
}
