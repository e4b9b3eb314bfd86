// A quick Cairo rendering of a scene tree with the generator's own frames, written next to the
// assets so a layout can be judged without the engine. Custom classes draw as plain layers.
#pragma once

#include "tools/assetgen/Canvas.h"

#include <json/value.h>

#include <filesystem>
#include <functional>
#include <string>

namespace assetgen {

using FrameLookup = std::function<const Image*(const std::string&)>;

void renderScenePreview(const Json::Value& doc, const FrameLookup& frames, const std::filesystem::path& file);

}  // namespace assetgen
