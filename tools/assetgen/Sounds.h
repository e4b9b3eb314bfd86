// The game's sound effects and background tunes, synthesised and written as Ogg Vorbis.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace assetgen {

// The effect file names in effect-number order (46 entries).
const std::vector<std::string>& effectFileNames();

// Writes audio/<effect>.ogg for every effect plus audio/bg1.ogg and audio/BG2.ogg.
// progress(name, seconds, bytes) is called once per file. Returns the number of files.
int writeSounds(const std::filesystem::path& out,
                const std::function<void(const std::string&, double, size_t)>& progress);

}  // namespace assetgen
