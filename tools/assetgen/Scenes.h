// The scene files (JSON node trees under ccb/), described here as data so every layout lives in
// one place.
#pragma once

#include "tools/assetgen/Preview.h"

#include <filesystem>
#include <functional>
#include <string>

namespace assetgen {

// Writes ccb/*.ccbi; progress(name, nodeCount) per file. Returns the number of files.
// When frames is set, a preview PNG of each scene is written to preview/<name>.png as well.
int writeScenes(const std::filesystem::path& out,
                const std::function<void(const std::string&, int)>& progress,
                const FrameLookup& frames = nullptr);

}  // namespace assetgen
