// The pictures the game service serves for its goods, prizes and grants (96 x 96 PNG each): drawn
// here in the game's own style, a glossy medallion on the row cards' warm colours, so the lists
// show art rather than placeholders. Written with --pictures DIR (server/config/images).
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace assetgen {

// Writes every picture into dir; report gets each file name. Returns how many were written.
int writePictures(const std::filesystem::path& dir, const std::function<void(const std::string&)>& report);

}  // namespace assetgen
