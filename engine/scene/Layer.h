// A full-screen node that can take touches and the back key while it is on the stage.
// Touch: registers with the Director's TouchDispatcher on onEnter (when enabled) and leaves it on onExit.
// Back key: registers with the KeyDispatcher likewise; the running scene's layers get keyBackClicked().
#pragma once

#include "engine/runtime/KeyDispatcher.h"
#include "engine/runtime/TouchDispatcher.h"
#include "engine/scene/Node.h"

namespace engine {

class Layer : public Node, public TouchHandler, public KeyHandler {
public:
    static Layer* create();
    bool init() override;

    void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return touchEnabled_; }
    // Lower is served first; 0 by default. Takes effect at once when registered.
    void setTouchPriority(int priority);
    int getTouchPriority() const { return touchPriority_; }
    // A swallowing layer that claims a touch hides it from every later handler. Off by default.
    void setSwallowsTouches(bool swallows);
    bool isSwallowsTouches() const { return swallowsTouches_; }

    void setKeypadEnabled(bool enabled);
    bool isKeypadEnabled() const { return keypadEnabled_; }

    // Touch handling: return true from onTouchBegan to claim the touch (default: false).
    bool onTouchBegan(const Touch& touch) override;
    void onTouchMoved(const Touch& touch) override;
    void onTouchEnded(const Touch& touch) override;
    void onTouchCancelled(const Touch& touch) override;
    void keyBackClicked() override;

    void onEnter() override;
    void onExit() override;

    Layer() = default;

protected:
    ~Layer() override;

private:
    void registerTouch();
    void unregisterTouch();
    bool touchEnabled_ = false;
    bool touchRegistered_ = false;
    int touchPriority_ = 0;
    bool swallowsTouches_ = false;
    bool keypadEnabled_ = false;
    bool keyRegistered_ = false;
};

// A layer filled with one colour (drawn as a solid quad over its content size).
class LayerColor : public Layer {
public:
    static LayerColor* create(const Color4B& color);
    static LayerColor* create(const Color4B& color, float width, float height);
    bool init() override;
    bool initWithColor(const Color4B& color, float width, float height);
    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;
    LayerColor() = default;
};

}  // namespace engine
