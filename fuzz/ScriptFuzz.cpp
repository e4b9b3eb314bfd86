// A session script as anyone may write it: any text. Must never crash, hang or read out of bounds;
// a line it cannot read is an error naming the line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/backend/ScriptRunner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    engine::Script::parse(std::string(reinterpret_cast<const char*>(data), size), &error);
    return 0;
}
