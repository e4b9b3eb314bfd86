/*
 * Runs a fade as a scene of its own that holds the outgoing and the incoming scene. setOutScene()
 * comes before onEnter(); update() then adds up elapsed_ until finish() hands over to the
 * Director. elapsed_ decides both which scene visit() draws and how strongly the colour covers it.
 */
#include "engine/runtime/TransitionFade.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/runtime/Director.h"

namespace engine {
namespace {
// Lets the fade end on the expected frame although summed float frame times may fall slightly
// short.
constexpr double kTimeEpsilon = 1e-6;
}

TransitionFade* TransitionFade::create(float duration, Scene* scene, const Color3B& color) {
    return createAutoreleased<TransitionFade>(duration, scene, color);
}

bool TransitionFade::init(float duration, Scene* scene, const Color3B& color) {
    RETURN_IF(!scene, false, "TransitionFade: null scene");
    RETURN_IF(dynamic_cast<TransitionFade*>(scene), false, "TransitionFade: cannot fade into a fade");
    Scene::init();
    in_ = scene;
    duration_ = duration > 0 ? duration : 0;
    color_ = color;
    return true;
}

void TransitionFade::setOutScene(Scene* out, bool cleanupOut) {
    out_ = out;
    cleanupOut_ = cleanupOut;
}

std::uint8_t TransitionFade::getCoverOpacity() const {
    if (finished_ || duration_ <= 0) return 0;
    const double half = duration_ / 2;
    // Rises to the midpoint, then falls: for a duration of 1 s, 0.25 s gives 0.5 and opacity 128,
    // 0.5 s gives 255, and 0.75 s gives 128 again.
    const double t = elapsed_ < half ? elapsed_ / half : (duration_ - elapsed_) / half;
    return static_cast<std::uint8_t>(std::lround(std::clamp(t, 0.0, 1.0) * 255));
}

void TransitionFade::onEnter() {
    Scene::onEnter();
    elapsed_ = 0;
    finished_ = false;
    if (out_) out_->onExitTransitionDidStart();
    in_->onEnter();
    scheduleUpdate();
}

void TransitionFade::onExit() {
    Scene::onExit();
}

void TransitionFade::update(float dt) {
    if (finished_) return;
    elapsed_ += dt;
    // A duration of 0 ends on the first update, not inside onEnter().
    if (elapsed_ + kTimeEpsilon >= duration_) finish();
}

void TransitionFade::finish() {
    if (finished_) return;
    // Set before the scenes are told, so a finish() call from one of their callbacks returns at
    // once.
    finished_ = true;
    unscheduleUpdate();
    // The Director may let go of this transition in transitionFinished().
    RefPtr<TransitionFade> hold(this);
    if (out_) {
        // The local reference keeps the outgoing scene alive through onExit() and cleanup() while
        // the member is already empty.
        RefPtr<Scene> out = std::move(out_);
        out_ = nullptr;
        out->onExit();
        if (cleanupOut_) out->cleanup();
    }
    in_->onEnterTransitionDidFinish();
    Director::getInstance().transitionFinished(this);
}

void TransitionFade::visit(Renderer& renderer, const AffineTransform& parentToWorld) {
    // Without an outgoing scene the first half draws the colour alone.
    const bool firstHalf = elapsed_ < duration_ / 2;
    Scene* shown = firstHalf ? out_.get() : in_.get();
    if (shown) shown->visit(renderer, parentToWorld);
    const std::uint8_t alpha = getCoverOpacity();
    if (alpha == 0) return;
    const Size size = Director::getInstance().getWinSize();
    renderer.drawSolid(quadForRect(parentToWorld, Rect{0, 0, size.width, size.height}),
                       Color4B{color_, alpha});
}

}  // namespace engine
