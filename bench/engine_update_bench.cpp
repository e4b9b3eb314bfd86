// A busy scene of 1000 small sprites, each running a repeat-forever frame animation (16 x 16 frames of one
// sheet) and a move, measured two ways:
// - BM_UpdateThousandAnimatedSprites_NoDrawing: the scheduler, the actions and the visit on the headless
//   renderer, which draws nothing: the engine's own update cost (target: at most 1/30 of a frame).
// - BM_ThousandAnimatedSpritesDrawn: the same scene as whole Director frames drawn into a 640 x 960
//   window on the platform `kestrova --headless` draws on; argument 1 also turns every sprite all the
//   time (target: at most 0.05 of a frame upright). "drawn_fraction" is the share of the last frame's
//   pixels that are not the cleared black, "one_to_one" the share of draws copied 1:1.
// "frame_fraction" is the mean time over a 16.7 ms frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/DrawnFrame.h"
#include "engine/action/ActionInterval.h"
#include "engine/action/ActionManager.h"
#include "engine/action/Animation.h"
#include "engine/backend/headless/HeadlessPlatform.h"
#include "engine/runtime/Director.h"
#include "engine/runtime/Scheduler.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

using namespace engine;

namespace {

// A 64 x 16 sheet of four 16 x 16 cells, each a soft-edged disc of its own colour.
std::vector<std::uint8_t> sheetPixels() {
    std::vector<std::uint8_t> rgba(64 * 16 * 4);
    const std::uint8_t colours[4][3] = {{230, 60, 60}, {60, 200, 90}, {70, 110, 240}, {240, 200, 40}};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x) {
            const int cell = x / 16;
            const float dx = static_cast<float>(x % 16) - 7.5f, dy = static_cast<float>(y) - 7.5f;
            const float d = dx * dx + dy * dy;
            std::uint8_t* p = &rgba[(y * 64 + x) * 4];
            p[0] = colours[cell][0];
            p[1] = colours[cell][1];
            p[2] = colours[cell][2];
            p[3] = static_cast<std::uint8_t>(d < 36 ? 255 : d < 64 ? 160 : 0);
        }
    return rgba;
}

// 1000 sprites in a grid over the design area, animated and moving (and turning when asked).
struct ThousandSprites {
    explicit ThousandSprites(bool turning) {
        Director& director = Director::getInstance();
        const std::vector<std::uint8_t> pixels = sheetPixels();
        sheet = Texture2D::createWithPixels(director.getRenderer(), 64, 16, pixels.data());
        std::vector<SpriteFrame*> frames;
        for (int i = 0; i < 4; ++i)
            frames.push_back(SpriteFrame::create(sheet.get(), Rect{16.0f * i, 0, 16, 16}));
        scene = Scene::create();
        for (int i = 0; i < 1000; ++i) {
            Sprite* sprite = Sprite::createWithSpriteFrame(frames[i % 4]);
            sprite->setPosition(static_cast<float>(i % 32) * 10 + 5, static_cast<float>(i / 32) * 15 + 8);
            scene->addChild(sprite);
            sprite->runAction(RepeatForever::create(Animate::create(Animation::create(frames, 0.1f))));
            sprite->runAction(RepeatForever::create(
                Sequence::create(MoveBy::create(0.5f, Vec2{20, 0}), MoveBy::create(0.5f, Vec2{-20, 0}))));
            if (turning) sprite->runAction(RepeatForever::create(RotateBy::create(1.0f, 90)));
        }
        director.runWithScene(scene.get());
        director.mainLoop(1.0f / 60);
    }
    RefPtr<Texture2D> sheet;
    RefPtr<Scene> scene;
};

void BM_UpdateThousandAnimatedSprites_NoDrawing(benchmark::State& state) {
    Director& director = Director::getInstance();
    director.reset();
    director.setDesignResolutionSize(320, 480);
    {
        ThousandSprites sprites(false);
        HeadlessRenderer& headless = static_cast<HeadlessRenderer&>(director.getRenderer());
        headless.beginFrame();
        Scheduler& scheduler = director.getScheduler();
        ActionManager& actions = director.getActionManager();
        Renderer& renderer = director.getRenderer();
        const float dt = 1.0f / 60;
        double seconds = 0;
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            scheduler.update(dt);
            actions.update(dt);
            sprites.scene->visit(renderer, AffineTransform::identity());
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        const double perFrame = seconds / static_cast<double>(state.iterations());
        state.counters["frame_fraction"] = perFrame / (1.0 / 60);
        state.counters["target_fraction"] = 1.0 / 30;
        state.counters["draws_per_frame"] =
            static_cast<double>(headless.drawCallsThisFrame()) / static_cast<double>(state.iterations());
        director.reset();
    }
}
BENCHMARK(BM_UpdateThousandAnimatedSprites_NoDrawing)->Unit(benchmark::kMicrosecond);

void BM_ThousandAnimatedSpritesDrawn(benchmark::State& state) {
    Director& director = Director::getInstance();
    director.reset();
    SdlPlatform* sdl = bench::installHeadlessPlatform(director, 640, 960);
    if (!sdl) {
        state.SkipWithError("no SDL offscreen platform");
        return;
    }
    director.setDesignResolutionSize(320, 480);
    {
        ThousandSprites sprites(state.range(0) != 0);
        double seconds = 0;
        std::size_t draws = 0, oneToOne = 0;
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            director.mainLoop(1.0f / 60);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            draws += sdl->sdlRenderer().drawCalls();
            oneToOne += sdl->sdlRenderer().oneToOneCopies();
        }
        const double n = static_cast<double>(state.iterations());
        state.counters["ms_per_frame"] = seconds / n * 1000;
        state.counters["frame_fraction"] = seconds / n / (1.0 / 60);
        state.counters["target_fraction"] = 0.05;
        state.counters["draws_per_frame"] = static_cast<double>(draws) / n;
        state.counters["one_to_one"] = draws ? static_cast<double>(oneToOne) / static_cast<double>(draws) : 0;
        const bench::FrameLook look = bench::lookAtLastFrame(*sdl);
        state.counters["drawn_fraction"] = look.drawnFraction;
        if (draws < 1000 * static_cast<std::size_t>(state.iterations()) || look.drawnFraction <= 0)
            state.SkipWithError("the sprites were not drawn");
    }
    director.reset();  // the scene and its textures go before the SDL renderer
}
BENCHMARK(BM_ThousandAnimatedSpritesDrawn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
