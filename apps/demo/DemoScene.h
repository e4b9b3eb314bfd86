// The engine demo: coloured squares on the move, a label or two, a square that follows taps and a
// counter of back presses. Shows the engine working before any game exists.
#pragma once

#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"

class DemoLayer : public engine::Layer {
public:
    static engine::Scene* scene();
    static DemoLayer* create();
    bool init() override;

    bool onTouchBegan(const engine::Touch& touch) override;
    void onTouchMoved(const engine::Touch& touch) override;
    void keyBackClicked() override;

    int backPresses() const { return backPresses_; }

private:
    engine::Node* follower_ = nullptr;
    engine::Node* backLabel_ = nullptr;
    int backPresses_ = 0;
};
