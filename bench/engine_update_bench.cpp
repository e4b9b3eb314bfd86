// Update cost of a busy scene: 1000 sprite-like nodes, each running a repeat-forever frame animation and
// a move, on the headless renderer. One iteration is one frame's scheduler + actions + visit; the
// "frame_fraction" counter is that time over a 16.7 ms frame (target: at most 1/30, i.e. 0.033).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "engine/action/ActionInterval.h"
#include "engine/action/ActionManager.h"
#include "engine/action/Animation.h"
#include "engine/backend/headless/HeadlessPlatform.h"
#include "engine/runtime/Director.h"
#include "engine/runtime/Scheduler.h"
#include "engine/scene/Scene.h"

using namespace engine;

namespace {

// What a sprite does per frame without the widget library: takes frames and emits one textured quad.
class BenchSprite : public Node, public SpriteFrameTarget {
public:
    // Keeps a plain pointer without retaining it, so the frame must be kept alive elsewhere for as
    // long as this node can be drawn.
    void setSpriteFrame(SpriteFrame* frame) override { frame_ = frame; }
    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override {
        // Until the animation has delivered a first frame there is nothing to draw.
        if (!frame_) return;
        const Rect& r = frame_->getRect();
        renderer.drawTexture(frame_->getTexture()->getId(), r, frame_->isRotated(),
                             quadForRect(nodeToWorld, Rect{0, 0, r.size.width, r.size.height}),
                             Color4B{getDisplayedColor(), getDisplayedOpacity()});
    }

private:
    SpriteFrame* frame_ = nullptr;
};

// Builds the scene, runs one untimed frame, then drives the scheduler, the actions and the visit
// by hand, so the rest of the Director's main loop stays out of the measurement.
void BM_UpdateThousandAnimatedSprites(benchmark::State& state) {
    Director& director = Director::getInstance();
    director.reset();
    director.setDesignResolutionSize(320, 480);
    const int count = static_cast<int>(state.range(0));

    const std::vector<std::uint8_t> pixels(64 * 64 * 4, 200);
    RefPtr<Texture2D> texture = Texture2D::createWithPixels(director.getRenderer(), 64, 64, pixels.data());
    std::vector<SpriteFrame*> frames;
    // Four 16 x 16 cells along the top row of the texture, at x = 0, 16, 32 and 48.
    for (int i = 0; i < 4; ++i) frames.push_back(SpriteFrame::create(texture.get(), Rect{16.0f * i, 0, 16, 16}));

    RefPtr<Scene> scene = Scene::create();
    for (int i = 0; i < count; ++i) {
        auto* sprite = createAutoreleased<BenchSprite>();
        sprite->setAnchorPoint(Vec2{0.5f, 0.5f});
        sprite->setContentSize(Size{16, 16});
        // Lays the nodes out 32 to a row. With 1000 nodes the last one, i = 999, is in column 7 of
        // row 31, at (70, 465), still inside the 320 x 480 design size.
        sprite->setPosition(static_cast<float>(i % 32) * 10, static_cast<float>(i / 32) * 15);
        scene->addChild(sprite);
        sprite->runAction(RepeatForever::create(Animate::create(Animation::create(frames, 0.1f))));
        // The two moves cancel out, so after each one-second cycle a node is back where it began
        // and does not drift however many iterations run.
        sprite->runAction(RepeatForever::create(
            Sequence::create(MoveBy::create(0.5f, Vec2{20, 0}), MoveBy::create(0.5f, Vec2{-20, 0}))));
    }
    director.runWithScene(scene.get());
    director.mainLoop(1.0f / 60);
    HeadlessRenderer& headless = static_cast<HeadlessRenderer&>(director.getRenderer());
    // Called once before the loop and not inside it, so the draw count read at the end spans the
    // iterations and has to be divided by their number.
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
        scene->visit(renderer, AffineTransform::identity());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perFrame = seconds / static_cast<double>(state.iterations());
    // A frame that costs 0.5 ms gives 0.0005 * 60 = 0.03, just under the target of 0.033.
    state.counters["frame_fraction"] = perFrame / (1.0 / 60);
    state.counters["target_fraction"] = 1.0 / 30;
    state.counters["draws_per_frame"] =
        static_cast<double>(headless.drawCallsThisFrame()) / static_cast<double>(state.iterations());
    director.reset();
    scene.reset();
    texture.reset();
}

}  // namespace

BENCHMARK(BM_UpdateThousandAnimatedSprites)->Arg(1000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
