// Drawing cost of a busy screen on the software renderer: 250 animated sprites (frame animation from one
// sheet, moving, scaled) plus 10 labels (two of them changing every frame) in a 640 x 960 offscreen SDL
// window, the platform `kestrova --headless` draws on. Arguments: sprite count, and 1 when every sprite
// also turns all the time; 0 sprites is the cost of the labels, clearing and showing alone. One iteration
// is one whole Director frame: events, actions, drawing into the window-sized frame, showing it.
// "frame_fraction" is that time over a 16.7 ms frame (target: <= 0.5); "drawn_fraction" the share of the
// last frame's pixels that are not the cleared black, "one_to_one" the share of draws copied 1:1.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "bench/DrawnFrame.h"
#include "engine/action/ActionInterval.h"
#include "engine/action/Animation.h"
#include "engine/resource/SpriteFrame.h"
#include "engine/resource/Texture2D.h"
#include "engine/runtime/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

using namespace engine;

namespace {

// A 128 x 32 sheet of four 32 x 32 cells: a disc in a different colour in each, soft transparent edges.
std::vector<std::uint8_t> sheetPixels() {
    std::vector<std::uint8_t> rgba(128 * 32 * 4);
    const std::uint8_t colours[4][3] = {{230, 60, 60}, {60, 200, 90}, {70, 110, 240}, {240, 200, 40}};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 128; ++x) {
            const int cell = x / 32;
            const float dx = static_cast<float>(x % 32) - 15.5f, dy = static_cast<float>(y) - 15.5f;
            const float d = std::sqrt(dx * dx + dy * dy);
            std::uint8_t* p = &rgba[(y * 128 + x) * 4];
            p[0] = colours[cell][0];
            p[1] = colours[cell][1];
            p[2] = colours[cell][2];
            p[3] = static_cast<std::uint8_t>(d < 14 ? 255 : d < 16 ? (16 - d) * 127 : 0);
        }
    return rgba;
}

void BM_RenderFrame250SpritesAnd10Labels(benchmark::State& state) {
    Director& director = Director::getInstance();
    director.reset();
    SdlPlatform* sdl = bench::installHeadlessPlatform(director, 640, 960);
    if (!sdl) {
        state.SkipWithError("no SDL offscreen platform");
        return;
    }
    director.setDesignResolutionSize(320, 480);

    const std::vector<std::uint8_t> pixels = sheetPixels();
    RefPtr<Texture2D> sheet = Texture2D::createWithPixels(director.getRenderer(), 128, 32, pixels.data());
    std::vector<SpriteFrame*> frames;
    for (int i = 0; i < 4; ++i)
        frames.push_back(SpriteFrame::create(sheet.get(), Rect{32.0f * i, 0, 32, 32}));

    Scene* scene = Scene::create();
    const int sprites = static_cast<int>(state.range(0));
    const bool turning = state.range(1) != 0;
    for (int i = 0; i < sprites; ++i) {
        Sprite* sprite = Sprite::createWithSpriteFrame(frames[i % 4]);
        sprite->setPosition(static_cast<float>(i % 16) * 20 + 10, static_cast<float>(i / 16) * 28 + 20);
        sprite->setScale(0.6f + 0.1f * static_cast<float>(i % 5));
        sprite->runAction(RepeatForever::create(Animate::create(Animation::create(frames, 0.1f))));
        sprite->runAction(RepeatForever::create(
            Sequence::create(MoveBy::create(0.5f, Vec2{12, 6}), MoveBy::create(0.5f, Vec2{-12, -6}))));
        if (turning) sprite->runAction(RepeatForever::create(RotateBy::create(1.0f, 90)));
        scene->addChild(sprite);
    }
    std::vector<Label*> counters;
    for (int i = 0; i < 10; ++i) {
        Label* label = Label::create("label " + std::to_string(i) + ": 0", "Helvetica", 16);
        label->setPosition(80 + 160 * static_cast<float>(i % 2), 470 - 22 * static_cast<float>(i / 2));
        scene->addChild(label, 1);
        if (i < 2) counters.push_back(label);
    }
    director.runWithScene(scene);
    director.mainLoop(1.0f / 60);

    long frame = 0;
    double seconds = 0;
    std::size_t draws = 0, oneToOne = 0;
    for (auto _ : state) {
        for (Label* label : counters) label->setString("coins " + std::to_string(++frame));
        const auto start = std::chrono::steady_clock::now();
        director.mainLoop(1.0f / 60);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        draws += sdl->sdlRenderer().drawCalls();
        oneToOne += sdl->sdlRenderer().oneToOneCopies();
    }
    const double perFrame = seconds / static_cast<double>(state.iterations());
    state.counters["ms_per_frame"] = perFrame * 1000;
    state.counters["frame_fraction"] = perFrame / (1.0 / 60);
    state.counters["target_fraction"] = 0.5;
    state.counters["draws_per_frame"] = static_cast<double>(draws) / static_cast<double>(state.iterations());
    state.counters["one_to_one"] = draws ? static_cast<double>(oneToOne) / static_cast<double>(draws) : 0;
    const bench::FrameLook look = bench::lookAtLastFrame(*sdl);
    state.counters["drawn_fraction"] = look.drawnFraction;
    if (look.drawnFraction <= 0) state.SkipWithError("the last frame is blank");

    sheet = nullptr;
    director.reset();  // the scene and its textures go before the SDL renderer
}
BENCHMARK(BM_RenderFrame250SpritesAnd10Labels)
    ->Args({250, 0})
    ->Args({250, 1})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
