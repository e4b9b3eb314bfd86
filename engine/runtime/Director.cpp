/*
 * Runs the engine frame by frame and decides which scene is on stage. Scene requests change stack_
 * at once but only note their target in next_; switchScene later makes the exit and enter calls,
 * in the next mainLoop or immediately for the first scene. stack_ holds real scenes while running_
 * may be a TransitionFade around one, so the two can differ during a fade. Platform callbacks feed
 * the touch, key and text receivers, and new touches, the back key and text are ignored while a
 * fade runs.
 */
#include "engine/runtime/Director.h"

#include "engine/base/MonotonicClock.h"

#include "engine/action/ActionManager.h"
#include "engine/backend/headless/HeadlessPlatform.h"
#include "engine/base/Log.h"
#include "engine/net/HttpClient.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/resource/TextureCache.h"
#include "engine/runtime/Scheduler.h"
#include "engine/runtime/TransitionFade.h"
#include "engine/scene/Scene.h"

namespace engine {

Director& Director::getInstance() {
    // Never destroyed: nodes released during static destruction still reach it.
    static Director* director = new Director();
    return *director;
}

// Starting with a headless platform keeps platform_ non-null from the beginning, so getRenderer
// works before setPlatform is called.
Director::Director()
    : platform_(std::make_unique<HeadlessPlatform>()),
      scheduler_(std::make_unique<Scheduler>()),
      actionManager_(std::make_unique<ActionManager>()) {}

// Defined here because unique_ptr needs the complete Scheduler and ActionManager to delete them,
// and the header only forward-declares both.
Director::~Director() = default;

namespace {
// Cached textures live in the current renderer; they must go before it does.
void dropCachedTextures() {
    // Sprite frames can hold textures, so clearing the texture cache alone would leave those
    // alive.
    SpriteFrameCache::getInstance().removeSpriteFrames();
    TextureCache::getInstance().removeAllTextures();
}
}  // namespace

void Director::setPlatform(std::unique_ptr<Platform> platform) {
    RETURN_IF(!platform, , "Director::setPlatform: null platform");
    // Must come while the old platform still exists: a texture destroys its pixels in the renderer
    // that made it.
    dropCachedTextures();
    platform_ = std::move(platform);
    // A design size chosen earlier carries over to the new platform; a width of 0 means none was
    // set.
    if (designSize_.width > 0) platform_->setDesignSize(designSize_);
}

Platform& Director::getPlatform() {
    return *platform_;
}

Renderer& Director::getRenderer() {
    return platform_->renderer();
}

void Director::setDesignResolutionSize(float width, float height) {
    RETURN_IF(width <= 0 || height <= 0, , "Director: bad design size %gx%g", static_cast<double>(width),
              static_cast<double>(height));
    designSize_ = Size{width, height};
    platform_->setDesignSize(designSize_);
}

Size Director::getWinSize() const {
    return designSize_.width > 0 ? designSize_ : platform_->windowPixelSize();
}

Size Director::getWinSizeInPixels() const {
    return platform_->windowPixelSize();
}

// Stretched to fill: the whole design rect is visible.
Size Director::getVisibleSize() const {
    return getWinSize();
}

Vec2 Director::getVisibleOrigin() const {
    return Vec2{};
}

void Director::setAnimationInterval(double seconds) {
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    RETURN_IF(!(seconds > 0), , "Director: bad animation interval %f", seconds);
    animationInterval_ = seconds;
}

// --- scenes ---

Scene* Director::getTopScene() const {
    return stack_.empty() ? nullptr : stack_.back().get();
}

bool Director::isInTransition() const {
    return dynamic_cast<TransitionFade*>(running_.get()) != nullptr;
}

namespace {
// The stack stores the scene a fade leads to, not the fade itself, so coming back to it later does
// not replay the fade.
Scene* realScene(Scene* scene) {
    if (auto* fade = dynamic_cast<TransitionFade*>(scene)) return fade->getInScene();
    return scene;
}
}  // namespace

void Director::setNext(Scene* scene, bool cleanupOld) {
    // A second request in the same frame wins; the old running scene still gets the cleanup it was due.
    next_ = scene;
    // The flag sticks until switchScene takes it: replaceScene followed by pushScene in one frame
    // still cleans up the running scene.
    cleanupOld_ = cleanupOld_ || cleanupOld;
}

void Director::runWithScene(Scene* scene) {
    RETURN_IF(!scene, , "Director::runWithScene: null scene");
    RETURN_IF(running_ || !stack_.empty(), , "Director::runWithScene: a scene is already running");
    stack_.emplace_back(realScene(scene));
    setNext(scene, false);
    switchScene();
}

void Director::pushScene(Scene* scene) {
    RETURN_IF(!scene, , "Director::pushScene: null scene");
    stack_.emplace_back(realScene(scene));
    setNext(scene, false);
}

void Director::replaceScene(Scene* scene) {
    RETURN_IF(!scene, , "Director::replaceScene: null scene");
    if (stack_.empty()) {
        runWithScene(scene);
        return;
    }
    stack_.back() = realScene(scene);
    setNext(scene, true);
}

void Director::popScene() {
    RETURN_IF(stack_.empty(), , "Director::popScene: no scene");
    stack_.pop_back();
    if (stack_.empty()) {
        // running_ is left as it is here; reset gives it its exit calls.
        end();
        return;
    }
    setNext(stack_.back().get(), true);
}

void Director::popSceneWithFade(float duration) {
    // Two scenes are needed, one to pop and one to fade to.
    RETURN_IF(stack_.size() < 2, , "Director::popSceneWithFade: nothing below");
    stack_.pop_back();
    setNext(TransitionFade::create(duration, stack_.back().get()), true);
}

void Director::switchScene() {
    if (!next_) return;
    // The request is moved into locals first, because the exit and enter calls below may ask for
    // another scene; that one then waits in next_ for the following switch.
    RefPtr<Scene> next = std::move(next_);
    next_ = nullptr;
    const bool cleanupOld = std::exchange(cleanupOld_, false);
    // Pushing a scene and popping it within one frame ends here: the target is already running, so
    // it gets no exit or cleanup calls.
    if (next == running_) return;

    // A fade still running is cut short, so its scenes get all their calls.
    if (auto* fade = dynamic_cast<TransitionFade*>(running_.get())) fade->finish();

    // Read only after the fade was finished, since transitionFinished changes running_ to the
    // fade's in-scene.
    RefPtr<Scene> old = running_;
    auto* transition = dynamic_cast<TransitionFade*>(next.get());
    if (transition) {
        // The transition takes the old scene over and gives it its exit calls when it ends.
        transition->setOutScene(old.get(), cleanupOld);
        // Set before onEnter, so that code reached from the enter calls already finds the new
        // scene running.
        running_ = next;
        transition->onEnter();
        transition->onEnterTransitionDidFinish();
        return;
    }
    if (old) {
        old->onExitTransitionDidStart();
        old->onExit();
        // A scene that was pushed over skips cleanup and keeps its timers and actions for its
        // return.
        if (cleanupOld) old->cleanup();
    }
    running_ = next;
    running_->onEnter();
    running_->onEnterTransitionDidFinish();
}

void Director::transitionFinished(TransitionFade* transition) {
    if (running_.get() != transition) return;
    // Keeps the fade alive through its own calls and the reassignment of running_, which may drop
    // the last other reference.
    RefPtr<Scene> hold = running_;
    transition->onExit();
    transition->cleanup();
    running_ = transition->getInScene();
}

void Director::pause() {
    paused_ = true;
}

void Director::resume() {
    paused_ = false;
}

// Stops the HTTP worker with requests still in flight: their answers are dropped, targets released.
void Director::end() {
    // mainLoop does not read this flag, so the code that drives the frames has to check isEnded to
    // stop.
    ended_ = true;
    if (HttpClient* http = HttpClient::instanceIfCreated()) http->shutdown();
}

// --- frame ---

void Director::addFrameStartHook(std::function<void()> hook) {
    if (hook) frameStartHooks_.push_back(std::move(hook));
}

void Director::mainLoop(float dt) {
    MonotonicClock::addFrameTime(dt);
    platform_->pollEvents(*this);
    if (HttpClient* http = HttpClient::instanceIfCreated()) http->dispatchResponses();
    // A hook may add hooks; those run from the next frame on.
    const std::size_t hookCount = frameStartHooks_.size();
    for (std::size_t i = 0; i < hookCount; ++i) {
        // A copy, because a hook that adds another may make the vector reallocate and move the
        // function being run.
        std::function<void()> hook = frameStartHooks_[i];
        hook();
    }
    // Comes after events and hooks, so a scene requested by either is entered and drawn in this
    // same frame.
    switchScene();
    if (!paused_) {
        scheduler_->update(dt);
        actionManager_->update(dt);
    }
    platform_->beginFrame();
    if (running_) {
        RefPtr<Scene> hold = running_;
        hold->visit(platform_->renderer(), AffineTransform::identity());
    }
    platform_->endFrame();
    // Drained after drawing, so objects autoreleased during the frame stay valid until it has been
    // shown.
    AutoreleasePool::current().drain();
    ++totalFrames_;
}

void Director::reset() {
    next_ = nullptr;
    cleanupOld_ = false;
    if (auto* fade = dynamic_cast<TransitionFade*>(running_.get())) fade->finish();
    if (running_) {
        RefPtr<Scene> old = std::move(running_);
        // Cleared before the exit calls, so code reached from them sees no running scene.
        running_ = nullptr;
        old->onExitTransitionDidStart();
        old->onExit();
        old->cleanup();
    }
    // Scenes pushed under the running one have exited already; they still hold timers and actions.
    std::vector<RefPtr<Scene>> stack;
    // Swapped into a local so that cleanup code touching stack_ cannot disturb the loop.
    stack.swap(stack_);
    for (auto& scene : stack) scene->cleanup();
    stack.clear();
    frameStartHooks_.clear();
    HttpClient::destroyInstance();
    onBackground_ = nullptr;
    onForeground_ = nullptr;
    // Drained while the current platform is still in place, as a pooled texture needs its renderer
    // when it goes.
    AutoreleasePool::current().drain();
    scheduler_->unscheduleAll();
    actionManager_->removeAllActions();
    touchDispatcher_.removeAllHandlers();
    touchDispatcher_.setDispatchEvents(true);
    keyDispatcher_.removeAllHandlers();
    touchActive_ = false;
    textReceiver_ = nullptr;
    paused_ = false;
    ended_ = false;
    totalFrames_ = 0;
    designSize_ = Size{};
    animationInterval_ = 1.0 / 60;
    dropCachedTextures();
    // A headless platform is kept, so that textures somebody still holds keep a live renderer.
    if (auto* headless = dynamic_cast<HeadlessPlatform*>(platform_.get())) {
        headless->headlessRenderer().resetCounters();
        // Only the platform gets this size; designSize_ stays unset, so getWinSize reports window
        // pixels.
        headless->setDesignSize(Size{320, 480});
    } else {
        platform_ = std::make_unique<HeadlessPlatform>();
    }
}

// --- input ---

void Director::onTouchBegan(Vec2 design) {
    // Touches are not taken during a scene fade.
    if (isInTransition()) return;
    // Only one touch is tracked, so a second begin first cancels the one still active.
    if (touchActive_) onTouchCancelled(touch_.location);
    touch_ = Touch{0, design, design, design};
    touchActive_ = true;
    touchDispatcher_.touchBegan(touch_);
}

void Director::onTouchMoved(Vec2 design) {
    // Drops moves whose begin was refused during a fade; a touch begun before the fade still gets
    // its moves and its end.
    if (!touchActive_) return;
    // Moving from (10, 20) to (14, 20) leaves (10, 20) here, from which a handler can work out a
    // step of 4.
    touch_.previousLocation = touch_.location;
    touch_.location = design;
    touchDispatcher_.touchMoved(touch_);
}

void Director::onTouchEnded(Vec2 design) {
    if (!touchActive_) return;
    touch_.previousLocation = touch_.location;
    touch_.location = design;
    // Cleared before the dispatch, so a handler that triggers another end or cancel does not have
    // the touch reported twice.
    touchActive_ = false;
    touchDispatcher_.touchEnded(touch_);
}

void Director::onTouchCancelled(Vec2 design) {
    if (!touchActive_) return;
    touch_.previousLocation = touch_.location;
    touch_.location = design;
    touchActive_ = false;
    touchDispatcher_.touchCancelled(touch_);
}

int Director::dispatchBackKey() {
    Scene* scene = running_.get();
    if (!scene || isInTransition()) return 0;
    // Accepts a handler when its owner's topmost ancestor is the running scene, which keeps layers
    // of scenes lower on the stack silent.
    return keyDispatcher_.dispatchBack([scene](Node* owner) {
        if (!owner) return true;
        const Node* root = owner;
        while (root->getParent()) root = root->getParent();
        return root == scene;
    });
}

void Director::onEnterBackground() {
    if (onBackground_) onBackground_();
}

void Director::onEnterForeground() {
    if (onForeground_) onForeground_();
}

void Director::onTextInput(const std::string& utf8) {
    if (textReceiver_ && !isInTransition()) textReceiver_->insertText(utf8);
}

void Director::onTextErase() {
    if (textReceiver_ && !isInTransition()) textReceiver_->eraseBackward();
}

}  // namespace engine
