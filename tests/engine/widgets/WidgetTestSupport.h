// Shared setup for the widget tests: a sprite sheet on disk (the fixture plist next to a PNG written
// here with SDL_image) and small scenes to put widgets on the stage.
#pragma once

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/resource/FileUtils.h"
#include "engine/scene/Scene.h"
#include "tests/support/Harness.h"

namespace widget_tests {

inline std::string fixturePath(const std::string& name) {
    return std::string(WIDGET_FIXTURES) + "/" + name;
}

inline void copyFile(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
}

// A width x height PNG of opaque white.
inline void writePng(const std::string& path, int width, int height) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(s, nullptr);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 255, 255, 255));
    ASSERT_EQ(IMG_SavePNG(s, path.c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(s);
}

// Makes the harness's data dir the resource root and puts sheet.plist + sheet.png (40 x 20) there.
inline void installSheet(testing_support::Harness& h) {
    engine::FileUtils::getInstance().setResourceRoot(h.dataDir());
    copyFile(fixturePath("sheet.plist"), h.dataDir() + "sheet.plist");
    writePng(h.dataDir() + "sheet.png", 40, 20);
}

// A scene on the stage holding `node`.
inline engine::Scene* stage(testing_support::Harness& h, engine::Node* node) {
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(node);
    h.runScene(scene);
    return scene;
}

}  // namespace widget_tests
