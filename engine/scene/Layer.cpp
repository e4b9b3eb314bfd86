/*
 * Ties a node's time on the stage to the Director's touch and key dispatchers, and fills a
 * rectangle with one colour. Each input keeps two flags: one for what the caller asked for and one
 * for whether a handler is currently registered. The setters change the first at any time but
 * touch a dispatcher only while the layer runs; onEnter and onExit bring the second into line. The
 * default handlers claim no touch and ignore the back key, so subclasses override what they need.
 */
#include "engine/scene/Layer.h"

#include "engine/runtime/Director.h"

namespace engine {

Layer* Layer::create() {
    return createAutoreleased<Layer>();
}

bool Layer::init() {
    setContentSize(Director::getInstance().getWinSize());
    return true;
}

// A layer can be destroyed without a matching onExit, so whatever is still registered under this
// address is taken out here. The flags keep removeHandler from being called for a handler that was
// not added.
Layer::~Layer() {
    Director& director = Director::getInstance();
    if (touchRegistered_) director.getTouchDispatcher().removeHandler(this);
    if (keyRegistered_) director.getKeyDispatcher().removeHandler(this);
}

void Layer::registerTouch() {
    if (touchRegistered_) return;
    // Priority and swallowing are read at registration, so values set while off the stage take
    // effect here.
    Director::getInstance().getTouchDispatcher().addHandler(this, touchPriority_, swallowsTouches_);
    touchRegistered_ = true;
}

void Layer::unregisterTouch() {
    if (!touchRegistered_) return;
    Director::getInstance().getTouchDispatcher().removeHandler(this);
    touchRegistered_ = false;
}

void Layer::setTouchEnabled(bool enabled) {
    if (touchEnabled_ == enabled) return;
    touchEnabled_ = enabled;
    // Off the stage only the wish is stored, and onEnter acts on it. Registering here as well
    // would let a layer outside the stage receive touches.
    if (!isRunning()) return;
    if (enabled)
        registerTouch();
    else
        unregisterTouch();
}

void Layer::setTouchPriority(int priority) {
    touchPriority_ = priority;
    if (touchRegistered_) Director::getInstance().getTouchDispatcher().setPriority(this, priority);
}

void Layer::setSwallowsTouches(bool swallows) {
    swallowsTouches_ = swallows;
    if (touchRegistered_) Director::getInstance().getTouchDispatcher().setSwallows(this, swallows);
}

// Follows the same rule as setTouchEnabled: the wish is stored at once, and the dispatcher is told
// only while the layer runs.
void Layer::setKeypadEnabled(bool enabled) {
    if (keypadEnabled_ == enabled) return;
    keypadEnabled_ = enabled;
    if (!isRunning()) return;
    KeyDispatcher& keys = Director::getInstance().getKeyDispatcher();
    if (enabled && !keyRegistered_) {
        keys.addHandler(this, this);
        keyRegistered_ = true;
    } else if (!enabled && keyRegistered_) {
        keys.removeHandler(this);
        keyRegistered_ = false;
    }
}

bool Layer::onTouchBegan(const Touch&) {
    return false;
}
void Layer::onTouchMoved(const Touch&) {}
void Layer::onTouchEnded(const Touch&) {}
void Layer::onTouchCancelled(const Touch&) {}
void Layer::keyBackClicked() {}

// Registering before the children enter puts a layer's handler ahead of its parent's at equal priority.
void Layer::onEnter() {
    if (touchEnabled_) registerTouch();
    if (keypadEnabled_ && !keyRegistered_) {
        Director::getInstance().getKeyDispatcher().addHandler(this, this);
        keyRegistered_ = true;
    }
    Node::onEnter();
}

void Layer::onExit() {
    // Does nothing if touch was not registered. touchEnabled_ stays as it was, so a layer that
    // enters again registers again.
    unregisterTouch();
    if (keyRegistered_) {
        Director::getInstance().getKeyDispatcher().removeHandler(this);
        keyRegistered_ = false;
    }
    Node::onExit();
}

LayerColor* LayerColor::create(const Color4B& color) {
    const Size win = Director::getInstance().getWinSize();
    return create(color, win.width, win.height);
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
    auto* layer = new LayerColor();
    if (!layer->initWithColor(color, width, height)) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool LayerColor::init() {
    const Size win = Director::getInstance().getWinSize();
    // Alpha 0 makes draw return early, so a layer made this way shows nothing until its opacity is
    // raised.
    return initWithColor(Color4B{0, 0, 0, 0}, win.width, win.height);
}

// The alpha is kept as the node's opacity rather than with the colour, so draw can combine it with
// a cascading parent's.
bool LayerColor::initWithColor(const Color4B& color, float width, float height) {
    setContentSize(Size{width, height});
    setColor(Color3B{color.r, color.g, color.b});
    setOpacity(color.a);
    return true;
}

void LayerColor::draw(Renderer& renderer, const AffineTransform& nodeToWorld) {
    const std::uint8_t alpha = getDisplayedOpacity();
    if (alpha == 0) return;
    const Size& size = getContentSize();
    // The rectangle starts at (0, 0) in node space because nodeToWorld already accounts for the
    // anchor point.
    renderer.drawSolid(quadForRect(nodeToWorld, Rect{0, 0, size.width, size.height}),
                       Color4B{getDisplayedColor(), alpha});
}

}  // namespace engine
