// A scene change through a colour (black by default): the outgoing scene fades out during the first
// half, the incoming one fades in during the second. Give it to the Director instead of the scene:
//   director.replaceScene(TransitionFade::create(0.5f, next));
// The outgoing scene gets onExitTransitionDidStart at the start and onExit at the end; the incoming one
// gets onEnter at the start and onEnterTransitionDidFinish at the end, after which it is the running
// scene. Touches are not dispatched meanwhile.
#pragma once

#include "engine/scene/Scene.h"

namespace engine {

class TransitionFade : public Scene {
public:
    static TransitionFade* create(float duration, Scene* scene, const Color3B& color = Color3B::BLACK);
    using Scene::init;
    bool init(float duration, Scene* scene, const Color3B& color);

    Scene* getInScene() const { return in_.get(); }
    Scene* getOutScene() const { return out_.get(); }
    float getDuration() const { return duration_; }
    // Opacity of the colour over the scenes now (0..255).
    std::uint8_t getCoverOpacity() const;

    // Set by the Director just before the transition enters.
    void setOutScene(Scene* out, bool cleanupOut);
    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    void visit(Renderer& renderer, const AffineTransform& parentToWorld) override;
    // Ends it now (as if the time were up).
    void finish();

    TransitionFade() = default;

private:
    RefPtr<Scene> in_;
    RefPtr<Scene> out_;
    bool cleanupOut_ = false;
    float duration_ = 0.5f;
    double elapsed_ = 0;
    bool finished_ = false;
    Color3B color_ = Color3B::BLACK;
};

}  // namespace engine
